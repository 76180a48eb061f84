/*
 * Brings the emulated machine to a known state for tests and manages their files. Memories and
 * tables are set up once per process, while the sound settings and the reset are repeated at each
 * start. Loading an image starts the machine first, then fills the ROM buffer and resets again.
 * Scratch folders share one root, which is removed when the process exits normally.
 */
#include "support/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "bus/memory.h"
#include "bus/rtc.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

void testMachineStart() {
    static bool started = false;
    if (!started) {
        // On failure this returns from the function with started still false, so the next call
        // tries again.
        ASSERT_TRUE(memStartup());
        cpuInitCondTable();
        videoBuildColourTable();
        started = true;
    }
    patchCartEntry = 0;
    // The sound settings' start values and empty FIFOs: a reset leaves the
    // FIFOs as the previous test left them.
    soundOn = 1;
    waveBufferSize = 1024;
    soundHalfWrite(0x082, 0x8800);
    waveFill = 0;
    resetMachine();
}

void testLoadImage(const std::vector<uint8_t>& image) {
    testMachineStart();
    // Clears the whole buffer, so nothing of a longer earlier image remains behind a shorter one.
    // The image must fit in romCapacity.
    std::memset(RomBuffer, 0, romCapacity);
    std::memcpy(RomBuffer, image.data(), image.size());
    // Rounds the size up to a power of two: 5,000 bytes give 8,192 and a mask of 0x1FFF, while
    // exactly 4,096 stay 4,096 with 0xFFF.
    uint32_t mask = 1;
    while (mask < image.size()) mask <<= 1;
    for (uint32_t r = 0x08; r <= 0x0C; ++r) CpuState.RegionTable[r].mask = mask - 1;
    rtcImageLoaded(static_cast<uint32_t>(image.size()));
    // The reset in testMachineStart ran before this image and its masks were in place.
    resetMachine();
}

std::string testRomPath(const std::string& name) { return std::string(KORVALINK_ROM_DIR) + "/" + name + ".gba"; }

namespace {

std::filesystem::path scratchRoot() {
    // The process id keeps test programs that run at the same time out of each other's folders.
    return std::filesystem::temp_directory_path() / ("korvalink-test-" + std::to_string(::getpid()));
}

void removeScratchRoot() {
    // Errors are ignored: an exception leaving an exit handler would terminate the program.
    std::error_code ec;
    std::filesystem::remove_all(scratchRoot(), ec);
}

}  // namespace

std::string testScratchDir(const std::string& name) {
    namespace fs = std::filesystem;
    // A static initialiser runs once, so the handler is registered once however many folders are
    // made.
    static const bool cleanupRegistered = std::atexit(removeScratchRoot) == 0;
    (void)cleanupRegistered;
    const fs::path dir = scratchRoot() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::string> testTemporariesIn(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction from wrapping and leaves out a file named just
        // ".tmp".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
    }
    return names;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> testReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void testWriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
