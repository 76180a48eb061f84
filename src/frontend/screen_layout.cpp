/*
 * Holds the two layout records, gives them start values and brings a record back inside the
 * limits. A touch region that breaks them is dropped, whereas the game picture is moved to the
 * nearest allowed place.
 */
#include "frontend/screen_layout.h"

#include <algorithm>

ScreenLayoutRecord ScreenLayout[2];
uint32_t orientation;

void layoutSetDefaults() {
    for (ScreenLayoutRecord& layout : ScreenLayout)
        for (int i = 0; i < RegionSlots; ++i) {
            layout.x[i] = RegionAbsent;
            layout.y[i] = RegionAbsent;
        }
    ScreenLayout[LayoutH].x[RegionGameScreen] = 0;
    ScreenLayout[LayoutH].y[RegionGameScreen] = 76;
    ScreenLayout[LayoutV].x[RegionGameScreen] = 40;
    ScreenLayout[LayoutV].y[RegionGameScreen] = 40;
}

bool layoutRegionInLimits(int layout, int index) {
    const ScreenLayoutRecord& l = ScreenLayout[layout];
    if (l.x[index] == RegionAbsent) return true;
    const int x = l.x[index], y = l.y[index], w = l.width[index], h = l.height[index];
    if (w < RegionSizeMin || w > RegionSizeMax || h < RegionSizeMin || h > RegionSizeMax) return false;
    // The unsigned 16-bit values are widened to int, so the sums cannot wrap and a left edge of
    // zero needs no test.
    if (layout == LayoutH) return x + w <= LayoutHRegionRight && y >= LayoutHRegionTop && y + h <= LayoutHRegionBottom;
    return x + w <= LayoutVRegionRight && y + h <= LayoutVRegionBottom;
}

void layoutKeepInLimits(int layout) {
    ScreenLayoutRecord& l = ScreenLayout[layout];
    // Absence is marked in x alone: a dropped region keeps its old y, width and height.
    for (int i = 0; i < RegionGameScreen; ++i)
        if (!layoutRegionInLimits(layout, i)) l.x[i] = RegionAbsent;
    uint16_t& x = l.x[RegionGameScreen];
    uint16_t& y = l.y[RegionGameScreen];
    if (layout == LayoutH) {
        y = std::clamp<uint16_t>(y, LayoutHPictureYMin, LayoutHPictureYMax);
    } else {
        x = std::min<uint16_t>(x, LayoutVPictureXMax);
        y = std::min<uint16_t>(y, LayoutVPictureYMax);
    }
}
