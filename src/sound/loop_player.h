// The looping sample player: one signed 8-bit mono sample of up to 4096
// samples, looped from its start or back and forth, played at a set rate and
// resampled to the device rate (nearest, linear or four-point), at volume
// 128 of 255. A new block overwrites the sample where its loop turns (up to
// three wait their turn, oldest first), so blocks that arrive once per loop
// follow one another without a seam however the device and the emulation
// bunch their work. With the normal loop the player also follows the blocks'
// pace: it keeps about 1.6 loops of sound ready by trimming its rate by up to
// one percent, so that a stream a little slower or faster than the set rate
// (another clock, the rate formula's rounding) is neither repeated nor cut.
// Platform-free: the audio devices call loopPlayerRender from their stream.
#pragma once

#include <cstdint>

enum : uint32_t {
    LoopPlayerCapacity = 4096,
    LoopPlayerMinRate = 256,      // the lowest rate timer 0 can give
    LoopPlayerMaxRateFactor = 16, // the highest rate: 16 source samples per output sample
    LoopPlayerQueue = 3           // blocks waiting for the loop point
};
enum : int32_t { QualityNearest = 0, QualityLinear = 1, QualityFourPoint = 2 };

struct LoopPlayerRecord {
    int8_t sample[LoopPlayerCapacity];
    int8_t pending[LoopPlayerQueue][LoopPlayerCapacity];  // blocks waiting, oldest at pendingFirst
    uint32_t pendingFirst, pendingCount;
    uint32_t length;
    bool bidirectional;
    int32_t quality;
    bool playing;
    uint32_t deviceRate;
    uint32_t rate;      // source samples per second, clamped
    uint64_t step;      // source samples per output sample, 32.32 fixed point (trimmed)
    bool followBlocks;  // trim the rate to the blocks' pace (normal loop only)
    double ready;       // smoothed loops of sound ready when a block arrives
    bool silent;        // the sample is the silence of a start or a clear (no block taken since)
    uint64_t phase;     // fraction between history[1] and history[2], 32.32
    uint32_t position;  // the next source sample to read
    int32_t direction;  // +1 or -1 (back and forth)
    int32_t history[4]; // source samples x(-1), x(0), x(1), x(2) around the play point
};

// A silent, stopped sample of length samples (1 to 4096) at 11025 Hz.
void loopPlayerStart(LoopPlayerRecord& p, uint32_t length, bool bidirectional, int32_t quality,
                     uint32_t deviceRate);
void loopPlayerSetDeviceRate(LoopPlayerRecord& p, uint32_t deviceRate);
// Sets the source rate, clamped to LoopPlayerMinRate .. LoopPlayerMaxRateFactor x device rate.
void loopPlayerSetRate(LoopPlayerRecord& p, uint32_t rate);
// Overwrites the sample with length bytes of block at the next loop point
// after the blocks already waiting; a fourth waiting block drops the oldest.
void loopPlayerWrite(LoopPlayerRecord& p, const uint8_t* block);
// Silences the sample at once.
void loopPlayerClear(LoopPlayerRecord& p);
// Restarts the sample from its start / silences the output.
void loopPlayerPlay(LoopPlayerRecord& p);
void loopPlayerStop(LoopPlayerRecord& p);
void loopPlayerRender(LoopPlayerRecord& p, int16_t* out, uint32_t frames);
