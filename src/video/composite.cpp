// The compositing passes in plain C++ (the portable build) or SSE2, and the
// choice of the instruction set at start-up for them and the tile rows.
#include "video/composite.h"

#include "video/composite_kernels.h"
#include "video/renderer.h"
#include "video/window_effects.h"

namespace {

#if defined(__SSE2__)

// Merges the background lines, the sprite line and the backdrop into output pixels, and selects at
// run time which implementation the renderer reaches through global function pointers. The
// top-only pass just finds the frontmost pixel; the tagged pass also tracks the one behind it and
// the layer ids, which blending depends on. The two compositing pointers are valid from the start.
// The drawing pointers begin as null and are set only for AVX2, so their callers test them and
// otherwise use their own loops.
void compositeTopOnlySse2(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj) {
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        compositeOrderedSteps<Vec4, n, o>(out, Vec4::set1(backdrop), order.line, obj, 0, 240);
    });
}

void compositeTaggedSse2(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                         const LayerPixel* obj, const TopRule& rule, int first, int end) {
    const TaggedLayers layers(order);
    // The backdrop carries a layer id like any other pixel, so the blend rule can select it as
    // well.
    const TaggedConstants<Vec4> c(backdrop | (LayerBackdrop << TopIdShift), layers.id, rule);
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        withPass(rule, [&](auto pass) {
            compositeTaggedSteps<Vec4, n, o, decltype(pass)::value>(out, tops, need, c, layers.line, obj, rule, first, end);
        });
    });
}

#else

// Layers come sorted front to back with index 0 in front. Count is a template argument so that the
// inner loop has a fixed length.
template <int Count, bool WithObj>
void compositeOrderedPlain(uint16_t* out, LayerPixel backdrop, const LayerPixel* const* layer, const LayerPixel* obj) {
    for (int x = 0; x < 240; ++x) {
        LayerPixel top = backdrop;
        // Runs from the rearmost layer forward, so the last opaque pixel met is the frontmost one.
        for (int k = Count - 1; k >= 0; --k) top = (layer[k][x] & PixelTransparent) ? top : layer[k][x];
        // The sprite wins only with a smaller key. At equal keys its whole word is at least as
        // large as the masked top, so the background stays in front.
        if (WithObj) top = obj[x] < (top & PixelKeyMask) ? obj[x] : top;
        out[x] = Rgb565Table[top & 0xFFFF];
    }
}

// Besides the colours this fills tops and need for columns first to end - 1; other columns are
// left untouched.
template <int Count, bool WithObj>
void compositeTaggedPlain(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop,
                          const LayerPixel* const* layer, const uint32_t* id, const LayerPixel* obj,
                          const TopRule& rule, int first, int end) {
    const auto shade = [&](LayerPixel w) { return rule.darken ? blendDarken(w, rule.evy) : blendBrighten(w, rule.evy); };
    for (int x = first; x < end; ++x) {
        LayerPixel top = backdrop, second = backdrop;
        for (int k = Count - 1; k >= 0; --k)
            if (!(layer[k][x] & PixelTransparent)) {
                // The pixel covered by a nearer layer becomes the second one, so after the loop
                // the two frontmost are known.
                second = top;
                top = layer[k][x] | id[k];
            }
        // Kept from before the sprite is merged in: a semi-transparent sprite blends with the
        // background under it.
        const LayerPixel below = top;
        if (WithObj) {
            const LayerPixel w = obj[x] | (LayerObj << TopIdShift);
            // A sprite in front pushes the background down to second; one that lies between the
            // two replaces only the second.
            if (obj[x] < (top & PixelKeyMask)) {
                second = top;
                top = w;
            } else if (obj[x] < (second & PixelKeyMask)) {
                second = w;
            }
        }
        // Stored before any blending, so it holds the unblended colour together with the layer id.
        tops[x] = top;
        // One bit per column, 64 to a word: column 70 is bit 6 of word 1. Bits are only ever set
        // here, so the caller has to start with cleared words.
        if (top & rule.fix) need[x >> 6] |= 1ull << (x & 63);
        // Comes ahead of the general rules: a semi-transparent sprite blends with what lies below
        // if that layer is a permitted second, and is shaded only when it is not.
        if (top & PixelSemiTransparent) {
            if (WithObj && rule.semi) {
                if (below & rule.secondIds) top = blendAlpha(top, below, rule.eva, rule.evb);
                else if (rule.semiShade) top = shade(top);
            }
        } else if (top & rule.shadeIds) {
            top = shade(top);
        } else if (rule.alphaIds && (top & rule.alphaIds) && (second & rule.secondIds)) {
            // Needs both partners: top in the first set and the pixel directly behind it in the
            // second. There is no search further down.
            top = blendAlpha(top, second, rule.eva, rule.evb);
        }
        out[x] = Rgb565Table[top & 0xFFFF];
    }
}

