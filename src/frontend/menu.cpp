/*
 * Draws the main menu and sends each tap or repaint to the page that RunState selects. Drawing
 * goes into backBuffer and appears only when showPage copies it out. A tap on the main menu is
 * first tried against the small text buttons, then turned into a button number by arithmetic that
 * mirrors the drawn grid. Entering a page from the grid keeps the old RunState in menuReturnState
 * before replacing it, so the two assignments must stay in that order.
 */
#include "frontend/menu.h"

#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/edit_screen.h"
#include "frontend/file_browser.h"
#include "frontend/frame_output.h"
#include "frontend/help_page.h"
#include "frontend/menu_art.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/screen_layout.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "frontend/states_page.h"
#include "frontend/text.h"
#include "frontend/touch.h"

const char* const buildTag = "DEBUG";

namespace {

struct MainButton {
    int x, y, icon;
    const char* label;
};

// The index is the button number that mainMenuTap computes, row by row. The spacing of 64 pixels
// and the first corner (32, 96) must agree with its arithmetic.
const MainButton MainButtons[6] = {
    {32, 96, IconLoad, "Load"},   {96, 96, IconRun, "Run"},     {160, 96, IconControl, "Control"},
    {32, 160, IconVideo, "Video"}, {96, 160, IconSound, "Sound"}, {160, 160, IconSystem, "System"},
};

// Characters of one text row from column x: the font steps 6 pixels and
// moves to the next row after a character drawn beyond column 228.
int rowColumns(int x) { return (BackBufferWidth - 6 - x) / 6 + 1; }

void drawLine(int x, int y, const char* text, uint16_t colour) { drawText(x, y, text, colour, backBuffer, BackBufferHeight); }

// The small text buttons above the main buttons: Help, the recent cartridges and the save states (back-buffer pixels).
struct TextButton {
    int x, width;
    const char* label;
};
// mainMenuTap picks the action by index, so a change of order here needs one there.
const TextButton TextButtons[] = {{8, 36, "Help"}, {50, 48, "Recent"}, {104, 48, "States"}};
constexpr int TextButtonCount = static_cast<int>(sizeof TextButtons / sizeof TextButtons[0]);
enum : int { TextButtonTop = 34, TextButtonHeight = 15 };

void drawTextButtons() {
    for (const TextButton& b : TextButtons) {
        blendRect(b.x, TextButtonTop, b.width, TextButtonHeight, ColourButton, backBuffer, 24);
        // Centres the label at 6 pixels a character: "Help" takes 24 of 36 pixels and starts at 8
        // + 6 = 14.
        const int labelX = b.x + (b.width - 6 * static_cast<int>(std::strlen(b.label))) / 2;
        drawLine(labelX, TextButtonTop + 4, b.label, ColourWhite);
    }
}

// The text button under back-buffer pixel (x, row), or -1.
int textButtonAt(int x, int row) {
    // Both ranges exclude their far edge, so the rows are 34 to 48, and a tap in the gap between
    // two buttons gives -1.
    if (row < TextButtonTop || row >= TextButtonTop + TextButtonHeight) return -1;
    for (int i = 0; i < TextButtonCount; ++i)
        if (x >= TextButtons[i].x && x < TextButtons[i].x + TextButtons[i].width) return i;
    return -1;
}

}  // namespace

std::string menuFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string menuFitText(const std::string& text, int columns) {
    // Converted before it is measured, so the limit counts the characters shown and not the bytes
    // of the original text.
    const std::string shown = textAscii(text);
    if (columns <= 0) return "";
    if (static_cast<int>(shown.size()) <= columns) return shown;
    // One or two columns leave no room for text and "..", so the text is simply cut. From 3 on,
    // two columns go to the dots: 10 columns show 8 characters and "..".
    if (columns <= 2) return shown.substr(0, static_cast<size_t>(columns));
    return shown.substr(0, static_cast<size_t>(columns - 2)) + "..";
}

void mainMenuDrawButton(int button, int look) {
    const MainButton& b = MainButtons[button];
    const char* label = b.label;
    // Decided here rather than in the table, so that the label is the same in every look.
    if (button == 1 && CpuState.stopRequest != 0 && RunState != NoCartridge) label = "Resume";
    drawButton(b.x, b.y, MenuIcons.icons[b.icon], backBuffer, look, label);
}

