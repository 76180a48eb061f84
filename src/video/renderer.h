// The scanline renderer: frame buffer, colour table, the eighteen line
// renderers (six display modes x plain, effects, windowed) and their selection.
#pragma once

#include <cstdint>

enum : int { FrameWidth = 240, FrameLines = 174, VisibleLines = 160 };

// Emulated line L is stored in line L + 1; line 0 stays zero, lines 161 to
// 168 hold the status text.
extern uint16_t FrameBuffer[FrameLines][FrameWidth];
// The FrameBuffer line that the next renderLine call fills (set by the scanline clock).
extern uint16_t* lineDest;
// Console colour (red 4..0, green 9..5, blue 14..10, bit 15 ignored) to RGB565.
extern uint16_t Rgb565Table[0x10000];
extern void (*renderLine)();
// When set, called by every line renderer before it draws (the tests draw
// each line with their frozen reference renderer as well).
extern void (*videoLineObserver)();
// BLDCNT effect mode is not 00.
extern bool effectsOn;
// DISPCNT enables WIN0 or WIN1.
extern bool windowsOn;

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

// Start-up: fills Rgb565Table.
void videoBuildColourTable();
// Picks renderLine from DISPCNT, effectsOn and windowsOn; modes 6 and 7 keep the old one.
void selectLineRenderer();
// Makes the line buffer of every background that layerEnable disables transparent.
void clearDisabledBgLines();
// Machine reset: every layer line buffer transparent.
void videoClearBgLines();
// Rebuilds the horizontal coverage of window 0 or 1 from WIN0H / WIN1H.
void buildWindowSpan(int window);
