// The vector compositing passes, written once over a vector type: Vec4 (SSE2,
// four columns a step) and Vec8 (AVX2, eight), and the dispatch on the layer
// count that every set shares. Included by the file of each
// instruction set, which compiles them with its own target options; everything
// here has internal linkage so that no copy built for one set is shared with
// the other. Uses nothing but the arguments, the intrinsics and Rgb565Table.
#pragma once

#include <cstdint>
#include <type_traits>

#include "video/composite.h"

namespace {

// Calls f with the layer count of order and the OBJ choice as template arguments.
template <class F>
inline void withCount(const BgOrder& order, bool withObj, F&& f) {
    const auto byObj = [&](auto count) {
        if (withObj) f(count, std::true_type{});
        else f(count, std::false_type{});
    };
    switch (order.count) {
    case 0: byObj(std::integral_constant<int, 0>{}); break;
    case 1: byObj(std::integral_constant<int, 1>{}); break;
    case 2: byObj(std::integral_constant<int, 2>{}); break;
    case 3: byObj(std::integral_constant<int, 3>{}); break;
    default: byObj(std::integral_constant<int, 4>{}); break;
    }
}

}  // namespace

#if defined(__SSE2__)

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

extern uint16_t Rgb565Table[0x10000];

namespace {

struct Vec4 {
    using R = __m128i;
    static constexpr int N = 4;
    static R load(const LayerPixel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(LayerPixel* p, R v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static R set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static R zero() { return _mm_setzero_si128(); }
    static R bor(R a, R b) { return _mm_or_si128(a, b); }
    static R band(R a, R b) { return _mm_and_si128(a, b); }
    static R bandnot(R a, R b) { return _mm_andnot_si128(a, b); }  // ~a & b
    static R bxor(R a, R b) { return _mm_xor_si128(a, b); }
    static R add(R a, R b) { return _mm_add_epi32(a, b); }
    static R sub(R a, R b) { return _mm_sub_epi32(a, b); }
    static R cmpgt(R a, R b) { return _mm_cmpgt_epi32(a, b); }
    static R cmpeq(R a, R b) { return _mm_cmpeq_epi32(a, b); }
    static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R min16(R a, R b) { return _mm_min_epi16(a, b); }
    template <int S> static R srai(R v) { return _mm_srai_epi32(v, S); }
    template <int S> static R srli(R v) { return _mm_srli_epi32(v, S); }
    template <int S> static R slli(R v) { return _mm_slli_epi32(v, S); }
    // Bit k set where lane k is all ones.
    static uint32_t mask(R v) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(v))); }
    // Where select is all ones a, else b.
    static R pick(R select, R a, R b) { return bor(band(select, a), bandnot(select, b)); }
    // The RGB565 colours of the lanes' console colours (bits 15..0) into out.
    static void convert(uint16_t* out, R top) {
        out[0] = Rgb565Table[_mm_extract_epi16(top, 0)];
        out[1] = Rgb565Table[_mm_extract_epi16(top, 2)];
        out[2] = Rgb565Table[_mm_extract_epi16(top, 4)];
        out[3] = Rgb565Table[_mm_extract_epi16(top, 6)];
    }
};

#if defined(__AVX2__)
struct Vec8 {
    using R = __m256i;
    static constexpr int N = 8;
    static R load(const LayerPixel* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store(LayerPixel* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static R set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static R zero() { return _mm256_setzero_si256(); }
    static R bor(R a, R b) { return _mm256_or_si256(a, b); }
    static R band(R a, R b) { return _mm256_and_si256(a, b); }
    static R bandnot(R a, R b) { return _mm256_andnot_si256(a, b); }
    static R bxor(R a, R b) { return _mm256_xor_si256(a, b); }
    static R add(R a, R b) { return _mm256_add_epi32(a, b); }
    static R sub(R a, R b) { return _mm256_sub_epi32(a, b); }
    static R cmpgt(R a, R b) { return _mm256_cmpgt_epi32(a, b); }
    static R cmpeq(R a, R b) { return _mm256_cmpeq_epi32(a, b); }
    static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R min16(R a, R b) { return _mm256_min_epi16(a, b); }
    template <int S> static R srai(R v) { return _mm256_srai_epi32(v, S); }
    template <int S> static R srli(R v) { return _mm256_srli_epi32(v, S); }
    template <int S> static R slli(R v) { return _mm256_slli_epi32(v, S); }
    static uint32_t mask(R v) { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(v))); }
    static R pick(R select, R a, R b) { return _mm256_blendv_epi8(b, a, select); }
    // Gathered look-ups of bits 14..0: the colour table ignores bit 15 (checked
    // before this set is chosen), and a 32-bit read at entry 0x7FFF stays inside it.
    static void convert(uint16_t* out, R top) {
        const R index = band(top, set1(0x7FFF));
        const R words = band(_mm256_i32gather_epi32(reinterpret_cast<const int*>(Rgb565Table), index, 2), set1(0xFFFF));
        const R packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    }
};
#endif

