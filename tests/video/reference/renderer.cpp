// The line renderers: one template over display mode and variant draws the
// enabled layers into their line buffers, then picks the visible layer of
// each column, applies the effects the variant calls for and converts to RGB565.
#include "video/reference/renderer.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/reference/layers.h"
#include "video/reference/window_effects.h"

namespace videoref {

alignas(64) uint16_t FrameBuffer[FrameLines][FrameWidth];
uint16_t* lineDest = FrameBuffer[1];
void (*renderLine)() = renderMode0Plain;

alignas(64) LayerPixel LayerLines[6][LineBufferSize];

namespace {

// Backgrounds composited by each display mode (bit n: BGn).
constexpr uint32_t modeBackgrounds(int mode) {
    return mode == 0 ? 0xF : mode == 1 ? 0x7 : mode == 2 ? 0xC : 0x4;
}

// Rotation/scaling or bitmap backgrounds of the mode (bit 0 BG2, bit 1 BG3).
constexpr uint32_t modeAffineBackgrounds(int mode) { return mode == 0 ? 0 : mode == 2 ? 3 : 1; }

void fillLine(LayerPixel* line) {
    for (int i = 0; i < LineBufferSize; ++i) line[i] = PixelTransparent;
}

// shown: the backgrounds (bit n: BGn) that the window control lets some
// column of the line show. An enabled background that no column shows is not
// sampled, as its buffer is not read on this line; a rotation/scaling or
// bitmap one still moves its reference point on.
template <int Mode>
void drawBackgrounds(uint32_t shown) {
    const uint32_t enabled = layerEnable >> 8;
    const uint32_t drawn = enabled & shown;
    // Modes 0, 1, 2 and 4 draw through the palette words.
    if constexpr (Mode <= 2 || Mode == 4) {
        if (drawn & modeBackgrounds(Mode)) videoCheckBgPalette();
    }
    if constexpr (Mode <= 1) {
        for (int bg = 0; bg < (Mode == 0 ? 4 : 2); ++bg)
            if (drawn & (1u << bg))
                drawTextBgLine(videoLayerLine(bg), videoReg(Shadow::BG0CNT + bg), videoReg(Shadow::BG0HOFS + 2 * bg),
                               videoReg(Shadow::BG0VOFS + 2 * bg));
    }
    if constexpr (Mode == 1 || Mode == 2) {
        if (drawn & 4) drawAffineBgLine(videoLayerLine(2), 2);
        else if (enabled & 4) videoAdvanceAffineRef(2);
    }
    if constexpr (Mode == 2) {
        if (drawn & 8) drawAffineBgLine(videoLayerLine(3), 3);
        else if (enabled & 8) videoAdvanceAffineRef(3);
    }
    if constexpr (Mode >= 3) {
        if (drawn & 4) {
            if constexpr (Mode == 3) drawMode3Line(videoLayerLine(2));
            if constexpr (Mode == 4) drawMode4Line(videoLayerLine(2));
            if constexpr (Mode == 5) drawMode5Line(videoLayerLine(2));
        } else if (enabled & 4) {
            videoAdvanceAffineRef(2);
        }
    }
}

// The line's enabled backgrounds of the mode, front to back: by priority,
// then by number. Taking the first opaque entry in this order picks the same
// background as comparing keys in the order BG0 to BG3 with ties kept.
struct BgOrder {
    const LayerPixel* line[4];
    uint32_t id[4];
    int count;
};

template <int Mode>
BgOrder backgroundOrder() {
    BgOrder order{};
    const uint32_t drawn = modeBackgrounds(Mode) & (layerEnable >> 8);
    // Bit prio * 4 + bg for each background: the set bits in rising order are the order.
    uint32_t slots = 0;
    for (int bg = 0; bg < 4; ++bg)
        if ((drawn >> bg) & 1) slots |= 1u << ((videoReg(Shadow::BG0CNT + bg) & 3) * 4 + bg);
    for (; slots != 0; slots &= slots - 1) {
        const int bg = std::countr_zero(slots) & 3;
        order.line[order.count] = videoLayerLine(bg);
        order.id[order.count++] = 1u << bg;
    }
    return order;
}

// The visible layer of a column and the one below it (the best of the
// others), with their identifiers; only layers in control take part.
struct LayerPick {
    LayerPixel top, second;
    uint32_t topId, secondId;
};

inline LayerPick pickLayers(const BgOrder& order, const LayerPixel* obj, int x, uint32_t control,
                            LayerPixel backdrop) {
    LayerPick p{backdrop, backdrop, LayerBackdrop, LayerBackdrop};
    bool haveTop = false;
    for (int k = 0; k < order.count; ++k) {
        const LayerPixel w = order.line[k][x];
        if (!(control & order.id[k]) || (w & PixelTransparent)) continue;
        if (!haveTop) {
            p.top = w;
            p.topId = order.id[k];
            haveTop = true;
        } else {
            p.second = w;
            p.secondId = order.id[k];
            break;
        }
    }
    if (control & LayerObj) {
        const LayerPixel w = obj[x];
        if (w < (p.top & PixelKeyMask)) {
            p.second = p.top;
            p.secondId = p.topId;
            p.top = w;
            p.topId = LayerObj;
        } else if (w < (p.second & PixelKeyMask)) {
            p.second = w;
            p.secondId = LayerObj;
        }
    }
    return p;
}

// The colour effects of one column (control 0x3F outside windows).
inline LayerPixel applyEffects(const LayerPick& p, uint32_t control, uint32_t bldcnt, uint32_t bldalpha,
                               uint32_t bldy) {
    const uint32_t effect = (bldcnt >> 6) & 3;
    if (p.top & PixelSemiTransparent) {
        if (p.secondId & (bldcnt >> 8)) return blendAlpha(p.top, p.second, bldalpha, bldalpha >> 8);
        if (bldcnt & LayerObj) {
            if (effect == 2) return blendBrighten(p.top, bldy);
            if (effect == 3) return blendDarken(p.top, bldy);
        }
        return p.top;
    }
    if ((control & 0x20) && (p.topId & bldcnt & 0x3F)) {
        switch (effect) {
        case 1: return (p.secondId & (bldcnt >> 8)) ? blendAlpha(p.top, p.second, bldalpha, bldalpha >> 8) : p.top;
        case 2: return blendBrighten(p.top, bldy);
        case 3: return blendDarken(p.top, bldy);
        default: return p.top;
        }
    }
    return p.top;
}

// Plain line without semi-transparent sprites: only the top layer matters.
// The line's enabled backgrounds are taken back to front (by priority, then
// number), each opaque entry covering what lies behind it, which picks the
// same background as the key comparison; then OBJ wins where its key is lower.
template <int Count, bool WithObj>
void compositeOrdered(uint16_t* out, LayerPixel backdrop, const LayerPixel* const* order) {
    const LayerPixel* obj = videoLayerLine(LineObj);
    const LayerPixel* layer[4] = {};
    for (int k = 0; k < Count; ++k) layer[k] = order[k];
#if defined(__SSE2__)
    const __m128i backdrops = _mm_set1_epi32(static_cast<int>(backdrop));
    for (int x = 0; x < 240; x += 4) {
        __m128i top = backdrops;
#pragma GCC unroll 4
        for (int k = Count - 1; k >= 0; --k) {
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(layer[k] + x));
            const __m128i transparent = _mm_srai_epi32(w, 31);
            top = _mm_or_si128(_mm_and_si128(transparent, top), _mm_andnot_si128(transparent, w));
        }
        if (WithObj) {
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(obj + x));
            const __m128i nearer = _mm_cmpgt_epi32(_mm_srli_epi32(top, 24), _mm_srli_epi32(w, 24));
            top = _mm_or_si128(_mm_and_si128(nearer, w), _mm_andnot_si128(nearer, top));
        }
        out[x] = Rgb565Table[_mm_extract_epi16(top, 0)];
        out[x + 1] = Rgb565Table[_mm_extract_epi16(top, 2)];
        out[x + 2] = Rgb565Table[_mm_extract_epi16(top, 4)];
        out[x + 3] = Rgb565Table[_mm_extract_epi16(top, 6)];
    }
#else
    for (int x = 0; x < 240; ++x) {
        LayerPixel top = backdrop;
        for (int k = Count - 1; k >= 0; --k) top = (layer[k][x] & PixelTransparent) ? top : layer[k][x];
        if (WithObj) top = obj[x] < (top & PixelKeyMask) ? obj[x] : top;
        out[x] = Rgb565Table[top & 0xFFFF];
    }
#endif
}

