// The sound registers and the direct-sound stream.
#pragma once

#include <cstdint>

// True while the audio output is open and playing.
extern bool soundOutputActive;

void soundByteWrite(uint32_t offset, uint32_t value);
void soundHalfWrite(uint32_t offset, uint32_t value);
// Called on every overflow of timer 0 or 1.
void fifoTimerHook(int timer);
void soundReset();
void clearSoundSample();
// The output frequency setter, given timer 0's reload value.
void soundSetOutputFrequency(uint32_t reload);
