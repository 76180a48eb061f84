// Rotation/scaling backgrounds (BG2, BG3) and the bitmap modes 3, 4 and 5,
// all sampled through the 2x2 transform, with the internal reference points
// that advance by PB and PD from line to line.
#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/composite.h"
#include "video/layers.h"

// Turns one line of a rotated, scaled or bitmap background into 240 layer pixels by walking a
// fixed-point sample position across a tile map or a frame. startLine first moves the stored
// reference point in AffineRefs to the current line, then derives the LineWalk that the samplers
// consume; they never write the reference point back. Vertical mosaic is settled in startLine by
// choosing an earlier start point, horizontal mosaic by finishMosaic once the pixels are there.
// The stored state advances on every startLine call, so a background wants one call per line,
// through a draw function or videoAdvanceAffineRef, followed by videoFinishAffineLine.
AffineRef AffineRefs[2];
uint32_t affineLastLine;

namespace {

// Shadow word numbers of one background's transform registers.
struct AffineRegs {
    // pa and pc are the x and y steps per pixel, pb and pd the steps per line; xl/xh and yl/yh are
    // the low and high halves of the reference point.
    int pa, pb, pc, pd, xl, xh, yl, yh;
};
// Indexed by background number minus 2, like AffineRefs and affineReloadRequest.
constexpr AffineRegs RegsOf[2] = {
    {Shadow::BG2PA, Shadow::BG2PB, Shadow::BG2PC, Shadow::BG2PD, Shadow::BG2X_L, Shadow::BG2X_H, Shadow::BG2Y_L,
     Shadow::BG2Y_H},
    {Shadow::BG3PA, Shadow::BG3PB, Shadow::BG3PC, Shadow::BG3PD, Shadow::BG3X_L, Shadow::BG3X_H, Shadow::BG3Y_L,
     Shadow::BG3Y_H},
};

// The cast to int16_t carries the sign into 32 bits: 0xFF00 becomes -256, a step of minus one
// pixel.
inline int32_t param(int word) { return static_cast<int16_t>(videoReg(word)); }

// Start point and per-pixel steps of one line, 8 fractional bits.
struct LineWalk {
    // 0x100 is one whole pixel; a sampler gets the pixel coordinate with an arithmetic shift by 8,
    // which rounds towards minus infinity, so -1 lands on pixel -1 and counts as outside.
    int32_t x, y, dx, dy;
};

// Reference point update at the start of a drawn line, then the line's start
// point. Bitmap modes 4 and 5 restart mosaic blocks from the registers.
LineWalk startLine(int index, bool mosaicFromRegisters) {
    const AffineRegs& r = RegsOf[index];
    AffineRef& ref = AffineRefs[index];
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    // Bit 0 reloads x and bit 1 reloads y. The first line of a frame reloads both; on other lines
    // only a pending request does, and the coordinate without one moves on by its per-line step.
    const uint32_t reload = (vcount == 0 || vcount < affineLastLine) ? 3u : affineReloadRequest[index];
    const int32_t regX = videoAffineRegister(videoReg(r.xl), videoReg(r.xh));
    const int32_t regY = videoAffineRegister(videoReg(r.yl), videoReg(r.yh));
    const int32_t pb = param(r.pb), pd = param(r.pd);
    // The sums go through uint32_t because signed overflow is undefined in C++, while these
    // coordinates have to wrap at 32 bits.
    ref.x = (reload & 1) ? regX : static_cast<int32_t>(static_cast<uint32_t>(ref.x) + static_cast<uint32_t>(pb));
    ref.y = (reload & 2) ? regY : static_cast<int32_t>(static_cast<uint32_t>(ref.y) + static_cast<uint32_t>(pd));

    // Mosaic below changes only this copy. ref keeps the true position of the line, from which the
    // next line continues.
    LineWalk walk{ref.x, ref.y, param(r.pa), param(r.pc)};
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT + index);
    if (bgcnt & 0x40) {
        // Block height in lines, 1 to 16; a height of 1 leaves the start point as it is in the
        // branch that works from ref.
        const uint32_t v = ((videoReg(Shadow::MOSAIC) >> 4) & 15) + 1;
        if (mosaicFromRegisters) {
            const uint32_t n = v * (vcount / v);
            walk.x = static_cast<int32_t>(static_cast<uint32_t>(regX) + static_cast<uint32_t>(pb) * n);
            walk.y = static_cast<int32_t>(static_cast<uint32_t>(regY) + static_cast<uint32_t>(pd) * n);
        } else {
            // Steps back from the stored point to the block's first line: with v = 4 and vcount =
            // 10, k is 2, so two line steps are taken off. It assumes the current pb and pd also
            // applied to those lines.
            const uint32_t k = vcount % v;
            walk.x = static_cast<int32_t>(static_cast<uint32_t>(ref.x) - static_cast<uint32_t>(pb) * k);
            walk.y = static_cast<int32_t>(static_cast<uint32_t>(ref.y) - static_cast<uint32_t>(pd) * k);
        }
    }
    return walk;
}

