// Sprites: the OBJ line (all 128 OAM entries in order, regular and
// rotation/scaling, priority, mosaic) and the OBJ window line, which shares
// the geometry. Tile reads wrap inside the 32 KB sprite area of VRAM.
#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/composite.h"
#include "video/layers.h"

bool objLineActive;
bool objLineSemiTransparent;
bool objWindowLineActive;

namespace {

// Width and height by shape (rows) and size (columns); shape 3 is never drawn.
constexpr uint8_t SpriteWidth[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
constexpr uint8_t SpriteHeight[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

const uint8_t* spriteArea() { return Vram + 0x10000; }

inline uint32_t oam16(uint32_t offset) { return memLoadHost16(Oam + (offset & 0x3FE)); }

// The sprite palette as colour words for whole tile rows: index 0 gives the
// transparent word, so that a texel's word ORed with a sprite's priority and
// mode wins over an entry exactly when a drawn pixel would. For 16 colours,
// per bank, the pair of words of every byte of tile data (the low nibble, the
// left pixel, in the low half), and for gathered look-ups the bank's 16
// words; for 256 colours one word per index. Built on
// demand and dropped when the sprite palette no longer matches the snapshot
// they came from.
static_assert(std::endian::native == std::endian::little, "pairs of layer pixels are stored as one 64-bit word");
uint64_t SpritePairs[16][256];
LayerPixel SpriteWords256[256];
uint8_t SpritePaletteSnapshot[512];
LayerPixel SpriteWords16[16][16];
uint32_t spriteBanksValid;  // bit n: bank n's pairs; bit 16: the 256-colour words; bit 17 + n: bank n's words
bool spritePaletteTaken;

void spriteCheckPalette() {
    if (spritePaletteTaken && std::memcmp(PaletteRam + 512, SpritePaletteSnapshot, 512) == 0) return;
    std::memcpy(SpritePaletteSnapshot, PaletteRam + 512, 512);
    spritePaletteTaken = true;
    spriteBanksValid = 0;
}

inline const uint64_t* spriteBankPairs(uint32_t bank) {
    if (!(spriteBanksValid & (1u << bank))) {
        uint64_t words[16];
        words[0] = PixelTransparent;
        for (uint32_t i = 1; i < 16; ++i) words[i] = memLoadHost16(SpritePaletteSnapshot + (bank * 16 + i) * 2);
        for (uint32_t b = 0; b < 256; ++b) SpritePairs[bank][b] = words[b & 15] | (words[b >> 4] << 32);
        spriteBanksValid |= 1u << bank;
    }
    return SpritePairs[bank];
}

inline const LayerPixel* spriteBankWords(uint32_t bank) {
    if (!(spriteBanksValid & (0x20000u << bank))) {
        SpriteWords16[bank][0] = PixelTransparent;
        for (uint32_t i = 1; i < 16; ++i) SpriteWords16[bank][i] = memLoadHost16(SpritePaletteSnapshot + (bank * 16 + i) * 2);
        spriteBanksValid |= 0x20000u << bank;
    }
    return SpriteWords16[bank];
}

inline const LayerPixel* spriteWords256() {
    if (!(spriteBanksValid & 0x10000)) {
        SpriteWords256[0] = PixelTransparent;
        for (uint32_t i = 1; i < 256; ++i) SpriteWords256[i] = memLoadHost16(SpritePaletteSnapshot + i * 2);
        spriteBanksValid |= 0x10000;
    }
    return SpriteWords256;
}

// One sprite as the line sees it.
struct Sprite {
    uint32_t tile;           // first tile unit, bit 0 cleared for 256 colours in 2D mapping
    uint32_t stride;         // units between tile rows
    uint32_t palette;        // byte offset in palette RAM of the entry of colour index 0 (the bank's, for 16 colours)
    uint32_t word;           // (priority << 25) | (mode << 16), or 1 for the OBJ window
    bool colour256;
    uint32_t bank;           // palette bank of a 16-colour sprite
};

// The eight pixels of a whole tile row (bits: leftmost pixel lowest) of a
// sprite onto out, each where it wins by priority; colours: the sprite's
// pairs (16 colours) or words (256 colours).
template <bool Colour256, bool HFlip>
inline void drawSpriteRow8(LayerPixel* out, uint32_t word, const void* colours, uint64_t bits) {
#if defined(__SSE2__)
    __m128i left, right;
    if (Colour256) {
        const LayerPixel* w = static_cast<const LayerPixel*>(colours);
        const auto at = [&](int k) { return static_cast<int>(w[(bits >> ((HFlip ? 7 - k : k) * 8)) & 255]); };
        left = _mm_set_epi32(at(3), at(2), at(1), at(0));
        right = _mm_set_epi32(at(7), at(6), at(5), at(4));
    } else {
        const uint64_t* pairs = static_cast<const uint64_t*>(colours);
        const auto two = [&](int low, int high) {
            return _mm_castpd_si128(_mm_loadh_pd(
                _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + ((bits >> (low * 8)) & 255)))),
                reinterpret_cast<const double*>(pairs + ((bits >> (high * 8)) & 255))));
        };
        // With horizontal flip the pairs in reverse order and each pair's halves swapped.
        if (HFlip) {
            left = _mm_shuffle_epi32(two(3, 2), 0xB1);
            right = _mm_shuffle_epi32(two(1, 0), 0xB1);
        } else {
            left = two(0, 1);
            right = two(2, 3);
        }
    }
    const __m128i sprite = _mm_set1_epi32(static_cast<int>(word));
    const auto put = [&](LayerPixel* at, __m128i texels) {
        const __m128i w = _mm_or_si128(texels, sprite);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i wins = _mm_cmpgt_epi32(_mm_srli_epi32(old, 24), _mm_srli_epi32(w, 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(wins, w), _mm_andnot_si128(wins, old)));
    };
    put(out, left);
    put(out + 4, right);
#else
    LayerPixel texels[8];
    if (Colour256) {
        const LayerPixel* w = static_cast<const LayerPixel*>(colours);
        for (int k = 0; k < 8; ++k) texels[k] = w[(bits >> ((HFlip ? 7 - k : k) * 8)) & 255];
    } else {
        const uint64_t* pairs = static_cast<const uint64_t*>(colours);
        for (int k = 0; k < 4; ++k) {
            uint64_t pair = pairs[(bits >> ((HFlip ? 3 - k : k) * 8)) & 255];
            if (HFlip) pair = std::rotl(pair, 32);
            std::memcpy(texels + 2 * k, &pair, 8);
        }
    }
    for (int k = 0; k < 8; ++k) {
        const LayerPixel w = texels[k] | word;
        if (w < (out[k] & PixelKeyMask)) out[k] = w;
    }
#endif
}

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
        dest[sx] = s.word | memLoadHost16(PaletteRam + s.palette + static_cast<size_t>(index) * 2);
    }
}

