// The libretro core's audio device: the output is pulled once per emulated
// frame, as many frames as a device at the open rate plays in that time (the
// headless WAV writer's clock), and handed to the front end as interleaved
// stereo 16-bit frames through its batch callback.
#pragma once

#include <cstdint>

#include "platform/audio.h"

extern const AudioDevice LibretroAudioDevice;

// Makes LibretroAudioDevice the audio device and forgets any frames pending.
void libretroAudioStart();
// Renders what the output plays during one emulated frame (called at the
// start of every vertical blank); silence while the output is closed.
void libretroAudioFrame(uint32_t rate);
// The frames rendered since the last take, as stereo pairs, and their count.
const int16_t* libretroAudioFrames();
uint32_t libretroAudioFrameCount();
void libretroAudioTaken();
