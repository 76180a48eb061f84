// The overlay menu: the toolkit's blending, pictures and buttons, the main
// menu's picture in its three states, its button picks, and the texts it
// cuts to fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/cart_reader.h"
#include "frontend/frame_output.h"
#include "frontend/menu.h"
#include "frontend/menu_art.h"
#include "frontend/menu_toolkit.h"
#include "frontend/shell.h"
#include "frontend/text.h"
#include "platform/display.h"
#include "platform/headless/display_memory.h"
#include "support/machine.h"
#include "support/shell_double.h"
#include "video/renderer.h"

namespace {

uint16_t& back(int x, int y) { return backBuffer[y * BackBufferWidth + x]; }

class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        displayOpen();
        shellDoubleReset();
        std::memset(backBuffer, 0, sizeof backBuffer);
        RunState = NoCartridge;
        CpuState.stopRequest = 0;
        cartSize = 0;
        cartPath.clear();
    }
    void TearDown() override {
        RunState = NoCartridge;
        CpuState.stopRequest = 0;
        cartSize = 0;
    }

    // Whether the text drawn at (x, y) in the given colour is exactly what the back buffer holds there.
    static bool showsText(int x, int y, const char* text, uint16_t colour) {
        std::vector<uint16_t> expected(BackBufferWidth * 8, 0);
        drawTextPitched(0, 0, text, colour, expected.data(), BackBufferWidth, 8);
        const int width = 6 * static_cast<int>(std::strlen(text));
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < width && x + i < BackBufferWidth; ++i) {
                const bool lit = expected[j * BackBufferWidth + i] != 0;
                if (lit != (back(x + i, y + j) == colour)) return false;
            }
        return true;
    }
};

}  // namespace

TEST(MenuToolkit, BlendColourWeighsEachField) {
    struct Row {
        uint16_t colour, pixel;
        int weight;
        uint16_t result;
    };
    const Row rows[] = {
        {0x208A, 0xFFFF, 32, 0x208A},  // weight 32: the colour
        {0x208A, 0xFFFF, 0, 0xFFFF},   // weight 0: the pixel
        {0xF800, 0x0000, 16, 0x7800},  // half of red 31 is 15, rounded down
        {0x07E0, 0x001F, 16, 0x03EF},  // green 63 / 2 = 31, blue 31 / 2 = 15
        {0x208A, 0x0000, 24, 0x1867},  // the button ground over black: 3, 3, 7
    };
    for (const Row& r : rows)
        EXPECT_EQ(blendColour(r.colour, r.pixel, r.weight), r.result) << std::hex << r.colour << " " << r.pixel << " " << r.weight;
}

TEST(MenuToolkit, KeyedPicturesLeaveZeroPixelsAlone) {
    const uint16_t picture[2 * 3] = {0x1234, 0, 0x5678, 0, 0xFFFF, 0};
    back(10, 40) = back(11, 40) = back(12, 40) = back(10, 41) = back(11, 41) = back(12, 41) = 0x4444;
    drawImageKeyed(10, 40, 3, 2, picture, backBuffer);
    EXPECT_EQ(back(10, 40), 0x1234);
    EXPECT_EQ(back(11, 40), 0x4444);
    EXPECT_EQ(back(12, 40), 0x5678);
    EXPECT_EQ(back(10, 41), 0x4444);
    EXPECT_EQ(back(11, 41), 0xFFFF);
    EXPECT_EQ(back(12, 41), 0x4444);
}

TEST(MenuToolkit, ButtonLooks) {
    // A corner pixel shows the ground; the icon's centre shows the icon, dimmed only when disabled.
    const uint16_t* icon = MenuIcons.icons[IconRun];
    const uint16_t iconCentre = icon[16 * MenuIconSize + 8];
    ASSERT_NE(iconCentre, 0);
    struct Row {
        int look;
        uint16_t corner, centre;
    };
    const Row rows[] = {
        {ButtonNormal, blendColour(ColourButton, 0x0000, 24), iconCentre},
        {ButtonPressed, ColourPressed, iconCentre},
        {ButtonDisabled, blendColour(ColourButton, 0x0000, 24), blendColour(ColourButton, iconCentre, 24)},
    };
    for (const Row& r : rows) {
        std::memset(backBuffer, 0, sizeof backBuffer);
        drawButton(96, 96, icon, backBuffer, r.look, "Run");
        EXPECT_EQ(back(97, 97), r.corner) << r.look;
        EXPECT_EQ(back(96 + 47, 96 + 47), r.corner) << r.look;
        EXPECT_EQ(back(96 + 8 + 8, 96 + 8 + 16), r.centre) << r.look;
        EXPECT_EQ(back(95, 96), 0) << "nothing left of the button";
        EXPECT_EQ(back(96 + 48, 96), 0) << "nothing right of the button";
    }
}

