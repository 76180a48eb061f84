// The two touch layouts of the game screen (H for the upright picture, V for
// the turned one): where each touch region and the game picture sit, and the
// tap map built from them. Stored in the configuration file as laid out here.
#pragma once

#include <cstdint>

enum : int {
    TapRows = 40,
    TapColumns = 30,
    RegionSlots = 16,
    RegionCount = 11,
    RegionGameScreen = 10,
    RegionAbsent = 999,
    TapNone = 255,
};

enum : int { LayoutH = 0, LayoutV = 1 };

struct ScreenLayoutRecord {
    uint8_t tapMap[TapRows][TapColumns];  // region index under each 8 x 8 cell, TapNone for none
    uint16_t x[RegionSlots];
    uint16_t y[RegionSlots];
    uint16_t width[RegionSlots];
    uint16_t height[RegionSlots];
};
static_assert(sizeof(ScreenLayoutRecord) == 1328, "the configuration file holds the layout as laid out");

// LayoutH first, then LayoutV.
extern ScreenLayoutRecord ScreenLayout[2];
// 0 horizontal drawing (layout H), 1 vertical drawing (layout V).
extern uint32_t orientation;

inline ScreenLayoutRecord& activeLayout() { return ScreenLayout[orientation ? LayoutV : LayoutH]; }

// Start values: every region absent, the game picture at x 0, y 76 (H) and x 40, y 40 (V).
void layoutSetDefaults();

// The limits the game screen editor keeps every position inside, so that the
// frame copies, the tap maps and the region pictures stay inside their
// buffers. Anything that reads a layout from outside holds it to the same.
enum : int {
    RegionSizeMin = 16,
    RegionSizeMax = 48,
    // Touch regions (0 to 9): H spans x 0 to 240 and y 32 to 320 (back-buffer
    // pixels); V, the sideways view, x 0 to 288 and y 0 to 240.
    LayoutHRegionRight = 240,
    LayoutHRegionTop = 32,
    LayoutHRegionBottom = 320,
    LayoutVRegionRight = 288,
    LayoutVRegionBottom = 240,
    // The game picture (region 10): H keeps its top row from 32 to 152 (168
    // rows of picture and status line end on the last display row); V keeps
    // its left edge from 0 to 48 and its top edge from 0 to 72.
    LayoutHPictureYMin = 32,
    LayoutHPictureYMax = 152,
    LayoutVPictureXMax = 48,
    LayoutVPictureYMax = 72,
};

// True when touch region index (0 to 9) of the layout is absent or lies
// inside its limits with a width and height of 16 to 48.
bool layoutRegionInLimits(int layout, int index);
// Holds a layout to the limits: every touch region outside them becomes
// absent, and the game picture's position is clamped into its ranges.
void layoutKeepInLimits(int layout);
