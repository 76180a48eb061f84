// The renderer's AVX2 paths: the compositing passes eight columns a step, the
// whole tile rows of sprites and text backgrounds, and rotation/scaling sprites. Built with AVX2 code generation
// (CMakeLists.txt) and called only on hosts that have it; they use nothing but
// their arguments, the intrinsics and the colour table.
#include "video/composite_kernels.h"

#if defined(__SSE2__) && defined(__AVX2__)

// Composites layer lines into output colours and draws tiles, affine maps, bitmaps and sprites
// with 32-bit pixels in eight lanes. The compositing functions hand layer count, sprite presence
// and blend pass to templates as constants, so the column loops need not test them. The drawing
// functions share one pattern: work out eight offsets, gather pixel indices or colours, then build
// layer words. Background functions overwrite their destination, transparent pixels included,
// while sprite functions merge by the key in the top byte, the smaller one winning. Nothing is
// kept between calls except what is in the caller's buffers.
void compositeTopOnlyAvx2(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj) {
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        compositeOrderedSteps<Vec8, n, o>(out, Vec8::set1(backdrop), order.line, obj, 0, 240);
    });
}

void compositeTaggedAvx2(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                         const LayerPixel* obj, const TopRule& rule, int first, int end) {
    // Holds the layer lines and ids in the form the step loops take; it has to outlive the lambdas
    // below, which refer to it.
    const TaggedLayers layers(order);
    // Must happen before the constants are built, because they take the backdrop with its layer id
    // already in it.
    backdrop |= LayerBackdrop << TopIdShift;
    // The same values at both vector widths, so edge columns follow the same rules as the middle.
    const TaggedConstants<Vec8> c8(backdrop, layers.id, rule);
    const TaggedConstants<Vec4> c4(backdrop, layers.id, rule);
    // Eight columns a step from a multiple of 8; four at an edge that is not one.
    const int middle = (first + 7) & ~7, last = end & ~7;
    // For columns 12 to 236, middle is 16 and last is 232: one step of four, 27 steps of eight,
    // one step of four. With both ends multiples of 4 the three ranges meet without gap or
    // overlap.
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        withPass(rule, [&](auto pass) {
            constexpr int a = decltype(pass)::value;
            if (first < middle) compositeTaggedSteps<Vec4, n, o, a>(out, tops, need, c4, layers.line, obj, rule, first, middle);
            compositeTaggedSteps<Vec8, n, o, a>(out, tops, need, c8, layers.line, obj, rule, middle, last);
            if (last < end) compositeTaggedSteps<Vec4, n, o, a>(out, tops, need, c4, layers.line, obj, rule, last, end);
        });
    });
}

// Draws one row of a sprite, tiles times eight pixels. hflip mirrors the pixels within a tile
// only; the order of the tiles comes from the caller's address and step, which may be negative.
void drawSpriteTilesAvx2(LayerPixel* out, const uint8_t* area, uint32_t address, int32_t step, uint32_t tiles,
                         uint32_t word, const LayerPixel* colours, bool colour256, bool hflip) {
    const __m256i sprite = _mm256_set1_epi32(static_cast<int>(word));
    // A 16-colour row is 32 bits with the leftmost pixel in the lowest nibble, so each lane shifts
    // its own nibble down. When flipped, lane 0 takes bits 28 to 31, the rightmost pixel.
    const __m256i nibbleShifts = hflip ? _mm256_setr_epi32(28, 24, 20, 16, 12, 8, 4, 0)
                                       : _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (uint32_t i = 0; i < tiles; ++i, out += 8, address += static_cast<uint32_t>(step)) {
        // The offset wraps within 32 KB, so a sprite whose tiles run past the end goes on at the
        // start of the area.
        const uint8_t* row = area + (address & 0x7FFF);
        __m256i index;
        if (colour256) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
            // Eight zero indices are all transparent, so the tile changes nothing; the loop header
            // still moves out and address on.
            if (_mm_cvtsi128_si64(bytes) == 0) continue;
            index = _mm256_cvtepu8_epi32(bytes);
            if (hflip) index = _mm256_permutevar8x32_epi32(index, reversed);
        } else {
            uint32_t bits;
            // memcpy reads the four bytes without any demand on their alignment.
            __builtin_memcpy(&bits, row, 4);
            if (bits == 0) continue;
            index = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(bits)), nibbleShifts),
                                     _mm256_set1_epi32(15));
        }
        // Index 0 gives the transparent word, which never wins.
        const __m256i w = _mm256_or_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), index, 4), sprite);
        // The existing pixels are needed both for their keys and to be written back where the
        // sprite loses.
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
        // Shifted down, the top bytes are 0 to 255, so the signed comparison orders them properly.
        // It is strict: at equal keys the pixel already there stays, which makes the sprite drawn
        // first win.
        const __m256i wins = _mm256_cmpgt_epi32(_mm256_srli_epi32(old, 24), _mm256_srli_epi32(w, 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(old, w, wins));
    }
}

