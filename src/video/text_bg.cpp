// Text (tiled, scrolling) backgrounds, drawn a whole 8-pixel tile at a time.
// Every map and tile address stays below 0x1C000, inside the 128 KB VRAM
// buffer, whatever BGxCNT and the map entries hold.
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/composite.h"
#include "video/layers.h"

void videoHorizontalMosaic(LayerPixel* dest, uint32_t h) {
    if (h <= 1) return;
    uint32_t counter = 0;
    for (int x = 0; x < 240; ++x) {
        if (counter != 0) dest[x] = dest[x - 1];
        if (++counter == h) counter = 0;
    }
}

namespace {

// The background palette as ready layer pixel words, one set per priority
// key: for 16 colours, per bank, the pair of words of every byte of tile data
// (low nibble the left pixel, in the low half; index 0 transparent); for 256
// colours one word per index (only index 0 transparent). Built on demand and
// dropped bank by bank when palette RAM no longer matches the snapshot they
// came from.
static_assert(std::endian::native == std::endian::little, "pairs of layer pixels are stored as one 64-bit word");
uint64_t Pairs16[4][16][256];
LayerPixel Words256[4][256];
uint8_t PaletteSnapshot[512];
// For gathered look-ups: per priority, the 16 words of every bank.
LayerPixel Words16[4][16][16];
uint64_t banksValid16;  // bit prio * 16 + bank
uint8_t valid256;       // bit prio
uint8_t words16Valid;   // bit prio: all 16 banks' words

void buildBank16(uint32_t prio, uint32_t bank) {
    const uint32_t key = (prio * 2 + 1) << 24;
    uint64_t words[16];
    words[0] = PixelTransparent;
    for (uint32_t i = 1; i < 16; ++i) words[i] = key | memLoadHost16(PaletteSnapshot + (bank * 16 + i) * 2);
    uint64_t* pairs = Pairs16[prio][bank];
    for (uint32_t b = 0; b < 256; ++b) pairs[b] = words[b & 15] | (words[b >> 4] << 32);
    banksValid16 |= 1ull << (prio * 16 + bank);
}

void buildWords16(uint32_t prio) {
    const uint32_t key = (prio * 2 + 1) << 24;
    for (uint32_t bank = 0; bank < 16; ++bank) {
        Words16[prio][bank][0] = PixelTransparent;
        for (uint32_t i = 1; i < 16; ++i)
            Words16[prio][bank][i] = key | memLoadHost16(PaletteSnapshot + (bank * 16 + i) * 2);
    }
    words16Valid |= 1u << prio;
}

void build256(uint32_t prio) {
    const uint32_t key = (prio * 2 + 1) << 24;
    Words256[prio][0] = PixelTransparent;
    for (uint32_t i = 1; i < 256; ++i) Words256[prio][i] = key | memLoadHost16(PaletteSnapshot + i * 2);
    valid256 |= 1u << prio;
}

// Eight layer pixels as four pairs, the leftmost first.
[[maybe_unused]] inline void storePairs(LayerPixel* out, uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3) {
    std::memcpy(out, &p0, 8);
    std::memcpy(out + 2, &p1, 8);
    std::memcpy(out + 4, &p2, 8);
    std::memcpy(out + 6, &p3, 8);
}

inline void drawEmptyTile(LayerPixel* out) {
#if defined(__SSE2__)
    const __m128i transparent = _mm_set1_epi32(static_cast<int>(PixelTransparent));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), transparent);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), transparent);
#else
    for (int i = 0; i < 8; ++i) out[i] = PixelTransparent;
#endif
}

// Eight byte pixels of bits (leftmost lowest) through words.
template <bool HFlip>
inline void drawTileRow256(LayerPixel* out, uint64_t bits, const LayerPixel* words) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) out[i] = words[static_cast<size_t>((bits >> ((HFlip ? 7 - i : i) * 8)) & 255)];
}

}  // namespace

