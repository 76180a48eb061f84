// Rotation/scaling backgrounds (BG2, BG3) and the bitmap modes 3, 4 and 5,
// all sampled through the 2x2 transform, with the internal reference points
// that advance by PB and PD from line to line.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/layers.h"

AffineRef AffineRefs[2];
uint32_t affineLastLine;

namespace {

// Shadow word numbers of one background's transform registers.
struct AffineRegs {
    int pa, pb, pc, pd, xl, xh, yl, yh;
};
constexpr AffineRegs RegsOf[2] = {
    {Shadow::BG2PA, Shadow::BG2PB, Shadow::BG2PC, Shadow::BG2PD, Shadow::BG2X_L, Shadow::BG2X_H, Shadow::BG2Y_L,
     Shadow::BG2Y_H},
    {Shadow::BG3PA, Shadow::BG3PB, Shadow::BG3PC, Shadow::BG3PD, Shadow::BG3X_L, Shadow::BG3X_H, Shadow::BG3Y_L,
     Shadow::BG3Y_H},
};

inline int32_t param(int word) { return static_cast<int16_t>(videoReg(word)); }

// Start point and per-pixel steps of one line, 8 fractional bits.
struct LineWalk {
    int32_t x, y, dx, dy;
};

// Reference point update at the start of a drawn line, then the line's start
// point. Bitmap modes 4 and 5 restart mosaic blocks from the registers.
LineWalk startLine(int index, bool mosaicFromRegisters) {
    const AffineRegs& r = RegsOf[index];
    AffineRef& ref = AffineRefs[index];
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    const uint32_t reload = (vcount == 0 || vcount < affineLastLine) ? 3u : affineReloadRequest[index];
    const int32_t regX = videoAffineRegister(videoReg(r.xl), videoReg(r.xh));
    const int32_t regY = videoAffineRegister(videoReg(r.yl), videoReg(r.yh));
    const int32_t pb = param(r.pb), pd = param(r.pd);
    ref.x = (reload & 1) ? regX : static_cast<int32_t>(static_cast<uint32_t>(ref.x) + static_cast<uint32_t>(pb));
    ref.y = (reload & 2) ? regY : static_cast<int32_t>(static_cast<uint32_t>(ref.y) + static_cast<uint32_t>(pd));

    LineWalk walk{ref.x, ref.y, param(r.pa), param(r.pc)};
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT + index);
    if (bgcnt & 0x40) {
        const uint32_t v = ((videoReg(Shadow::MOSAIC) >> 4) & 15) + 1;
        if (mosaicFromRegisters) {
            const uint32_t n = v * (vcount / v);
            walk.x = static_cast<int32_t>(static_cast<uint32_t>(regX) + static_cast<uint32_t>(pb) * n);
            walk.y = static_cast<int32_t>(static_cast<uint32_t>(regY) + static_cast<uint32_t>(pd) * n);
        } else {
            const uint32_t k = vcount % v;
            walk.x = static_cast<int32_t>(static_cast<uint32_t>(ref.x) - static_cast<uint32_t>(pb) * k);
            walk.y = static_cast<int32_t>(static_cast<uint32_t>(ref.y) - static_cast<uint32_t>(pd) * k);
        }
    }
    return walk;
}

inline void step(LineWalk& w) {
    w.x = static_cast<int32_t>(static_cast<uint32_t>(w.x) + static_cast<uint32_t>(w.dx));
    w.y = static_cast<int32_t>(static_cast<uint32_t>(w.y) + static_cast<uint32_t>(w.dy));
}

inline uint32_t bgKey(uint32_t bgcnt) { return ((bgcnt & 3) * 2 + 1) << 24; }

void finishMosaic(LayerPixel* dest, uint32_t bgcnt) {
    if (bgcnt & 0x40) videoHorizontalMosaic(dest, (videoReg(Shadow::MOSAIC) & 15) + 1);
}

// Direct-colour bitmap of width x height pixels at VRAM offset base.
void drawDirectBitmap(LayerPixel* dest, LineWalk walk, uint32_t base, int32_t width, int32_t height) {
    const uint32_t key = bgKey(videoReg(Shadow::BG2CNT));
    for (int i = 0; i < 240; ++i, step(walk)) {
        const int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height)) {
            dest[i] = PixelTransparent;
            continue;
        }
        dest[i] = key | memLoadHost16(Vram + base + (static_cast<uint32_t>(y * width + x) << 1));
    }
}

}  // namespace

int32_t videoAffineRegister(uint32_t low, uint32_t high) {
    const uint32_t raw = (low & 0xFFFF) | ((high & 0x0FFF) << 16);
    return static_cast<int32_t>(raw << 4) >> 4;
}

void videoFinishAffineLine(uint32_t bgMask, bool forcedBlank) {
    if (!forcedBlank) {
        if (bgMask & 1) affineReloadRequest[0] = 0;
        if (bgMask & 2) affineReloadRequest[1] = 0;
    }
    affineLastLine = videoReg(Shadow::VCOUNT);
}

