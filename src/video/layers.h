// What the line renderers share inside the video subsystem: the layer pixel
// format, the layer line buffers, register access and the layer drawers.
#pragma once

#include <cstdint>

#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"

// A layer pixel: priority key in bits 31..24 (lower is nearer), sprite
// graphics mode in bits 17..16, console colour in bits 15..0.
using LayerPixel = uint32_t;

enum : uint32_t {
    PixelTransparent = 0x80000000u,
    PixelKeyMask = 0xFF000000u,
    PixelSemiTransparent = 0x00010000u,
    BackdropKey = 0x30000000u,
};

// Layer identifiers, equal to their bits in BLDCNT and the window control bytes.
enum : uint32_t { LayerBg0 = 1, LayerBg1 = 2, LayerBg2 = 4, LayerBg3 = 8, LayerObj = 16, LayerBackdrop = 32 };

enum : int { LineBufferSize = 256, LineColumn0 = 8, LineObj = 4, LineObjWindow = 5 };

// BG0, BG1, BG2, BG3, OBJ, OBJ window; screen column x at entry 8 + x.
extern LayerPixel LayerLines[6][LineBufferSize];

inline LayerPixel* videoLayerLine(int layer) { return LayerLines[layer] + LineColumn0; }

inline uint32_t videoReg(int shadowWord) { return CpuState.IoShadow[shadowWord]; }

inline uint32_t videoPalette(uint32_t index) { return memLoadHost16(PaletteRam + ((index & 0x1FF) << 1)); }

// Blocks of h columns repeat their first entry, counted from column 0.
void videoHorizontalMosaic(LayerPixel* dest, uint32_t h);

// The background palette as layer pixel words of priority prio (index 0
// transparent), kept between lines. videoCheckBgPalette must have run since
// the last change of palette RAM: once per line before the first background
// that uses the words.
void videoCheckBgPalette();
const LayerPixel* videoBgPaletteWords(uint32_t prio);

// What a text background line holds: when clear, only transparent entries
// (set, it may hold opaque ones).
enum : uint32_t { TextRowsSomeOpaque = 1 };
// Text background: one line of BGxCNT / BGxHOFS / BGxVOFS into dest (column
// 0); returns the TextRows flags of the line.
uint32_t drawTextBgLine(LayerPixel* dest, uint32_t bgcnt, uint32_t hofs, uint32_t vofs);

// Rotation/scaling and bitmap backgrounds. bg: 2 or 3.
void drawAffineBgLine(LayerPixel* dest, int bg);
void drawMode3Line(LayerPixel* dest);
void drawMode4Line(LayerPixel* dest);
void drawMode5Line(LayerPixel* dest);
// For a line on which the background is enabled but not drawn: the reference
// point update that drawing it would make.
void videoAdvanceAffineRef(int bg);

// Internal reference point of BG2 (index 0) and BG3 (index 1), 8 fractional bits.
struct AffineRef {
    int32_t x;
    int32_t y;
};
extern AffineRef AffineRefs[2];
// VCOUNT of the last line a mode 1 to 5 renderer handled.
extern uint32_t affineLastLine;
// End of a mode 1 to 5 line: clears the reload requests of the backgrounds in
// bgMask (bit 0 BG2, bit 1 BG3) unless the line was blank, records the line.
void videoFinishAffineLine(uint32_t bgMask, bool forcedBlank);
// A reference register pair as the signed 28-bit value it holds.
int32_t videoAffineRegister(uint32_t low, uint32_t high);

// Sprites. drawObjLine also reports whether any sprite, and whether a
// semi-transparent one, crossed the line.
void drawObjLine(LayerPixel* dest);
extern bool objLineActive;
extern bool objLineSemiTransparent;
// Also reports whether any OBJ-window sprite crossed the line (if none, the buffer is all transparent).
void drawObjWindowLine(LayerPixel* dest);
extern bool objWindowLineActive;