void drawMainMenu() {
    shellKeyPaused = false;
    // The layers go from back to front: black, the dimmed picture, the title, then the buttons,
    // whose blend at weight 24 lets a quarter of the picture through.
    clearPage();
    // The desktop view shows the paused picture behind the whole menu itself.
    if (CpuState.stopRequest != 0 && playerView == ViewHandheld) dimFrameToBuffer(backBuffer + 77 * BackBufferWidth);
    drawImageKeyed(160, 60, MenuTitleWidth, MenuTitleHeight, MenuIcons.title, backBuffer);

    char line[64];
    std::snprintf(line, sizeof line, "*Available memory for Cart : %uMB", romCapacity / 1048576u);
    drawLine(0, 268, line, ColourMemory);
    std::snprintf(line, sizeof line, "           rel. %s", buildTag);
    drawLine(102, 276, line, ColourWhite);
    drawLine(110, 284, "korvalink.example", ColourWhite);

    if (cartSize != 0) {
        drawLine(0, 223, "* A cartridge file is loaded", ColourCartridge);
        // Whole megabytes, rounded down: 8388608 bytes show as 8, and anything under 1048576 as 0.
        std::snprintf(line, sizeof line, ">> Cart.Size: %uMBytes", cartSize / 1048576u);
        drawLine(0, 231, line, ColourCartridge);
        const char* prefix = ">> Cart.File: ";
        // The file name starts where the prefix ends. After 14 characters of 6 pixels that is x =
        // 84, which leaves (240 - 6 - 84) / 6 + 1 = 26 columns.
        const int x = drawText(0, 239, prefix, ColourCartridge, backBuffer, BackBufferHeight);
        drawLine(x, 239, menuFitText(menuFileName(cartPath), rowColumns(x)).c_str(), ColourCartridge);
    }

    for (int i = 0; i < 6; ++i)
        mainMenuDrawButton(i, i == 1 && RunState == NoCartridge ? ButtonDisabled : ButtonNormal);
    drawTextButtons();
    showPage();
}

void mainMenuEnterPage(int button, uint32_t pageState, void (*drawPage)()) {
    mainMenuDrawButton(button, ButtonPressed);
    // The pressed look has to reach the display before the wait, or it would not be seen.
    showPage();
    waitMs(100);
    menuReturnState = RunState;
    RunState = pageState;
    drawPage();
}

void mainMenuTap(int x, int y) {
    // Taps count from the top of the page, the buttons from the top of the back buffer, 28 rows
    // higher. Window rows 6 to 20 therefore hit the text buttons.
    const int textButton = textButtonAt(x, y + PageTop);
    if (textButton >= 0) {
        const TextButton& b = TextButtons[textButton];
        blendRect(b.x, TextButtonTop, b.width, TextButtonHeight, ColourPressed, backBuffer, 32);
        showPage();
        waitMs(100);
        if (textButton == 0) helpPageOpen();
        else if (textButton == 2) statesPageOpen();
        else browserOpenRecent();
        return;
    }
    // Row 68 is back-buffer row 96, the top of the buttons. Smaller values must be refused before
    // the division, which rounds towards zero and would put them in the first row or column.
    if (y < 68 || x < 24 || x > 215) return;
    // Cells are 64 pixels square, so the margins around a 48-pixel button count as the button. A
    // tap at (100, 140) gives 1 * 3 + 1 = 4, Sound.
    const int button = ((y - 68) / 64) * 3 + (x - 24) / 64;
    switch (button) {
    case 0: loadCartridge(); break;
    case 1:
        if (RunState != NoCartridge) shellStartOrResume();
        break;
    case 2: mainMenuEnterPage(button, ControlPage, drawControlPage); break;
    case 3: mainMenuEnterPage(button, VideoPage, drawVideoPage); break;
    case 4: mainMenuEnterPage(button, SoundPage, drawSoundPage); break;
    case 5: mainMenuEnterPage(button, SystemPage, drawSystemPage); break;
    default: break;  // below the buttons
    }
}

// Each page of the menu is reached through these two switches.
int tapDispatch(int x, int y) {
    switch (RunState.load()) {
    case NoCartridge:
    case Loaded:
    case Paused: mainMenuTap(x, y); break;
    case ControlPage: controlPageTap(x, y); break;
    case VideoPage: videoPageTap(x, y); break;
    case SoundPage: soundPageTap(x, y); break;
    // Only the System page supplies its own result; the other cases reach the 1 below.
    case SystemPage: return systemPageTap(x, y);
    case EditScreenH: editPageTap(x, y, LayoutH); break;
    case EditScreenV: editPageTap(x, y, LayoutV); break;
    case InfoPage: infoPageTap(x, y); break;
    case FileBrowser: browserTap(x, y); break;
    case HelpPage: helpPageTap(x, y); break;
    case StatesPage: statesPageTap(x, y); break;
    case Running: tapWhileRunning(x, y); break;
    default: break;  // StateBusy: a quick save or load is at work
    }
    return 1;
}

// A new page needs its own case here as well as in tapDispatch, since RunState is all that
// connects them.
void redrawPage() {
    switch (RunState.load()) {
    case NoCartridge:
    case Loaded:
    case Paused: drawMainMenu(); break;
    case ControlPage: drawControlPage(); break;
    case VideoPage: drawVideoPage(); break;
    case SoundPage: drawSoundPage(); break;
    case SystemPage: drawSystemPage(); break;
    case EditScreenH: drawEditPage(LayoutH); break;
    case EditScreenV: drawEditPage(LayoutV); break;
    case FileBrowser: browserDraw(); break;
    case HelpPage: drawHelpPage(); break;
    case StatesPage: drawStatesPage(); break;
    default: break;
    }
}
