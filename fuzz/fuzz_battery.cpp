// Fuzz target: the battery file reader. The input is a battery file: its
// first byte chooses the length (the input as it is, the 64 KB layout, the
// 1 Mbit one, or a layout with bytes past it, the rest of the file repeating
// the input), and the first byte of the image the Flash chip. A file the
// reader takes is written back with every byte past the layout unchanged.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bus/backup.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "fuzz_support.h"

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    static const std::string folder = "/tmp/korvalink-fuzz-battery-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    cartPath = folder + "/game.gba";
    if (std::FILE* f = std::fopen(cartPath.c_str(), "wb")) std::fclose(f);
    const uint32_t choice = size ? data[0] : 0;
    flashSelectChip(choice & 0x80 ? FlashChip128K : FlashChip64K);
    const size_t lengths[] = {size, BatteryFileSize, BatteryFlash1MFileSize, size_t(BatteryFileSize) + 1 + size,
                              batteryFileSize()};
    const size_t length = lengths[choice % 5];
    std::vector<uint8_t> file(length);
    for (size_t i = 0; i < length; ++i) file[i] = size ? data[i % size] : 0;
    const std::string battery = folder + "/game.crm";
    if (std::FILE* f = std::fopen(battery.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    backupClearArrays();
    if (batteryFileLoad()) {
        if (batteryFileSave() != BatterySaved) std::abort();
        const std::vector<uint8_t> written = readAll(battery);
        const size_t layout = batteryFileSize();
        if (written.size() != std::max(layout, file.size())) std::abort();
        for (size_t i = layout; i < file.size(); ++i)
            if (written[i] != file[i]) std::abort();
    }
    batteryWriterStop();
    std::filesystem::remove(battery);
    return 0;
}
