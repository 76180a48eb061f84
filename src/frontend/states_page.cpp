// The States page: the grid of slots, the Save and rewind buttons, and what a tap does.
#include "frontend/states_page.h"

#include <string>

#include "frontend/cart_reader.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/rewind.h"
#include "frontend/shell.h"
#include "frontend/state_slots.h"
#include "frontend/text.h"

namespace {

// Back-buffer geometry: three columns and three rows of cells, each a
// picture of 72 x 48 (the slot picture at three fifths) over three text lines.
enum : int {
    // Three columns of 76 from x = 9 end at 237, and three rows from 46 end at 274, just above the
    // buttons at 278. In a cell the text lines start 50, 58 and 66 rows down, below the 48 rows of
    // picture.
    GridLeft = 9,
    GridTop = 46,
    CellWidth = 76,
    CellHeight = 76,
    ThumbWidth = 72,
    ThumbHeight = 48,
    ButtonTop = 278,
    ButtonHeight = 16,
    ButtonWidth = 72,
    NoticeY = 302,
};

// While set, the next slot tap saves instead of loading. That tap, opening the page and leaving it
// all clear it.
bool saveArmed;
// Survives redraws of the page, and goes when a button is tapped, a state is loaded or the page is
// opened or left.
std::string notice;
uint16_t noticeColour = ColourValue;

void drawAt(int x, int y, const std::string& text, uint16_t colour) {
    // The limit keeps the last character at or before BackBufferWidth - 12, so drawText does not
    // wrap into the line below. With a width of 240, text at x = 9 gets 225 / 6 = 37 characters.
    drawText(x, y, menuFitText(text, (BackBufferWidth - 6 - x) / 6).c_str(), colour, backBuffer, BackBufferHeight);
}

void drawThumb(int x, int y, int slot) {
    // Static, to keep 19200 bytes off the stack; the nine slots use it in turn.
    static uint16_t pixels[SlotPictureWidth * SlotPictureHeight];
    if (!slotPictureRead(slot, pixels)) {
        blendRect(x, y, ThumbWidth, ThumbHeight, 0x0000, backBuffer, 32);
        drawAt(x + 6, y + 20, "no picture", ColourCartridge);
        return;
    }
    // Nearest-pixel sampling at a step of 5/3: thumbnail columns 0, 1, 2, 3 take picture columns
    // 0, 1, 3, 5, and the last, 71, takes 118, inside the 120.
    for (int dy = 0; dy < ThumbHeight; ++dy)
        for (int dx = 0; dx < ThumbWidth; ++dx)
            backBuffer[(y + dy) * BackBufferWidth + x + dx] =
                pixels[(dy * SlotPictureHeight / ThumbHeight) * SlotPictureWidth + dx * SlotPictureWidth / ThumbWidth];
}

void drawButtonAt(int index, const std::string& label, bool pressed) {
    const int x = GridLeft + CellWidth * index;
    blendRect(x, ButtonTop, ButtonWidth, ButtonHeight, pressed ? ColourPressed : ColourButton, backBuffer, pressed ? 32 : 24);
    // Centres the label: "Save" is 24 pixels wide and starts (72 - 24) / 2 = 24 in. The cast keeps
    // the sum signed, so a label wider than the button gives a smaller x, which is then held at
    // the button's edge.
    const int labelX = x + (ButtonWidth - 6 * static_cast<int>(label.size())) / 2;
    drawAt(labelX < x ? x : labelX, ButtonTop + 5, label, ColourWhite);
}

std::string rewindLabel() { return std::string("Rewind ") + rewindSettingName(rewindSetting); }

void leave() {
    saveArmed = false;
    notice.clear();
    RunState = menuReturnState;
    drawMainMenu();
}

// Just stores the notice; the caller must redraw the page to show it.
void say(const std::string& text, uint16_t colour) {
    notice = text;
    noticeColour = colour;
}

// The cell under back-buffer pixel (x, row), or -1.
int slotAt(int x, int row) {
    if (x < GridLeft || row < GridTop) return -1;
    const int column = (x - GridLeft) / CellWidth, line = (row - GridTop) / CellHeight;
    if (column > 2 || line > 2 || (x - GridLeft) % CellWidth >= ThumbWidth) return -1;
    return line * 3 + column;
}

void slotTapped(int slot) {
    const std::string number = std::to_string(slot + 1);
    std::string error;
    if (saveArmed) {
        // Disarmed before the save is tried, so after a failure the player must press Save again.
        saveArmed = false;
        if (slotSave(slot, error))
            say("Saved to SLOT#" + number, ColourValue);
        else
            say("Cannot save state to SLOT#" + number + ": " + error, ColourWarning);
        drawStatesPage();
        return;
    }
    std::string date, time;
    // Asked first so that an empty slot gets its own plain notice rather than a load failure.
    if (!slotSavedAt(slot, date, time)) {
        say("No state in SLOT#" + number, ColourWarning);
        drawStatesPage();
        return;
    }
    if (!slotLoad(slot, error)) {
        say("Cannot load SLOT#" + number + ": " + error, ColourWarning);
        drawStatesPage();
        return;
    }
    // The game runs on from the loaded moment.
    notice.clear();
    // The page's own state is undone before the game resumes, as leave does before the main menu
    // is drawn.
    RunState = menuReturnState;
    shellResumeGame();
}

}  // namespace

