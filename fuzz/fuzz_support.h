// Shared pieces of the fuzz targets: the machine started once, cartridge
// images placed as a load would, and a reader that takes bytes from the input.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates the memories once and resets the machine with an empty cartridge.
void fuzzMachineStart();
// Copies an image (at most 64 KB of it) into the ROM buffer with its address mask, then resets.
void fuzzLoadImage(const uint8_t* data, size_t size);

// Bytes taken one after another from the input; zeros once it runs out.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t byte() { return pos < size ? data[pos++] : 0; }
    uint32_t half() { return byte() | byte() << 8; }
    uint32_t word() { return half() | half() << 16; }
    bool done() const { return pos >= size; }
};
