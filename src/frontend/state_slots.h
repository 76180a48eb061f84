// The nine save-state slots of a cartridge and their pictures. Slot 1 and 2
// are the handheld's files (game.sv0, game.sv1); slots 3 to 9 are game.sv2 to
// game.sv8, all of the one state file layout. Beside each state a small PNG
// of the game screen at the moment it was saved (game.sv0.png), written with
// the state: a save that fails leaves the older state and picture whole. A
// picture that is missing, damaged, not a PNG, of another size, too large or
// not a file reads as "no picture".
#pragma once

#include <cstdint>
#include <string>

enum : int {
    StateSlotCount = 9,
    SlotPictureWidth = 120,  // the game screen halved
    SlotPictureHeight = 80,
    // A slot picture file is never read beyond this.
    SlotPictureFileLimit = 64 * 1024,
};

// Slot 0 to 8 (shown as 1 to 9) of the current cartridge.
std::string slotStatePath(int slot);
std::string slotPicturePath(int slot);

// Saves the machine and the picture of the last frame to the slot; false
// with a short reason when either could not be written, and then the slot's
// older files are as they were.
bool slotSave(int slot, std::string& error);
// The picture beside a state saved another way (the quick save of slots 1
// and 2): written from pixels, or removed when it cannot be, so that no
// older moment's picture stays beside the new state.
void slotPictureWrite(int slot, const uint16_t* pixels);
// Loads the slot's state (the picture is not needed); false with the reason.
bool slotLoad(int slot, std::string& error);

// The slot's picture as RGB565, SlotPictureWidth x SlotPictureHeight; false for "no picture".
bool slotPictureRead(int slot, uint16_t* pixels);
// The picture of the current frame, as slotSave writes it (RGB565).
void slotPictureFromFrame(uint16_t* pixels);
// When the slot's state was saved, as "2026-12-19" and "01:23:45" (local time);
// false when the slot has no state file.
bool slotSavedAt(int slot, std::string& date, std::string& time);

// The slot keys while a game runs: pauses it, saves or loads, shows the
// notice over the dimmed picture ("Saving state to SLOT#5", "Loading state
// from SLOT#5", or why it failed: "Cannot save state to SLOT#5: ...", "No
// state in SLOT#5") and runs the game on. Nothing while no game runs.
void slotStateAction(bool save, int slot);