TEST(MenuToolkit, RegionPicturesScaleRotateAndDim) {
    const uint16_t* a = RegionPictures[0];
    // Twice the size: each source pixel covers two by two.
    drawRegionPicture(40, 100, 48, 48, 0, backBuffer, 0);
    for (int j = 0; j < 48; j += 7)
        for (int k = 0; k < 48; k += 5) ASSERT_EQ(back(40 + k, 100 + j), a[(j / 2) * 24 + k / 2]) << k << "," << j;
    EXPECT_EQ(back(39, 100), 0);
    EXPECT_EQ(back(88, 100), 0);

    // Rotated: destination (k, j) goes to column y + j, row 319 - x - k.
    std::memset(backBuffer, 0, sizeof backBuffer);
    drawRegionPicture(100, 30, 24, 24, RegionRotated, backBuffer, 1);
    for (int j = 0; j < 24; j += 3)
        for (int k = 0; k < 24; k += 3) ASSERT_EQ(back(30 + j, 319 - 100 - k), RegionPictures[1][j * 24 + k]);

    std::memset(backBuffer, 0, sizeof backBuffer);
    drawRegionPicture(0, 40, 24, 24, RegionDimmed, backBuffer, 10);
    EXPECT_EQ(back(12, 52), blendColour(ColourButton, RegionPictures[10][12 * 24 + 12], 24));

    // No picture above region 10 or of height 0.
    std::memset(backBuffer, 0, sizeof backBuffer);
    drawRegionPicture(0, 40, 24, 24, 0, backBuffer, 11);
    drawRegionPicture(0, 40, 24, 0, 0, backBuffer, 0);
    for (int i = 0; i < BackBufferWidth * BackBufferHeight; ++i) ASSERT_EQ(backBuffer[i], 0);
}

TEST(MenuToolkit, RegionPicturesStayInsideTheBackBuffer) {
    // Places no editor would keep: the parts off the buffer are dropped.
    drawRegionPicture(230, 316, 48, 48, 0, backBuffer, 0);
    EXPECT_EQ(back(239, 323), RegionPictures[0][(7 / 2) * 24 + 9 / 2]);
    drawRegionPicture(300, 220, 48, 48, RegionRotated, backBuffer, 0);
    EXPECT_EQ(back(220, 19), RegionPictures[0][0]);
}

TEST(MenuToolkit, ShowPageCopiesRow28ToDisplayRow26) {
    ASSERT_TRUE(displayOpen());
    back(5, 28) = 0x1111;
    back(239, 200) = 0x2222;
    back(0, 27) = 0x3333;
    showPage();
    EXPECT_EQ(MemoryDisplay[26][5], 0x1111);
    EXPECT_EQ(MemoryDisplay[198][239], 0x2222);
    EXPECT_NE(MemoryDisplay[25][0], 0x3333);
}

TEST_F(Menu, RunButtonByState) {
    // No cartridge: Run is dimmed. Loaded: Run in the normal look. Paused: "Resume".
    drawMainMenu();
    const uint16_t ground = blendColour(ColourButton, 0, 24);
    EXPECT_EQ(back(33, 97), ground) << "Load";
    EXPECT_TRUE(showsText(100, 132, "Run", blendColour(ColourButton, ColourWhite, 24)));
    EXPECT_TRUE(showsText(36, 132, "Load", ColourWhite));
    EXPECT_FALSE(showsText(36, 223, "* A cartridge file is loaded", ColourCartridge));

    RunState = Loaded;
    cartSize = 0x200000;
    cartPath = "/home/player/games/space.gba";
    drawMainMenu();
    EXPECT_TRUE(showsText(100, 132, "Run", ColourWhite));
    EXPECT_TRUE(showsText(0, 223, "* A cartridge file is loaded", ColourCartridge));
    EXPECT_TRUE(showsText(0, 231, ">> Cart.Size: 2MBytes", ColourCartridge));
    EXPECT_TRUE(showsText(0, 239, ">> Cart.File: space.gba", ColourCartridge));

    RunState = Paused;
    CpuState.stopRequest = 2;
    drawMainMenu();
    EXPECT_TRUE(showsText(100, 132, "Resume", ColourWhite));
}

TEST_F(Menu, FixedTexts) {
    drawMainMenu();
    char memory[64];
    std::snprintf(memory, sizeof memory, "*Available memory for Cart : %uMB", romCapacity / 1048576u);
    EXPECT_TRUE(showsText(0, 268, memory, ColourMemory));
    EXPECT_TRUE(showsText(102, 276, "           rel. DEBUG", ColourWhite));
    // The title sits at (160, 60).
    for (int j = 0; j < MenuTitleHeight; ++j)
        for (int i = 0; i < MenuTitleWidth; ++i) {
            const uint16_t p = MenuIcons.title[j * MenuTitleWidth + i];
            if (p) {
                ASSERT_EQ(back(160 + i, 60 + j), p);
            }
        }
    // The page reaches the display.
    EXPECT_EQ(MemoryDisplay[268 - 2][0], back(0, 268));
}

