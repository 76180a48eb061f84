// Touch input while a game runs: the cells of each region in both layouts,
// taps that hold keys, the pen-up, the game picture's tap back to the menu,
// and taps outside the display.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "cpu/cpu_state.h"
#include "frontend/frame_output.h"
#include "frontend/menu.h"
#include "frontend/menu_art.h"
#include "frontend/menu_toolkit.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "frontend/touch.h"
#include "platform/display.h"
#include "platform/headless/display_memory.h"
#include "support/machine.h"
#include "support/shell_double.h"
#include "video/renderer.h"

namespace {

using Cells = std::set<std::pair<int, int>>;  // (row, column)

Cells cellsOf(const ScreenLayoutRecord& layout, int region) {
    Cells cells;
    for (int r = 0; r < TapRows; ++r)
        for (int c = 0; c < TapColumns; ++c)
            if (layout.tapMap[r][c] == region) cells.insert({r, c});
    return cells;
}

Cells block(int row0, int rows, int column0, int columns) {
    Cells cells;
    for (int r = row0; r < row0 + rows; ++r)
        for (int c = column0; c < column0 + columns; ++c) cells.insert({r, c});
    return cells;
}

void place(ScreenLayoutRecord& layout, int region, int x, int y, int w, int h) {
    layout.x[region] = static_cast<uint16_t>(x);
    layout.y[region] = static_cast<uint16_t>(y);
    layout.width[region] = static_cast<uint16_t>(w);
    layout.height[region] = static_cast<uint16_t>(h);
}

class Touch : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        displayOpen();
        shellDoubleReset();
        layoutSetDefaults();
        orientation = 0;
        CpuState.pressedKeys = 0;
        CpuState.stopRequest = 0;
        tapKey = 0;
        RunState = Running;
    }
    void TearDown() override {
        RunState = NoCartridge;
        CpuState.stopRequest = 0;
        orientation = 0;
        layoutSetDefaults();
    }
    ScreenLayoutRecord& h() { return ScreenLayout[LayoutH]; }
    ScreenLayoutRecord& v() { return ScreenLayout[LayoutV]; }
};

}  // namespace

TEST_F(Touch, LayoutHCells) {
    place(h(), 0, 200, 272, 32, 40);  // A: rows 34 to 38, columns 25 to 28
    place(h(), 4, 8, 300, 16, 16);    // Start: rows 37 and 38, columns 1 and 2
    layoutBuildTapMap(h(), false);
    EXPECT_EQ(cellsOf(h(), 0), block(34, 5, 25, 4));
    EXPECT_EQ(cellsOf(h(), 4), block(37, 2, 1, 2));
    EXPECT_EQ(cellsOf(h(), 10), block(76 / 8, 21, 0, 30)) << "the game picture: 21 rows across the map";
    EXPECT_TRUE(cellsOf(h(), 1).empty()) << "absent regions make no cells";
}

TEST_F(Touch, GamePictureAtRow152ReachesTheBottomOfTheMap) {
    h().y[RegionGameScreen] = 152;
    layoutBuildTapMap(h(), false);
    EXPECT_EQ(cellsOf(h(), 10), block(19, 21, 0, 30));
}

TEST_F(Touch, LaterRegionsWinAndTheGamePictureWinsOverAll) {
    place(h(), 0, 0, 40, 32, 32);  // rows 5 to 8
    place(h(), 1, 16, 40, 32, 32); // overlaps A's right half
    place(h(), 2, 0, 72, 24, 24);  // rows 9 to 11: under the game picture (rows 9 to 29)
    layoutBuildTapMap(h(), false);
    EXPECT_EQ(cellsOf(h(), 0), block(5, 4, 0, 2));
    EXPECT_EQ(cellsOf(h(), 1), block(5, 4, 2, 4));
    EXPECT_TRUE(cellsOf(h(), 2).empty());
}

TEST_F(Touch, LayoutVCells) {
    // Sideways: x along the long side, rows counted up from (319 - x) / 8.
    place(v(), 3, 280, 8, 32, 24);  // R: rows 4 down to 1, columns 1 to 3
    layoutBuildTapMap(v(), true);
    EXPECT_EQ(cellsOf(v(), 3), block(1, 4, 1, 3));
    // The game picture at x 40, y 40: rows 34 down to 5, columns 5 to 25.
    EXPECT_EQ(cellsOf(v(), 10), block(5, 30, 5, 21));
}

