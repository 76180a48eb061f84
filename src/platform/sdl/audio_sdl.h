// The audio device of the desktop program: an SDL audio stream of signed
// 16-bit stereo frames.
#pragma once

#include "platform/audio.h"

extern const AudioDevice SdlAudioDevice;
