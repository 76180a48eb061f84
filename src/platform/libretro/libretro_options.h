// The core options a libretro front end shows: frame skipping, the mixer and the CPU.
// The front end keeps their values; the core reads them at load and whenever
// the front end says one changed.
#pragma once

#include "libretro-common/libretro.h"

// Hands the option table to the front end (from retro_set_environment).
void libretroOptionsDeclare(retro_environment_t environment);
// Reads the options and applies them: frameSkip, the CPU engine, the mixer
// and its quality, reopening the sound output when they changed and it is open.
void libretroOptionsApply(retro_environment_t environment);
// At the start of a frame: applies the options when the front end changed one.
void libretroOptionsPoll(retro_environment_t environment);
