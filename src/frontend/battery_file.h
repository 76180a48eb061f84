// The battery file of the loaded cartridge ("game.crm" beside "game.gba"):
// read after the reset, written back when the game ends. A save is never
// lost by accident: a file that exists but cannot be read is left alone and
// not written over, and a battery file that is the cartridge itself is refused.
#pragma once

#include <string>

// The battery file in use; empty while none is (no cartridge, or refused).
extern std::string batteryPath;
// Why the battery file is not in use or was not written, in one line for the
// user; empty when all is well.
extern std::string batteryProblem;

// Names the battery file of cartPath and reads it into the backup memories.
// False (batteryProblem says why) when it cannot be used; it is then not written.
bool batteryFileLoad();

enum BatterySaveResult : int { BatterySaved = 0, BatteryNotInUse = 1, BatterySaveFailed = 2 };
// Writes the backup memories to the battery file in use.
BatterySaveResult batteryFileSave();
