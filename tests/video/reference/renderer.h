// The frozen reference renderer of the tests: the line renderers as they were
// before the renderer was made faster, in a namespace of their own, with their
// own frame buffer, layer lines and line state. They read the machine and the
// colour table that the renderer reads, so that both give the same picture of
// the same state.
#pragma once

#include <cstdint>

// Shared with the renderer under test: the colour table and the render-state flags.
extern uint16_t Rgb565Table[0x10000];
extern bool effectsOn;
extern bool windowsOn;

namespace videoref {

enum : int { FrameWidth = 240, FrameLines = 174, VisibleLines = 160 };

// Emulated line L is stored in line L + 1; line 0 stays zero, lines 161 to
// 168 hold the status text.
extern uint16_t FrameBuffer[FrameLines][FrameWidth];
// The FrameBuffer line that the next renderLine call fills (set by the scanline clock).
extern uint16_t* lineDest;
extern void (*renderLine)();

enum RenderVariant : int { VariantPlain = 0, VariantEffects = 1, VariantWindowed = 2 };

// One line renderer per display mode and variant, all from one template.
template <int Mode, int Variant>
void videoRenderModeLine();

inline constexpr void (*renderMode0Plain)() = &videoRenderModeLine<0, VariantPlain>;
inline constexpr void (*renderMode0Effects)() = &videoRenderModeLine<0, VariantEffects>;
inline constexpr void (*renderMode0Windowed)() = &videoRenderModeLine<0, VariantWindowed>;
inline constexpr void (*renderMode1Plain)() = &videoRenderModeLine<1, VariantPlain>;
inline constexpr void (*renderMode1Effects)() = &videoRenderModeLine<1, VariantEffects>;
inline constexpr void (*renderMode1Windowed)() = &videoRenderModeLine<1, VariantWindowed>;
inline constexpr void (*renderMode2Plain)() = &videoRenderModeLine<2, VariantPlain>;
inline constexpr void (*renderMode2Effects)() = &videoRenderModeLine<2, VariantEffects>;
inline constexpr void (*renderMode2Windowed)() = &videoRenderModeLine<2, VariantWindowed>;
inline constexpr void (*renderMode3Plain)() = &videoRenderModeLine<3, VariantPlain>;
inline constexpr void (*renderMode3Effects)() = &videoRenderModeLine<3, VariantEffects>;
inline constexpr void (*renderMode3Windowed)() = &videoRenderModeLine<3, VariantWindowed>;
inline constexpr void (*renderMode4Plain)() = &videoRenderModeLine<4, VariantPlain>;
inline constexpr void (*renderMode4Effects)() = &videoRenderModeLine<4, VariantEffects>;
inline constexpr void (*renderMode4Windowed)() = &videoRenderModeLine<4, VariantWindowed>;
inline constexpr void (*renderMode5Plain)() = &videoRenderModeLine<5, VariantPlain>;
inline constexpr void (*renderMode5Effects)() = &videoRenderModeLine<5, VariantEffects>;
inline constexpr void (*renderMode5Windowed)() = &videoRenderModeLine<5, VariantWindowed>;

// Indexed by display mode (0 to 5) and variant.
extern void (*const LineRendererTable[6][3])();

// Picks renderLine from DISPCNT, effectsOn and windowsOn; modes 6 and 7 keep the old one.
void selectLineRenderer();
// Makes the line buffer of every background that layerEnable disables transparent.
void clearDisabledBgLines();
// Machine reset: every layer line buffer transparent.
void videoClearBgLines();
// Rebuilds the horizontal coverage of window 0 or 1 from WIN0H / WIN1H.
void buildWindowSpan(int window);

}  // namespace videoref
