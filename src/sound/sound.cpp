// Sound registers: placeholder until the sound subsystem lands. With no audio
// output open, byte-written sound registers are dropped and FIFO writes are
// ignored, which is what the machine does while sound output is off.
#include "sound/sound.h"

bool soundOutputActive = false;

void soundByteWrite(uint32_t, uint32_t) {}
void soundHalfWrite(uint32_t, uint32_t) {}
void fifoTimerHook(int) {}
void soundReset() {}
void clearSoundSample() {}
void soundSetOutputFrequency(uint32_t) {}