TEST_F(Touch, LayoutVGamePictureBeyondX79HasNoCells) {
    for (int x : {79, 80, 200}) {
        v().x[RegionGameScreen] = static_cast<uint16_t>(x);
        layoutBuildTapMap(v(), true);
        EXPECT_EQ(cellsOf(v(), 10).empty(), x > 79) << x;
    }
}

TEST_F(Touch, RegionsOffTheMapAreClipped) {
    place(h(), 0, 232, 312, 48, 48);  // one cell left on the map
    place(v(), 1, 400, 8, 32, 32);    // beyond the long side: nothing
    layoutBuildTapMap(h(), false);
    layoutBuildTapMap(v(), true);
    EXPECT_EQ(cellsOf(h(), 0), block(39, 1, 29, 1));
    EXPECT_TRUE(cellsOf(v(), 1).empty());
}

TEST_F(Touch, KeyRegionsHoldTheirKeyUntilPenUp) {
    const struct {
        int region;
        uint32_t bit;
    } rows[] = {{0, 0x001}, {1, 0x002}, {2, 0x200}, {3, 0x100}, {4, 0x008}, {5, 0x004}};
    for (const auto& r : rows) {
        layoutSetDefaults();
        place(h(), r.region, 0, 280, 32, 32);  // window rows 252 to 283
        layoutBuildTapMap(h(), false);
        CpuState.pressedKeys = 0;
        tapWhileRunning(10, 260);
        EXPECT_EQ(CpuState.pressedKeys, r.bit) << r.region;
        EXPECT_EQ(tapKey, r.bit);
        tapPenUp();
        EXPECT_EQ(CpuState.pressedKeys, 0u) << r.region;
    }
}

TEST_F(Touch, LaterPenUpLeavesAKeyboardKeyHeld) {
    place(h(), 0, 0, 280, 32, 32);
    layoutBuildTapMap(h(), false);
    tapWhileRunning(10, 260);
    tapPenUp();
    CpuState.pressedKeys = 0x001;  // A now held on the keyboard
    tapWhileRunning(200, 10);      // empty screen
    tapPenUp();
    EXPECT_EQ(CpuState.pressedKeys, 0x001u);
    EXPECT_EQ(tapKey, 0);
}

TEST_F(Touch, GamePictureTapReturnsToTheMenu) {
    layoutBuildTapMap(h(), false);
    FrameBuffer[96 - 77 + 1][33] = 0xF800;  // under the Load button once the menu is drawn
    tapDispatch(120, 100);                   // back-buffer row 128: inside rows 76 to 243
    EXPECT_EQ(shellPauseCalls, 1);
    EXPECT_EQ(RunState, Paused);
    // The main menu is on the display, the paused picture dimmed behind its buttons.
    EXPECT_EQ(MemoryDisplay[96 - 2][33], blendColour(ColourButton, dimPixel(0xF800), 24));
}

TEST_F(Touch, TapsOutsideTheDisplayAreNoTaps) {
    // Fill the whole map with key A: only the position can make a tap miss.
    std::memset(h().tapMap, 0, sizeof h().tapMap);
    const int outside[][2] = {{-1, 10}, {240, 10}, {10, -1}, {10, 320}, {-30000, -30000}, {30000, 30000}, {10, 292}};
    for (const auto& p : outside) {
        tapWhileRunning(p[0], p[1]);
        EXPECT_EQ(CpuState.pressedKeys, 0u) << p[0] << "," << p[1];
    }
    tapWhileRunning(239, 291);
    EXPECT_EQ(CpuState.pressedKeys, 0x001u) << "the last cell of the map";
}

TEST_F(Touch, BuildGameScreenDrawsTheRegions) {
    place(h(), 0, 200, 272, 24, 24);
    std::memset(backBuffer, 0x55, sizeof backBuffer);
    buildGameScreen(false);
    EXPECT_EQ(backBuffer[(272 + 12) * BackBufferWidth + 212], RegionPictures[0][12 * 24 + 12]);
    EXPECT_EQ(backBuffer[100 * BackBufferWidth + 5], 0) << "the rest is cleared";
    EXPECT_EQ(MemoryDisplay[272 + 12 - 2][212], RegionPictures[0][12 * 24 + 12]) << "and shown";
    EXPECT_EQ(h().tapMap[35][26], 0);

    // Vertical: drawn turned, the V map built.
    place(v(), 1, 280, 8, 24, 24);
    buildGameScreen(true);
    EXPECT_EQ(backBuffer[(319 - 280) * BackBufferWidth + 8], RegionPictures[1][0]);
    EXPECT_EQ(v().tapMap[4][1], 1);
}
