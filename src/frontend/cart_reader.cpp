#include "frontend/cart_reader.h"

#include <cctype>
#include <cstring>

#include "bus/memory.h"
#include "bus/rtc.h"
#include "cpu/recompiler/recomp_pages.h"
#include "frontend/debug_log.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"

std::string cartPath;
uint32_t cartSize;

namespace {

void setRomMask(uint32_t mask) {
    for (uint32_t r = 0x08; r <= 0x0C; ++r) CpuState.RegionTable[r].mask = mask;
}

// Images up to 16 MB read their own bytes at every offset: the mask is the
// next power of two minus one (the size minus one for power-of-two sizes).
uint32_t romMaskFor(uint32_t size) {
    if (size > 0x1000000) return 0x1FFFFFF;
    uint32_t span = 1;
    while (span < size) span <<= 1;
    return span - 1;
}

bool loadFailed(const char* message) {
    debugLog("%s", message);
    cartSize = 0;
    return false;
}

}  // namespace

bool emulLoadCart(const std::string& path) {
    // The type check comes first: a FIFO or device would block a plain open.
    const FileReadResult check = fileReadCheck(path);
    if (check.status != FileReadOk) return loadFailed(">> 'fopen' error in emulLoadCart\n");

    debugLog(">> Cart size : 0x%llx\n", static_cast<unsigned long long>(check.fileSize));
    cartSize = 0;
    if (check.fileSize == 0 || check.fileSize > romCapacity) return loadFailed(">> Cart.Size mismatch\n");
    const uint32_t size = static_cast<uint32_t>(check.fileSize);

    memRecordBuffers();
    recompFlush();
    const FileReadResult read = fileReadInto(path, RomBuffer, size);
    if (read.status != FileReadOk) return loadFailed(">> 'fopen' error in emulLoadCart\n");
    if (read.bytesRead != size) return loadFailed(">> 'fread' error in emulLoadCart\n");
    cartImageRead(size);
    return true;
}

void cartImageRead(uint32_t size) {
    recompFlush();
    cartSize = size;
    debugLog(">> Load cart. OK!\n");
    setRomMask(romMaskFor(size));
    if (soundOn) clearSoundSample();
    applyGameFixes(memLoadHost32(RomBuffer + 0xAC));
    rtcImageLoaded(size);
}

void applyGameFixes(uint32_t gameCode) {
    if (gameCode == 0x4A473341)  // "A3GJ"
        setRomMask(0x1FFFFFF);
    else if (gameCode == 0x4A523242)  // "B2RJ"
        memStoreHost32(RomBuffer, 0xEA00002E);
}

bool cartHasExtension(const std::string& name, const char* extension) {
    const size_t length = std::strlen(extension);
    if (name.size() <= length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i]) return false;
    return true;
}

std::string replaceExtension(const char* letters) {
    const size_t slash = cartPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = cartPath.rfind('.');
    // A dot in a folder name or at the start of the file name is no extension.
    if (dot == std::string::npos || dot <= nameStart) return cartPath + "." + letters;
    return cartPath.substr(0, dot + 1) + letters;
}

bool cartCompanionPath(const char* letters, std::string& path, std::string& error) {
    path = replaceExtension(letters);
    if (!fileSamePath(path, cartPath)) return true;
    error = "the file " + path + " is the cartridge itself";
    return false;
}
