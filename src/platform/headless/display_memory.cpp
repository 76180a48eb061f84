// The display service over plain memory: a 240 x 320 surface that nothing
// shows, for the headless runner and the tests, which read it back.
#include "platform/headless/display_memory.h"

#include "platform/display.h"

uint16_t MemoryDisplay[MemoryDisplayHeight][MemoryDisplayWidth];
int memoryDisplayDraws;

namespace {
bool displayTaken;
}

bool displayOpen() {
    displayTaken = true;
    return true;
}

void displayClose() { displayTaken = false; }

DisplayProperties displayGetProperties() {
    return {MemoryDisplayWidth, MemoryDisplayHeight, 2, MemoryDisplayWidth * 2};
}

// Host key codes of the headless layer: the SDL scancodes of the desktop's defaults.
DefaultKeyList displayGetDefaultKeys() { return {82, 81, 80, 79, 27, 29, 40, 42}; }

uint16_t* displayBeginDraw() { return displayTaken ? &MemoryDisplay[0][0] : nullptr; }

void displayEndDraw() { ++memoryDisplayDraws; }

void displaySuspend() {}

void displayResume() {}