namespace {

// SizeShift: log2 of the map size in pixels (7 to 10).
template <bool Wrap, int SizeShift>
void sampleAffineMap(LayerPixel* dest, LineWalk walk, uint32_t bgcnt) {
    constexpr int32_t mask = (1 << SizeShift) - 1;
    const uint8_t* map = Vram + ((bgcnt >> 8) & 31) * 0x800;
    const uint8_t* chars = Vram + ((bgcnt >> 2) & 3) * 0x4000;
    const LayerPixel* words = videoBgPaletteWords(bgcnt & 3);
#if defined(__SSE2__)
    // Four columns at a time: the map byte offsets and the pixel offsets in
    // the tile from the coordinates in SSE2, the three reads per column after.
    const auto lanes = [](int32_t start, int32_t delta) {
        const uint32_t s = static_cast<uint32_t>(start), d = static_cast<uint32_t>(delta);
        return _mm_set_epi32(static_cast<int>(s + 3 * d), static_cast<int>(s + 2 * d), static_cast<int>(s + d),
                             static_cast<int>(s));
    };
    __m128i px = lanes(walk.x, walk.dx), py = lanes(walk.y, walk.dy);
    const __m128i stepX = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(walk.dx)));
    const __m128i stepY = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(walk.dy)));
    const __m128i sizeMask = _mm_set1_epi32(mask), seven = _mm_set1_epi32(7);
    for (int i = 0; i < 240; i += 4) {
        __m128i x = _mm_srai_epi32(px, 8), y = _mm_srai_epi32(py, 8);
        alignas(16) int32_t outside[4];
        if (!Wrap) _mm_store_si128(reinterpret_cast<__m128i*>(outside), _mm_andnot_si128(sizeMask, _mm_or_si128(x, y)));
        x = _mm_and_si128(x, sizeMask);
        y = _mm_and_si128(y, sizeMask);
        alignas(16) uint32_t tileAt[4], pixelAt[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(tileAt),
                        _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(y, 3), SizeShift - 3), _mm_srli_epi32(x, 3)));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixelAt),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(y, seven), 3), _mm_and_si128(x, seven)));
        for (int k = 0; k < 4; ++k) {
            const LayerPixel w = words[chars[map[tileAt[k]] * 64 + pixelAt[k]]];
            dest[i + k] = (Wrap || outside[k] == 0) ? w : PixelTransparent;
        }
        px = _mm_add_epi32(px, stepX);
        py = _mm_add_epi32(py, stepY);
    }
#else
    for (int i = 0; i < 240; ++i, step(walk)) {
        int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (Wrap) {
            x &= mask;
            y &= mask;
        } else if ((x | y) & ~mask) {
            dest[i] = PixelTransparent;
            continue;
        }
        const uint32_t tile = map[((y >> 3) << (SizeShift - 3)) + (x >> 3)];
        dest[i] = words[chars[tile * 64 + (y & 7) * 8 + (x & 7)]];
    }
#endif
}

}  // namespace

void drawAffineBgLine(LayerPixel* dest, int bg) {
    const int index = (bg - 2) & 1;
    const LineWalk walk = startLine(index, false);
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT + index);
    const bool wrap = bgcnt & 0x2000;
    switch ((bgcnt >> 14) & 3) {
    case 0: wrap ? sampleAffineMap<true, 7>(dest, walk, bgcnt) : sampleAffineMap<false, 7>(dest, walk, bgcnt); break;
    case 1: wrap ? sampleAffineMap<true, 8>(dest, walk, bgcnt) : sampleAffineMap<false, 8>(dest, walk, bgcnt); break;
    case 2: wrap ? sampleAffineMap<true, 9>(dest, walk, bgcnt) : sampleAffineMap<false, 9>(dest, walk, bgcnt); break;
    default: wrap ? sampleAffineMap<true, 10>(dest, walk, bgcnt) : sampleAffineMap<false, 10>(dest, walk, bgcnt); break;
    }
    finishMosaic(dest, bgcnt);
}

void videoAdvanceAffineRef(int bg) { startLine((bg - 2) & 1, false); }

void drawMode3Line(LayerPixel* dest) {
    drawDirectBitmap(dest, startLine(0, false), 0, 240, 160);
    finishMosaic(dest, videoReg(Shadow::BG2CNT));
}

void drawMode4Line(LayerPixel* dest) {
    LineWalk walk = startLine(0, true);
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT);
    const uint8_t* frame = Vram + ((videoReg(Shadow::DISPCNT) & 0x10) ? 0xA000 : 0);
    const LayerPixel* words = videoBgPaletteWords(bgcnt & 3);
    for (int i = 0; i < 240; ++i, step(walk)) {
        const int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (static_cast<uint32_t>(x) >= 240 || static_cast<uint32_t>(y) >= 160) {
            dest[i] = PixelTransparent;
            continue;
        }
        dest[i] = words[frame[y * 240 + x]];
    }
    finishMosaic(dest, bgcnt);
}

void drawMode5Line(LayerPixel* dest) {
    const uint32_t base = (videoReg(Shadow::DISPCNT) & 0x10) ? 0xA000 : 0;
    drawDirectBitmap(dest, startLine(0, true), base, 160, 128);
    finishMosaic(dest, videoReg(Shadow::BG2CNT));
}
