// The overlay menu's dispatch and its main page: taps and repaints go to the
// page that RunState names; the main menu offers Load, Run / Resume,
// Control, Video, Sound and System, shows the loaded cartridge and, while a
// game is paused, its dimmed picture behind the buttons.
#pragma once

#include <cstdint>
#include <string>

// The build named on the main menu.
extern const char* const buildTag;

// A pen-down at window position (x, y); 0 when the program is to end, else 1.
int tapDispatch(int x, int y);
// Draws the page that RunState names again (on paint).
void redrawPage();

void drawMainMenu();
void mainMenuTap(int x, int y);
// Draws main-menu button 0 to 5 in the given look (its label as the menu
// state gives it) into the back buffer; the caller shows the page.
void mainMenuDrawButton(int button, int look);
// The page buttons (Control, Video, Sound, System): the pressed look, a
// short wait, then the page, remembering the main-menu state to go back to.
void mainMenuEnterPage(int button, uint32_t pageState, void (*drawPage)());

// The last part of a path (after its last '/').
std::string menuFileName(const std::string& path);
// Text as the 5 x 7 font shows it in at most columns characters (textAscii:
// the closest ASCII letters or a stand-in per character), a longer text cut,
// ending in "..".
std::string menuFitText(const std::string& text, int columns);
