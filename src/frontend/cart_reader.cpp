#include "frontend/cart_reader.h"

#include <cstdio>

#include "bus/memory.h"
#include "frontend/debug_log.h"
#include "sound/sound.h"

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
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return loadFailed(">> 'fopen' error in emulLoadCart\n");
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    std::fclose(f);
    if (length < 0) return loadFailed(">> 'fopen' error in emulLoadCart\n");

    debugLog(">> Cart size : 0x%lx\n", static_cast<unsigned long>(length));
    cartSize = 0;
    if (length == 0 || static_cast<unsigned long>(length) > romCapacity)
        return loadFailed(">> Cart.Size mismatch\n");
    const uint32_t size = static_cast<uint32_t>(length);

    memRecordBuffers();
    f = std::fopen(path.c_str(), "rb");
    if (!f) return loadFailed(">> 'fopen' error in emulLoadCart\n");
    const size_t got = std::fread(RomBuffer, 1, size, f);
    std::fclose(f);
    if (got != size) return loadFailed(">> 'fread' error in emulLoadCart\n");
    cartSize = size;

    debugLog(">> Load cart. OK!\n");
    setRomMask(romMaskFor(size));
    if (soundOutputActive) clearSoundSample();
    applyGameFixes(memLoadHost32(RomBuffer + 0xAC));
    return true;
}

void applyGameFixes(uint32_t gameCode) {
    if (gameCode == 0x4A473341)  // "A3GJ"
        setRomMask(0x1FFFFFF);
    else if (gameCode == 0x4A523242)  // "B2RJ"
        memStoreHost32(RomBuffer, 0xEA00002E);
}

std::string replaceExtension(const char* letters) {
    const size_t dot = cartPath.rfind('.');
    if (dot == std::string::npos) return letters;
    return cartPath.substr(0, dot + 1) + letters;
}
