// Placeholder renderer until the real one lands.
#include "video/renderer.h"

uint16_t FrameBuffer[FrameLines][FrameWidth];
uint16_t* lineDest = FrameBuffer[1];
uint16_t Rgb565Table[0x8000];
void (*renderLine)() = renderMode0Plain;
bool windowsOn;
bool effectsOn;

void videoBuildColourTable() {}
void renderMode0Plain() {}
void selectLineRenderer() {}
void clearDisabledBgLines() {}
void videoClearBgLines() {}
void buildWindowSpan(int) {}