template <int Count>
void compositeOrdered(uint16_t* out, LayerPixel backdrop, const LayerPixel* const* order) {
    if (objLineActive) compositeOrdered<Count, true>(out, backdrop, order);
    else compositeOrdered<Count, false>(out, backdrop, order);
}

void compositeTopOnly(uint16_t* out, LayerPixel backdrop, const BgOrder& order) {
    switch (order.count) {
    case 0: compositeOrdered<0>(out, backdrop, order.line); break;
    case 1: compositeOrdered<1>(out, backdrop, order.line); break;
    case 2: compositeOrdered<2>(out, backdrop, order.line); break;
    case 3: compositeOrdered<3>(out, backdrop, order.line); break;
    default: compositeOrdered<4>(out, backdrop, order.line); break;
    }
}

// While compositing, a top word carries its layer identifier in bits 23..18,
// which layer pixels leave zero; the colour conversion ignores them.
constexpr int TopIdShift = 18;

// What the top-only pass does besides picking the top: the top words with a
// bit of fix mark their column for the full rule; the top words with a bit of
// shadeIds (first targets where the control allows effects) that are not
// semi-transparent sprites are brightened (or darkened) by the coefficient evy.
// With semi set, semi-transparent sprite tops take their rule in the pass
// too: blended with the background below (the top without OBJ) when that is
// a second target (secondIds) with the coefficients eva and evb, else shaded
// when semiShade is set, else left.
struct TopRule {
    uint32_t fix;
    uint32_t shadeIds;
    bool darken;
    uint32_t evy;
    bool semi;
    bool semiShade;
    uint32_t secondIds;
    uint32_t eva, evb;
    // Alpha blending (effect mode 1) of the tops with a bit of alphaIds (first
    // targets where the control allows effects, not semi-transparent sprites)
    // with the layer below them when that is a second target.
    uint32_t alphaIds;
};