namespace {

// The 256-colour tiles one at a time, as run tiles from entries.
uint32_t drawTextTiles256Avx2(LayerPixel* out, const uint8_t* entries, uint32_t run, const uint8_t* chars,
                              const uint32_t* rowOffset, const LayerPixel* words) {
    // Stays 0 if every tile row was blank, which tells the caller that nothing visible was drawn.
    uint32_t some = 0;
    const __m256i transparent = _mm256_set1_epi32(static_cast<int>(PixelTransparent));
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // The map entry last found empty on this row (maps repeat one blank tile).
    uint32_t empty = 0x10000;
    for (uint32_t i = 0; i < run; ++i, out += 8, entries += 2) {
        // Assembled from two bytes, low one first. It is at most 0xFFFF, so the initial 0x10000 in
        // empty cannot match before a blank row has been found.
        const uint32_t entry = entries[0] | (entries[1] << 8);
        if (entry == empty) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), transparent);
            continue;
        }
        // Bits 0 to 9 give the tile, bit 11 the choice between normal and flipped row. Entry
        // 0x0C05 is tile 5 with both flips, read from chars + 320 + rowOffset[1].
        const __m128i bytes =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + (entry & 0x3FF) * 64 + rowOffset[(entry >> 11) & 1]));
        // Unlike in the sprite loop a blank row cannot just be skipped: the old contents of out
        // have to be overwritten.
        if (_mm_cvtsi128_si64(bytes) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), transparent);
            empty = entry;
            continue;
        }
        __m256i index = _mm256_cvtepu8_epi32(bytes);
        // The row offset handled only the vertical flip; the mirror image is made here by
        // reversing the lanes.
        if ((entry >> 10) & 1) index = _mm256_permutevar8x32_epi32(index, reversed);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), index, 4));
        some = TextRowsSomeOpaque;
    }
    return some;
}

// Tiles of 16 colours eight at a time: the eight tile rows gathered at once
// and split into one byte per pixel, palette bank in its high nibble (so that
// it indexes the 256 words of all banks directly, index 0 of every bank the
// transparent word), then each tile's eight words gathered through its bytes.
template <int Tiles>
inline __m256i drawTextGroup16(LayerPixel* out, const uint8_t* entries, const uint8_t* chars, __m256i row0,
                               __m256i rowFlip, const LayerPixel* words) {
    // Loads eight entries even when Tiles is 7, so the eighth must be readable too.
    const __m256i e = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)));
    // Moves bit 11 into the sign position and spreads it, giving an all-ones mask for flipped
    // tiles. The next line does the same with bit 10.
    const __m256i vflip = _mm256_srai_epi32(_mm256_slli_epi32(e, 20), 31);
    const __m256i hflip = _mm256_srai_epi32(_mm256_slli_epi32(e, 21), 31);
    // A tile is 32 bytes. rowFlip is the XOR of the two row offsets, so applying it to row0 yields
    // the flipped offset: for offsets 8 and 20 it is 28, and 8 ^ 28 = 20. OR can replace addition
    // because the row offset stays below 32.
    const __m256i at = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(e, _mm256_set1_epi32(0x3FF)), 5),
                                       _mm256_xor_si256(row0, _mm256_and_si256(vflip, rowFlip)));
    // One gathered 32-bit value is a full tile row of eight 4-bit pixels.
    const __m256i bits = _mm256_i32gather_epi32(reinterpret_cast<const int*>(chars), at, 1);
    // Puts the bank in the high nibble and copies it to all four bytes: bank 3 becomes 0x30303030.
    const __m256i bank = _mm256_mullo_epi32(_mm256_slli_epi32(_mm256_srli_epi32(e, 12), 4), _mm256_set1_epi32(0x01010101));
    // A flipped row: its bytes reversed and each byte's nibbles swapped.
    const __m256i swapped = _mm256_shuffle_epi8(
        bits, _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9,
                               8, 15, 14, 13, 12));
    // hflip is all ones or all zeros across a lane, so a tile takes either all its bytes from
    // swapped or none.
    const __m256i row = _mm256_blendv_epi8(bits, swapped, hflip);
    const __m256i nibble = _mm256_set1_epi8(15);
    // There is no 8-bit shift, so the 16-bit one drags in bits of the neighbouring byte; the
    // nibble mask removes them.
    const __m256i low = _mm256_and_si256(row, nibble), high = _mm256_and_si256(_mm256_srli_epi16(row, 4), nibble);
    // The left pixel of a byte is its low nibble, or the high one when flipped. Bytes 21 43 65 87
    // (hex) show pixels 1 to 8; reversed to 87 65 43 21 and read high nibble first they show 8 to
    // 1.
    const __m256i left = _mm256_or_si256(_mm256_blendv_epi8(low, high, hflip), bank);
    const __m256i right = _mm256_or_si256(_mm256_blendv_epi8(high, low, hflip), bank);
    // Bytes of tiles 0, 1, 4, 5, then of tiles 2, 3, 6, 7.
    alignas(32) uint8_t index[64];
    // Interleaves left and right pixels into screen order. Unpacking works within each 128-bit
    // half, which is why the tiles do not land in sequence.
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_unpacklo_epi8(left, right));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 32), _mm256_unpackhi_epi8(left, right));
    // Start of each tile's eight bytes in index: tile 2 is at 32 and tile 4 at 16.
    constexpr int at8[8] = {0, 8, 32, 40, 16, 24, 48, 56};
