// The scanline renderer: frame buffer, colour table, line renderers and their selection.
#pragma once

#include <cstdint>

enum : int { FrameWidth = 240, FrameLines = 174 };

// Emulated line L is stored in line L + 1.
extern uint16_t FrameBuffer[FrameLines][FrameWidth];
extern uint16_t* lineDest;
extern uint16_t Rgb565Table[0x8000];
extern void (*renderLine)();
extern bool windowsOn;
extern bool effectsOn;

void videoBuildColourTable();
void renderMode0Plain();
void selectLineRenderer();
void clearDisabledBgLines();
// Fills the four background line buffers with the transparent value.
void videoClearBgLines();
// window: 0 or 1.
void buildWindowSpan(int window);
