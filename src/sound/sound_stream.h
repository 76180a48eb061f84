// The sound unit's output on its way to the device: a ring of stereo frames
// at SoundRate that the emulation thread fills and the device's render
// routine drains through a band-limited resampler (speexdsp). For a device
// that plays in real time the resampling ratio follows the ring's fill by at
// most 0.5 % either way, so that sound neither runs dry nor lags the picture,
// and a ring far ahead (fast-forward) drops its oldest frames. A device that
// pulls once per emulated frame (a file) gets the exact ratio. The output
// stage shared by both mixers applies the volume and fades over a few
// milliseconds between playing and silent.
#pragma once

#include <cstdint>

enum : uint32_t {
    StreamCapacity = 16384,  // frames of the ring (half a second)
    StreamMaxTrimTenThousandths = 50,
};

// Emulation thread: one frame of the unit (centred 10-bit output times 64).
void soundStreamPush(int32_t left, int32_t right);

// User-interface thread, while the device does not pull: starts the ring and
// the resampler for a device of deviceRate (emulationPaced: pulled once per
// emulated frame) at a mixer quality of 0 to 2, or stops them.
bool soundStreamOpen(uint32_t deviceRate, bool emulationPaced, int32_t quality);
void soundStreamClose();
// Emulation side (the machine reset): what the ring holds so far is not played.
void soundStreamClear();
// Whether pushes reach a ring (the unit mixer's stream is open).
extern bool soundStreamOn;

// Device side: frames interleaved stereo frames of the unit's output.
void soundStreamRender(int16_t* out, uint32_t frames);
// The rate trim in force, in ten-thousandths (-50 to 50), and frames dropped so far.
int32_t soundStreamTrim();
uint64_t soundStreamDropped();
// Frames waiting in the ring.
uint32_t soundStreamFill();

// The output stage: gain in 1/256 steps that moves to its target over about
// FadeMs; with the gain at 0 and a 0 target the caller may stop its source.
enum : uint32_t { FadeMs = 5 };
void outputStageStart(uint32_t deviceRate, uint32_t gain);
void outputStageTarget(uint32_t gain);
// Applies the gain to frames stereo frames; true once the output has faded to silence.
bool outputStageApply(int16_t* out, uint32_t frames);
bool outputStageSilent();
