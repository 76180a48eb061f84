// Frame output: copies the finished picture (and, while the speed is shown,
// the status text below it) to the display, upright or turned a quarter, at
// the game picture's place in the screen layout; writes the status text; and
// offers the menu its rectangle copy and the dark grey copies of the picture.
#pragma once

#include <cstdint>

// The upright copy ("Horizontal Drawing"): picture line L at display row
// T + L - 1, columns 0 to 239, T the y of the game picture in layout H.
void copyFramePortrait();
// The turned copy ("Vertical Drawing"): picture pixel (px, py) at display row
// height - 1 - X - px, column Y + py, with X and Y the game picture's place in
// layout V (the sideways view's x runs up the display from its last row).
void copyFrameLandscape();
// Points the frame output at the copy of the orientation (0 upright, 1 turned).
void frameOutputSetOrientation(uint32_t orientation);
// Clears FrameBuffer lines 161 to 168 and writes the speed, the instruction
// state and the display mode there in white; the scanline clock reaches it
// through its drawStatusLine hook.
void frameDrawStatusLine();
// w x h pixels stored row after row to display column x, row y and on;
// pixels outside the display are not written.
void copyRectToDisplay(int x, int y, int w, int h, const uint16_t* pixels);
// The dark grey form of an RGB565 pixel: a grey at about a quarter of its
// brightest component.
uint16_t dimPixel(uint16_t pixel);
// The 160 picture lines of the FrameBuffer turned dark grey in place.
void dimFrameInPlace();
// The 160 picture lines in dark grey into dest, whose row pitch is the display width.
void dimFrameToBuffer(uint16_t* dest);