#if !defined(__SSE2__)
// Moves the walk one column to the right, wrapping at 32 bits as startLine does.
inline void step(LineWalk& w) {
    w.x = static_cast<int32_t>(static_cast<uint32_t>(w.x) + static_cast<uint32_t>(w.dx));
    w.y = static_cast<int32_t>(static_cast<uint32_t>(w.y) + static_cast<uint32_t>(w.dy));
}
#endif

// Priority 0 to 3 becomes 1, 3, 5 or 7 in the top byte, above the colour bits. The compositor
// prefers the smaller key, and the odd values leave an even one below each for a layer that must
// win at equal priority.
inline uint32_t bgKey(uint32_t bgcnt) { return ((bgcnt & 3) * 2 + 1) << 24; }

#if defined(__SSE2__)
// The sample points of four columns from the line's walk.
struct Lanes {
    __m128i x, y, stepX, stepY;
    // _mm_set_epi32 takes the highest lane first, so lane 0 holds the leftmost column and lane 3
    // the column three steps on.
    explicit Lanes(const LineWalk& w) {
        const auto lanes = [](int32_t start, int32_t delta) {
            const uint32_t s = static_cast<uint32_t>(start), d = static_cast<uint32_t>(delta);
            return _mm_set_epi32(static_cast<int>(s + 3 * d), static_cast<int>(s + 2 * d), static_cast<int>(s + d),
                                 static_cast<int>(s));
        };
        x = lanes(w.x, w.dx);
        y = lanes(w.y, w.dy);
        stepX = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(w.dx)));
        stepY = _mm_set1_epi32(static_cast<int>(4u * static_cast<uint32_t>(w.dy)));
    }
    // Moves all four lanes on by four columns, so lane 0 takes up where lane 3 left off.
    void next() {
        x = _mm_add_epi32(x, stepX);
        y = _mm_add_epi32(y, stepY);
    }
};

// Stores four layer pixels, transparent in the lanes where outside is all ones.
inline void storeLanes(LayerPixel* dest, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, __m128i outside) {
    const __m128i words = _mm_set_epi32(static_cast<int>(w3), static_cast<int>(w2), static_cast<int>(w1),
                                        static_cast<int>(w0));
    const __m128i transparent = _mm_set1_epi32(static_cast<int>(PixelTransparent));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest),
                     _mm_or_si128(_mm_and_si128(outside, transparent), _mm_andnot_si128(outside, words)));
}

