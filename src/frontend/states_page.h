// The States page of the main menu: the nine save-state slots of the loaded
// cartridge as a grid of their pictures with the date and time each was
// saved ("Empty" for a slot without a state, "no picture" for a state whose
// picture cannot be read). A tap on a slot loads it and runs the game from
// there; the Save button makes the next tap save the paused game to the slot
// instead. The page also sets how much play rewind keeps. Esc, or Return, goes
// back to the main menu.
#pragma once

void drawStatesPage();
void statesPageTap(int x, int y);
// The main menu's States button: the page, remembering the main-menu state to go back to.
void statesPageOpen();
// Esc on the page: back to the main menu.
void statesPageLeave();
