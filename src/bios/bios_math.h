// The BIOS arithmetic services done by built-in routines: square root,
// two-argument arctangent, the background and sprite rotation/scaling set-up
// with their sine table, and the MIDI key to frequency conversion. Each takes
// its arguments from r0 to r3 of CpuState and changes only what it documents.
#pragma once

#include <array>
#include <cstdint>

// Entry i = 16384 x sin(2 pi i / 256) truncated toward zero; cosine of index i
// is entry (i + 64) AND 0xFF.
extern const std::array<int16_t, 256> SineTable;

void swiSqrt();
void swiArcTan2();
void swiBgAffineSet();
void swiObjAffineSet();
void swiMidiKey2Freq();