// The colour of a top word brightened or darkened, per component, for 4 columns at once.
#if defined(__SSE2__)
inline __m128i shadeColours(__m128i top, bool darken, __m128i evy) {
    const __m128i five = _mm_set1_epi32(0x1F);
    __m128i result = _mm_setzero_si128();
    for (int shift = 0; shift <= 10; shift += 5) {
        const __m128i c = _mm_and_si128(_mm_srli_epi32(top, shift), five);
        // (x * evy) >> 4 in 16-bit lanes: the products stay below 512.
        const __m128i scaled = _mm_srli_epi32(_mm_mullo_epi16(darken ? c : _mm_sub_epi32(five, c), evy), 4);
        result = _mm_or_si128(result, _mm_slli_epi32(darken ? _mm_sub_epi32(c, scaled) : _mm_add_epi32(c, scaled), shift));
    }
    return result;
}

// blendAlpha of 4 columns: per component (top x eva) >> 4 plus (second x evb) >> 4, at most 31.
inline __m128i alphaColours(__m128i top, __m128i second, __m128i eva, __m128i evb) {
    const __m128i five = _mm_set1_epi32(0x1F);
    __m128i result = _mm_setzero_si128();
    for (int shift = 0; shift <= 10; shift += 5) {
        const __m128i a = _mm_srli_epi32(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(top, shift), five), eva), 4);
        const __m128i b = _mm_srli_epi32(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(second, shift), five), evb), 4);
        result = _mm_or_si128(result, _mm_slli_epi32(_mm_min_epi16(_mm_add_epi32(a, b), five), shift));
    }
    return result;
}
#endif