void videoCheckBgPalette() {
    // Entry 0 is the backdrop, which no word holds (colour index 0 is
    // transparent in both colour modes): programs that change it on every
    // line leave the words alone.
    if (std::memcmp(PaletteRam + 2, PaletteSnapshot + 2, sizeof PaletteSnapshot - 2) == 0) return;
    for (uint32_t bank = 0; bank < 16; ++bank) {
        uint64_t now[4], then[4];
        std::memcpy(now, PaletteRam + bank * 32, 32);
        std::memcpy(then, PaletteSnapshot + bank * 32, 32);
        if (bank == 0) now[0] = (now[0] & ~0xFFFFull) | (then[0] & 0xFFFF);
        if (((now[0] ^ then[0]) | (now[1] ^ then[1]) | (now[2] ^ then[2]) | (now[3] ^ then[3])) == 0) continue;
        std::memcpy(PaletteSnapshot + bank * 32, now, 32);
        banksValid16 &= ~(0x0001000100010001ull << bank);
        valid256 = 0;
        words16Valid = 0;
    }
}

const LayerPixel* videoBgPaletteWords(uint32_t prio) {
    if (!(valid256 & (1u << prio))) build256(prio);
    return Words256[prio];
}

namespace {

void drawTiles256(LayerPixel* out, const uint8_t* entries, uint32_t run, const uint8_t* chars,
                  const uint32_t* rowOffset, uint32_t prio) {
    const LayerPixel* words = videoBgPaletteWords(prio);
    uint32_t empty = 0x10000;  // the map entry last found empty on this row
    for (uint32_t i = 0; i < run; ++i, out += 8, entries += 2) {
        const uint32_t entry = memLoadHost16(entries);
        if (entry == empty) {
            drawEmptyTile(out);
            continue;
        }
        uint64_t bits;
        std::memcpy(&bits, chars + (entry & 0x3FF) * 64 + rowOffset[(entry >> 11) & 1], 8);
        if (bits == 0) {
            drawEmptyTile(out);
            empty = entry;
        } else if (entry & 0x400) {
            drawTileRow256<true>(out, bits, words);
        } else {
            drawTileRow256<false>(out, bits, words);
        }
    }
}

// CheckBanks: some palette bank of this priority may not be built yet.
template <bool CheckBanks>
void drawTiles16(LayerPixel* out, const uint8_t* entries, uint32_t run, const uint8_t* chars,
                 const uint32_t* rowOffset, uint32_t prio) {
    const uint64_t* pairs = Pairs16[prio][0];
    uint32_t empty = 0x10000;  // the map entry last found empty on this row
    for (uint32_t i = 0; i < run; ++i, out += 8, entries += 2) {
        const uint32_t entry = memLoadHost16(entries);
        if (entry == empty) {
            drawEmptyTile(out);
            continue;
        }
        const uint32_t bits = memLoadHost32(chars + (entry & 0x3FF) * 32 + rowOffset[(entry >> 11) & 1]);
        if (bits == 0) {
            drawEmptyTile(out);
            empty = entry;
            continue;
        }
        if (CheckBanks && !((banksValid16 >> (prio * 16 + (entry >> 12))) & 1)) buildBank16(prio, entry >> 12);
        const uint64_t* bank = pairs + (entry >> 12) * 256;
        const uint64_t* q0 = bank + (bits & 255);
        const uint64_t* q1 = bank + ((bits >> 8) & 255);
        const uint64_t* q2 = bank + ((bits >> 16) & 255);
        const uint64_t* q3 = bank + (bits >> 24);
#if defined(__SSE2__)
        // Two pairs to a register; with horizontal flip in reverse order and each pair's halves swapped.
        const auto two = [](const uint64_t* low, const uint64_t* high) {
            return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low))),
                                                 reinterpret_cast<const double*>(high)));
        };
        if (entry & 0x400) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi32(two(q3, q2), 0xB1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_shuffle_epi32(two(q1, q0), 0xB1));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), two(q0, q1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), two(q2, q3));
        }
