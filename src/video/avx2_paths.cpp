// The renderer's AVX2 paths: the compositing passes eight columns a step, the
// whole tile rows of sprites and text backgrounds, and rotation/scaling sprites. Built with AVX2 code generation
// (CMakeLists.txt) and called only on hosts that have it; they use nothing but
// their arguments, the intrinsics and the colour table.
#include "video/composite_kernels.h"

#if defined(__SSE2__) && defined(__AVX2__)

void compositeTopOnlyAvx2(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj) {
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        compositeOrderedSteps<Vec8, n, o>(out, Vec8::set1(backdrop), order.line, obj, 0, 240);
    });
}

void compositeTaggedAvx2(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                         const LayerPixel* obj, const TopRule& rule, int first, int end) {
    const TaggedLayers layers(order);
    backdrop |= LayerBackdrop << TopIdShift;
    const TaggedConstants<Vec8> c8(backdrop, layers.id, rule);
    const TaggedConstants<Vec4> c4(backdrop, layers.id, rule);
    // Eight columns a step from a multiple of 8; four at an edge that is not one.
    const int middle = (first + 7) & ~7, last = end & ~7;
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

void drawSpriteTilesAvx2(LayerPixel* out, const uint8_t* area, uint32_t address, int32_t step, uint32_t tiles,
                         uint32_t word, const LayerPixel* colours, bool colour256, bool hflip) {
    const __m256i sprite = _mm256_set1_epi32(static_cast<int>(word));
    const __m256i nibbleShifts = hflip ? _mm256_setr_epi32(28, 24, 20, 16, 12, 8, 4, 0)
                                       : _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (uint32_t i = 0; i < tiles; ++i, out += 8, address += static_cast<uint32_t>(step)) {
        const uint8_t* row = area + (address & 0x7FFF);
        __m256i index;
        if (colour256) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
            if (_mm_cvtsi128_si64(bytes) == 0) continue;
            index = _mm256_cvtepu8_epi32(bytes);
            if (hflip) index = _mm256_permutevar8x32_epi32(index, reversed);
        } else {
            uint32_t bits;
            __builtin_memcpy(&bits, row, 4);
            if (bits == 0) continue;
            index = _mm256_and_si256(_mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(bits)), nibbleShifts),
                                     _mm256_set1_epi32(15));
        }
        // Index 0 gives the transparent word, which never wins.
        const __m256i w = _mm256_or_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), index, 4), sprite);
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
        const __m256i wins = _mm256_cmpgt_epi32(_mm256_srli_epi32(old, 24), _mm256_srli_epi32(w, 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(old, w, wins));
    }
}

uint32_t drawTextTilesAvx2(LayerPixel* out, const uint8_t* entries, uint32_t run, const uint8_t* chars,
                           const uint32_t* rowOffset, const LayerPixel* words, bool colour256) {
    uint32_t some = 0;
    const __m256i transparent = _mm256_set1_epi32(static_cast<int>(PixelTransparent));
    const __m256i nibbleShifts[2] = {_mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28),
                                     _mm256_setr_epi32(28, 24, 20, 16, 12, 8, 4, 0)};
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // The map entry last found empty on this row (maps repeat one blank tile).
    uint32_t empty = 0x10000;
    for (uint32_t i = 0; i < run; ++i, out += 8, entries += 2) {
        const uint32_t entry = entries[0] | (entries[1] << 8);
        if (entry == empty) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), transparent);
            continue;
        }
        const uint32_t hflip = (entry >> 10) & 1;
        __m256i texels;
        if (colour256) {
            const __m128i bytes =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(chars + (entry & 0x3FF) * 64 + rowOffset[(entry >> 11) & 1]));
            if (_mm_cvtsi128_si64(bytes) == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), transparent);
                empty = entry;
                continue;
            }

            __m256i index = _mm256_cvtepu8_epi32(bytes);
            if (hflip) index = _mm256_permutevar8x32_epi32(index, reversed);
            texels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(words), index, 4);
        } else {
            uint32_t bits;
            __builtin_memcpy(&bits, chars + (entry & 0x3FF) * 32 + rowOffset[(entry >> 11) & 1], 4);
            if (bits == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), transparent);
                empty = entry;
                continue;
            }

            const __m256i index = _mm256_and_si256(
                _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(bits)), nibbleShifts[hflip]), _mm256_set1_epi32(15));
            texels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(words + (entry >> 12) * 16), index, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), texels);
        some = TextRowsSomeOpaque;
    }
    return some;
}

void drawSpriteAffineAvx2(LayerPixel* out, const uint8_t* area, uint32_t count, int32_t tx, int32_t ty, int32_t pa,
                          int32_t pc, uint32_t tile, uint32_t stride, uint32_t word, const LayerPixel* colours,
                          bool colour256) {
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(tx), _mm256_mullo_epi32(steps, _mm256_set1_epi32(pa)));
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(ty), _mm256_mullo_epi32(steps, _mm256_set1_epi32(pc)));
    const __m256i stepX = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(pa)));
    const __m256i stepY = _mm256_set1_epi32(static_cast<int>(8u * static_cast<uint32_t>(pc)));
    const __m256i sprite = _mm256_set1_epi32(static_cast<int>(word));
    const __m256i tiles = _mm256_set1_epi32(static_cast<int>(tile)), strides = _mm256_set1_epi32(static_cast<int>(stride));
    const __m256i seven = _mm256_set1_epi32(7), areaMask = _mm256_set1_epi32(0x7FFF);
    for (uint32_t i = 0; i < count; i += 8, out += 8) {
        const __m256i col = _mm256_srai_epi32(x, 8), row = _mm256_srai_epi32(y, 8);
        x = _mm256_add_epi32(x, stepX);
        y = _mm256_add_epi32(y, stepY);
        __m256i unit = _mm256_add_epi32(tiles, _mm256_mullo_epi32(_mm256_srai_epi32(row, 3), strides));
        __m256i index;
        if (colour256) {
            unit = _mm256_add_epi32(unit, _mm256_slli_epi32(_mm256_srai_epi32(col, 3), 1));
            const __m256i at = _mm256_and_si256(
                _mm256_add_epi32(_mm256_slli_epi32(unit, 5),
                                 _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(row, seven), 3), _mm256_and_si256(col, seven))),
                areaMask);
            index = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(area), at, 1), _mm256_set1_epi32(255));
        } else {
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
        __m256i wins = _mm256_cmpgt_epi32(_mm256_srli_epi32(old, 24), _mm256_srli_epi32(w, 24));
        if (count - i < 8)
            wins = _mm256_and_si256(wins, _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - i)), steps));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(old, w, wins));
    }
}

#endif