// Top-only compositing of every drawn layer, as compositeOrdered, that also
// keeps each column's top word with its identifier in tops, applies the
// shading of rule and sets bit x of need where the top word has a bit of
// rule.fix: those columns take the full rule.
template <int Count, bool WithObj, bool Alpha>
void compositeTagged(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                     const TopRule& rule, int first, int end) {
    const LayerPixel* obj = videoLayerLine(LineObj);
    const LayerPixel* layer[4] = {};
    uint32_t id[4] = {};
    for (int k = 0; k < Count; ++k) {
        layer[k] = order.line[k];
        id[k] = order.id[k] << TopIdShift;
    }
    backdrop |= LayerBackdrop << TopIdShift;
#if defined(__SSE2__)
    const __m128i backdrops = _mm_set1_epi32(static_cast<int>(backdrop));
    __m128i ids[4];
    for (int k = 0; k < 4; ++k) ids[k] = _mm_set1_epi32(static_cast<int>(id[k]));
    const __m128i objId = _mm_set1_epi32(static_cast<int>(LayerObj << TopIdShift));
    const __m128i fixBits = _mm_set1_epi32(static_cast<int>(rule.fix));
    const __m128i shadeIds = _mm_set1_epi32(static_cast<int>(rule.shadeIds));
    const __m128i semi = _mm_set1_epi32(static_cast<int>(PixelSemiTransparent));
    const __m128i evy = _mm_set1_epi32(static_cast<int>(rule.evy));
    const __m128i eva = _mm_set1_epi32(static_cast<int>(rule.eva));
    const __m128i evb = _mm_set1_epi32(static_cast<int>(rule.evb));
    const __m128i secondIds = _mm_set1_epi32(static_cast<int>(rule.secondIds));
    const __m128i allOnes = _mm_set1_epi32(-1);
    const __m128i alphaIds = _mm_set1_epi32(static_cast<int>(rule.alphaIds));
    for (int x = first; x < end; x += 4) {
        // With Alpha also the layer below the top (the backdrop below the backdrop).
        __m128i top = backdrops, second = backdrops;
#pragma GCC unroll 4
        for (int k = Count - 1; k >= 0; --k) {
            const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(layer[k] + x));
            const __m128i transparent = _mm_srai_epi32(w, 31);
            if (Alpha) second = _mm_or_si128(_mm_and_si128(transparent, second), _mm_andnot_si128(transparent, top));
            top = _mm_or_si128(_mm_and_si128(transparent, top), _mm_andnot_si128(transparent, _mm_or_si128(w, ids[k])));
        }
        const __m128i below = top;  // the top without OBJ
        if (WithObj) {
            const __m128i w = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(obj + x)), objId);
            const __m128i key = _mm_srli_epi32(w, 24);
            const __m128i nearer = _mm_cmpgt_epi32(_mm_srli_epi32(top, 24), key);
            if (Alpha) {
                const __m128i nearerSecond = _mm_andnot_si128(nearer, _mm_cmpgt_epi32(_mm_srli_epi32(second, 24), key));
                second = _mm_or_si128(_mm_and_si128(nearerSecond, w), _mm_andnot_si128(nearerSecond, second));
                second = _mm_or_si128(_mm_and_si128(nearer, top), _mm_andnot_si128(nearer, second));
            }
            top = _mm_or_si128(_mm_and_si128(nearer, w), _mm_andnot_si128(nearer, top));
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(tops + x), top);
        const __m128i clean = _mm_cmpeq_epi32(_mm_and_si128(top, fixBits), _mm_setzero_si128());
        const uint32_t marks = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(clean))) ^ 15;
        if (marks) need[x >> 6] |= static_cast<uint64_t>(marks) << (x & 63);
        const __m128i isSemi = _mm_cmpeq_epi32(_mm_and_si128(top, semi), semi);
        __m128i colours = top;
        if (rule.shadeIds) {
            const __m128i plain = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(top, shadeIds), _mm_setzero_si128()), isSemi);
            colours = _mm_or_si128(_mm_and_si128(plain, top), _mm_andnot_si128(plain, shadeColours(top, rule.darken, evy)));
        }
        if (WithObj && rule.semi && _mm_movemask_ps(_mm_castsi128_ps(isSemi))) {
            const __m128i overTarget =
                _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(below, secondIds), _mm_setzero_si128()), allOnes);
            __m128i blended = rule.semiShade ? shadeColours(top, rule.darken, evy) : top;
            blended = _mm_or_si128(_mm_and_si128(overTarget, alphaColours(top, below, eva, evb)),
                                   _mm_andnot_si128(overTarget, blended));
            colours = _mm_or_si128(_mm_and_si128(isSemi, blended), _mm_andnot_si128(isSemi, colours));
        }
        if (Alpha) {
            const __m128i blend = _mm_andnot_si128(
                _mm_or_si128(isSemi, _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(top, alphaIds), _mm_setzero_si128()),
                                                  _mm_cmpeq_epi32(_mm_and_si128(second, secondIds), _mm_setzero_si128()))),
                allOnes);
            colours = _mm_or_si128(_mm_and_si128(blend, alphaColours(top, second, eva, evb)), _mm_andnot_si128(blend, colours));
        }
        top = colours;
        out[x] = Rgb565Table[_mm_extract_epi16(top, 0)];
        out[x + 1] = Rgb565Table[_mm_extract_epi16(top, 2)];
        out[x + 2] = Rgb565Table[_mm_extract_epi16(top, 4)];
        out[x + 3] = Rgb565Table[_mm_extract_epi16(top, 6)];
    }
