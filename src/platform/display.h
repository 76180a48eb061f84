// The display and key service: a 240 x 320 surface of RGB565 pixels that the
// program draws into between displayBeginDraw and displayEndDraw, and the
// platform's default keys. The desktop program implements it over a window;
// the headless layer over plain memory.
#pragma once

#include <cstdint>
#include <string>

struct DisplayProperties {
    int width;   // pixels per row
    int height;  // rows
    int xPitch;  // bytes from one pixel to the next pixel of a row
    int yPitch;  // bytes from one row to the next
};

// The host key codes of the platform's default buttons, used to fill an empty
// key map; r and l are the shoulders' start values.
struct DefaultKeyList {
    uint16_t up, down, left, right, a, b, c, start, r, l;
};

// Takes the display and the keys; false if either cannot be had.
bool displayOpen();
// Frees the display and the keys.
void displayClose();
DisplayProperties displayGetProperties();
DefaultKeyList displayGetDefaultKeys();
// The name of a host key code as the keyboard shows it ("Left", "X",
// "Return"), or empty when the platform has none for it.
std::string displayKeyName(uint16_t code);
// The address of display pixel (0, 0), or nullptr when the display cannot be drawn.
uint16_t* displayBeginDraw();
// Ends a draw: the surface as it now stands is what the screen shows next.
void displayEndDraw();
// Focus lost and regained.
void displaySuspend();
void displayResume();