#pragma GCC unroll 8
    // With Tiles at 7 the last eight pixels of the group are not written, so out needs no room for
    // them.
    for (int t = 0; t < Tiles; ++t) {
        const __m256i i = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(index + at8[t])));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t * 8),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), i, 4));
    }
    // Clears the lanes of tiles that were not drawn, so the unused entry cannot make the row count
    // as opaque. For Tiles = 7 the blend mask is 0x80, lane 7 alone.
    if constexpr (Tiles < 8) return _mm256_blend_epi32(bits, _mm256_setzero_si256(), (0xFF << Tiles) & 0xFF);
    return bits;
}

}  // namespace

// Draws 31 tiles, 248 pixels, which out must have room for. The result is zero if all of them were
// blank, otherwise TextRowsSomeOpaque.
uint32_t drawTextTilesAvx2(LayerPixel* out, const uint8_t* entries, const uint8_t* chars, const uint32_t* rowOffset,
                           const LayerPixel* words, bool colour256) {
    if (colour256) return drawTextTiles256Avx2(out, entries, 31, chars, rowOffset, words);
    const __m256i row0 = _mm256_set1_epi32(static_cast<int>(rowOffset[0]));
    const __m256i rowFlip = _mm256_set1_epi32(static_cast<int>(rowOffset[0] ^ rowOffset[1]));
    // Groups of 8, 8, 8 and 7 tiles; each full group is 64 pixels and 16 bytes of entries. The raw
    // tile bits are collected with OR to find out whether anything was visible.
    __m256i any = drawTextGroup16<8>(out, entries, chars, row0, rowFlip, words);
    any = _mm256_or_si256(any, drawTextGroup16<8>(out + 64, entries + 16, chars, row0, rowFlip, words));
    any = _mm256_or_si256(any, drawTextGroup16<8>(out + 128, entries + 32, chars, row0, rowFlip, words));
    any = _mm256_or_si256(any, drawTextGroup16<7>(out + 192, entries + 48, chars, row0, rowFlip, words));
    // testz gives 1 only if every bit is zero. A set bit means a pixel with a nonzero index,
    // whatever its palette bank.
    return _mm256_testz_si256(any, any) ? 0u : uint32_t{TextRowsSomeOpaque};
}

