// The console's sound unit: the two square channels (the first with its
// frequency sweep), the wave channel, the noise channel, their frame
// sequencer, and the mix of those four with the two direct-sound samples into
// the 10-bit output of each side. The unit is stepped from emulated cycles at
// slice ends, register writes and FIFO steps, never per CPU cycle; it averages
// its output over each period of SoundRate and hands the stereo frames to the
// stream (sound_stream.h).
#pragma once

#include <cstdint>

enum : uint32_t {
    SoundRate = 32768,        // frames a second of the unit's own output
    SoundFrameCycles = 512,   // console cycles per output frame
    SequencerCycles = 32768,  // console cycles per step of the 512 Hz frame sequencer
    // A slice end generates once this many cycles are waiting (a quarter millisecond).
    SoundCatchUpCycles = 4096,
};

// One of channels 1 to 4. Squares step their duty position, the wave channel
// its sample position, the noise channel its shift register, every period
// cycles; countdown is the cycles left to the next step.
struct SoundChannelRecord {
    int32_t countdown;
    uint32_t period;
    uint32_t position;      // duty step 0-7, wave sample 0-63, or the noise shift register
    uint32_t output;        // the channel's level now, 0 to 15
    uint32_t volume;        // the envelope's volume, 0 to 15
    uint32_t envelopeTimer; // envelope clocks to the next step
    uint32_t length;        // length clocks left
    uint32_t sweepShadow;   // channel 1: the sweep's rate
    uint32_t sweepTimer;    // channel 1: sweep clocks to the next step
    uint32_t sweepOn;       // channel 1: the sweep runs
};

struct SoundUnitRecord {
    SoundChannelRecord channel[4];
    uint8_t raw[0x48];         // 0x060-0x0A7 as last written, write-only fields included
    uint8_t waveRam[2][16];    // the two banks; the CPU sees the one not selected for play
    uint32_t active;           // bits 0-3: channels 1-4 on (SOUNDCNT_X's flags)
    int32_t sequencerCountdown;
    uint32_t sequencerStep;    // 0 to 7
    int32_t fifoSample[2];     // the direct-sound samples the FIFOs took last (signed bytes)
    uint32_t frameCycles;      // cycles of the output frame being averaged, 0 to 511
    int32_t sumLeft, sumRight; // level x cycles of that frame so far
    int32_t levelLeft, levelRight;  // the 10-bit outputs now
};
extern SoundUnitRecord SoundUnit;

// Emulated cycles that passed since the unit was last stepped; the slice end adds to it.
extern uint32_t soundPendingCycles;

// Steps the unit through the pending cycles.
void soundUnitCatchUp();
// A slice end: counts the slice's cycles and steps the unit once enough wait.
inline void soundUnitElapse(uint32_t cycles) {
    soundPendingCycles += cycles;
    if (soundPendingCycles >= SoundCatchUpCycles) soundUnitCatchUp();
}

// The register side. offset is 0x060-0x09F; the caller has stepped the unit.
void soundUnitWrite8(uint32_t offset, uint32_t value);
// A new direct-sound sample of FIFO A (0) or B (1).
void soundUnitFifoSample(int fifo, int32_t sample);
// The levels again after a change of the mix's inputs.
void soundUnitMixChanged();
// Everything off and silent: channels, sequencer, the registers 0x060-0x0A7
// and wave RAM (both banks 0). The register image is the caller's.
void soundUnitReset();
// Wave RAM's image: the bank the CPU sees.
void soundUnitRebuildImage();
// After a state load: the periods from the registers, the outputs, the mix
// and SOUNDCNT_X's flags again.
void soundUnitRestored();
