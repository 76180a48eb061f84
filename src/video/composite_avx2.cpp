// The compositing passes in AVX2, eight columns a step; built with AVX2 code
// generation (CMakeLists.txt) and called only on hosts that have it.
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
        const auto steps = [&](auto alpha) {
            constexpr bool a = decltype(alpha)::value;
            if (first < middle) compositeTaggedSteps<Vec4, n, o, a>(out, tops, need, c4, layers.line, obj, rule, first, middle);
            compositeTaggedSteps<Vec8, n, o, a>(out, tops, need, c8, layers.line, obj, rule, middle, last);
            if (last < end) compositeTaggedSteps<Vec4, n, o, a>(out, tops, need, c4, layers.line, obj, rule, last, end);
        };
        if (rule.alphaIds) steps(std::true_type{});
        else steps(std::false_type{});
    });
}

#endif