// Draws count pixels of a sprite line, sampled from (tx, ty) in steps of (pa, pc) with 8
// fractional bits. There is no test against the sprite's edges: the caller has to pick a start and
// count that stay inside. Whole groups of eight are loaded and stored, so out must extend to the
// next multiple of eight.
void drawSpriteAffineAvx2(LayerPixel* out, const uint8_t* area, uint32_t count, int32_t tx, int32_t ty, int32_t pa,
                          int32_t pc, uint32_t tile, uint32_t stride, uint32_t word, const LayerPixel* colours,
                          bool colour256) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Lane k starts k columns to the right of the first; after that all lanes move on by eight
    // columns at a time.
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(tx), _mm256_mullo_epi32(steps, _mm256_set1_epi32(pa)));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(ty), _mm256_mullo_epi32(steps, _mm256_set1_epi32(pc)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(pa)));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(pc)));
    const __m256i sprite = _mm256_set1_epi32(static_cast<int>(word));
    const __m256i tiles = _mm256_set1_epi32(static_cast<int>(tile)), strides = _mm256_set1_epi32(static_cast<int>(stride));
    // Addresses wrap within 32 KB, as in drawSpriteTilesAvx2.
    const __m256i seven = _mm256_set1_epi32(7), areaMask = _mm256_set1_epi32(0x7FFF);
    for (uint32_t i = 0; i < count; i += 8, out += 8) {
        const __m256i col = _mm256_srai_epi32(x, 8), row = _mm256_srai_epi32(y, 8);
        x = _mm256_add_epi32(x, stepX);
        y = _mm256_add_epi32(y, stepY);
        // Tile numbers count units of 32 bytes, and stride is the number of units from one row of
        // tiles to the next.
        __m256i unit = _mm256_add_epi32(tiles, _mm256_mullo_epi32(_mm256_srai_epi32(row, 3), strides));
        __m256i index;
        if (colour256) {
            // A 256-colour tile takes two units, so the column counts double. With tile 4, stride
            // 32, row 10 and col 13 the unit is 4 + 32 + 2 = 38 and the byte 38 * 32 + 2 * 8 + 5 =
            // 1237.
            unit = _mm256_add_epi32(unit, _mm256_slli_epi32(_mm256_srai_epi32(col, 3), 1));
            const __m256i at = _mm256_and_si256(
                _mm256_add_epi32(_mm256_slli_epi32(unit, 5),
                                 _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(row, seven), 3), _mm256_and_si256(col, seven))),
                areaMask);
            // Each lane fetches four bytes, of which only the lowest is the wanted pixel.
            index = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(area), at, 1), _mm256_set1_epi32(255));
        } else {
            // For the same point in 16 colours the unit is 4 + 32 + 1 = 37 and the byte 37 * 32 +
            // 2 * 4 + 2 = 1194; col 13 is odd, so its pixel is the high nibble.
            unit = _mm256_add_epi32(unit, _mm256_srai_epi32(col, 3));
            const __m256i at = _mm256_and_si256(
                _mm256_add_epi32(_mm256_slli_epi32(unit, 5),
                                 _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(row, seven), 2),
                                                  _mm256_srli_epi32(_mm256_and_si256(col, seven), 1))),
                areaMask);
            const __m256i bytes = _mm256_i32gather_epi32(reinterpret_cast<const int*>(area), at, 1);
            // The left pixel of a byte in its low nibble.
            index = _mm256_and_si256(_mm256_srlv_epi32(bytes, _mm256_slli_epi32(_mm256_and_si256(col, _mm256_set1_epi32(1)), 2)),
                                     _mm256_set1_epi32(15));
        }
        // Index 0 gives the transparent word, which never wins; so do the lanes past count.
        const __m256i w = _mm256_or_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), index, 4), sprite);
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
        // The same rule as in drawSpriteTilesAvx2: the smaller key wins and a tie keeps the old
        // pixel.
        __m256i wins = _mm256_cmpgt_epi32(_mm256_srli_epi32(old, 24), _mm256_srli_epi32(w, 24));
        // With count = 20 the last group starts at 16 and has 4 pixels left, so lanes 0 to 3 may
        // win and the rest are written back unchanged.
        if (count - i < 8)
            wins = _mm256_and_si256(wins, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), steps));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(old, w, wins));
    }
}

