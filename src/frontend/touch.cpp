#include "frontend/touch.h"

#include <cstring>

#include "cpu/cpu_state.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/save_state.h"
#include "frontend/shell.h"

uint16_t tapKey;

namespace {

// The key bits of regions 0 to 5: A, B, L, R, Start, Select.
const uint16_t RegionKeys[6] = {0x001, 0x002, 0x200, 0x100, 0x008, 0x004};

void markCell(ScreenLayoutRecord& layout, int row, int column, int region) {
    if (row < 0 || row >= TapRows || column < 0 || column >= TapColumns) return;
    layout.tapMap[row][column] = static_cast<uint8_t>(region);
}

// Cells of a region: H rows y/8 on, columns x/8 on; V (the sideways view)
// rows up from (319 - x)/8, columns y/8 on.
void markRegion(ScreenLayoutRecord& layout, bool vertical, int region, int rowCount, int columnCount) {
    const int x = layout.x[region], y = layout.y[region];
    if (vertical && x > 319) return;  // every cell would lie above the map
    for (int i = 0; i < rowCount; ++i)
        for (int j = 0; j < columnCount; ++j) {
            if (vertical)
                markCell(layout, (319 - x) / 8 - i, y / 8 + j, region);
            else
                markCell(layout, y / 8 + i, x / 8 + j, region);
        }
}

}  // namespace

void layoutBuildTapMap(ScreenLayoutRecord& layout, bool vertical) {
    std::memset(layout.tapMap, TapNone, sizeof layout.tapMap);
    for (int i = 0; i < RegionGameScreen; ++i) {
        if (layout.x[i] == RegionAbsent) continue;
        // H: rows from the height, columns from the width; V: rows from the width, columns from the height.
        const int along = layout.width[i] / 8, across = layout.height[i] / 8;
        if (vertical)
            markRegion(layout, true, i, along, across);
        else
            markRegion(layout, false, i, across, along);
    }
    if (!vertical)
        markRegion(layout, false, RegionGameScreen, 21, TapColumns);
    else if (319 - layout.x[RegionGameScreen] >= 30 * 8)
        markRegion(layout, true, RegionGameScreen, 30, 21);
}

void buildGameScreen(bool vertical) {
    ScreenLayoutRecord& layout = ScreenLayout[vertical ? LayoutV : LayoutH];
    clearPage();
    for (int i = 0; i < RegionGameScreen; ++i)
        if (layout.x[i] != RegionAbsent)
            drawRegionPicture(layout.x[i], layout.y[i], layout.width[i], layout.height[i], vertical ? RegionRotated : 0,
                              backBuffer, i);
    layoutBuildTapMap(layout, vertical);
    showPage();
}

void tapWhileRunning(int x, int y) {
    if (x < 0 || y < 0 || x >= BackBufferWidth || y >= 320) return;
    const int row = (y + PageTop) / 8, column = x / 8;
    if (row >= TapRows) return;
    const int region = activeLayout().tapMap[row][column];
    if (region <= 5) {
        CpuState.pressedKeys |= RegionKeys[region];
        tapKey = RegionKeys[region];
        return;
    }
    switch (region) {
    case 6: case 7: case 8: case 9: quickStateAction(region); break;
    case RegionGameScreen:
        pauseEmulation(100);
        drawMainMenu();
        break;
    default: break;  // no region here
    }
}

void tapPenUp() {
    CpuState.pressedKeys &= ~static_cast<uint32_t>(tapKey);
    tapKey = 0;
}
