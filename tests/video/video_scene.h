// Helpers of the video tests: register set-up, memories, one rendered line,
// and the expected RGB565 value of a console colour worked out by hand.
#pragma once

#include <cstdint>
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "support/machine.h"
#include "video/layers.h"
#include "video/renderer.h"

namespace scene {

// The expected conversion: red and blue keep five bits, green is widened to six
// with its top bit copied into the new low bit.
inline uint16_t rgb565(uint32_t c) {
    const uint32_t g = (c >> 5) & 31;
    return static_cast<uint16_t>(((c & 31) << 11) | (((g << 1) | (g >> 4)) << 5) | ((c >> 10) & 31));
}

constexpr uint32_t colour(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 5) | (b << 10); }

// I/O offset of a video register by its shadow word (DISPCNT to BLDY).
inline uint32_t ioOffset(int word) {
    if (word == Shadow::DISPCNT) return 0x000;
    return 0x008 + 2 * static_cast<uint32_t>(word - Shadow::BG0CNT) + (word >= Shadow::BLDCNT ? 2 : 0);
}

// Writes a video register the way the program does, through the I/O dispatcher.
inline void reg(int word, uint32_t value) { ioWrite16(ioOffset(word), value & 0xFFFF); }

// A fresh machine, out of forced blank with everything disabled, and an empty frame.
inline void start() {
    testMachineStart();
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    reg(Shadow::DISPCNT, 0);
}

inline void palette(uint32_t entry, uint32_t c) { memStoreHost16(PaletteRam + entry * 2, static_cast<uint16_t>(c)); }
inline void objPalette(uint32_t entry, uint32_t c) { palette(256 + entry, c); }
inline void vram16(uint32_t offset, uint32_t v) { memStoreHost16(Vram + offset, static_cast<uint16_t>(v)); }
inline void vram32(uint32_t offset, uint32_t v) { memStoreHost32(Vram + offset, v); }

// 16-colour tile of one colour index (base: character block offset).
inline void solidTile16(uint32_t base, uint32_t tile, uint32_t index) {
    for (uint32_t row = 0; row < 8; ++row) vram32(base + tile * 32 + row * 4, index * 0x11111111u);
}
inline void solidTile256(uint32_t base, uint32_t tile, uint32_t index) {
    std::memset(Vram + base + tile * 64, static_cast<int>(index), 64);
}
// Text map entry at map (column, row) of the screen block at mapBase.
inline void mapEntry(uint32_t mapBase, uint32_t column, uint32_t row, uint32_t entry) {
    vram16(mapBase + (row * 32 + column) * 2, entry);
}

inline void oamEntry(uint32_t i, uint32_t a0, uint32_t a1, uint32_t a2) {
    memStoreHost16(Oam + i * 8, static_cast<uint16_t>(a0));
    memStoreHost16(Oam + i * 8 + 2, static_cast<uint16_t>(a1));
    memStoreHost16(Oam + i * 8 + 4, static_cast<uint16_t>(a2));
}
// Rotation/scaling parameter group n.
inline void oamGroup(uint32_t n, int pa, int pb, int pc, int pd) {
    memStoreHost16(Oam + n * 32 + 6, static_cast<uint16_t>(pa));
    memStoreHost16(Oam + n * 32 + 14, static_cast<uint16_t>(pb));
    memStoreHost16(Oam + n * 32 + 22, static_cast<uint16_t>(pc));
    memStoreHost16(Oam + n * 32 + 30, static_cast<uint16_t>(pd));
}
// Hides every sprite (regular, hidden bit set).
inline void hideAllSprites() {
    for (uint32_t i = 0; i < 128; ++i) oamEntry(i, 0x0200, 0, 0);
}

// Renders emulated line y with the current renderer.
inline void line(uint32_t y) {
    CpuState.IoShadow[Shadow::VCOUNT] = y;
    lineDest = FrameBuffer[y + 1];
    renderLine();
}
inline void lines(uint32_t first, uint32_t last) {
    for (uint32_t y = first; y <= last; ++y) line(y);
}

inline uint16_t pixel(uint32_t x, uint32_t y) { return FrameBuffer[y + 1][x]; }

}  // namespace scene
