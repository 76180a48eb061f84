// The battery file of the loaded cartridge ("game.crm" beside "game.gba"):
// read after the reset, written back when the game ends and, during play, a
// moment after the game has saved. A save is never lost by accident: a file
// that exists but cannot be read is left alone and not written over, a
// battery file that is the cartridge itself is refused, and bytes of a file
// longer than its layout are written back as they were.
//
// Writes during play: the emulation thread notices at every frame that the
// game has changed its backup memory (backupChanges). Once the game has left
// it alone for BatteryQuietMs, or has kept changing it for BatteryBusyMs, it
// copies the file's contents (a few microseconds) and hands the copy to a
// writing thread of its own, so the game never waits on the disk; the file
// is written at most once every BatteryQuietMs.
#pragma once

#include <cstdint>
#include <string>

// The battery file in use; empty while none is (no cartridge, or refused).
extern std::string batteryPath;
// Why the battery file is not in use or was not written, in one line for the
// user; empty when all is well.
extern std::string batteryProblem;
// Something the user should know about a battery file in use (its bytes past
// the layout, kept as they are), in one line; empty when there is nothing.
extern std::string batteryNote;

// Set by a save that went to the per-user saves folder: where, in one line for the user.
extern std::string batteryNotice;

// Whether a battery file that cannot be written beside the cartridge goes to
// the per-user saves folder (the desktop program's choice; off by default).
extern bool batteryUseSavesFolder;
// The per-user saves folder: $XDG_DATA_HOME/korvalink/saves, else
// ~/.local/share/korvalink/saves; empty without either variable.
std::string batterySavesFolder();
// The battery file's place in that folder; empty when there is none or it is not used.
std::string batteryFallbackPath(const std::string& path);

// Names the battery file of cartPath and reads it into the backup memories.
// False (batteryProblem says why) when it cannot be used; it is then not written.
bool batteryFileLoad();

enum BatterySaveResult : int { BatterySaved = 0, BatteryNotInUse = 1, BatterySaveFailed = 2 };
// Writes the backup memories to the battery file in use, now, on the calling
// thread; a copy handed to the writing thread and not yet written is dropped,
// one being written is waited for. The emulation thread must be stopped.
// Where that cannot be written, to the same name in the per-user saves folder,
// which is then the file in use (batteryNotice says so).
BatterySaveResult batteryFileSave();

enum : uint32_t {
    // Left alone this long, the game's save is written.
    BatteryQuietMs = 1000,
    // A game that never leaves its backup memory alone is written this often.
    BatteryBusyMs = 2000,
    // A battery file longer than its layout by more than this is not the game's: not used.
    BatteryTailLimit = 1u << 20,
};

// Called once a frame by the thread that runs the game (the emulation thread,
// or the user-interface thread while the game is stopped), with the
// millisecond tick count: hands a copy to the writing thread when one is due.
void batteryAutosave(uint32_t nowMs);
// The same with the system's tick count; the frame hook of the programs.
void batteryAutosaveFrame();
// Hands any change not yet on disk to the writing thread at once (the game
// was stopped for the menu). The emulation thread must be stopped.
void batteryAutosaveNow();
// Waits for the writing thread to finish what it was given, then ends it.
void batteryWriterStop();
// Copies handed to the writing thread since start-up.
uint32_t batteryCopiesHandedOver();
