// The System, Misc. Information, Video, Sound and Control pages: their
// drawing over the main menu, their taps, and the keyboard row cursor.
#include "frontend/settings_pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "bus/memory.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/battery_file.h"
#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/edit_screen.h"
#include "frontend/file_browser.h"
#include "frontend/frame_output.h"
#include "frontend/help_page.h"
#include "frontend/keys.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "frontend/states_page.h"
#include "frontend/text.h"
#include "sound/sound_output.h"

// The folder starts empty and is set to the program folder by the first listing.
FolderListingRecord FolderListing{{}, "*.gba", 0, 0, {}};

namespace {

void drawAt(int x, int y, const char* text, uint16_t colour) {
    drawText(x, y, text, colour, backBuffer, BackBufferHeight);
}

enum : int {
    ReturnRow = 10,
    RewindRow = 11,  // the Control page's rewind key, below Return
    RightLimitWide = 196,  // System and Control
    RightLimitNarrow = 190,  // Video and Sound
    InfoRowsShown = 15,
};

// The Control page's key names: from this column, at most this many characters (up to the delete mark).
enum : int { ControlLabelX = 130, ControlLabelColumns = 8 };
// A line under the Control page's rows (a moved key, a cancelled capture) and the page it was written on.
std::string controlNotice;
uint32_t controlNoticePage = NoCartridge;

// The row cursor of the arrow keys: which page it belongs to, and its row
// (-1 until an arrow key is pressed on that page).
uint32_t cursorPage = NoCartridge;
int cursorRow = -1;

// Text of row r is drawn at 56 + 16r and its highlight at 52 + 16r, but its tap band starts at 28
// + 16r: tap coordinates run 24 below those of the back buffer. Change the three together.
int rowY(int row) { return 56 + 16 * row; }

// Comes first in a page's drawing, because the panel and the cursor's highlight lie under the
// text. RunState must already name the page being drawn: a change of page is noticed here and
// takes the cursor away.
void drawPanel() {
    blendRect(40, 40, 160, 208, ColourPanel, backBuffer, 32);
    if (cursorPage != RunState) {
        cursorPage = RunState;
        cursorRow = -1;
    }
    if (cursorRow >= 0) blendRect(44, 52 + 16 * cursorRow, 150, 16, ColourHighlight, backBuffer, 8);
}

void drawRow(int x, int row, const char* text, uint16_t colour = ColourWhite) { drawAt(x, rowY(row), text, colour); }

// The row of a tap in the row band of a page, or -1.
int tapRow(int x, int y, int rightLimit) {
    // The y test comes before the division because (27 - 28) / 16 truncates to 0 and would pass as
    // row 0. There is no lower edge: y 188 to 203 gives row 10, and larger values give rows past
    // the page's last, which the callers have to turn away.
    if (y < 28 || x < 44 || x > rightLimit) return -1;
    return (y - 28) / 16;
}

// The highlight is blended into the back buffer and stays there until the page is drawn again, so
// a caller follows this with a redraw or a change of page. The wait blocks for 100 ms to let the
// mark be seen.
void acknowledgeRow(int row) {
    blendRect(44, 52 + 16 * row, 150, 16, ColourHighlight, backBuffer, 16);
    showPage();
    waitMs(100);
}

// The cursor is dropped here because drawPanel compares page numbers only: opening the same page
// again would otherwise bring back the old row.
void returnToMainMenu() {
    pageCursorReset();
    RunState = menuReturnState;
    drawMainMenu();
}

// Matches names against a pattern of '*' and '?', ignoring case.
bool globMatch(const char* pattern, const char* name) {
    // Pattern and name advance together, one character a turn, until a '*' hands the rest of the
    // pattern to a recursive call.
    for (; *pattern; ++pattern, ++name) {
        if (*pattern == '*') {
            // Tries the rest of the pattern on every tail of the name. With "*.gba" and "a.b.gba"
            // the tail ".b.gba" fails at 'b', and the later tail ".gba" matches. The end of the
            // name is tested after the try, so '*' also matches nothing: "a*" takes "a".
            for (const char* rest = name;; ++rest) {
                if (globMatch(pattern + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        // A '?' needs a character too, so it fails at the end of the name.
        if (!*name) return false;
        // The casts matter: tolower is undefined for negative values, which bytes above 127 give
        // where char is signed.
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return !*name;
}

// A hidden folder has folder set but plainFolder clear. It sorts among the files, and
// listProgramFolder stores it neither as a folder nor as a file.
struct SearchEntry {
    std::string name;
    bool plainFolder;  // a folder that is neither hidden nor anything else
    bool folder;
};

// The folder search: the entries of folder whose names match pattern, the
// plain folders first, then the rest, each group in name order. Names
// starting with '.' count as hidden.
std::vector<SearchEntry> searchFolder(const std::string& folder, const char* pattern) {
    std::vector<SearchEntry> found;
    std::error_code error;
    // The error-code forms keep a missing or unreadable folder from throwing: the result is then
    // empty, or holds the entries found before the error.
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!globMatch(pattern, name.c_str())) continue;
        // Kept apart from the loop's error, so that an entry whose type cannot be read counts as
        // no folder and the search goes on.
        std::error_code typeError;
        const bool folderEntry = it->is_directory(typeError);
        // The pattern has already been matched against the whole name; only the stored copy is
        // cut, to 255 bytes.
        if (name.size() > 255) name.resize(255);
        found.push_back({name, folderEntry && name[0] != '.', folderEntry});
    }
    std::sort(found.begin(), found.end(), [](const SearchEntry& a, const SearchEntry& b) {
        if (a.plainFolder != b.plainFolder) return a.plainFolder;
        // Compares bytes, so unlike globMatch it heeds case: "Zoo" comes before "ant".
        return a.name < b.name;
    });
    return found;
}

void storeName(const std::string& name) {
    if (FolderListing.names.size() < FolderListingMax) FolderListing.names.push_back(name);
    // Counts the names beyond FolderListingMax as well, so entryCount can exceed names.size() and
    // must not be used as a bound for indexing names.
    ++FolderListing.entryCount;
}

// The first row of rows after (or, with step -1, before) the cursor, wrapping.
void moveCursor(const std::vector<int>& rows, int step) {
    if (rows.empty()) return;
    auto at = std::find(rows.begin(), rows.end(), cursorRow);
    // The cursor is on no listed row before the first key press, and also when the list has
    // shrunk, as on the Sound page once the sound is off. It then enters at the end the step comes
    // from.
    if (at == rows.end()) {
        cursorRow = step > 0 ? rows.front() : rows.back();
        return;
    }
    const int n = static_cast<int>(rows.size());
    // Adding n keeps the remainder from going negative. On the Video page, with 10 rows, a step of
    // -1 from index 0 gives (0 - 1 + 10) % 10 = 9, the Return row.
    cursorRow = rows[(static_cast<int>(at - rows.begin()) + step + n) % n];
}

// The rows the cursor may stop on, in the order it visits them. Titles, gaps and the Sound page's
// notice row are left out. The numbers are those the tap functions switch on, since pageKeyEnter
// turns the cursor row into a tap; a row added to a page has to be added here as well.
std::vector<int> pageRows() {
    switch (RunState) {
    case SystemPage: return {2, 3, 4, 5, 6, 8, ReturnRow};
    case VideoPage: return {0, 1, 2, 3, 4, 6, 7, 8, 9, ReturnRow};
    case SoundPage:
        if (soundOn == 1) return {0, 1, 2, 3, 4, 5, 6, 7, 9, ReturnRow};
        return {0, ReturnRow};
    case ControlPage: return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, ReturnRow, RewindRow};
    default: return {};
    }
}

void redrawSettingsPage() {
    switch (RunState) {
    case SystemPage: drawSystemPage(); break;
    case VideoPage: drawVideoPage(); break;
    case SoundPage: drawSoundPage(); break;
    case ControlPage: drawControlPage(); break;
    default: break;
    }
}

// True means the key was used up by the page. During a key capture, and on pages without rows,
// nothing moves and the result is false.
bool pageKeyMove(int step) {
    if (captureActive) return false;
    switch (RunState) {
    case InfoPage: infoPageTap(0, 0); return true;
    case EditScreenH:
    case EditScreenV:
        // Wraps through all 11 regions: a step back from region 0 gives (0 - 1 + 11) % 11 = 10,
        // the game picture.
        selectedRegion = (selectedRegion + step + RegionCount) % RegionCount;
        drawEditPage(RunState == EditScreenH ? LayoutH : LayoutV);
        return true;
    default: break;
    }
    const std::vector<int> rows = pageRows();
    if (rows.empty()) return false;
    // Has to happen before the move. If it were left to drawPanel, the redraw below would find a
    // new page and throw away the row just chosen.
    if (cursorPage != RunState) {
        cursorPage = RunState;
        cursorRow = -1;
    }
    moveCursor(rows, step);
    redrawSettingsPage();
    return true;
}

// Draws into the back buffer only; the caller shows the page.
void drawCapturePrompt() {
    blendRect(50, 120, 140, 80, ColourPrompt, backBuffer, 28);
    drawAt(60, 156, "Press Button to map", ColourWhite);
}

}  // namespace

void drawSystemPage() {
    drawPanel();
    char title[64];
    std::snprintf(title, sizeof title, "Korvalink rel.%s\n", buildTag);
    drawRow(48, 0, title);
    drawRow(48, 2, "Misc. Information");
    drawRow(48, 3, "Reset Game");
    drawRow(48, 4, patchCartEntry == 1 ? "Patch Cart." : "Don't Patch Cart.");
    drawRow(48, 5, "Edit Game Screen(H)");
    drawRow(48, 6, "Edit Game Screen(V)");
    drawRow(48, 8, "Escape from Korvalink", ColourWarning);
    drawRow(48, ReturnRow, "Return");
    showPage();
}

// Returns 0 for the escape row alone and 1 for everything else, including taps that hit nothing.
// Rows that stay on this page break out of the switch to be redrawn with their new text; rows that
// open another page set RunState, draw that page and return directly.
int systemPageTap(int x, int y) {
    const int row = tapRow(x, y, RightLimitWide);
    switch (row) {
    case 2:
        acknowledgeRow(row);
        RunState = InfoPage;
        drawInfoPage();
        return 1;
    case 3:
        acknowledgeRow(row);
        resetGame();
        break;
    case 4:
        acknowledgeRow(row);
        patchCartEntry = patchCartEntry == 1 ? 0 : 1;
        break;
    case 5:
    case 6:
        acknowledgeRow(row);
        RunState = row == 5 ? EditScreenH : EditScreenV;
        drawEditPage(row == 5 ? LayoutH : LayoutV);
        return 1;
    case 8:
        focusGuard = true;
        acknowledgeRow(row);
        // With no cartridge loaded there is no battery memory to write.
        if (cartSize != 0) batteryFileSave();
        return 0;
    case ReturnRow:
        acknowledgeRow(row);
        returnToMainMenu();
        return 1;
    default: return 1;
    }
    drawSystemPage();
    return 1;
}

// Searches twice, because the pattern applies to files only: first with "*" for the plain folders,
// then with the pattern for the files. The result tells whether any file matched; folders alone
// give false, though they are stored and counted.
bool listProgramFolder() {
    FolderListing.entryCount = 0;
    FolderListing.folderCount = 0;
    FolderListing.names.clear();
    if (FolderListing.folder.empty()) FolderListing.folder = programFolder;
    const std::vector<SearchEntry> all = searchFolder(FolderListing.folder, "*");
    if (all.empty()) return false;
    // Plain folders sort first, so if the first entry is none, there are none.
    if (all.front().plainFolder) {
        for (const SearchEntry& entry : all)
            if (entry.plainFolder) {
                storeName(entry.name);
                ++FolderListing.folderCount;
            }
    }
    const std::vector<SearchEntry> matching = searchFolder(FolderListing.folder, FolderListing.pattern.c_str());
    bool anyFile = false;
    for (const SearchEntry& entry : matching)
        if (!entry.folder) {
            storeName(entry.name);
            anyFile = true;
        }
    return anyFile;
}

void drawInfoPage() {
    if (!listProgramFolder()) return;
    blendRect(6, 30, 228, 276, ColourTallPanel, backBuffer, 32);
    const int shown = std::min<int>(InfoRowsShown, static_cast<int>(FolderListing.names.size()));
    for (int i = 0; i < shown; ++i) drawAt(22, 84 + 16 * i, FolderListing.names[i].c_str(), ColourWhite);
    showPage();
}

void infoPageTap(int, int) {
    // The information panel is larger than the System page's, so the main menu is drawn again
    // before the smaller panel goes on top.
    drawMainMenu();
    RunState = SystemPage;
    drawSystemPage();
}

void drawVideoPage() {
    drawPanel();
    static const char* const skipNames[5] = {"No Frame Skipping", "1 Frame Skipping", "2 Frames Skipping",
                                             "3 Frames Skipping", "4 Frames Skipping"};
    for (int row = 0; row < 5; ++row) drawRow(56, row, skipNames[row]);
    drawRow(56, 6, "Horizontal Drawing");
    drawRow(56, 7, "Vertical Drawing");
    drawRow(56, 8, showFps == 1 ? "Show FPS" : "Don't show FPS");
    drawRow(56, 9, playerView == ViewDesktop ? "Desktop View" : "Handheld View");
    drawRow(56, ReturnRow, "Return");
    // The value picks the row of the marker, so it is limited to the five rows before use. This
    // writes to the machine's state: merely drawing the page can lower the frame skip.
    if (CpuState.frameSkip > 4) CpuState.frameSkip = 4;
    drawAt(48, 56 + 16 * static_cast<int>(CpuState.frameSkip), ">", ColourMarker);
    // 152 is the y of row 6, so the marker stands at 152 for horizontal and 168 for vertical
    // drawing.
    drawAt(48, 152 + 16 * (orientation ? 1 : 0), ">", ColourMarker);
    showPage();
}

void videoPageTap(int x, int y) {
    const int row = tapRow(x, y, RightLimitNarrow);
    // Rows without an action are turned away before the highlight, so a tap on the gap at row 5
    // shows nothing.
    if (row < 0 || row == 5 || row > ReturnRow) return;
    acknowledgeRow(row);
    if (row == 9) {
        playerView = playerView == ViewDesktop ? ViewHandheld : ViewDesktop;
        playerSettingsWrite();  // the choice is kept at once
    } else if (row <= 4) {
        CpuState.frameSkip = row;
    } else if (row == 6 || row == 7) {
        orientation = row == 7 ? 1 : 0;
        // The frame output is told separately, as setting the variable alone changes only what
        // this code and activeLayout read.
        frameOutputSetOrientation(orientation);
    } else if (row == 8) {
        showFps = showFps == 1 ? 0 : 1;
    } else {
        // Only ReturnRow gets this far, since row 5 and rows past 10 were refused above.
        returnToMainMenu();
        return;
    }
    drawVideoPage();
}

void drawSoundPage() {
    drawPanel();
    drawRow(56, 0, soundOn == 1 ? "Sound On" : "Sound Off");
    if (soundOn == 1) {
        char text[40];
        drawRow(56, 1, soundMixer == SoundMixerClassic ? "Classic Mixer" : "Whole Sound Unit");
        std::snprintf(text, sizeof text, "Volume=%d%%", static_cast<int>(soundVolume));
        drawRow(56, 7, text);
        drawRow(56, 9, soundMute == 1 ? "Muted" : "Not Muted");
        std::snprintf(text, sizeof text, "Mixer Rate=%dHz", static_cast<int>(mixerRate));
        drawRow(56, 2, text);
        std::snprintf(text, sizeof text, "Mixer Buffer=%dByte", static_cast<int>(mixerBuffer));
        drawRow(56, 3, text);
        static const char* const qualityNames[3] = {"Low Quality Mixer", "Medium Quality Mixer", "High Quality Mixer"};
        // A quality of -1 passes the tap code as a valid start, so the range test keeps it from
        // indexing the names; the row then stays blank.
        if (mixerQuality >= 0 && mixerQuality <= 2) drawRow(56, 4, qualityNames[mixerQuality]);
        std::snprintf(text, sizeof text, "Wave Buffer=%dByte", static_cast<int>(waveBufferSize));
        drawRow(56, 5, text);
        drawRow(56, 6, loopBidirectional == 1 ? "Loop Bidirection" : "Loop Normal");
        // Sound is wanted but the output could not be opened: say so.
        if (soundOutputFailed()) drawRow(56, 8, "Cannot open sound output", ColourWarning);
    }
    drawRow(56, ReturnRow, "Return");
    showPage();
}

// Volume and mute act and are stored at once. The other rows only change variables here; they are
// handed to the sound output and written to the settings on Return.
void soundPageTap(int x, int y) {
    const int row = tapRow(x, y, RightLimitNarrow);
    if (row < 0 || row == 8 || row > ReturnRow) return;
    acknowledgeRow(row);
    switch (row) {
    case 0: soundOn = soundOn == 1 ? 0 : 1; break;
    case 1: soundMixer = soundMixer == SoundMixerClassic ? SoundMixerUnit : SoundMixerClassic; break;
    // The volume is first rounded up to a multiple of ten: 95 becomes (95 + 9) / 10 * 10 - 10 =
    // 90, and 100 also gives 90. 10 gives 0, and 0, like any value outside 10 to 100, goes to 100.
    case 7:
        // Down by a tenth a tap, from silent back to full; heard at once.
        soundVolume = soundVolume >= 10 && soundVolume <= 100 ? (soundVolume + 9) / 10 * 10 - 10 : 100;
        soundApplyVolume();
        playerSettingsWrite();
        break;
    case 9:
        soundMuteToggle();
        playerSettingsWrite();
        break;
    case 2:
        // Steps through 11025, 22050 and 44100 and round again; any other rate is left as it is.
        if (mixerRate == 11025) mixerRate = 22050;
        else if (mixerRate == 22050) mixerRate = 44100;
        else if (mixerRate == 44100) mixerRate = 11025;
        break;
    case 3:
        if (mixerBuffer == 50) mixerBuffer = 100;
        else if (mixerBuffer == 100) mixerBuffer = 200;
        else if (mixerBuffer == 200) mixerBuffer = 50;
        break;
    // Runs -1, 0, 1, 2 and then back to 0, so -1 is not reached again by tapping.
    case 4: mixerQuality = (mixerQuality >= -1 && mixerQuality <= 1) ? mixerQuality + 1 : 0; break;
    case 5:
        if (waveBufferSize == 512 || waveBufferSize == 1024 || waveBufferSize == 2048) waveBufferSize *= 2;
        else if (waveBufferSize == 4096) waveBufferSize = 512;
        break;
    case 6: loopBidirectional = loopBidirectional == 1 ? 0 : 1; break;
    default:
        // A failed open keeps the page up with its notice (sound stays wanted);
        // turning the sound off and Return always leaves.
        soundApplySettings();
        // Written before the check below, so the choices are kept even when the output fails to
        // open.
        playerSettingsWrite();
        if (soundOn == 1 && !soundOutputIsOpen()) break;
        returnToMainMenu();
        return;
    }
    drawSoundPage();
}

// The position is the row on the page and the index into keyMap, and captureIndex and
// captureMovedFrom use the same numbers. The order is that of bits 0 to 9 of the GBA's key input
// register.
const char* const ConsoleKeyNames[ConsoleKeys] = {"A button",    "B button",   "Select button", "Start button",
                                                   "D-pad Right", "D-pad Left", "D-pad Up",      "D-pad Down",
                                                   "Shoulder R",  "Shoulder L"};

void drawControlPage() {
    drawPanel();
    if (controlNoticePage != RunState) controlNotice.clear();  // a notice lasts while the page is shown
    for (int row = 0; row < ConsoleKeys; ++row) {
        drawRow(48, row, ConsoleKeyNames[row]);
        // A key code of 0 means that nothing is mapped.
        const std::string label = keyMap[row] ? keyLabel(keyMap[row], ControlLabelColumns) : "-";
        drawAt(ControlLabelX, rowY(row), label.c_str(), ColourValue);
        drawAt(180, rowY(row), "<X", ColourWarning);
    }
    // 216 is rowY(ReturnRow).
    drawAt(48, 216, "Return", ColourWhite);
    // The rewind key below Return, the page's panel grown by two rows for it and the notice.
    blendRect(40, 248, 160, 32, ColourPanel, backBuffer, 32);
    drawRow(48, RewindRow, "Rewind");
    drawAt(ControlLabelX, rowY(RewindRow), rewindKey ? keyLabel(rewindKey, ControlLabelColumns).c_str() : "-",
           ColourValue);
    drawAt(180, rowY(RewindRow), "<X", ColourWarning);
    if (!controlNotice.empty()) drawAt(48, rowY(RewindRow + 1), menuFitText(controlNotice, 25).c_str(), ColourValue);
    // Drawn last, so that a redraw during a capture keeps the prompt on top.
    if (captureActive) drawCapturePrompt();
    showPage();
}

// The capture's answer: the key mapped, and where it came from when it was mapped elsewhere.
void controlCaptureDone() {
    // Reached through keyCaptureDone. captureActive has to be off by then, or the redraw at the
    // end would paint the prompt again.
    controlNoticePage = ControlPage;
    controlNotice.clear();
    // A negative captureMovedFrom means the key was not in use elsewhere, and then no notice is
    // made.
    if (captureMovedFrom >= 0 && captureIndex <= CaptureRewind) {
        const uint16_t code = captureIndex == CaptureRewind ? rewindKey : keyMap[captureIndex];
        const char* from = captureMovedFrom == int(CaptureRewind) ? "Rewind" : ConsoleKeyNames[captureMovedFrom];
        controlNotice = keyLabel(code, 9) + " moved from " + from;
    }
    drawControlPage();
}

void controlCancelCapture() {
    if (!captureActive) return;
    // Cleared before the redraw, which would otherwise bring the prompt back.
    captureActive = false;
    controlNoticePage = ControlPage;
    controlNotice = "Mapping cancelled";
    drawControlPage();
}

void controlPageTap(int x, int y) {
    // Has its own bounds in place of tapRow because this page has one row more: the last y taken
    // is 28 + 16 * 11 + 15 = 219. Taps are ignored while a capture runs.
    if (captureActive || x < 44 || x > RightLimitWide || y < 28 || y > 28 + 16 * RewindRow + 15) return;
    const int row = (y - 28) / 16;
    // Right of x 178 lies the delete mark, left of it the key's name; the highlight covers just
    // the half that was hit.
    if (x > 178) blendRect(178, 52 + 16 * row, 16, 16, ColourMemory, backBuffer, 16);
    else blendRect(44, 52 + 16 * row, 134, 16, ColourHighlight, backBuffer, 16);
    showPage();
    waitMs(100);
    // Tested before the columns are told apart: a tap at the right end of the Return row would
    // otherwise write to keyMap[10], past the ten console keys.
    if (row == ReturnRow) {
        returnToMainMenu();
        return;
    }
    controlNotice.clear();
    if (x > 178) {
        if (row == RewindRow)
            rewindKey = 0;
        else
            keyMap[row] = 0;
        drawControlPage();
        return;
    }
    drawCapturePrompt();
    showPage();
    captureIndex = row == RewindRow ? CaptureRewind : uint32_t(row);
    keyCaptureDone = controlCaptureDone;
    // Switched on last, when the index and the function to call are in place.
    captureActive = true;
}

void pageEscape() {
    // A made-up tap on the Return row: y is 196, and (196 - 28) / 16 = 10. At x 100 it lies inside
    // both right limits and left of the delete marks. Leaving by key thus takes the same path as a
    // tap, so the Sound page still applies and stores its settings and stays up if the output
    // cannot be opened.
    const int x = 100, y = 28 + 16 * ReturnRow + 8;
    switch (RunState) {
    case SystemPage: systemPageTap(x, y); break;
    case VideoPage: videoPageTap(x, y); break;
    case SoundPage: soundPageTap(x, y); break;
    case ControlPage:
        // The first press only ends the capture; another one leaves the page.
        if (captureActive) controlCancelCapture();
        else controlPageTap(x, y);
        break;
    case InfoPage: infoPageTap(0, 0); break;
    case EditScreenH: editPageTap(10, 250, LayoutH); break;
    case EditScreenV: editPageTap(10, 250, LayoutV); break;
    case FileBrowser: browserKey(BrowserCancel); break;
    case HelpPage: helpPageTap(0, 0); break;
    case StatesPage: statesPageLeave(); break;
    default: break;
    }
}

void pageCursorReset() {
    // NoCartridge serves as the number of no page, so the next settings page drawn starts without
    // a highlight.
    cursorPage = NoCartridge;
    cursorRow = -1;
}

bool pageKeyUp() { return pageKeyMove(-1); }
bool pageKeyDown() { return pageKeyMove(1); }

// Returns what systemPageTap returns, so 0 comes only from the escape row; otherwise the result is
// 1, even if nothing was done.
int pageKeyEnter() {
    if (captureActive) return 1;
    switch (RunState) {
    case InfoPage: infoPageTap(0, 0); return 1;
    case EditScreenH: editPageTap(10, 250, LayoutH); return 1;
    case EditScreenV: editPageTap(10, 250, LayoutV); return 1;
    default: break;
    }
    // Without a cursor on this very page there is no row to press.
    if (cursorPage != RunState || cursorRow < 0) return 1;
    // Aims at the middle of the cursor's row: row 8 gives y 164, and (164 - 28) / 16 = 8. On the
    // Control page x 100 starts a capture and does not delete the key.
    const int x = 100, y = 28 + 16 * cursorRow + 8;
    switch (RunState) {
    case SystemPage: return systemPageTap(x, y);
    case VideoPage: videoPageTap(x, y); break;
    case SoundPage: soundPageTap(x, y); break;
    case ControlPage: controlPageTap(x, y); break;
    default: break;
    }
    return 1;
}
