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