#else
    const auto shade = [&](LayerPixel w) { return rule.darken ? blendDarken(w, rule.evy) : blendBrighten(w, rule.evy); };
    for (int x = first; x < end; ++x) {
        LayerPixel top = backdrop, second = backdrop;
        for (int k = Count - 1; k >= 0; --k)
            if (!(layer[k][x] & PixelTransparent)) {
                second = top;
                top = layer[k][x] | id[k];
            }
        const LayerPixel below = top;
        if (WithObj) {
            const LayerPixel w = obj[x] | (LayerObj << TopIdShift);
            if (obj[x] < (top & PixelKeyMask)) {
                second = top;
                top = w;
            } else if (obj[x] < (second & PixelKeyMask)) {
                second = w;
            }
        }
        tops[x] = top;
        if (top & rule.fix) need[x >> 6] |= 1ull << (x & 63);
        if (top & PixelSemiTransparent) {
            if (WithObj && rule.semi) {
                if (below & rule.secondIds) top = blendAlpha(top, below, rule.eva, rule.evb);
                else if (rule.semiShade) top = shade(top);
            }
        } else if (top & rule.shadeIds) {
            top = shade(top);
        } else if (Alpha && (top & rule.alphaIds) && (second & rule.secondIds)) {
            top = blendAlpha(top, second, rule.eva, rule.evb);
        }
        out[x] = Rgb565Table[top & 0xFFFF];
    }
#endif
}

// Columns first to end - 1, both multiples of 4.
template <bool WithObj, bool Alpha>
void compositeTagged(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                     const TopRule& rule, int first, int end) {
    switch (order.count) {
    case 0: compositeTagged<0, WithObj, Alpha>(out, tops, need, backdrop, order, rule, first, end); break;
    case 1: compositeTagged<1, WithObj, Alpha>(out, tops, need, backdrop, order, rule, first, end); break;
    case 2: compositeTagged<2, WithObj, Alpha>(out, tops, need, backdrop, order, rule, first, end); break;
    case 3: compositeTagged<3, WithObj, Alpha>(out, tops, need, backdrop, order, rule, first, end); break;
    default: compositeTagged<4, WithObj, Alpha>(out, tops, need, backdrop, order, rule, first, end); break;
    }
}

void compositeTagged(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                     const TopRule& rule, int first, int end, bool withObj) {
    if (rule.alphaIds) {
        if (withObj) compositeTagged<true, true>(out, tops, need, backdrop, order, rule, first, end);
        else compositeTagged<false, true>(out, tops, need, backdrop, order, rule, first, end);
    } else {
        if (withObj) compositeTagged<true, false>(out, tops, need, backdrop, order, rule, first, end);
        else compositeTagged<false, false>(out, tops, need, backdrop, order, rule, first, end);
    }
}

