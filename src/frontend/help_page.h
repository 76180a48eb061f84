// The Help page of the main menu: the console keys as the key map has them,
// and every key of the program's own, one row each. Any tap, Esc or Enter
// goes back to the main menu.
#pragma once

// The program's own keys and what they do, as the page and the README list them.
struct HelpKey {
    const char* keys;
    const char* action;
};
extern const HelpKey ProgramKeys[];
extern const int ProgramKeyCount;

// The About box's lines.
extern const char* const AboutLines[];
extern const int AboutLineCount;

// The page's rows: the first one's top and the step from row to row (as many
// rows as there are keys fit above the footer).
int helpFirstRow();
int helpRowHeight();

void drawHelpPage();
void helpPageTap(int x, int y);
// The main menu's Help button: the page, remembering the main-menu state to go back to.
void helpPageOpen();
// The About box drawn as the same kind of page, where the platform cannot show it.
void aboutPageOpen();