TEST_F(Menu, PausedGamePictureShowsDimmedBehindTheButtons) {
    for (int line = 1; line <= 160; ++line)
        for (int x = 0; x < 240; ++x) FrameBuffer[line][x] = static_cast<uint16_t>(x < 120 ? 0xF800 : 0x07E0);
    RunState = Loaded;
    cartSize = 0x1000;
    drawMainMenu();
    EXPECT_EQ(back(5, 80), 0) << "no picture while no game is paused";

    RunState = Paused;
    CpuState.stopRequest = 2;
    drawMainMenu();
    EXPECT_EQ(back(5, 77), dimPixel(0xF800));
    EXPECT_EQ(back(230, 236), dimPixel(0x07E0));
    EXPECT_EQ(back(5, 76), 0);
    EXPECT_EQ(back(5, 237), 0);
    // Behind a button the picture is blended with the ground.
    EXPECT_EQ(back(33, 97), blendColour(ColourButton, dimPixel(0xF800), 24));
}

TEST_F(Menu, ButtonPicks) {
    struct Row {
        int x, y;
        bool opensBrowser;
        bool runs;
    };
    const Row rows[] = {
        {24, 68, true, false},    // Load, top-left corner of its cell
        {87, 131, true, false},   // Load, bottom-right
        {88, 68, false, true},    // Run
        {151, 131, false, true},  // Run
        {216, 100, false, false}, // right of the buttons: nothing
        {215, 100, false, false}, // Control: left to its page
        {23, 100, false, false},  // left of the buttons
        {60, 67, false, false},   // above them
        {60, 196, false, false},  // button 6: nothing
    };
    for (const Row& r : rows) {
        SetUp();
        RunState = Loaded;
        cartSize = 0x1000;
        EXPECT_EQ(tapDispatch(r.x, r.y), 1);
        EXPECT_EQ(RunState == FileBrowser, r.opensBrowser) << r.x << "," << r.y;
        EXPECT_EQ(shellStartCalls, r.runs ? 1 : 0) << r.x << "," << r.y;
        if (RunState == FileBrowser) RunState = Loaded;
    }
}

TEST_F(Menu, RunIgnoresTapsWithoutACartridge) {
    drawMainMenu();
    tapDispatch(100, 80);
    EXPECT_EQ(shellStartCalls, 0);
    EXPECT_EQ(RunState, NoCartridge);
}

TEST_F(Menu, BusyStateTakesNoTaps) {
    RunState = StateBusy;
    EXPECT_EQ(tapDispatch(40, 80), 1);
    EXPECT_EQ(RunState, StateBusy);
}

TEST(MenuText, FileNamesAfterTheLastSlash) {
    EXPECT_EQ(menuFileName("/home/p/games/x.gba"), "x.gba");
    EXPECT_EQ(menuFileName("x.gba"), "x.gba");
    EXPECT_EQ(menuFileName("/a.b/"), "");
    EXPECT_EQ(menuFileName("C:\\x.gba"), "C:\\x.gba");
}

TEST(MenuText, FitsTextToItsRow) {
    EXPECT_EQ(menuFitText("short.gba", 26), "short.gba");
    EXPECT_EQ(menuFitText(std::string(26, 'a'), 26), std::string(26, 'a'));
    EXPECT_EQ(menuFitText(std::string(27, 'a'), 26), std::string(24, 'a') + "..");
    // A UTF-8 letter is one character, shown as its closest ASCII letters or a
    // stand-in; control characters show as the stand-in.
    EXPECT_EQ(menuFitText("caf\xC3\xA9.gba", 26), "cafe.gba");
    EXPECT_EQ(menuFitText("Stra\xC3\x9F" "e \xC5\x81\xC3\xB3" "d\xC5\xBA \xC3\x86on", 26), "Strasse Lodz AEon");
    EXPECT_EQ(menuFitText("\xE3\x83\x9D\xE3\x82\xB1.gba", 26), "\x7F\x7F" ".gba");  // katakana
    EXPECT_EQ(menuFitText("x\xC3", 26), "x\x7F");  // a cut sequence
    EXPECT_EQ(menuFitText("\xE2\x82\xAC\xF0\x9F\x8E\xAE", 26), "\x7F\x7F");  // one stand-in each
    EXPECT_EQ(menuFitText("a\nb", 26), "a\x7F" "b");
    EXPECT_EQ(menuFitText("abc", 0), "");
}

TEST_F(Menu, LongCartridgeNameStaysOnItsRow) {
    RunState = Loaded;
    cartSize = 0x1000;
    cartPath = "/g/" + std::string(250, 'n') + ".gba";
    drawMainMenu();
    // The name is cut at the row's end: nothing runs onto the rows below.
    for (int y = 247; y < 268; ++y)
        for (int x = 0; x < 240; ++x) ASSERT_EQ(back(x, y), 0) << x << "," << y;
    bool lastColumnUsed = false;
    for (int j = 0; j < 7; ++j) lastColumnUsed |= back(234, 239 + j) != 0 || back(235, 239 + j) != 0;
    EXPECT_TRUE(lastColumnUsed) << "the row is filled to its end";
}