// The lines with semi-transparent sprites, colour effects or windows: the
// top-only picture first, then the full window and effect rule for the
// columns where it can give another colour: where the control hides a drawn
// layer, where the top is a semi-transparent sprite, and where effects are
// allowed and the top is a first target.
template <int Mode, int Variant>
void compositeLine(uint16_t* out) {
    const LayerPixel backdrop = videoPalette(0) | BackdropKey;
    const BgOrder order = backgroundOrder<Mode>();
    if (Variant == VariantPlain && !objLineSemiTransparent) {
        compositeTopOnly(out, backdrop, order);
        return;
    }
    uint32_t bldcnt = videoReg(Shadow::BLDCNT);
    // Without effects only the semi-transparent rule may change a pixel.
    if (Variant == VariantPlain) bldcnt &= 0x3F3F;
    const uint32_t bldalpha = videoReg(Shadow::BLDALPHA), bldy = videoReg(Shadow::BLDY);
    const uint32_t effect = (bldcnt >> 6) & 3;
    int uniform = 0x3F;
    uint8_t control[240];
    if constexpr (Variant == VariantWindowed) uniform = videoLineControl(control);
    const LayerPixel* obj = videoLayerLine(LineObj);
    // Where the pass left a column to the full rule: brightness needs no
    // second layer unless the control hides a drawn layer or the top is a
    // semi-transparent sprite.
    const auto fixColumn = [&](uint16_t* dst, int x, uint32_t c, LayerPixel top, uint32_t drawn) {
        LayerPixel result;
        if (effect >= 2 && !(drawn & ~c) && !(top & PixelSemiTransparent)) {
            result = effect == 2 ? blendBrighten(top, bldy) : blendDarken(top, bldy);
        } else {
            result = applyEffects(pickLayers(order, obj, x, c, backdrop), c, bldcnt, bldalpha, bldy);
        }
        dst[x] = Rgb565Table[result & 0xFFFF];
    };
    // The top words that need the full rule under control c, of the drawn layers.
    const auto fixFor = [&](uint32_t c, uint32_t drawn) -> uint32_t {
        if (drawn & ~c) return 0xFFFFFFFFu;
        uint32_t fix = PixelSemiTransparent;
        if ((c & 0x20) && effect != 0) fix |= (bldcnt & 0x3F) << TopIdShift;
        return fix;
    };
    const auto pickShown = [&](uint32_t layers, BgOrder& shown) {
        for (int k = 0; k < order.count; ++k)
            if (layers & order.id[k]) {
                shown.line[shown.count] = order.line[k];
                shown.id[shown.count++] = order.id[k];
            }
        const bool objShown = objLineActive && (layers & LayerObj);
        uint32_t drawn = objShown ? uint32_t{LayerObj} : 0;
        for (int k = 0; k < shown.count; ++k) drawn |= shown.id[k];
        return drawn;
    };
    alignas(16) LayerPixel tops[240];

    // Columns first to end - 1 (multiples of 4) under one control c, into
    // dst: only the layers c shows take part, so that the top without OBJ is
    // the second layer of a semi-transparent sprite.
    const auto compositeRun = [&](uint32_t c, int first, int end, uint16_t* dst) {
        BgOrder shown{};
        const uint32_t drawn = pickShown(c, shown);
        TopRule rule{};
        rule.darken = effect == 3;
        rule.evy = BlendCoeffTable[bldy & 31];
        rule.fix = fixFor(c, drawn) & ~uint32_t{PixelSemiTransparent};
        rule.semi = true;
        rule.semiShade = (bldcnt & LayerObj) && effect >= 2;
        rule.secondIds = ((bldcnt >> 8) & 0x3F) << TopIdShift;
        rule.eva = BlendCoeffTable[bldalpha & 31];
        rule.evb = BlendCoeffTable[(bldalpha >> 8) & 31];
        if ((c & 0x20) && effect >= 2) {
            // Brightness needs no second layer: the pass shades the first targets itself.
            rule.shadeIds = (bldcnt & 0x3F) << TopIdShift;
            rule.fix = 0;
        }
        if ((c & 0x20) && effect == 1) {
            // The pass keeps the layer below the top and blends the first targets itself.
            rule.alphaIds = (bldcnt & 0x3F) << TopIdShift;
            rule.fix = 0;
        }
        uint64_t need[4] = {};
        compositeTagged(dst, tops, need, backdrop, shown, rule, first, end, drawn & LayerObj);
        for (int word = first >> 6; word <= (end - 1) >> 6; ++word)
            for (uint64_t bits = need[word]; bits != 0; bits &= bits - 1) {
                const int x = word * 64 + std::countr_zero(bits);
                fixColumn(dst, x, c, tops[x], drawn);
            }
    };
    if (uniform >= 0) {
        compositeRun(static_cast<uint32_t>(uniform), 0, 240, out);
        return;
    }

    // Runs of columns that share a control byte, each composited on its own
    // over the multiples of 4 around it and copied out.
    int runStart[8], runs = 0;
    for (int x = 0; x < 240 && runs <= 8; ++x)
        if (x == 0 || control[x] != control[x - 1]) {
            if (runs < 8) runStart[runs] = x;
            ++runs;
        }
    if (runs <= 8) {
        alignas(16) uint16_t line[240];
        for (int r = 0; r < runs; ++r) {
            const int first = runStart[r], end = r + 1 < runs ? runStart[r + 1] : 240;
            compositeRun(control[first], first & ~3, (end + 3) & ~3, line);
            std::memcpy(out + first, line + first, static_cast<size_t>(end - first) * 2);
        }
        return;
    }

    // Many runs (OBJ-window sprites): the top-only picture of the layers that
    // some column shows, then the full rule where a column's control can change it.
    BgOrder shown{};
    const uint32_t drawn = pickShown(videoLineLayers(), shown);
    uint64_t need[4] = {};
    const TopRule plain{};
    compositeTagged(out, tops, need, backdrop, shown, plain, 0, 240, drawn & LayerObj);
    const uint32_t winin = videoReg(Shadow::WININ), winout = videoReg(Shadow::WINOUT);
    uint32_t fixByControl[64];
    const uint32_t used[4] = {winout & 0x3F, (winout >> 8) & 0x3F, winin & 0x3F, (winin >> 8) & 0x3F};
    for (const uint32_t c : used) fixByControl[c] = fixFor(c, drawn);
    for (int x = 0; x < 240; ++x)
        if (tops[x] & fixByControl[control[x]]) fixColumn(out, x, control[x], tops[x], drawn);
}

}  // namespace

