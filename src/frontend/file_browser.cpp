/*
 * Lists a folder or the recent cartridges and lets taps, the wheel and keys move through the list
 * and pick an entry. All state sits in the one Browser record: the open functions remember
 * RunState, fill the record and draw it, and the input functions change cursor or top and redraw.
 * Picking a file ends in cartridgeFileChosen and leaving in cartridgeSelectCancelled, after which
 * nothing is drawn here. Wheel and key input is refused unless RunState is FileBrowser.
 */
#include "frontend/file_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/shell.h"
#include "frontend/text.h"

FileBrowserRecord Browser;

namespace fs = std::filesystem;

namespace {

// Footer buttons: Up, Down, Cancel.
struct FooterButton {
    int x, width;
    const char* label;
};
// The order is fixed: browserTap acts on the index, while browserDraw tells Up and Down by the
// first letter of the label.
const FooterButton Footer[3] = {{8, 64, "Up"}, {80, 64, "Down"}, {168, 64, "Cancel"}};

// Folds ASCII letters only, so the result does not depend on the locale and the bytes of other
// characters pass unchanged.
std::string lowered(const std::string& s) {
    std::string l = s;
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
}

// Names that differ only in case fall back to a plain comparison, so "Game.gba" comes before
// "game.gba" and the order does not vary between listings.
bool byName(const BrowserEntry& a, const BrowserEntry& b) {
    const std::string la = lowered(a.name), lb = lowered(b.name);
    return la != lb ? la < lb : a.name < b.name;
}

// Returns the folder itself when there is nothing above it, as for "/"; browserList relies on this
// to leave out "..".
std::string parentOf(const std::string& folder) {
    const fs::path p(folder);
    return p.has_parent_path() ? p.parent_path().string() : folder;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// Brings the cursor into the list first, then moves top as little as needed to show it. With 50
// entries, top 0 and cursor 20, top becomes 20 - 20 + 1 = 1; its upper bound is 30. An empty list
// gives 0 for both.
void keepCursorShown() {
    FileBrowserRecord& b = Browser;
    const int count = static_cast<int>(b.entries.size());
    b.cursor = std::clamp(b.cursor, 0, std::max(count - 1, 0));
    if (b.cursor < b.top) b.top = b.cursor;
    if (b.cursor >= b.top + BrowserVisibleRows) b.top = b.cursor - BrowserVisibleRows + 1;
    b.top = std::clamp(b.top, 0, std::max(count - BrowserVisibleRows, 0));
}

// Fills the record without drawing. It clears the notice and returns to the first entry, so a
// position in the folder left behind is not kept.
void showFolder(const std::string& folder) {
    Browser.recent = false;
    Browser.notice.clear();
    Browser.folder = folder;
    Browser.entries = browserList(folder);
    Browser.top = 0;
    Browser.cursor = 0;
}

// Entries hold full paths here, which openEntry must not join to Browser.folder.
void showRecent() {
    Browser.recent = true;
    Browser.notice.clear();
    Browser.folder.clear();
    Browser.entries.clear();
    for (const std::string& path : recentCartridges) Browser.entries.push_back({path, false});
    Browser.top = 0;
    Browser.cursor = 0;
}

void openEntry(int index) {
    if (index < 0 || index >= static_cast<int>(Browser.entries.size())) return;
    // A copy, because showFolder and showRecent replace the entries and the name is still needed
    // for the notice.
    const BrowserEntry entry = Browser.entries[index];
    if (Browser.recent) {
        std::error_code ec;
        // The overload with an error code returns false on failure instead of throwing.
        if (fs::is_regular_file(entry.name, ec)) {
            cartridgeFileChosen(entry.name);
            return;
        }
        recentRemove(entry.name);
        playerSettingsWrite();
        showRecent();
        // Set after showRecent, which clears the notice.
        Browser.notice = "Gone, dropped: " + entry.name;
    } else if (entry.name == "..") {
        showFolder(parentOf(Browser.folder));
    } else if (entry.folder) {
        showFolder((fs::path(Browser.folder) / entry.name).string());
    } else {
        cartridgeFileChosen((fs::path(Browser.folder) / entry.name).string());
        return;
    }
    browserDraw();
}

}  // namespace

bool browserHasExtension(const std::string& name, const char* extension) {
    return cartHasExtension(name, extension);
}

std::vector<BrowserEntry> browserList(const std::string& folder) {
    std::vector<BrowserEntry> folders, files;
    std::error_code ec;
    // If the folder can't be opened the loop does not run, and if a step fails it ends with the
    // entries found so far.
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;  // hidden entries
        // Kept apart from ec, which is the loop's condition: one entry whose type can't be read is
        // skipped without ending the listing.
        std::error_code typeError;
        if (it->is_directory(typeError))
            folders.push_back({name, true});
        else if (it->is_regular_file(typeError) && (browserHasExtension(name, ".gba") || browserHasExtension(name, ".zip")))
            files.push_back({name, false});
    }
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<BrowserEntry> entries;
    if (parentOf(folder) != folder) entries.push_back({"..", true});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

void browserOpen(const std::string& folder) {
    std::error_code ec;
    std::string start = folder;
    // An empty path, a missing folder or a plain file all lead to the home folder.
    if (start.empty() || !fs::is_directory(start, ec)) start = homeFolder();
    const fs::path absolute = fs::absolute(start, ec);
    if (!ec) start = absolute.lexically_normal().string();
    // "/games/../roms/" normalizes to "/roms/" and becomes "/roms" here. With the slash left on,
    // parentOf would answer "/roms" instead of "/". The root keeps its only character.
    if (start.size() > 1 && start.back() == '/') start.pop_back();
    // Switching from the recent list to a folder must not store FileBrowser as the state to go
    // back to.
    if (RunState != FileBrowser) Browser.returnState = RunState;
    RunState = FileBrowser;
    showFolder(start);
    browserDraw();
}

void browserOpenRecent() {
    if (RunState != FileBrowser) Browser.returnState = RunState;
    RunState = FileBrowser;
    showRecent();
    browserDraw();
}

void browserDraw() {
    const FileBrowserRecord& b = Browser;
    blendRect(0, PageTop, BackBufferWidth, PageRows, ColourTallPanel, backBuffer, 32);
    drawText(6, 34, b.recent ? "Recent cartridges" : "Load a cartridge", ColourWhite, backBuffer, BackBufferHeight);
    if (!b.notice.empty()) {
        drawText(6, 45, menuFitText(b.notice, 38).c_str(), ColourWarning, backBuffer, BackBufferHeight);
    } else if (!b.recent) {
        // The folder's end is the part that tells folders apart, so a long one loses its start.
        std::string folder = menuFitText(b.folder, 1000);
        // A text of 50 characters loses its first 14 and gains "..", which makes 38.
        if (folder.size() > 38) folder = ".." + folder.substr(folder.size() - 36);
        drawText(6, 45, folder.c_str(), ColourValue, backBuffer, BackBufferHeight);
    }
    blendRect(0, BrowserListTop - 3, BackBufferWidth, 1, ColourWhite, backBuffer, 12);

    const int count = static_cast<int>(b.entries.size());
    // The message takes the first row, or the second when ".." fills the first.
    if (count == 0 || (count == 1 && b.entries[0].name == ".."))
        drawText(12, BrowserListTop + BrowserRowHeight * (count ? 1 : 0) + 2,
                 b.recent ? "(no cartridge loaded yet)" : "(no folders or cartridges here)", ColourCartridge,
                 backBuffer, BackBufferHeight);
    for (int row = 0; row < BrowserVisibleRows && b.top + row < count; ++row) {
        const int index = b.top + row;
        const BrowserEntry& e = b.entries[index];
        const int y = BrowserListTop + row * BrowserRowHeight;
        // Drawn before the entry's text, which then lies on top of the bar.
        if (index == b.cursor) blendRect(0, y, BackBufferWidth, BrowserRowHeight, ColourHighlight, backBuffer, 32);
        if (b.recent) {
            drawText(18, y + 2, menuFitText(menuFileName(e.name), 36).c_str(), ColourWhite, backBuffer, BackBufferHeight);
        } else if (e.name == "..") {
            drawText(6, y + 2, "<", ColourMarker, backBuffer, BackBufferHeight);
            drawText(18, y + 2, "Parent folder", ColourValue, backBuffer, BackBufferHeight);
        } else if (e.folder) {
            drawText(6, y + 2, ">", ColourMarker, backBuffer, BackBufferHeight);
            drawText(18, y + 2, (menuFitText(e.name, 36) + "/").c_str(), ColourValue, backBuffer, BackBufferHeight);
        } else {
            drawText(18, y + 2, menuFitText(e.name, 36).c_str(), ColourWhite, backBuffer, BackBufferHeight);
        }
    }
    if (count > BrowserVisibleRows) {
        char line[48];
        // With top 20 and 50 entries this reads "21-40 of 50". Its 11 characters of 6 pixels start
        // at x 168, so the line ends at 234.
        std::snprintf(line, sizeof line, "%d-%d of %d", b.top + 1, std::min(b.top + BrowserVisibleRows, count), count);
        drawText(234 - 6 * static_cast<int>(std::string(line).size()), 34, line, ColourCartridge, backBuffer, BackBufferHeight);
    }
    for (const FooterButton& f : Footer) {
        // This affects the colour only. A tap on an inert button still reaches browserScroll,
        // whose clamp leaves top in place.
        const bool inert = (f.label[0] == 'U' && b.top == 0) || (f.label[0] == 'D' && b.top + BrowserVisibleRows >= count);
        blendRect(f.x, BrowserFooterTop, f.width, BrowserFooterHeight, ColourButton, backBuffer, 32);
        // Centres the label: "Down" is 24 pixels wide in a button of 64, so it starts 20 pixels
        // in, at x 100.
        const int labelX = f.x + (f.width - 6 * static_cast<int>(std::string(f.label).size())) / 2;
        drawText(labelX, BrowserFooterTop + 9, f.label, inert ? ColourTallPanel : ColourWhite, backBuffer, BackBufferHeight);
    }
    showPage();
}

void browserTap(int x, int y) {
    // Taps arrive in window rows; the page's constants are back-buffer rows.
    const int row = y + PageTop;
    if (row >= BrowserFooterTop && row < BrowserFooterTop + BrowserFooterHeight) {
        for (int i = 0; i < 3; ++i) {
            if (x < Footer[i].x || x >= Footer[i].x + Footer[i].width) continue;
            if (i == 0) browserScroll(-BrowserVisibleRows);
            if (i == 1) browserScroll(BrowserVisibleRows);
            if (i == 2) browserKey(BrowserCancel);
        }
        return;
    }
    if (row < BrowserListTop || row >= BrowserListTop + BrowserVisibleRows * BrowserRowHeight) return;
    // Row 93 lies in list row (93 - 60) / 11 = 3, so with top 20 it is entry 23.
    const int index = Browser.top + (row - BrowserListTop) / BrowserRowHeight;
    // The blank rows below a short list do nothing.
    if (index >= static_cast<int>(Browser.entries.size())) return;
    Browser.cursor = index;
    openEntry(index);
}

bool browserScroll(int rows) {
    if (RunState != FileBrowser) return false;
    FileBrowserRecord& b = Browser;
    const int count = static_cast<int>(b.entries.size());
    // The view moves, the cursor stays: the next cursor key brings it back into view.
    b.top = std::clamp(b.top + rows, 0, std::max(count - BrowserVisibleRows, 0));
    browserDraw();
    return true;
}

bool browserKey(BrowserKey key) {
    if (RunState != FileBrowser) return false;
    FileBrowserRecord& b = Browser;
    switch (key) {
    // The cursor may leave the list for a moment here; keepCursorShown brings it back before the
    // page is drawn.
    case BrowserUp: --b.cursor; break;
    case BrowserDown: ++b.cursor; break;
    case BrowserPageUp: b.cursor -= BrowserVisibleRows; break;
    case BrowserPageDown: b.cursor += BrowserVisibleRows; break;
    // Returns at once, since openEntry either draws the page itself or has handed over the chosen
    // file.
    case BrowserEnter: openEntry(b.cursor); return true;
    case BrowserBack:
        // In the recent list Back only redraws; at the root it lists the root again.
        if (!b.recent) showFolder(parentOf(b.folder));
        break;
    case BrowserCancel: cartridgeSelectCancelled(); return true;
    }
    keepCursorShown();
    browserDraw();
    return true;
}
