/*
 * Draws the list of keys and the About box, which share the HelpPage state and differ by one flag.
 * Opening either keeps the current RunState in menuReturnState, and a tap puts it back and draws
 * the main menu. The row height is worked out from the number of keys, so the list adapts when the
 * table grows.
 */
#include "frontend/help_page.h"

#include <algorithm>
#include <string>

#include "frontend/keys.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "frontend/text.h"

const HelpKey ProgramKeys[] = {
    {"Esc", "menu; back a page"},
    {"P", "pause, resume"},
    {"N", "one frame (paused)"},
    {"Tab (held)", "fast forward"},
    {"F1 F2", "save state 1, 2"},
    {"F3 F4", "load state 1, 2"},
    {"Shift+1..9", "save state 1..9"},
    {"Alt+1..9", "load state 1..9"},
    {"F11", "full screen"},
    {"F12", "screenshot"},
    {"Keypad - +", "volume"},
    {"M", "mute, sound back"},
    {"Ctrl+0..4", "frame skipping"},
    {"Ctrl+A", "about Korvalink"},
    {"Ctrl+Q", "quit"},
};
const int ProgramKeyCount = static_cast<int>(sizeof ProgramKeys / sizeof ProgramKeys[0]);

// The About box's text, one line a row.
const char* const AboutLines[] = {"Korvalink ver. 0.1alpha", "A Game Boy Advance emulator for the desktop",
                                  "Made by the Korvalink project"};
const int AboutLineCount = static_cast<int>(sizeof AboutLines / sizeof AboutLines[0]);

namespace {

// The page shows the About box instead of the keys.
bool showingAbout;

enum : int { HelpTop = 36, HelpKeyX = 12, HelpActionX = 96, HelpListBottom = 288 };

void drawAt(int x, int y, const std::string& text, uint16_t colour) {
    // Cuts the text to the 6-pixel characters that fit before a right margin of 6: in a width of
    // 240, 37 from x 12 and 23 from x 96.
    drawText(x, y, menuFitText(text, (BackBufferWidth - 6 - x) / 6).c_str(), colour, backBuffer, BackBufferHeight);
}

}  // namespace

int helpRowHeight() {
    // Every row between the title and the footer: eleven pixels a row while they fit, down to eight.
    const int rows = ConsoleKeys + ProgramKeyCount + 1;  // and the rewind key
    // The 2 is the gap drawHelpPage leaves after the console keys. The rows share 288 - 49 - 2 =
    // 237 pixels, so 26 rows get 9 each; at the minimum of 8, up to 29 rows fit.
    return std::clamp((HelpListBottom - (HelpTop + 13) - 2) / rows, 8, 11);
}

int helpFirstRow() { return HelpTop + 13; }

void drawHelpPage() {
    const int step = helpRowHeight();
    blendRect(6, 30, 228, 276, ColourTallPanel, backBuffer, 32);
    int y = HelpTop;
    if (showingAbout) {
        drawAt(HelpKeyX, y, "About Korvalink", ColourWhite);
        y += 22;
        for (int i = 0; i < AboutLineCount; ++i, y += step) drawAt(HelpKeyX, y, AboutLines[i], ColourValue);
        drawAt(HelpKeyX, 292, "Click or press Esc to go back", ColourCartridge);
        showPage();
        return;
    }
    drawAt(HelpKeyX, y, "Keys (Control page maps them)", ColourWhite);
    y = helpFirstRow();
    for (int k = 0; k < ConsoleKeys; ++k, y += step) {
        // A key code of 0 means that nothing is mapped, shown as "-".
        drawAt(HelpKeyX, y, keyMap[k] ? keyLabel(keyMap[k], 13) : "-", ColourValue);
        drawAt(HelpActionX, y, ConsoleKeyNames[k], ColourWhite);
    }
    y += 2;
    for (int k = 0; k < ProgramKeyCount; ++k, y += step) {
        drawAt(HelpKeyX, y, ProgramKeys[k].keys, ColourValue);
        drawAt(HelpActionX, y, ProgramKeys[k].action, ColourWhite);
    }
    // The rewind key last: mapped on the Control page like the console keys.
    drawAt(HelpKeyX, y, rewindKey ? keyLabel(rewindKey, 13) + " (held)" : "-", ColourValue);
    drawAt(HelpActionX, y, "rewind", ColourWhite);
    drawAt(HelpKeyX, 292, "Click or press Esc to go back", ColourCartridge);
    showPage();
}

void aboutPageOpen() {
    // helpPageOpen clears the flag, so it is set afterwards and the page is drawn a second time.
    helpPageOpen();
    showingAbout = true;
    drawHelpPage();
}

// The position is ignored: a tap anywhere goes back.
void helpPageTap(int, int) {
    RunState = menuReturnState;
    drawMainMenu();
}

void helpPageOpen() {
    showingAbout = false;
    // RunState must be saved before it is overwritten. Call this from another state, or HelpPage
    // itself becomes the state to return to.
    menuReturnState = RunState;
    RunState = HelpPage;
    drawHelpPage();
}
