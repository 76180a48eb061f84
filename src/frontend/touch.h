// Touch input while a game runs: the tap map of the active layout turns a
// tap into a held key, a quick save or load, or the way back to the menu;
// the pen-up releases the tapped key. buildGameScreen draws the touch
// regions and builds the tap map when a game starts or resumes.
#pragma once

#include <cstdint>

#include "frontend/screen_layout.h"

// The pressedKeys bit that the last tap on a key region set; 0 after its pen-up.
extern uint16_t tapKey;

// A tap at window position (x, y) while the game runs; a position outside
// the 240 x 320 display is no tap.
void tapWhileRunning(int x, int y);
// The pen-up while the game runs: releases the tapped key.
void tapPenUp();
// Draws the regions of the active layout and builds its tap map, then shows the page.
void buildGameScreen(bool vertical);
// Fills the tap map of a layout from its regions (what buildGameScreen builds).
void layoutBuildTapMap(ScreenLayoutRecord& layout, bool vertical);