#else
        if (entry & 0x400) storePairs(out, std::rotl(*q3, 32), std::rotl(*q2, 32), std::rotl(*q1, 32), std::rotl(*q0, 32));
        else storePairs(out, *q0, *q1, *q2, *q3);
#endif
    }
}

}  // namespace

uint32_t drawTextBgLine(LayerPixel* dest, uint32_t bgcnt, uint32_t hofs, uint32_t vofs) {
    const uint32_t width = (bgcnt & 0x4000) ? 512 : 256;
    const uint32_t height = (bgcnt & 0x8000) ? 512 : 256;
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    const uint32_t mosaic = videoReg(Shadow::MOSAIC);
    const bool mosaicOn = bgcnt & 0x40;

    uint32_t line = vcount;
    if (mosaicOn) {
        const uint32_t v = ((mosaic >> 4) & 15) + 1;
        line = v * (vcount / v);
    }
    const uint32_t y = (vofs + line) & (height - 1);
    uint32_t rowBase = ((bgcnt >> 8) & 31) * 0x800 + ((y & 255) >> 3) * 64;
    if (y >= 256) rowBase += (width == 512) ? 0x1000 : 0x800;
    const uint32_t tileRow = y & 7;
    const uint32_t charBase = ((bgcnt >> 2) & 3) * 0x4000;
    const uint32_t prio = bgcnt & 3;

    // Local copies: the stores below could otherwise alias the globals.
    const uint8_t* mapRow = Vram + rowBase;
    const uint8_t* chars = Vram + charBase;
    uint32_t x = hofs & (width - 1);
    LayerPixel* out = dest - (x & 7);
    x &= ~7u;
    // The 31 tiles in runs of map entries that lie side by side in one screen block.
    const bool colour256 = bgcnt & 0x80;
    // With every bank of this priority built the tiles need not ask; banks
    // are built only when a tile uses them, as palette writes may drop one on
    // every line.
    const bool allBanks = ((banksValid16 >> (prio * 16)) & 0xFFFF) == 0xFFFF;
    const uint32_t rowOffset[2] = {tileRow * (colour256 ? 8 : 4), (7 - tileRow) * (colour256 ? 8 : 4)};
    if (drawTextTiles) {
        // The line's screen block row and the next one side by side, so that
        // the 31 entries from the first column lie in one run.
        alignas(32) uint8_t entries[128];
        const uint8_t* block = mapRow + (x >> 8) * 0x800;
        std::memcpy(entries, block, 64);
        std::memcpy(entries + 64, width == 512 ? mapRow + ((x >> 8) ^ 1) * 0x800 : block, 64);
        if (!colour256 && !(words16Valid & (1u << prio))) buildWords16(prio);
        const LayerPixel* words = colour256 ? videoBgPaletteWords(prio) : Words16[prio][0];
        const uint32_t some = drawTextTiles(out, entries + ((x >> 3) & 31) * 2, chars, rowOffset, words, colour256);
        if (mosaicOn) videoHorizontalMosaic(dest, (mosaic & 15) + 1);
        return some;
    }
    for (uint32_t remaining = 31; remaining != 0;) {
        const uint32_t column = (x >> 3) & 31;
        const uint32_t run = remaining < 32 - column ? remaining : 32 - column;
        const uint8_t* entries = mapRow + column * 2 + (x >> 8) * 0x800;
        if (colour256) {
            drawTiles256(out, entries, run, chars, rowOffset, prio);
        } else if (allBanks) {
            drawTiles16<false>(out, entries, run, chars, rowOffset, prio);
        } else {
            drawTiles16<true>(out, entries, run, chars, rowOffset, prio);
        }
        out += run * 8;
        x = (x + run * 8) & (width - 1);
        remaining -= run;
    }
    // Mosaic copies entries of the line within it: a transparent line stays so.
    if (mosaicOn) videoHorizontalMosaic(dest, (mosaic & 15) + 1);
    return TextRowsSomeOpaque;
}