void compositeTopOnlyPlain(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj) {
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        compositeOrderedPlain<decltype(count)::value, decltype(withObj)::value>(out, backdrop, order.line, obj);
    });
}

void compositeTaggedPlainRun(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop,
                             const BgOrder& order, const LayerPixel* obj, const TopRule& rule, int first, int end) {
    uint32_t id[4] = {};
    // Shifts the ids into place once per call, so the column loop only has to OR them in.
    for (int k = 0; k < order.count; ++k) id[k] = order.id[k] << TopIdShift;
    withCount(order, obj != nullptr, [&](auto count, auto withObj) {
        constexpr int n = decltype(count)::value;
        constexpr bool o = decltype(withObj)::value;
        compositeTaggedPlain<n, o>(out, tops, need, backdrop | (LayerBackdrop << TopIdShift), order.line, id, obj, rule,
                                   first, end);
    });
}

#endif

#if defined(__SSE2__)
// Gathered colour look-ups read bits 14..0 only.
bool colourTableIgnoresBit15() {
    // Compares all 32768 pairs that differ only in bit 15; a single mismatch rules out the AVX2
    // passes.
    for (uint32_t i = 0; i < 0x8000; ++i)
        if (Rgb565Table[i] != Rgb565Table[i | 0x8000]) return false;
    return true;
}
#endif

}  // namespace

// These six start as null, being globals without an initialiser, and stay so until
// videoUseVectorLevel selects AVX2.
DrawSpriteTilesFn drawSpriteTiles;
DrawTextTilesFn drawTextTiles;
DrawSpriteAffineFn drawSpriteAffine;
DrawAffineMapFn drawAffineMap;
DrawPaletteRowFn drawPaletteRow;
DrawDirectBitmapFn drawDirectBitmap;

#if defined(__SSE2__)
// Usable even if videoUseVectorLevel is never called.
CompositeTopOnlyFn compositeTopOnly = compositeTopOnlySse2;
CompositeTaggedFn compositeTagged = compositeTaggedSse2;
#else
CompositeTopOnlyFn compositeTopOnly = compositeTopOnlyPlain;
CompositeTaggedFn compositeTagged = compositeTaggedPlainRun;
#endif

// The result depends on the contents of Rgb565Table at the time of the call, so the table must be
// filled first.
VectorLevel videoBestVectorLevel() {
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx2") && colourTableIgnoresBit15()) return VectorAvx2;
    return VectorSse2;
#else
    return VectorPlain;
#endif
}

// Sets all pointers together. They are plain globals that callers test and then call, so a switch
// belongs between lines, not while another thread is drawing.
void videoUseVectorLevel(VectorLevel level) {
    const VectorLevel best = videoBestVectorLevel();
    // Relies on the levels being numbered in rising order; a request beyond the host's ability is
    // lowered.
    if (level > best) level = best;
#if !defined(__SSE2__)
    (void)level;
#else
    // Any level other than AVX2 gets the SSE2 passes, a request for the plain level included, as
    // this build has no plain ones.
    compositeTopOnly = level == VectorAvx2 ? compositeTopOnlyAvx2 : compositeTopOnlySse2;
    compositeTagged = level == VectorAvx2 ? compositeTaggedAvx2 : compositeTaggedSse2;
    drawSpriteTiles = level == VectorAvx2 ? drawSpriteTilesAvx2 : nullptr;
    drawTextTiles = level == VectorAvx2 ? drawTextTilesAvx2 : nullptr;
    drawSpriteAffine = level == VectorAvx2 ? drawSpriteAffineAvx2 : nullptr;
    drawAffineMap = level == VectorAvx2 ? drawAffineMapAvx2 : nullptr;
    drawPaletteRow = level == VectorAvx2 ? drawPaletteRowAvx2 : nullptr;
    drawDirectBitmap = level == VectorAvx2 ? drawDirectBitmapAvx2 : nullptr;
#endif
}
