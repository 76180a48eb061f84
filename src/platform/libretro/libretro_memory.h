// The memories a libretro front end reaches: the save RAM it writes to the
// ".srm" file (laid out as the battery file: the Flash or SRAM array, then
// the EEPROM), system and video RAM, and the memory map for cheats and
// memory viewers.
#pragma once

#include <cstddef>

#include "libretro-common/libretro.h"

// After a load: the save RAM shows the machine's (blank) backup memories; the
// front end may now write its file into it, which the first frame takes.
void libretroSaveRamLoaded();
// Before a frame: the front end's save RAM goes into the machine once after a load.
void libretroSaveRamTake();
// After a frame or a loaded state: the save RAM shows the machine's backup memories.
void libretroSaveRamShow();

void* libretroMemoryData(unsigned id);
size_t libretroMemorySize(unsigned id);
// Tells the front end where the console's memories lie in its address space.
void libretroMemoryMapDeclare(retro_environment_t environment);
