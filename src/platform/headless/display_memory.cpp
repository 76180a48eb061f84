// The display service over plain memory: a 240 x 320 surface that nothing
// shows, for the headless runner and the tests, which read it back.
#include "platform/headless/display_memory.h"

#include "platform/display.h"

uint16_t MemoryDisplay[MemoryDisplayHeight][MemoryDisplayWidth];
int memoryDisplayDraws;
bool memoryDisplayTurned;

namespace {
bool displayTaken;

uint16_t* surface() { return &MemoryDisplay[0][0]; }
}

uint16_t& memoryDisplayPixel(int x, int y) {
    if (memoryDisplayTurned) return surface()[(MemoryDisplayWidth - 1 - x) * MemoryDisplayHeight + y];
    return MemoryDisplay[y][x];
}

bool displayOpen() {
    displayTaken = true;
    return true;
}

void displayClose() { displayTaken = false; }

DisplayProperties displayGetProperties() {
    if (memoryDisplayTurned) return {MemoryDisplayWidth, MemoryDisplayHeight, -2 * MemoryDisplayHeight, 2};
    return {MemoryDisplayWidth, MemoryDisplayHeight, 2, MemoryDisplayWidth * 2};
}

// Host key codes of the headless layer: the SDL scancodes of the desktop's defaults.
DefaultKeyList displayGetDefaultKeys() { return {82, 81, 80, 79, 27, 29, 40, 42, 22, 4}; }

// The headless layer's codes are SDL scancodes; only the defaults have names here.
std::string displayKeyName(uint16_t code) {
    switch (code) {
    case 82: return "Up";
    case 81: return "Down";
    case 80: return "Left";
    case 79: return "Right";
    case 27: return "X";
    case 29: return "Z";
    case 40: return "Return";
    case 42: return "Backspace";
    case 22: return "S";
    case 4: return "A";
    default: return "";
    }
}

uint16_t* displayBeginDraw() {
    if (!displayTaken) return nullptr;
    return &memoryDisplayPixel(0, 0);
}

void displayEndDraw() { ++memoryDisplayDraws; }

void displaySuspend() {}

void displayResume() {}