// The colour of top words brightened or darkened, per component.
template <class V>
inline typename V::R shadeColours(typename V::R top, bool darken, typename V::R evy) {
    using R = typename V::R;
    const R five = V::set1(0x1F);
    R result = V::zero();
    const auto component = [&](R c) {
        // (x * evy) >> 4 in 16-bit lanes: the products stay below 512.
        const R scaled = V::template srli<4>(V::mullo16(darken ? c : V::sub(five, c), evy));
        return darken ? V::sub(c, scaled) : V::add(c, scaled);
    };
    result = V::bor(result, component(V::band(top, five)));
    result = V::bor(result, V::template slli<5>(component(V::band(V::template srli<5>(top), five))));
    result = V::bor(result, V::template slli<10>(component(V::band(V::template srli<10>(top), five))));
    return result;
}

// blendAlpha: per component (top x eva) >> 4 plus (second x evb) >> 4, at most 31.
template <class V>
inline typename V::R alphaColours(typename V::R top, typename V::R second, typename V::R eva, typename V::R evb) {
    using R = typename V::R;
    const R five = V::set1(0x1F);
    const auto component = [&](R a, R b) {
        const R sa = V::template srli<4>(V::mullo16(V::band(a, five), eva));
        const R sb = V::template srli<4>(V::mullo16(V::band(b, five), evb));
        return V::min16(V::add(sa, sb), five);
    };
    R result = component(top, second);
    result = V::bor(result, V::template slli<5>(component(V::template srli<5>(top), V::template srli<5>(second))));
    result = V::bor(result, V::template slli<10>(component(V::template srli<10>(top), V::template srli<10>(second))));
    return result;
}

// Top-only compositing of columns first to end - 1 (multiples of V::N): the
// backgrounds back to front, each opaque entry covering what lies behind it,
// then OBJ where its key is lower.
template <class V, int Count, bool WithObj>
inline void compositeOrderedSteps(uint16_t* out, typename V::R backdrops, const LayerPixel* const* layer,
                                  const LayerPixel* obj, int first, int end) {
    using R = typename V::R;
    for (int x = first; x < end; x += V::N) {
        R top = backdrops;
#pragma GCC unroll 4
        for (int k = Count - 1; k >= 0; --k) {
            const R w = V::load(layer[k] + x);
            top = V::pick(V::template srai<31>(w), top, w);
        }
        if (WithObj) {
            const R w = V::load(obj + x);
            top = V::pick(V::cmpgt(V::template srli<24>(top), V::template srli<24>(w)), w, top);
        }
        V::convert(out + x, top);
    }
}

template <class V>
struct TaggedConstants {
    using R = typename V::R;
    R backdrops, ids[4], objId, fixBits, shadeIds, semi, evy, eva, evb, secondIds, allOnes, alphaIds;
    TaggedConstants(LayerPixel backdrop, const uint32_t* id, const TopRule& rule)
        : backdrops(V::set1(backdrop)),
          ids{V::set1(id[0]), V::set1(id[1]), V::set1(id[2]), V::set1(id[3])},
          objId(V::set1(LayerObj << TopIdShift)),
          fixBits(V::set1(rule.fix)),
          shadeIds(V::set1(rule.shadeIds)),
          semi(V::set1(PixelSemiTransparent)),
          evy(V::set1(rule.evy)),
          eva(V::set1(rule.eva)),
          evb(V::set1(rule.evb)),
          secondIds(V::set1(rule.secondIds)),
          allOnes(V::set1(0xFFFFFFFFu)),
          alphaIds(V::set1(rule.alphaIds)) {}
};

// What a tagged pass does besides the semi-transparent rule, from its TopRule:
// alpha blending (alphaIds), shading (shadeIds), marking columns (fix), or
// nothing, keeping the top words (PassTop) or not (PassSemi: the steps
// without a semi-transparent sprite word take the top-only way).
enum TaggedPass : int { PassTop, PassSemi, PassFix, PassShade, PassAlpha };
inline TaggedPass taggedPassOf(const TopRule& rule) {
    if (rule.alphaIds) return PassAlpha;
    if (rule.shadeIds) return PassShade;
    if (rule.fix) return PassFix;
    return rule.keepTops ? PassTop : PassSemi;
}

