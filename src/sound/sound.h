// The sound registers and the direct-sound stream: the register image with
// the console's masks, the two FIFOs paced by timer overflows (their DMA
// requests and the silence fill), and the WaveBuffer that collects channel A's
// bytes for the audio output (sound_output.h).
#pragma once

#include <cstdint>

// One direct-sound FIFO. Only channel A is heard; B is paced so that a
// game's DMA to it advances as on the console.
struct FifoStateRecord {
    uint8_t enabled;         // 1 if SOUNDCNT_H sends the channel to the left or right output
    uint32_t timer;          // the pacing timer, 0 or 1
    uint32_t readPosition;   // 0 to 31, one step per consumed sample
    uint32_t writePosition;  // 0 to 31, two steps per halfword written
    int32_t count;           // bytes written minus samples consumed; may fall below 0
    uint8_t currentSample;   // the sample of the last step; always 0 (the bytes go to the WaveBuffer)
};
enum : int { FifoA = 0, FifoB = 1 };
extern FifoStateRecord FifoState[2];

enum : uint32_t { WaveBufferCapacity = 4096 };
// Channel A's bytes since the last block push; a block is the wave-buffer size.
extern uint8_t WaveBuffer[WaveBufferCapacity];
extern uint32_t waveFill;

// Byte writes to the byte-written registers (tone, wave and noise channels,
// SOUNDCNT_L, SOUNDCNT_X); called only while soundOn is set.
void soundByteWrite(uint32_t offset, uint32_t value);
// Halfword writes to SOUNDCNT_H, SOUNDBIAS, wave RAM and the FIFOs, whatever soundOn says.
void soundHalfWrite(uint32_t offset, uint32_t value);
// Called on every overflow of timer 0 or 1: steps the FIFOs paced by it.
void fifoTimerHook(int timer);
// One consumed sample of a FIFO: its DMA request when it runs low, then the silence fill.
void fifoStep(int channel);
// The machine reset's part: the wave RAM image. The FIFOs and waveFill stay.
void soundReset();