// The on-screen columns [first, end) of one row of a regular sprite without
// mosaic, landing on consecutive screen columns: a partial tile at each end
// pixel by pixel, the whole tiles between eight pixels at once. Sprite
// columns 8k to 8k + 7 are one tile row, with or without horizontal flip.
template <bool Window, bool Colour256, bool HFlip>
void drawRegularRun(LayerPixel* dest, const Sprite& s, uint32_t x, uint32_t w, uint32_t t, uint32_t first,
                    uint32_t end) {
    const uint8_t* area = spriteArea();
    const uint32_t rowStart = (s.tile + (t >> 3) * s.stride) * 32 + (t & 7) * (Colour256 ? 8 : 4);
    const auto rowBits = [&](uint32_t j) -> uint64_t {
        const uint32_t tileColumn = (HFlip ? w - 1 - j : j) >> 3;
        const uint8_t* p = area + ((rowStart + tileColumn * (Colour256 ? 64 : 32)) & 0x7FFF);
        if (!Colour256) return memLoadHost32(p);
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        return bits;
    };
    const auto texelAt = [](uint64_t bits, uint32_t c) -> uint32_t {
        return Colour256 ? (bits >> (c * 8)) & 255 : (bits >> (c * 4)) & 15;
    };
    LayerPixel* out = dest + ((x + first) & 0x1FF);
    uint32_t j = first;
    // Pixels j to j + n - 1 of one tile row.
    const auto piece = [&](uint32_t n) {
        const uint64_t bits = rowBits(j);
        const uint32_t c0 = (HFlip ? w - 1 - j : j) & 7;
        if (bits != 0)
            for (uint32_t k = 0; k < n; ++k) plot<Window>(out, s, k, texelAt(bits, HFlip ? c0 - k : c0 + k));
        out += n;
        j += n;
    };
    if (j & 7) piece(std::min(8 - (j & 7), end - j));
#if defined(__SSE2__)
    if (!Window && drawSpriteTiles && j + 8 <= end) {
        const uint32_t tiles = (end - j) >> 3;
        const uint32_t tileColumn = (HFlip ? w - 1 - j : j) >> 3;
        const int32_t step = (HFlip ? -1 : 1) * (Colour256 ? 64 : 32);
        drawSpriteTiles(out, area, rowStart + tileColumn * (Colour256 ? 64 : 32), step, tiles, s.word,
                        Colour256 ? spriteWords256() : spriteBankWords(s.bank), Colour256, HFlip);
        out += tiles * 8;
        j += tiles * 8;
    }
#endif
    const void* colours = nullptr;
    if (!Window && j + 8 <= end) colours = Colour256 ? static_cast<const void*>(spriteWords256()) : spriteBankPairs(s.bank);
    for (; j + 8 <= end; j += 8, out += 8) {
        const uint64_t bits = rowBits(j);
        if (bits == 0) continue;
        if (Window) {
            for (uint32_t k = 0; k < 8; ++k) plot<Window>(out, s, k, texelAt(bits, HFlip ? 7 - k : k));
        } else {
            drawSpriteRow8<Colour256, HFlip>(out, s.word, colours, bits);
        }
    }
    if (j < end) piece(end - j);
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

// Narrows [lo, hi) to the steps i at which start + step * i, shifted right
// by 8, lies in 0 .. size - 1.
inline void insideSteps(int64_t start, int64_t step, int64_t size, int64_t& lo, int64_t& hi) {
    const int64_t limit = size * 256;  // start + step * i must be in [0, limit)
    if (step == 0) {
        if (start < 0 || start >= limit) hi = lo;
        return;
    }
    int64_t from, to;  // the steps inside, [from, to)
    if (step > 0) {
        from = start >= 0 ? 0 : (-start + step - 1) / step;
        to = start >= limit ? 0 : (limit - start + step - 1) / step;
    } else {
        from = start < limit ? 0 : (start - limit) / -step + 1;
        to = start < 0 ? 0 : start / -step + 1;
    }
    lo = std::max(lo, from);
    hi = std::min(hi, to);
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
        // And of those only the columns whose texel lies inside the sprite.
        int64_t lo = first, hi = end;
        insideSteps(tx, pa, w, lo, hi);
        insideSteps(ty, pc, h, lo, hi);
        if (lo >= hi) return;
        tx += pa * static_cast<int32_t>(lo);
        ty += pc * static_cast<int32_t>(lo);
#if defined(__SSE2__)
        if (!Window && drawSpriteAffine) {
            drawSpriteAffine(dest + ((x + static_cast<uint32_t>(lo)) & 0x1FF), spriteArea(), static_cast<uint32_t>(hi - lo),
                             tx, ty, pa, pc, s.tile, s.stride, s.word,
                             Colour256 ? spriteWords256() : spriteBankWords(s.bank), Colour256);
            return;
        }
#endif
        for (uint32_t i = static_cast<uint32_t>(lo); i < static_cast<uint32_t>(hi); ++i, tx += pa, ty += pc)
            plot<Window>(dest, s, (x + i) & 0x1FF, texelOf<Colour256>(s, static_cast<uint32_t>(tx >> 8),
                                                                     static_cast<uint32_t>(ty >> 8)));
        return;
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

// The OAM entries that can show on some line, in OAM order, made ready for
// drawing, and for each of the lines 0 to 159 the entries that cross it: one
// list for the OBJ line, one for the OBJ window. OAM is written by the bus, by
// DMA and by the CPU's block stores directly, so the lists are checked against
// the OAM bytes (and the DISPCNT fields) they were made from before every
// line and remade when those differ.
struct ListedSprite {
    Sprite s;
    int32_t top;         // first line, Y wrapped above 160
    uint32_t x;          // 0 to 511
    uint32_t w, h;       // the sprite's size
    uint32_t boxW, boxH; // its box (doubled for double-size rotation/scaling sprites)
    uint32_t group;      // rotation/scaling parameter group
    bool affine, mosaic, hflip, vflip, semi;
    // A regular sprite without mosaic whose on-screen part is whole tile
    // rows: its sprite columns first to first + 8 x tiles - 1, at screen column screenX.
    bool wholeTiles;
    uint32_t first, tiles, screenX;
    // For wholeTiles: the first tile row's address for sprite row 0, the
    // bytes to the next row and to the next row of tiles, the step to the
    // next tile, the sprite row (rowFlip ^ row) of a line's row.
    uint32_t tilesAddress, rowBytes, blockBytes, rowFlip;
    int32_t tileStep;
};
struct OamRowList {
    uint32_t count;
    ListedSprite sprite[128];
    uint64_t lines[160][2];  // per line 0 to 159: bit k set when list entry k crosses it
};
OamRowList ObjRows, WindowRows;
uint8_t OamRowsSnapshot[1024];
uint32_t oamRowsDispcnt;  // DISPCNT's one-dimensional mapping bit and bitmap modes the lists were made for
bool oamRowsMade;

void oamCheckRows(uint32_t dispcnt) {
    const uint32_t mode = dispcnt & 7;
    const bool bitmapMode = mode >= 3 && mode <= 5;
    const bool oneDim = dispcnt & 0x40;
    const uint32_t key = (bitmapMode ? 1u : 0u) | (oneDim ? 2u : 0u);
    if (oamRowsMade && oamRowsDispcnt == key && std::memcmp(Oam, OamRowsSnapshot, sizeof OamRowsSnapshot) == 0) return;
    std::memcpy(OamRowsSnapshot, Oam, sizeof OamRowsSnapshot);
    oamRowsMade = true;
    oamRowsDispcnt = key;
    ObjRows.count = WindowRows.count = 0;
    std::memset(ObjRows.lines, 0, sizeof ObjRows.lines);
    std::memset(WindowRows.lines, 0, sizeof WindowRows.lines);
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t a0 = memLoadHost16(OamRowsSnapshot + i * 8), a1 = memLoadHost16(OamRowsSnapshot + i * 8 + 2);
        const uint32_t a2 = memLoadHost16(OamRowsSnapshot + i * 8 + 4);
        const uint32_t shape = a0 >> 14, gmode = (a0 >> 10) & 3;
        const bool affine = a0 & 0x100;
        // Bit 9: double size for rotation/scaling sprites, hidden for regular ones.
        if (shape == 3 || (!affine && (a0 & 0x200))) continue;
        if (bitmapMode && (a2 & 0x3FF) < 512) continue;
        const uint32_t w = SpriteWidth[shape][a1 >> 14], h = SpriteHeight[shape][a1 >> 14];
        const bool doubled = affine && (a0 & 0x200);
        const uint32_t x = a1 & 0x1FF, boxW = doubled ? 2 * w : w;
        if (!(x < 240 || ((x + boxW) & 0x1FF) < 240)) continue;
        int32_t y = a0 & 0xFF;
        if (y > 160) y -= 256;
        const bool window = gmode == 2;
        OamRowList& list = window ? WindowRows : ObjRows;
        const uint32_t k = list.count++;
        ListedSprite& l = list.sprite[k];
        l.top = y;
        l.x = x;
        l.w = w;
        l.h = h;
        l.boxW = boxW;
        l.boxH = doubled ? 2 * h : h;
        l.group = (a1 >> 9) & 31;
        l.affine = affine;
        l.mosaic = !window && (a0 & 0x1000);
        l.hflip = a1 & 0x1000;
        l.vflip = a1 & 0x2000;
        l.semi = gmode & 1;
        uint32_t shownFrom = 0, shownTo = w;  // the sprite columns on screen
        if (x < 240) {
            if (x + w > 240) shownTo = 240 - x;
        } else {
            shownFrom = 512 - x;
        }
        l.wholeTiles = !affine && !l.mosaic && shownFrom % 8 == 0 && shownTo % 8 == 0 && shownTo > shownFrom;
        l.first = shownFrom;
        l.tiles = (shownTo - shownFrom) / 8;
        l.screenX = (x + shownFrom) & 0x1FF;
        Sprite& s = l.s;
        s.colour256 = a0 & 0x2000;
        s.tile = a2 & 0x3FF;
        if (s.colour256 && !oneDim) s.tile &= ~1u;
        s.stride = oneDim ? (s.colour256 ? w / 4 : w / 8) : 32;
        s.palette = 512 + (s.colour256 ? 0 : (a2 >> 12) * 32);
        s.bank = a2 >> 12;
        s.word = window ? 1 : ((((a2 >> 10) & 3) << 25) | (gmode << 16));
        const uint32_t unit = s.colour256 ? 64 : 32;
        l.tilesAddress = s.tile * 32 + ((l.hflip ? w - 1 - shownFrom : shownFrom) >> 3) * unit;
        l.rowBytes = s.colour256 ? 8 : 4;
        l.blockBytes = s.stride * 32;
        l.rowFlip = l.vflip ? h - 1 : 0;
        l.tileStep = l.hflip ? -static_cast<int32_t>(unit) : static_cast<int32_t>(unit);
        const int32_t end = std::min(y + static_cast<int32_t>(l.boxH), 160);
        for (int32_t line = std::max(y, 0); line < end; ++line) list.lines[line][k >> 6] |= 1ull << (k & 63);
    }
}

#if defined(__SSE2__)
// A sprite of whole tile rows on screen (ListedSprite::wholeTiles) through drawSpriteTiles.
inline void drawWholeTiles(LayerPixel* dest, const ListedSprite& l, uint32_t row) {
    objLineActive = true;
    if (l.semi) objLineSemiTransparent = true;
    const uint32_t t = row ^ l.rowFlip;  // sizes are powers of two
    const Sprite& s = l.s;
    drawSpriteTiles(dest + l.screenX, spriteArea(), l.tilesAddress + (t >> 3) * l.blockBytes + (t & 7) * l.rowBytes,
                    l.tileStep, l.tiles, s.word, s.colour256 ? spriteWords256() : spriteBankWords(s.bank), s.colour256,
                    l.hflip);
}
#endif

// Every other sprite; kept out of line so that the sprites of whole tile rows
// do not pay for its set-up.
template <bool Window>
[[gnu::noinline]] void drawListed(LayerPixel* dest, const ListedSprite& l, uint32_t row, uint32_t v,
                                  MosaicCounter& counter) {
    if (Window) {
        objWindowLineActive = true;
    } else {
        objLineActive = true;
        if (l.semi) objLineSemiTransparent = true;
    }
    uint32_t t = row;
    if (l.affine) {
        if (l.mosaic) t -= t % v;
        drawAffine<Window>(dest, l.s, l.x, l.w, l.h, l.boxW, l.boxH, t, l.group, l.mosaic, counter);
    } else {
        if (l.vflip) t = l.h - 1 - t;
        if (l.mosaic) t -= t % v;
        drawRegular<Window>(dest, l.s, l.x, l.w, t, l.hflip, l.mosaic, counter);
    }
}

template <bool Window>
void drawSprites(LayerPixel* dest) {
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    const uint32_t mosaicReg = videoReg(Shadow::MOSAIC);
    const uint32_t v = ((mosaicReg >> 12) & 15) + 1;
    MosaicCounter counter{0, ((mosaicReg >> 8) & 15) + 1};
    if (!Window) spriteCheckPalette();

    // The entries that cross the line, in OAM order: from the line's bit set,
    // or by the row test for a line number beyond it.
    oamCheckRows(videoReg(Shadow::DISPCNT));
    const OamRowList& list = Window ? WindowRows : ObjRows;
    if (vcount < 160) {
        for (int word = 0; word < 2; ++word)
            for (uint64_t bits = list.lines[vcount][word]; bits != 0; bits &= bits - 1) {
                const ListedSprite& l = list.sprite[word * 64 + std::countr_zero(bits)];
#if defined(__SSE2__)
                if (!Window && l.wholeTiles && drawSpriteTiles) {
                    drawWholeTiles(dest, l, vcount - static_cast<uint32_t>(l.top));
                    continue;
                }
#endif
                drawListed<Window>(dest, l, vcount - static_cast<uint32_t>(l.top), v, counter);
            }
    } else {
        for (uint32_t k = 0; k < list.count; ++k) {
            const ListedSprite& l = list.sprite[k];
            const uint32_t row = vcount - static_cast<uint32_t>(l.top);
            if (row < l.boxH) drawListed<Window>(dest, l, row, v, counter);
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
#if defined(__SSE2__)
    const __m128i transparent = _mm_set1_epi32(static_cast<int>(PixelTransparent));
    for (int x = 0; x < 240; x += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x), transparent);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x + 4), transparent);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x + 8), transparent);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + x + 12), transparent);
    }
#else
    for (int x = 0; x < 240; ++x) dest[x] = PixelTransparent;
#endif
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
