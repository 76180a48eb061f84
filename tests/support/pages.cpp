// Page test helpers.
#include "support/pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "bus/memory.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/cart_reader.h"
#include "frontend/edit_screen.h"
#include "frontend/keys.h"
#include "frontend/menu_toolkit.h"
#include "frontend/screen_layout.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "frontend/text.h"
#include "sound/sound_output.h"

namespace {
// The back buffer is one flat array, row after row, so pixel (2, 1) is entry 1 * 240 + 2 = 242.
enum : int { Pitch = 240, Rows = 324 };
}

void testPagesStart(uint32_t page, uint32_t returnState) {
    for (int i = 0; i < Pitch * Rows; ++i) backBuffer[i] = 0;
    RunState = page;
    menuReturnState = returnState;
    focusGuard = false;
    CpuState.frameSkip = 2;
    orientation = 0;
    showFps = 0;
    patchCartEntry = 0;
    cartSize = 0;
    soundSetDefaults();
    soundPlayerDefaults();
    for (uint16_t& code : keyMap) code = 0;
    captureActive = false;
    captureIndex = 0;
    layoutSetDefaults();
    selectedRegion = RegionGameScreen;
    regionWidthIndex = 0;
    regionHeightIndex = 0;
    pageCursorReset();
}

uint16_t testPixel(int x, int y) {
    const bool inside = x >= 0 && x < Pitch && y >= 0 && y < Rows;
    EXPECT_TRUE(inside) << "pixel (" << x << ", " << y << ") is outside the back buffer";
    // EXPECT_TRUE records the failure but lets the test run on, so the read itself has to be
    // guarded; a pixel outside counts as 0.
    return inside ? backBuffer[y * Pitch + x] : 0;
}

int testColourCount(int x, int y, int w, int h, uint16_t colour) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) n += testPixel(i, j) == colour;
    return n;
}

bool testTextAt(int x, int y, const std::string& text, uint16_t colour) {
    std::vector<uint16_t> scratch(Pitch * Rows, 0);
    // Drawing into a blank buffer of the same layout takes the expected pixels from drawText
    // itself, so a change of font needs no change here.
    drawText(x, y, text.c_str(), colour, scratch.data(), Rows);
    // Six columns per character plus one more cell: "OK" checks 18 columns, so a third letter
    // drawn after it in this colour is noticed.
    const int width = 6 * static_cast<int>(text.size()) + 6;
    // Only the right edge is clipped. x must not be negative and y must lie in 0 to 317, since
    // scratch is indexed without a check.
    for (int j = y; j < y + 7; ++j)
        for (int i = x; i < x + width && i < Pitch; ++i)
            if ((scratch[j * Pitch + i] == colour) != (testPixel(i, j) == colour)) return false;
    return true;
}

std::vector<uint16_t> testBackBufferCopy() { return std::vector<uint16_t>(backBuffer, backBuffer + Pitch * Rows); }