// For the next four columns of a Width x Height bitmap: the pixel number
// y * Width + x of each (0 where outside); returns all ones in the lanes outside.
template <int Width, int Height>
inline __m128i bitmapLanes(Lanes& l, uint32_t* pixel) {
    // The sign bit of x | y is set if either is negative, and the shift by 31 spreads it over the
    // lane; two comparisons add the right and bottom limits.
    const __m128i x = _mm_srai_epi32(l.x, 8), y = _mm_srai_epi32(l.y, 8);
    const __m128i out = _mm_or_si128(
        _mm_or_si128(_mm_srai_epi32(_mm_or_si128(x, y), 31), _mm_cmpgt_epi32(x, _mm_set1_epi32(Width - 1))),
        _mm_cmpgt_epi32(y, _mm_set1_epi32(Height - 1)));
    static_assert(Width == 240 || Width == 160);
    // SSE2 has no 32-bit low multiply, so the row offset is built from shifts: 240y is 256y - 16y
    // and 160y is 128y + 32y. For x = 5, y = 2 at width 240 this gives 512 - 32 + 5 = 485.
    const __m128i rows = Width == 240 ? _mm_sub_epi32(_mm_slli_epi32(y, 8), _mm_slli_epi32(y, 4))
                                      : _mm_add_epi32(_mm_slli_epi32(y, 7), _mm_slli_epi32(y, 5));
    // An aligned store, so pixel must be on a 16-byte boundary. Outside lanes get 0 because the
    // callers read memory for all four before masking.
    _mm_store_si128(reinterpret_cast<__m128i*>(pixel), _mm_andnot_si128(out, _mm_add_epi32(rows, x)));
    l.next();
    return out;
}
#endif

// Runs after the whole line is drawn, since it works on finished pixels, transparent ones
// included. The block width is 1 to 16 columns, and bit 6 of bgcnt switches it on.
void finishMosaic(LayerPixel* dest, uint32_t bgcnt) {
    if (bgcnt & 0x40) videoHorizontalMosaic(dest, (videoReg(Shadow::MOSAIC) & 15) + 1);
}

// Direct-colour bitmap of Width x Height pixels at VRAM offset base.
template <int Width, int Height>
void drawBitmapLine(LayerPixel* dest, LineWalk walk, uint32_t base) {
    const uint32_t key = bgKey(videoReg(Shadow::BG2CNT));
    // The pointer is null unless the AVX2 level was chosen; then the loops below do the work.
    if (drawDirectBitmap) {
        drawDirectBitmap(dest, walk.x, walk.y, walk.dx, walk.dy, Vram + base, Width, Height, key);
        return;
    }
#if defined(__SSE2__)
    Lanes lanes(walk);
    for (int i = 0; i < 240; i += 4) {
        alignas(16) uint32_t pixel[4];
        const __m128i outside = bitmapLanes<Width, Height>(lanes, pixel);
        // Two bytes per pixel, hence the shift. The colour fills the low 16 bits and the key the
        // top byte, so a plain OR joins them.
        const auto at = [&](int k) { return key | memLoadHost16(Vram + base + (pixel[k] << 1)); };
        storeLanes(dest + i, at(0), at(1), at(2), at(3), outside);
    }
#else
    constexpr int32_t width = Width, height = Height;
    for (int i = 0; i < 240; ++i, step(walk)) {
        // A negative coordinate turns into a huge unsigned number, so one comparison per axis
        // checks both limits.
        const int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height)) {
            dest[i] = PixelTransparent;
            continue;
        }
        dest[i] = key | memLoadHost16(Vram + base + (static_cast<uint32_t>(y * width + x) << 1));
    }
#endif
}

}  // namespace

// Joins the two halves into a signed 28-bit number; the top four bits of the high half are
// ignored. Shifting up by 4 and back down copies bit 27 into the upper bits: 0xFF00 with 0x0FFF
// gives 0x0FFFFF00, which becomes -256.
int32_t videoAffineRegister(uint32_t low, uint32_t high) {
    const uint32_t raw = (low & 0xFFFF) | ((high & 0x0FFF) << 16);
    return static_cast<int32_t>(raw << 4) >> 4;
}

// Must come after startLine for the same line: called earlier it would drop the reload request and
// hide the start of a new frame. Bit 0 of bgMask stands for BG2, bit 1 for BG3. During forced
// blank the requests stay pending, but the line number is still recorded.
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
    // The size is a power of two, so a coordinate is outside exactly when it has a bit above the
    // mask, negative numbers included. One test on x | y therefore covers both axes.
    constexpr int32_t mask = (1 << SizeShift) - 1;
    // The map is one byte per tile, in blocks of 2 KB; tile pixels are one byte each, 64 per tile,
    // in blocks of 16 KB.
    const uint8_t* map = Vram + ((bgcnt >> 8) & 31) * 0x800;
    const uint8_t* chars = Vram + ((bgcnt >> 2) & 3) * 0x4000;
    const LayerPixel* words = videoBgPaletteWords(bgcnt & 3);
