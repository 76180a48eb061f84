// The sound registers and the direct-sound FIFOs: the register writes (into
// the sound unit, sound_unit.h, with the console's read masks), the two
// 32-byte FIFOs that take a sample at each overflow of their timer and ask
// their DMA channel for more when half empty, and the WaveBuffer that
// collects channel A's bytes in blocks for the classic loop player
// (sound_output.h).
#pragma once

#include <cstdint>

// One direct-sound FIFO.
struct FifoStateRecord {
    uint8_t enabled;         // 1 if SOUNDCNT_H sends the channel to the left or right output
    uint32_t timer;          // the pacing timer, 0 or 1
    uint32_t readPosition;   // 0 to 31, one step per sample taken
    uint32_t writePosition;  // 0 to 31, one step per byte written
    int32_t count;           // bytes held, 0 to 32
    uint8_t currentSample;   // the sample taken last (a signed byte); an empty FIFO keeps it
    uint8_t bytes[32];
};
enum : int { FifoA = 0, FifoB = 1 };
enum : uint32_t { FifoCapacity = 32 };
extern FifoStateRecord FifoState[2];

enum : uint32_t { WaveBufferCapacity = 4096 };
// Channel A's bytes since the last block push; a block is the wave-buffer size.
extern uint8_t WaveBuffer[WaveBufferCapacity];
extern uint32_t waveFill;

// A byte write to 0x060-0x0A7 (the bus byte write).
void soundByteWrite(uint32_t offset, uint32_t value);
// A halfword write to 0x060-0x0A6 (ioWrite16). While soundOn is 0 only
// SOUNDCNT_H, SOUNDBIAS and wave RAM take writes, and the FIFOs keep only
// the image of what was written.
void soundHalfWrite(uint32_t offset, uint32_t value);
// Called on every overflow of timer 0 or 1: the FIFOs paced by it take a sample.
void fifoTimerHook(int timer);
// One sample taken by a FIFO, its DMA request when it holds 16 bytes or
// fewer, and (with the classic mixer) the silence fill of a FIFO that got nothing.
void fifoStep(int channel);
// The machine reset's part: the sound unit off and silent, wave RAM as pairs
// of 0x00 and 0xFF, the FIFOs empty. Their enabled and timer fields and
// waveFill stay.
void soundReset();