// Does the work of sampleAffineMap with size and wrap as run-time values. It fills all 240 columns
// and applies no mosaic, which remains the caller's step.
void drawAffineMapAvx2(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy, const uint8_t* map,
                       const uint8_t* chars, const LayerPixel* words, uint32_t sizeShift, bool wrap) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dx)));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(y0), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dy)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(dx)));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(dy)));
    const __m256i sizeMask = _mm256_set1_epi32(static_cast<int>((1u << sizeShift) - 1));
    // The size is not a compile-time constant, so the shift count is passed in a vector register.
    const __m128i rowShift = _mm_cvtsi32_si128(static_cast<int>(sizeShift - 3));
    const __m256i seven = _mm256_set1_epi32(7), byte = _mm256_set1_epi32(255);
    const __m256i transparent = _mm256_set1_epi32(static_cast<int>(PixelTransparent));
    for (int i = 0; i < 240; i += 8) {
        __m256i col = _mm256_srai_epi32(x, 8), row = _mm256_srai_epi32(y, 8);
        x = _mm256_add_epi32(x, stepX);
        y = _mm256_add_epi32(y, stepY);
        // All ones in the lanes inside the map (all of them with wrap).
        const __m256i inside = _mm256_cmpeq_epi32(_mm256_andnot_si256(sizeMask, _mm256_or_si256(col, row)),
                                                  _mm256_setzero_si256());
        // Also done without wrap: the gathers read for every lane, and outside lanes must still
        // address the map.
        col = _mm256_and_si256(col, sizeMask);
        row = _mm256_and_si256(row, sizeMask);
        // With sizeShift 8 there are 32 tiles per row: col 300 wraps to 44, and with row 17 the
        // map byte is 2 * 32 + 5 = 69.
        const __m256i tileAt = _mm256_or_si256(_mm256_sll_epi32(_mm256_srli_epi32(row, 3), rowShift), _mm256_srli_epi32(col, 3));
        const __m256i tile =
            _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(map), tileAt, 1), byte);
        // Pixel offset in the tile data, 64 bytes per tile. The three parts occupy separate bits,
        // so OR adds them; col 44 and row 17 give 1 * 8 + 4 = 12 within the tile.
        const __m256i at = _mm256_or_si256(
            _mm256_slli_epi32(tile, 6),
            _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(row, seven), 3), _mm256_and_si256(col, seven)));
        const __m256i index = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(chars), at, 1), byte);
        __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), index, 4);
        // Replaces the words read through wrapped coordinates where the real ones were off the
        // map.
        if (!wrap) w = _mm256_blendv_epi8(transparent, w, inside);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), w);
    }
}

// Translates count palette indices to layer words. A count of 140 takes 17 steps of eight and then
// four single pixels; a count of zero writes nothing.
void drawPaletteRowAvx2(LayerPixel* dest, const uint8_t* pixels, int32_t count, const LayerPixel* words) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        // Loads just eight bytes, so the vector loop does not read beyond the count.
        const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), index, 4));
    }
    for (; i < count; ++i) dest[i] = words[pixels[i]];
}

// Samples a bitmap of 16-bit pixels along the line; x0, y0, dx and dy have 8 fractional bits, and
// key is merged into every visible pixel.
void drawDirectBitmapAvx2(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy, const uint8_t* frame,
                          int32_t width, int32_t height, uint32_t key) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dx)));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(y0), _mm256_mullo_epi32(steps, _mm256_set1_epi32(dy)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(dx)));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(dy)));
    const __m256i lastX = _mm256_set1_epi32(width - 1), lastY = _mm256_set1_epi32(height - 1);
    const __m256i widths = _mm256_set1_epi32(width), keys = _mm256_set1_epi32(static_cast<int>(key));
    const __m256i transparent = _mm256_set1_epi32(static_cast<int>(PixelTransparent));
    for (int i = 0; i < 240; i += 8) {
        const __m256i col = _mm256_srai_epi32(x, 8), row = _mm256_srai_epi32(y, 8);
        x = _mm256_add_epi32(x, stepX);
        y = _mm256_add_epi32(y, stepY);
        // The OR of both coordinates is negative if either is, so one shift tests the left and top
        // limits together.
        const __m256i outside = _mm256_or_si256(
            _mm256_or_si256(_mm256_srai_epi32(_mm256_or_si256(col, row), 31), _mm256_cmpgt_epi32(col, lastX)),
            _mm256_cmpgt_epi32(row, lastY));
        // Pixel 0 for the lanes outside, so that every read stays in the frame.
        const __m256i pixel = _mm256_andnot_si256(outside, _mm256_add_epi32(_mm256_mullo_epi32(row, widths), col));
        // The scale of 2 turns pixel numbers into byte offsets. Each lane reads 32 bits, and the
        // mask drops the next pixel in the upper half, which would otherwise disturb the key.
        const __m256i colour = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(frame), pixel, 2),
                                                _mm256_set1_epi32(0xFFFF));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i),
                            _mm256_blendv_epi8(_mm256_or_si256(colour, keys), transparent, outside));
    }
}

#endif