#if defined(__SSE2__)
    // Four columns at a time: the map byte offsets and the pixel offsets in
    // the tile from the coordinates in SSE2, the three reads per column after.
    Lanes lanes(walk);
    const __m128i sizeMask = _mm_set1_epi32(mask), seven = _mm_set1_epi32(7);
    for (int i = 0; i < 240; i += 4) {
        __m128i x = _mm_srai_epi32(lanes.x, 8), y = _mm_srai_epi32(lanes.y, 8);
        lanes.next();
        // All ones in the lanes outside the map (never with wrap).
        const __m128i outside =
            Wrap ? _mm_setzero_si128()
                 : _mm_xor_si128(_mm_cmpeq_epi32(_mm_andnot_si128(sizeMask, _mm_or_si128(x, y)), _mm_setzero_si128()),
                                 _mm_set1_epi32(-1));
        // Masked without wrap too, so that outside columns still read within the map before
        // storeLanes makes them transparent.
        x = _mm_and_si128(x, sizeMask);
        y = _mm_and_si128(y, sizeMask);
        alignas(16) uint32_t tileAt[4], pixelAt[4];
        // With 16 tiles per row (SizeShift 7), x = 20 and y = 9 give map byte 1 * 16 + 2 = 18 and,
        // in the store below, pixel 1 * 8 + 4 = 12 of that tile.
        _mm_store_si128(reinterpret_cast<__m128i*>(tileAt),
                        _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(y, 3), SizeShift - 3), _mm_srli_epi32(x, 3)));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixelAt),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(y, seven), 3), _mm_and_si128(x, seven)));
        const auto at = [&](int k) { return words[chars[map[tileAt[k]] * 64 + pixelAt[k]]]; };
        if (Wrap) {
            for (int k = 0; k < 4; ++k) dest[i + k] = at(k);
        } else {
            storeLanes(dest + i, at(0), at(1), at(2), at(3), outside);
        }
    }
