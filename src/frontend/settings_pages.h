// The settings pages of the overlay menu: System, Misc. Information, Video,
// Sound and Control. Each page has a draw routine (into the back buffer, then
// shown) and a tap handler in window coordinates; the overlay menu's
// dispatcher picks them by RunState. The arrow keys and Enter move through
// the rows of the page that is shown as taps do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The Misc. Information page's listing: the folders, then the files matching
// the pattern, of one folder.
struct FolderListingRecord {
    std::string folder;   // set to programFolder at start-up
    std::string pattern;  // "*.gba"
    int entryCount;
    int folderCount;
    std::vector<std::string> names;  // at most FolderListingMax
};
enum : int { FolderListingMax = 256 };
extern FolderListingRecord FolderListing;

void drawSystemPage();
// 0 when the program is to end (the Escape row), else 1.
int systemPageTap(int x, int y);

// Draws the listing over the System page; when the listing fails nothing is
// drawn and the System page stays on the screen.
void drawInfoPage();
void infoPageTap(int x, int y);
// Fills FolderListing from its folder: the plain folders (only when the first
// entry found is one), then the entries matching the pattern. False when the
// folder holds nothing or nothing matches the pattern.
bool listProgramFolder();

void drawVideoPage();
void videoPageTap(int x, int y);

void drawSoundPage();
void soundPageTap(int x, int y);

// The console keys' names as the Control page shows them.
extern const char* const ConsoleKeyNames[10];
void drawControlPage();
void controlPageTap(int x, int y);
// Escape while "Press Button to map" is shown: no key is mapped, and the page says so.
void controlCancelCapture();
// The capture's end: the page again, saying where a key that was mapped elsewhere came from.
void controlCaptureDone();
// Esc on a page: what its Return row does (the editor and Misc. Information
// go back to the System page, the file browser cancels).
void pageEscape();

// Keyboard use of the page that RunState names. Up and Down move the row
// cursor (on the editor pages: the region to place) and redraw the page;
// false when the page shown takes no keys or a key capture is waiting.
bool pageKeyUp();
bool pageKeyDown();
// Forgets the row cursor, as when a page is entered afresh.
void pageCursorReset();
// Enter acts as a tap on the cursor's row (on the editor pages: Return).
// 0 when the program is to end, else 1.
int pageKeyEnter();
