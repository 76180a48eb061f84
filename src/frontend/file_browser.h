// The file browser page of the Load action, in the menu's style: the folders
// of the current folder first, then its ".gba" and ".zip" files, each group
// sorted without regard to case, with the parent folder on top. A tap on a
// folder opens it, a tap on a file picks it; the list scrolls with the
// arrows on the page, the mouse wheel and the arrow keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BrowserEntry {
    std::string name;
    bool folder;
};

struct FileBrowserRecord {
    std::string folder;                 // shown now, absolute
    std::vector<BrowserEntry> entries;  // the parent folder (".."), folders, then cartridges
    int top;                            // first entry shown
    int cursor;                         // entry the keys act on
    uint32_t returnState;               // the main-menu state under the page
    bool recent;                        // the list is the recent cartridges (full paths), not a folder
    std::string notice;                 // a line for the user (a recent entry that is gone)
};
extern FileBrowserRecord Browser;

enum : int {
    BrowserListTop = 60,  // back-buffer row of the first entry
    BrowserRowHeight = 11,
    BrowserVisibleRows = 20,
    BrowserFooterTop = 286,  // back-buffer row of the Up, Down and Cancel buttons
    BrowserFooterHeight = 26,
};

// The entries of a folder as the page lists them; a folder that cannot be
// read lists only its parent.
std::vector<BrowserEntry> browserList(const std::string& folder);
// Case-insensitive test of a file name's extension (".gba", ".zip").
bool browserHasExtension(const std::string& name, const char* extension);

// Shows the page over the main menu, listing folder (the home folder when it
// cannot be read). The main-menu state is kept to go back to.
void browserOpen(const std::string& folder);
// The same page listing the recent cartridges, newest first; a click loads
// one, and an entry whose file is gone is dropped with a notice.
void browserOpenRecent();
void browserDraw();
void browserTap(int x, int y);
// The mouse wheel: rows > 0 scrolls down; the cursor keeps its entry. False
// while the page is not shown.
bool browserScroll(int rows);
enum BrowserKey : int { BrowserUp, BrowserDown, BrowserPageUp, BrowserPageDown, BrowserEnter, BrowserBack, BrowserCancel };
// Up and Down move the cursor, the page keys a page at a time, Enter opens
// the cursor's entry, Back goes to the parent folder, Cancel leaves the page.
// False while the page is not shown.
bool browserKey(BrowserKey key);