template <int Mode, int Variant>
void videoRenderModeLine() {
    uint16_t* out = lineDest;
    if (videoReg(Shadow::DISPCNT) & 0x80) {
        const uint16_t white = Rgb565Table[0x7FFF];
        for (int x = 0; x < 240; ++x) out[x] = white;
        if constexpr (Mode != 0) videoFinishAffineLine(modeAffineBackgrounds(Mode), true);
        return;
    }
    uint32_t shown = 0xF;
    if constexpr (Variant == VariantWindowed) {
        // The OBJ window first: it decides, with WIN0 and WIN1, which backgrounds the line can show.
        drawObjWindowLine(videoLayerLine(LineObjWindow));
        shown = videoLineLayers();
    }
    drawBackgrounds<Mode>(shown);
    drawObjLine(videoLayerLine(LineObj));
    compositeLine<Mode, Variant>(out);
    if constexpr (Mode != 0) videoFinishAffineLine(modeAffineBackgrounds(Mode), false);
}

#define KORVALINK_RENDERERS(mode)                                 \
    template void videoRenderModeLine<mode, VariantPlain>();      \
    template void videoRenderModeLine<mode, VariantEffects>();    \
    template void videoRenderModeLine<mode, VariantWindowed>();
KORVALINK_RENDERERS(0)
KORVALINK_RENDERERS(1)
KORVALINK_RENDERERS(2)
KORVALINK_RENDERERS(3)
KORVALINK_RENDERERS(4)
KORVALINK_RENDERERS(5)
#undef KORVALINK_RENDERERS

void (*const LineRendererTable[6][3])() = {
    {renderMode0Plain, renderMode0Effects, renderMode0Windowed},
    {renderMode1Plain, renderMode1Effects, renderMode1Windowed},
    {renderMode2Plain, renderMode2Effects, renderMode2Windowed},
    {renderMode3Plain, renderMode3Effects, renderMode3Windowed},
    {renderMode4Plain, renderMode4Effects, renderMode4Windowed},
    {renderMode5Plain, renderMode5Effects, renderMode5Windowed},
};

void selectLineRenderer() {
    const uint32_t mode = videoReg(Shadow::DISPCNT) & 7;
    if (mode > 5) return;
    const bool objWindow = layerEnable & 0x8000;
    int variant = VariantWindowed;
    if (!windowsOn && !objWindow) variant = effectsOn ? VariantEffects : VariantPlain;
    renderLine = LineRendererTable[mode][variant];
}

void clearDisabledBgLines() {
    for (int bg = 0; bg < 4; ++bg)
        if (!(layerEnable & (0x100u << bg))) fillLine(LayerLines[bg]);
}

void videoClearBgLines() {
    for (auto& line : LayerLines) fillLine(line);
}

}  // namespace videoref
