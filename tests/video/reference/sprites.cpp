// Sprites: the OBJ line (all 128 OAM entries in order, regular and
// rotation/scaling, priority, mosaic) and the OBJ window line, which shares
// the geometry. Tile reads wrap inside the 32 KB sprite area of VRAM.
#include <algorithm>
#include <bit>
#include <cstring>

#include "video/reference/layers.h"

namespace videoref {

bool objLineActive;
bool objLineSemiTransparent;
bool objWindowLineActive;

namespace {

// Width and height by shape (rows) and size (columns); shape 3 is never drawn.
constexpr uint8_t SpriteWidth[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
constexpr uint8_t SpriteHeight[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

const uint8_t* spriteArea() { return Vram + 0x10000; }

inline uint32_t oam16(uint32_t offset) { return memLoadHost16(Oam + (offset & 0x3FE)); }

// One sprite as the line sees it.
struct Sprite {
    uint32_t tile;           // first tile unit, bit 0 cleared for 256 colours in 2D mapping
    uint32_t stride;         // units between tile rows
    const uint8_t* palette;  // sprite palette entry of colour index 0 (the bank's, for 16 colours)
    uint32_t word;           // (priority << 25) | (mode << 16), or 1 for the OBJ window
    bool colour256;
};

// Colour index of texel (col, row) of a sprite of Colour256 colours.
template <bool Colour256>
inline uint32_t texelOf(const Sprite& s, uint32_t col, uint32_t row) {
    const uint32_t unit = s.tile + (row >> 3) * s.stride + (col >> 3) * (Colour256 ? 2 : 1);
    if (Colour256) return spriteArea()[(unit * 32 + (row & 7) * 8 + (col & 7)) & 0x7FFF];
    const uint32_t byte = spriteArea()[(unit * 32 + (row & 7) * 4 + ((col & 7) >> 1)) & 0x7FFF];
    return (col & 1) ? byte >> 4 : byte & 15;
}

inline uint32_t texel(const Sprite& s, uint32_t col, uint32_t row) {
    return s.colour256 ? texelOf<true>(s, col, row) : texelOf<false>(s, col, row);
}

// The horizontal mosaic counter, shared by every mosaic sprite of the line.
struct MosaicCounter {
    uint32_t value;
    uint32_t h;
    // At column sx (visible or not): copy from the left when the counter runs, then advance.
    inline void apply(LayerPixel* dest, uint32_t sx) {
        if (value != 0 && sx < 240) dest[sx] = dest[static_cast<int>(sx) - 1];
        if (++value == h) value = 0;
    }
};

template <bool Window>
inline void plot(LayerPixel* dest, const Sprite& s, uint32_t sx, uint32_t index) {
    if (index == 0) return;
    if (Window) {
        dest[sx] = 1;
    } else if (s.word < (dest[sx] & PixelKeyMask)) {
        dest[sx] = s.word | memLoadHost16(s.palette + static_cast<size_t>(index) * 2);
    }
}

// The on-screen columns [first, end) of one row of a regular sprite without
// mosaic, a tile row at a time; the run lands on consecutive screen columns.
template <bool Window, bool Colour256, bool HFlip>
void drawRegularRun(LayerPixel* dest, const Sprite& s, uint32_t x, uint32_t w, uint32_t t, uint32_t first,
                    uint32_t end) {
    const uint8_t* area = spriteArea();
    const uint32_t rowInTile = t & 7;
    const uint32_t rowUnit = s.tile + (t >> 3) * s.stride;
    LayerPixel* out = dest + ((x + first) & 0x1FF);
    for (uint32_t j = first; j < end;) {
        const uint32_t c0 = HFlip ? w - 1 - j : j;
        const uint32_t tileColumn = c0 >> 3;
        uint64_t bits;
        if (Colour256) {
            std::memcpy(&bits, area + (((rowUnit + tileColumn * 2) * 32 + rowInTile * 8) & 0x7FFF), 8);
        } else {
            bits = memLoadHost32(area + (((rowUnit + tileColumn) * 32 + rowInTile * 4) & 0x7FFF));
        }
        const uint32_t left = HFlip ? (c0 & 7) + 1 : 8 - (c0 & 7);
        const uint32_t n = left < end - j ? left : end - j;
        if (bits != 0) {
            if (n == 8) {
#pragma GCC unroll 8
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t c = HFlip ? 7 - k : k;
                    plot<Window>(out, s, k, Colour256 ? (bits >> (c * 8)) & 255 : (bits >> (c * 4)) & 15);
                }
            } else {
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t c = (HFlip ? c0 - k : c0 + k) & 7;
                    plot<Window>(out, s, k, Colour256 ? (bits >> (c * 8)) & 255 : (bits >> (c * 4)) & 15);
                }
            }
        }
        out += n;
        j += n;
    }
}

template <bool Window>
void drawRegular(LayerPixel* dest, const Sprite& s, uint32_t x, uint32_t w, uint32_t t, bool hflip, bool mosaic,
                 MosaicCounter& counter) {
    const uint32_t flip = hflip ? w - 1 : 0;
    if (!mosaic) {
        // Only the columns that land on screen: one run from the left edge or one wrapped run.
        uint32_t first = 0, end = w;
        if (x < 240) {
            if (x + w > 240) end = 240 - x;
        } else {
            first = 512 - x;
        }
        if (s.colour256) {
            if (hflip) drawRegularRun<Window, true, true>(dest, s, x, w, t, first, end);
            else drawRegularRun<Window, true, false>(dest, s, x, w, t, first, end);
        } else {
            if (hflip) drawRegularRun<Window, false, true>(dest, s, x, w, t, first, end);
            else drawRegularRun<Window, false, false>(dest, s, x, w, t, first, end);
        }
        return;
    }
    for (uint32_t j = 0; j < w; ++j) {
        const uint32_t sx = (x + j) & 0x1FF;
        if (sx < 240) plot<Window>(dest, s, sx, texel(s, j ^ flip, t));
        if (!s.colour256 || sx < 240) counter.apply(dest, sx);
    }
}

template <bool Window, bool Colour256, bool Mosaic>
void drawAffineBox(LayerPixel* dest, const Sprite& s, uint32_t x, uint32_t w, uint32_t h, uint32_t boxW, int32_t tx,
                   int32_t ty, int32_t pa, int32_t pc, MosaicCounter& counter) {
    uint32_t first = 0, end = boxW;
    if (!Mosaic) {
        // Without mosaic only the box columns on screen matter: one run from
        // the left edge or one wrapped past 511 (a box is at most 128 wide).
        if (x < 240) {
            end = std::min(boxW, 240 - x);
        } else {
            first = std::min(boxW, 512 - x);
        }
        tx += pa * static_cast<int32_t>(first);
        ty += pc * static_cast<int32_t>(first);
    }
    for (uint32_t i = first; i < end; ++i, tx += pa, ty += pc) {
        const uint32_t sx = (x + i) & 0x1FF;
        const int32_t col = tx >> 8, row = ty >> 8;
        const bool inside = static_cast<uint32_t>(col) < w && static_cast<uint32_t>(row) < h;
        if (inside && (!Mosaic || sx < 240)) plot<Window>(dest, s, sx, texelOf<Colour256>(s, col, row));
        if (Mosaic && (!Colour256 || (inside && sx < 240))) counter.apply(dest, sx);
    }
}

template <bool Window>
void drawAffine(LayerPixel* dest, const Sprite& s, uint32_t x, uint32_t w, uint32_t h, uint32_t boxW,
                uint32_t boxH, uint32_t t, uint32_t group, bool mosaic, MosaicCounter& counter) {
    const int32_t pa = static_cast<int16_t>(oam16(group * 32 + 6));
    const int32_t pb = static_cast<int16_t>(oam16(group * 32 + 14));
    const int32_t pc = static_cast<int16_t>(oam16(group * 32 + 22));
    const int32_t pd = static_cast<int16_t>(oam16(group * 32 + 30));
    const int32_t dy = static_cast<int32_t>(t) - static_cast<int32_t>(boxH / 2);
    const int32_t half = static_cast<int32_t>(boxW / 2);
    const int32_t tx = static_cast<int32_t>(w * 128) + pb * dy - pa * half;
    const int32_t ty = static_cast<int32_t>(h * 128) + pd * dy - pc * half;
    if (s.colour256) {
        if (mosaic) drawAffineBox<Window, true, true>(dest, s, x, w, h, boxW, tx, ty, pa, pc, counter);
        else drawAffineBox<Window, true, false>(dest, s, x, w, h, boxW, tx, ty, pa, pc, counter);
    } else {
        if (mosaic) drawAffineBox<Window, false, true>(dest, s, x, w, h, boxW, tx, ty, pa, pc, counter);
        else drawAffineBox<Window, false, false>(dest, s, x, w, h, boxW, tx, ty, pa, pc, counter);
    }
}

// The OAM entries that can show on some line, in OAM order, with their first
// line (Y wrapped above 160) and box height, and for each of the lines 0 to
// 159 the entries that cross it: one list for the OBJ line, one for the OBJ
// window. OAM is written by the bus, by DMA and by the CPU's
// block stores directly, so the lists are checked against the OAM bytes they
// were made from before every line and remade when those differ.
struct OamRowList {
    uint32_t count;
    uint8_t entry[128];
    int32_t top[128];
    uint32_t height[128];
    uint64_t lines[160][2];  // per line 0 to 159: bit k set when list entry k crosses it
};
OamRowList ObjRows, WindowRows;
uint8_t OamRowsSnapshot[1024];
bool oamRowsMade;

void oamCheckRows() {
    if (oamRowsMade && std::memcmp(Oam, OamRowsSnapshot, sizeof OamRowsSnapshot) == 0) return;
    std::memcpy(OamRowsSnapshot, Oam, sizeof OamRowsSnapshot);
    oamRowsMade = true;
    ObjRows.count = WindowRows.count = 0;
    std::memset(ObjRows.lines, 0, sizeof ObjRows.lines);
    std::memset(WindowRows.lines, 0, sizeof WindowRows.lines);
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t a0 = memLoadHost16(OamRowsSnapshot + i * 8), a1 = memLoadHost16(OamRowsSnapshot + i * 8 + 2);
        const uint32_t shape = a0 >> 14;
        const bool affine = a0 & 0x100;
        if (shape == 3 || (!affine && (a0 & 0x200))) continue;
        int32_t y = a0 & 0xFF;
        if (y > 160) y -= 256;
        const uint32_t h = SpriteHeight[shape][a1 >> 14];
        OamRowList& list = ((a0 >> 10) & 3) == 2 ? WindowRows : ObjRows;
        const uint32_t k = list.count++;
        list.entry[k] = static_cast<uint8_t>(i);
        list.top[k] = y;
        list.height[k] = (affine && (a0 & 0x200)) ? 2 * h : h;
        const int32_t end = std::min(y + static_cast<int32_t>(list.height[k]), 160);
        for (int32_t line = std::max(y, 0); line < end; ++line) list.lines[line][k >> 6] |= 1ull << (k & 63);
    }
}

template <bool Window>
void drawSprites(LayerPixel* dest) {
    const uint32_t dispcnt = videoReg(Shadow::DISPCNT);
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    const uint32_t mosaicReg = videoReg(Shadow::MOSAIC);
    const uint32_t v = ((mosaicReg >> 12) & 15) + 1;
    const uint32_t mode = dispcnt & 7;
    const bool bitmapMode = mode >= 3 && mode <= 5;
    const bool oneDim = dispcnt & 0x40;
    MosaicCounter counter{0, ((mosaicReg >> 8) & 15) + 1};

    // The entries that cross the line, in OAM order: from the line's bit set,
    // or by a quick row test for a line number beyond it; the full tests follow.
    oamCheckRows();
    const OamRowList& list = Window ? WindowRows : ObjRows;
    uint8_t crossing[128];
    uint32_t count = 0;
    if (vcount < 160) {
        for (int word = 0; word < 2; ++word)
            for (uint64_t bits = list.lines[vcount][word]; bits != 0; bits &= bits - 1)
                crossing[count++] = list.entry[word * 64 + std::countr_zero(bits)];
    } else {
        for (uint32_t k = 0; k < list.count; ++k)
            if (vcount - static_cast<uint32_t>(list.top[k]) < list.height[k]) crossing[count++] = list.entry[k];
    }
    for (uint32_t c = 0; c < count; ++c) {
        const uint32_t i = crossing[c];
        const uint32_t a0 = oam16(i * 8), a1 = oam16(i * 8 + 2), a2 = oam16(i * 8 + 4);
        const uint32_t gmode = (a0 >> 10) & 3;
        if (Window ? gmode != 2 : gmode == 2) continue;
        const uint32_t shape = a0 >> 14;
        if (shape == 3) continue;
        const uint32_t w = SpriteWidth[shape][a1 >> 14], h = SpriteHeight[shape][a1 >> 14];
        int32_t y = a0 & 0xFF;
        if (y > 160) y -= 256;
        const uint32_t x = a1 & 0x1FF;
        const bool affine = a0 & 0x100;
        const bool mosaic = !Window && (a0 & 0x1000);

        // Bit 9: double size for rotation/scaling sprites, hidden for regular ones.
        if (!affine && (a0 & 0x200)) continue;
        const uint32_t boxW = (affine && (a0 & 0x200)) ? 2 * w : w;
        const uint32_t boxH = (affine && (a0 & 0x200)) ? 2 * h : h;
        const int32_t row = static_cast<int32_t>(vcount) - y;
        if (row < 0 || row >= static_cast<int32_t>(boxH)) continue;
        if (!(x < 240 || ((x + boxW) & 0x1FF) < 240)) continue;
        if (bitmapMode && (a2 & 0x3FF) < 512) continue;

        Sprite s;
        s.colour256 = a0 & 0x2000;
        s.tile = a2 & 0x3FF;
        if (s.colour256 && !oneDim) s.tile &= ~1u;
        s.stride = oneDim ? (s.colour256 ? w / 4 : w / 8) : 32;
        s.palette = PaletteRam + 512 + (s.colour256 ? 0 : (a2 >> 12) * 32);
        s.word = Window ? 1 : ((((a2 >> 10) & 3) << 25) | (gmode << 16));
        if (Window) {
            objWindowLineActive = true;
        } else {
            objLineActive = true;
            if (gmode & 1) objLineSemiTransparent = true;
        }

        uint32_t t = static_cast<uint32_t>(row);
        if (affine) {
            if (mosaic) t -= t % v;
            drawAffine<Window>(dest, s, x, w, h, boxW, boxH, t, (a1 >> 9) & 31, mosaic, counter);
        } else {
            if (a1 & 0x2000) t = h - 1 - t;
            if (mosaic) t -= t % v;
            drawRegular<Window>(dest, s, x, w, t, a1 & 0x1000, mosaic, counter);
        }
    }
}

}  // namespace

namespace {

// The OBJ and OBJ window line buffers that are known to hold only transparent
// entries: no sprite has been drawn into them since they were last cleared
// (only these drawers write them), so clearing them again can be skipped.
const LayerPixel* cleanObjLine;
const LayerPixel* cleanObjWindowLine;

void clearSpriteLine(LayerPixel* dest, const LayerPixel*& clean) {
    if (clean == dest) return;
    for (int x = 0; x < 240; ++x) dest[x] = PixelTransparent;
    clean = dest;
}

}  // namespace

void drawObjLine(LayerPixel* dest) {
    clearSpriteLine(dest, cleanObjLine);
    objLineActive = false;
    objLineSemiTransparent = false;
    if (!(layerEnable & 0x1000)) return;
    drawSprites<false>(dest);
    if (objLineActive) cleanObjLine = nullptr;
}

void drawObjWindowLine(LayerPixel* dest) {
    clearSpriteLine(dest, cleanObjWindowLine);
    objWindowLineActive = false;
    if (!(layerEnable & 0x8000)) return;
    drawSprites<true>(dest);
    if (objWindowLineActive) cleanObjWindowLine = nullptr;
}

}  // namespace videoref
