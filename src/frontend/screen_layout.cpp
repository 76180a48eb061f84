#include "frontend/screen_layout.h"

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