// compositeTagged over columns first to end - 1 (multiples of V::N, and for
// eight-column steps first a multiple of 8, so that a step's marks stay in one
// word of need).
template <class V, int Count, bool WithObj, int Pass>
inline void compositeTaggedSteps(uint16_t* out, LayerPixel* tops, uint64_t* need, const TaggedConstants<V>& c,
                                 const LayerPixel* const* layer, const LayerPixel* obj, const TopRule& rule, int first,
                                 int end) {
    using R = typename V::R;
    constexpr uint32_t allLanes = (1u << V::N) - 1;
    constexpr bool Alpha = Pass == PassAlpha;
    for (int x = first; x < end; x += V::N) {
        if (Pass == PassSemi) {
            // No semi-transparent sprite word in these columns: only the top matters.
            const R o = WithObj ? V::load(obj + x) : V::zero();
            if (!WithObj || !V::mask(V::template slli<15>(o))) {
                R plain = c.backdrops;
#pragma GCC unroll 4
                for (int k = Count - 1; k >= 0; --k) {
                    const R w = V::load(layer[k] + x);
                    plain = V::pick(V::template srai<31>(w), plain, w);
                }
                if (WithObj) plain = V::pick(V::cmpgt(V::template srli<24>(plain), V::template srli<24>(o)), o, plain);
                V::convert(out + x, plain);
                continue;
            }
        }
        // With Alpha also the layer below the top (the backdrop below the backdrop).
        R top = c.backdrops, second = c.backdrops;
#pragma GCC unroll 4
        for (int k = Count - 1; k >= 0; --k) {
            const R w = V::load(layer[k] + x);
            const R transparent = V::template srai<31>(w);
            if (Alpha) second = V::pick(transparent, second, top);
            top = V::pick(transparent, top, V::bor(w, c.ids[k]));
        }
        const R below = top;  // the top without OBJ
        if (WithObj) {
            const R w = V::bor(V::load(obj + x), c.objId);
            const R key = V::template srli<24>(w);
            const R nearer = V::cmpgt(V::template srli<24>(top), key);
            if (Alpha) {
                const R nearerSecond = V::bandnot(nearer, V::cmpgt(V::template srli<24>(second), key));
                second = V::pick(nearerSecond, w, second);
                second = V::pick(nearer, top, second);
            }
            top = V::pick(nearer, w, top);
        }
        if (Pass != PassSemi) V::store(tops + x, top);
        if (Pass == PassFix) {
            const uint32_t marks = V::mask(V::cmpeq(V::band(top, c.fixBits), V::zero())) ^ allLanes;
            if (marks) need[x >> 6] |= static_cast<uint64_t>(marks) << (x & 63);
        }
        const R isSemi = V::cmpeq(V::band(top, c.semi), c.semi);
        R colours = top;
        if (Pass == PassShade) {
            const R plain = V::bor(V::cmpeq(V::band(top, c.shadeIds), V::zero()), isSemi);
            colours = V::pick(plain, top, shadeColours<V>(top, rule.darken, c.evy));
        }
        if (WithObj && rule.semi && V::mask(isSemi)) {
            const R overTarget = V::bxor(V::cmpeq(V::band(below, c.secondIds), V::zero()), c.allOnes);
            R blended = rule.semiShade ? shadeColours<V>(top, rule.darken, c.evy) : top;
            blended = V::pick(overTarget, alphaColours<V>(top, below, c.eva, c.evb), blended);
            colours = V::pick(isSemi, blended, colours);
        }
        if (Alpha) {
            const R blend = V::bandnot(
                V::bor(isSemi, V::bor(V::cmpeq(V::band(top, c.alphaIds), V::zero()),
                                      V::cmpeq(V::band(second, c.secondIds), V::zero()))),
                c.allOnes);
            colours = V::pick(blend, alphaColours<V>(top, second, c.eva, c.evb), colours);
        }
        V::convert(out + x, colours);
    }
}

// Calls f with the rule's pass as a template argument.
template <class F>
inline void withPass(const TopRule& rule, F&& f) {
    switch (taggedPassOf(rule)) {
    case PassAlpha: f(std::integral_constant<int, PassAlpha>{}); break;
    case PassShade: f(std::integral_constant<int, PassShade>{}); break;
    case PassFix: f(std::integral_constant<int, PassFix>{}); break;
    case PassSemi: f(std::integral_constant<int, PassSemi>{}); break;
    default: f(std::integral_constant<int, PassTop>{}); break;
    }
}

// The layers of order and the identifiers they carry while compositing.
struct TaggedLayers {
    const LayerPixel* line[4] = {};
    uint32_t id[4] = {};
    TaggedLayers(const BgOrder& order) {
        for (int k = 0; k < order.count && k < 4; ++k) {
            line[k] = order.line[k];
            id[k] = order.id[k] << TopIdShift;
        }
    }
};

}  // namespace

#endif
