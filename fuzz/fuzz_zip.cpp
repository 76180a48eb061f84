// Fuzz target: the zip reader. With an even first byte the input is the whole
// archive; with an odd one it is a count and that many patches (a 2-byte
// offset and a byte each) to a well-formed archive of two stored entries, so
// that damaged headers, sizes and names are reached. A refusal or a load,
// never a crash (the sanitizer build watches the ROM buffer's bounds).
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "frontend/cart_zip.h"
#include "fuzz_support.h"

namespace {

uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An archive of stored entries, as a zip tool writes one.
std::vector<uint8_t> archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    std::vector<uint8_t> out, central;
    for (const auto& [name, content] : entries) {
        const uint32_t offset = uint32_t(out.size()), crc = crc32Of(content);
        for (std::vector<uint8_t>* header : {&out, &central}) {
            const bool local = header == &out;
            put32(*header, local ? 0x04034B50 : 0x02014B50);
            if (!local) put16(*header, 20);
            put16(*header, 20);
            put16(*header, 0);
            put16(*header, 0);  // stored
            put32(*header, 0);  // time and date
            put32(*header, crc);
            put32(*header, uint32_t(content.size()));
            put32(*header, uint32_t(content.size()));
            put16(*header, uint32_t(name.size()));
            put16(*header, 0);
            if (!local) {
                put16(*header, 0);
                put32(*header, 0);
                put16(*header, 0);
                put32(*header, 0);
                put32(*header, offset);
            }
            header->insert(header->end(), name.begin(), name.end());
            if (local) header->insert(header->end(), content.begin(), content.end());
        }
    }
    const uint32_t centralAt = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054B50);
    put32(out, 0);
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    FuzzInput in{data, size};
    std::vector<uint8_t> file;
    if (!(in.byte() & 1)) {
        file.assign(data + (size ? 1 : 0), data + size);
    } else {
        file = archive({{"readme.txt", std::vector<uint8_t>(40, 'r')}, {"game.gba", std::vector<uint8_t>(300, 0x2A)}});
        for (uint32_t patches = in.byte() % 16; patches; --patches) {
            const uint32_t offset = in.half() % file.size();
            file[offset] = uint8_t(in.byte());
        }
    }
    static const std::string path = "/tmp/korvalink-fuzz-zip-" + std::to_string(::getpid()) + ".zip";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        zipLoadCart(path);
        std::remove(path.c_str());
    }
    return 0;
}