#else
    for (int i = 0; i < 240; ++i, step(walk)) {
        int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (Wrap) {
            // The mask wraps negative coordinates as well: -1 & 127 is 127, the last pixel of the
            // row.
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

// Draws BG2 or BG3 from its tile map. Calling it twice for one line would move the reference point
// twice.
void drawAffineBgLine(LayerPixel* dest, int bg) {
    const int index = (bg - 2) & 1;
    const LineWalk walk = startLine(index, false);
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT + index);
    const bool wrap = bgcnt & 0x2000;
    if (drawAffineMap) {
        drawAffineMap(dest, walk.x, walk.y, walk.dx, walk.dy, Vram + ((bgcnt >> 8) & 31) * 0x800,
                      Vram + ((bgcnt >> 2) & 3) * 0x4000, videoBgPaletteWords(bgcnt & 3), 7 + ((bgcnt >> 14) & 3), wrap);
        finishMosaic(dest, bgcnt);
        return;
    }
    // Turns the run-time size and wrap bit into template arguments, so the per-pixel loop carries
    // constant shifts and no wrap test. Values 0 to 3 mean 128 to 1024 pixels.
    switch ((bgcnt >> 14) & 3) {
    case 0: wrap ? sampleAffineMap<true, 7>(dest, walk, bgcnt) : sampleAffineMap<false, 7>(dest, walk, bgcnt); break;
    case 1: wrap ? sampleAffineMap<true, 8>(dest, walk, bgcnt) : sampleAffineMap<false, 8>(dest, walk, bgcnt); break;
    case 2: wrap ? sampleAffineMap<true, 9>(dest, walk, bgcnt) : sampleAffineMap<false, 9>(dest, walk, bgcnt); break;
    default: wrap ? sampleAffineMap<true, 10>(dest, walk, bgcnt) : sampleAffineMap<false, 10>(dest, walk, bgcnt); break;
    }
    finishMosaic(dest, bgcnt);
}

// For a line on which the background is not drawn: the walk is thrown away and only the step of
// the reference point remains.
void videoAdvanceAffineRef(int bg) { startLine((bg - 2) & 1, false); }

// Mode 3 has a single frame at the start of VRAM, so no page bit is read, and mosaic steps back
// from the stored point.
void drawMode3Line(LayerPixel* dest) {
    drawBitmapLine<240, 160>(dest, startLine(0, false), 0);
    finishMosaic(dest, videoReg(Shadow::BG2CNT));
}

void drawMode4Line(LayerPixel* dest) {
    LineWalk walk = startLine(0, true);
    const uint32_t bgcnt = videoReg(Shadow::BG2CNT);
    // DISPCNT bit 4 picks the second page.
    const uint8_t* frame = Vram + ((videoReg(Shadow::DISPCNT) & 0x10) ? 0xA000 : 0);
    const LayerPixel* words = videoBgPaletteWords(bgcnt & 3);
    // The limit on x ensures that none of the 240 samples wraps past INT32_MAX; the fast path
    // indexes in a straight line and could not follow such a wrap.
    if (walk.dx == 0x100 && walk.dy == 0 && walk.x <= INT32_MAX - 240 * 0x100) {
        // A whole step along one bitmap row: the row's pixels in order, transparent outside.
        const int32_t y = walk.y >> 8, x0 = walk.x >> 8;
        // from and to bound the columns that hit the bitmap. x0 = -10 gives 10 to 240, x0 = 100
        // gives 0 to 140, and a row outside the bitmap gives 240 to 240, which is all transparent.
        const int32_t from = y >= 0 && y < 160 ? std::clamp(-x0, 0, 240) : 240;
        const int32_t to = y >= 0 && y < 160 ? std::clamp(240 - x0, from, 240) : 240;
        for (int32_t i = 0; i < from; ++i) dest[i] = PixelTransparent;
        // An empty run points at the frame start, since y * 240 + x0 could lie far outside the
        // frame.
        const uint8_t* pixels = frame + (from < to ? y * 240 + x0 + from : 0);
        if (drawPaletteRow) {
            drawPaletteRow(dest + from, pixels, to - from, words);
        } else {
            for (int32_t i = from; i < to; ++i) dest[i] = words[pixels[i - from]];
        }
        for (int32_t i = to; i < 240; ++i) dest[i] = PixelTransparent;
        finishMosaic(dest, bgcnt);
        return;
    }
#if defined(__SSE2__)
    Lanes lanes(walk);
    for (int i = 0; i < 240; i += 4) {
        alignas(16) uint32_t pixel[4];
        const __m128i outside = bitmapLanes<240, 160>(lanes, pixel);
        // All four columns are looked up, outside ones through pixel 0, and then masked.
        storeLanes(dest + i, words[frame[pixel[0]]], words[frame[pixel[1]]], words[frame[pixel[2]]],
                   words[frame[pixel[3]]], outside);
    }
#else
    for (int i = 0; i < 240; ++i, step(walk)) {
        const int32_t x = walk.x >> 8, y = walk.y >> 8;
        if (static_cast<uint32_t>(x) >= 240 || static_cast<uint32_t>(y) >= 160) {
            dest[i] = PixelTransparent;
            continue;
        }
        dest[i] = words[frame[y * 240 + x]];
    }
#endif
    finishMosaic(dest, bgcnt);
}

// The smaller 160 x 128 frame leaves room for two pages of 16-bit pixels. Without scaling or
// shift, columns 160 to 239 and lines from 128 on come out transparent.
void drawMode5Line(LayerPixel* dest) {
    const uint32_t base = (videoReg(Shadow::DISPCNT) & 0x10) ? 0xA000 : 0;
    drawBitmapLine<160, 128>(dest, startLine(0, true), base);
    finishMosaic(dest, videoReg(Shadow::BG2CNT));
}
