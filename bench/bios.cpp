// The BIOS services done directly, per output byte: LZ77 (Wram and Vram),
// run-length, Huffman, and CpuFastSet, each producing 64 KB.
#include <chrono>
#include <cstdio>

#include "bios/swi.h"
#include "bus/memory.h"
#include "video/renderer.h"

namespace {

constexpr uint32_t Source = 0x08000000, OutputSize = 0x10000;

// LZ77: flag bytes of alternating literals and 18-byte references.
void putLz77() {
    // The loop runs 64 bytes past OutputSize so the stream cannot end before the decoder has its
    // 64 KB; the decoder stops by the size in the header.
    uint8_t* p = RomBuffer;
    memStoreHost32(p, OutputSize << 8 | 0x10);
    p += 4;
    for (uint32_t produced = 0; produced < OutputSize + 64;) {
        *p++ = 0x55;
        // 0x55 is 01010101, read from the top bit: literal, reference, four times over.
        // Displacement 0 means one byte back, so each reference repeats its literal and a pair
        // gives 1 + 18 = 19 equal bytes.
        for (int pair = 0; pair < 4; ++pair) {
            *p++ = static_cast<uint8_t>(produced);
            *p++ = 0xF0;  // length 18
            *p++ = 0x00;  // displacement 0
            produced += 19;
        }
    }
}

// Run-length: runs of 10 bytes.
void putRunLength() {
    uint8_t* p = RomBuffer;
    memStoreHost32(p, OutputSize << 8 | 0x30);
    p += 4;
    // The low seven bits of 0x87 are 7, and a run is 3 longer: 10. 6553 + 2 runs give 65550 bytes,
    // just over the 65536 wanted.
    for (uint32_t i = 0; i < OutputSize / 10 + 2; ++i) {
        *p++ = 0x87;
        *p++ = static_cast<uint8_t>(i);
    }
}

// Huffman: 8-bit symbols 'A' = 0, 'B' = 10, 'C' = 11 in a repeating stream.
void putHuffman() {
    uint8_t* p = RomBuffer;
    memStoreHost32(p, OutputSize << 8 | 0x28);
    // Size byte 3 means (3 + 1) * 2 = 8 bytes of tree, so the bit stream starts at p + 12.
    const uint8_t tree[] = {0x03, 0x80, 'A', 0xC0, 'B', 'C', 0, 0};
    for (uint32_t i = 0; i < sizeof tree; ++i) p[4 + i] = tree[i];
    // Each word holds 21 whole symbols, so the stream is longer than needed.
    for (uint32_t i = 0; i < OutputSize; i += 4) memStoreHost32(p + 12 + i, 0x5B85B85B);
}

double run(const char* what, uint32_t number, uint32_t dest, uint32_t r2, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) {
        // Set again for each call, whatever the last one left in the registers.
        CpuState.reg[0] = Source;
        CpuState.reg[1] = dest;
        CpuState.reg[2] = r2;
        swiDispatch(number);
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ns = t * 1e9 / (double(repeats) * OutputSize);
    std::printf("%-18s %6.2f ns per output byte (%d x 64 KB in %.3f s)\n", what, ns, repeats, t);
    return ns;
}

}  // namespace

int main() {
    if (!memStartup()) return 1;
    cpuInitCondTable();
    videoBuildColourTable();
    resetMachine();
    CpuState.reg[15] = 0x08000108;
    const int repeats = 200;
    // Each put overwrites the start of RomBuffer, so a format's runs must come before the next
    // put.
    putLz77();
    run("LZ77UnCompWram", 0x11, 0x02000000, 0, repeats);
    run("LZ77UnCompVram", 0x12, 0x06000000, 0, repeats);
    putRunLength();
    run("RLUnCompWram", 0x14, 0x02000000, 0, repeats);
    putHuffman();
    run("HuffUnComp", 0x13, 0x02000000, 0, repeats);
    run("CpuFastSet", 0x0C, 0x02000000, OutputSize / 4, repeats);
    return 0;
}