// The slots' files are read again on each redraw, so a state just saved shows its new picture and
// time at once.
void drawStatesPage() {
    blendRect(6, 30, 228, 290, ColourTallPanel, backBuffer, 32);
    const bool loaded = cartSize != 0;
    if (!loaded)
        drawAt(GridLeft, 34, "No cartridge loaded", ColourWarning);
    else if (saveArmed)
        drawAt(GridLeft, 34, "Tap a slot to save the game to it", ColourWarning);
    else
        drawAt(GridLeft, 34, "Save states: tap one to load it", ColourWhite);
    for (int slot = 0; slot < StateSlotCount; ++slot) {
        const int x = GridLeft + CellWidth * (slot % 3), y = GridTop + CellHeight * (slot / 3);
        std::string date, time;
        const bool used = loaded && slotSavedAt(slot, date, time);
        if (used) {
            drawThumb(x, y, slot);
        } else {
            blendRect(x, y, ThumbWidth, ThumbHeight, 0x0000, backBuffer, 20);
            drawAt(x + 21, y + 20, "Empty", ColourCartridge);
        }
        drawAt(x, y + 50, "Slot " + std::to_string(slot + 1), ColourWhite);
        if (used) {
            drawAt(x, y + 58, date, ColourValue);
            drawAt(x, y + 66, time, ColourValue);
        }
    }
    drawButtonAt(0, saveArmed ? "Cancel" : "Save", saveArmed);
    drawButtonAt(1, rewindLabel(), false);
    drawButtonAt(2, "Return", false);
    if (!notice.empty()) drawAt(GridLeft, NoticeY, notice, noticeColour);
    showPage();
}

void statesPageTap(int x, int y) {
    // Taps arrive relative to the shown page, while the layout counts back-buffer rows.
    const int row = y + PageTop;
    if (row >= ButtonTop && row < ButtonTop + ButtonHeight && x >= GridLeft) {
        const int index = (x - GridLeft) / CellWidth;
        // Buttons share the cells' spacing, so the gap between two of them does nothing.
        if (index > 2 || (x - GridLeft) % CellWidth >= ButtonWidth) return;
        notice.clear();
        if (index == 2) {
            leave();
            return;
        }
        if (index == 0) {
            // Without a cartridge there is nothing to save, so the button cannot arm.
            if (cartSize != 0) saveArmed = !saveArmed;
        } else {
            // Steps through the settings and returns to 0 after the last.
            rewindSetting = (rewindSetting + 1) % RewindSettings;
            rewindApplySetting();
            playerSettingsWrite();
        }
        drawStatesPage();
        return;
    }
    const int slot = slotAt(x, row);
    if (slot < 0 || cartSize == 0) return;
    slotTapped(slot);
}

void statesPageOpen() {
    // Must be taken before RunState changes, or leave would return to this page's own state.
    menuReturnState = RunState;
    RunState = StatesPage;
    saveArmed = false;
    notice.clear();
    drawStatesPage();
}

void statesPageLeave() { leave(); }
