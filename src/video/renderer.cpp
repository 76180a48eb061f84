// The line renderers: one template over display mode and variant draws the
// enabled layers into their line buffers, then picks the visible layer of
// each column, applies the effects the variant calls for and converts to RGB565.
#include "video/renderer.h"

#include <bit>

#include "video/composite.h"
#include "video/layers.h"
#include "video/window_effects.h"

alignas(64) uint16_t FrameBuffer[FrameLines][FrameWidth];
uint16_t* lineDest = FrameBuffer[1];
alignas(64) uint16_t Rgb565Table[0x10000];
void (*renderLine)() = renderMode0Plain;
void (*videoLineObserver)();
bool effectsOn;
bool windowsOn;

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
// Returns the text backgrounds (bit n: BGn) whose line holds only
// transparent entries, which the line need not composite.
template <int Mode>
uint32_t drawBackgrounds(uint32_t shown) {
    const uint32_t enabled = layerEnable >> 8;
    const uint32_t drawn = enabled & shown;
    uint32_t hidden = 0;
    // Modes 0, 1, 2 and 4 draw through the palette words.
    if constexpr (Mode <= 2 || Mode == 4) {
        if (drawn & modeBackgrounds(Mode)) videoCheckBgPalette();
    }
    if constexpr (Mode <= 1) {
        for (int bg = 0; bg < (Mode == 0 ? 4 : 2); ++bg)
            if (drawn & (1u << bg)) {
                const uint32_t rows = drawTextBgLine(videoLayerLine(bg), videoReg(Shadow::BG0CNT + bg),
                                                     videoReg(Shadow::BG0HOFS + 2 * bg), videoReg(Shadow::BG0VOFS + 2 * bg));
                if (!(rows & TextRowsSomeOpaque)) hidden |= 1u << bg;
            }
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
    return hidden;
}

template <int Mode>
BgOrder backgroundOrder(uint32_t hidden) {
    BgOrder order{};
    const uint32_t drawn = modeBackgrounds(Mode) & (layerEnable >> 8) & ~hidden;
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

// The lines with semi-transparent sprites, colour effects or windows: the
// top-only picture first, then the full window and effect rule for the
// columns where it can give another colour: where the control hides a drawn
// layer, where the top is a semi-transparent sprite, and where effects are
// allowed and the top is a first target.
template <int Mode, int Variant>
void compositeLine(uint16_t* out, uint32_t hidden, int uniform, const uint8_t* control) {
    const LayerPixel backdrop = videoPalette(0) | BackdropKey;
    const BgOrder order = backgroundOrder<Mode>(hidden);
    const LayerPixel* obj = videoLayerLine(LineObj);
    if (Variant == VariantPlain && !objLineSemiTransparent) {
        compositeTopOnly(out, backdrop, order, objLineActive ? obj : nullptr);
        return;
    }
    uint32_t bldcnt = videoReg(Shadow::BLDCNT);
    // Without effects only the semi-transparent rule may change a pixel.
    if (Variant == VariantPlain) bldcnt &= 0x3F3F;
    const uint32_t bldalpha = videoReg(Shadow::BLDALPHA), bldy = videoReg(Shadow::BLDY);
    const uint32_t effect = (bldcnt >> 6) & 3;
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
        const LayerPixel* objShown = (drawn & LayerObj) ? obj : nullptr;
        if (!(objShown && objLineSemiTransparent) && !rule.fix && !rule.shadeIds && !rule.alphaIds && first == 0 &&
            end == 240) {
            // Nothing for the rule to do on this line: the top layer alone.
            compositeTopOnly(dst, backdrop, shown, objShown);
            return;
        }
        uint64_t need[4] = {};
        compositeTagged(dst, tops, need, backdrop, shown, objShown, rule, first, end);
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
    TopRule plain{};
    plain.keepTops = true;
    compositeTagged(out, tops, need, backdrop, shown, (drawn & LayerObj) ? obj : nullptr, plain, 0, 240);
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
    if (videoLineObserver) videoLineObserver();
    uint16_t* out = lineDest;
    if (videoReg(Shadow::DISPCNT) & 0x80) {
        const uint16_t white = Rgb565Table[0x7FFF];
        for (int x = 0; x < 240; ++x) out[x] = white;
        if constexpr (Mode != 0) videoFinishAffineLine(modeAffineBackgrounds(Mode), true);
        return;
    }
    uint32_t shown = 0xF;
    int uniform = 0x3F;
    uint8_t control[240];
    if constexpr (Variant == VariantWindowed) {
        // The OBJ window first: it decides, with WIN0 and WIN1, which backgrounds the line can show.
        drawObjWindowLine(videoLayerLine(LineObjWindow));
        shown = videoLineLayers();
        uniform = videoLineControl(control);
    }
    const uint32_t hidden = drawBackgrounds<Mode>(shown);
    drawObjLine(videoLayerLine(LineObj));
    compositeLine<Mode, Variant>(out, hidden, uniform, control);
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

void videoBuildColourTable() {
    for (uint32_t i = 0; i < 0x10000; ++i) {
        const uint32_t red = i & 31, green = (i >> 5) & 31, blue = (i >> 10) & 31;
        // Green's top bit is copied into the new low bit, so that both ends are exact (31 gives 63).
        const uint32_t green6 = (green << 1) | (green >> 4);
        Rgb565Table[i] = static_cast<uint16_t>((red << 11) | (green6 << 5) | blue);
    }
    videoUseVectorLevel(videoBestVectorLevel());
}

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
