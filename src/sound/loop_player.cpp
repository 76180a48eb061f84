// The looping sample player: a source cursor walks the sample (and takes a
// waiting block at the loop point), and a fractional play point between the
// source samples in a four-sample history gives each output frame.
#include "sound/loop_player.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint64_t One = 1ull << 32;
// A signed 8-bit sample at volume 128 of 255, as a 16-bit frame.
constexpr double OutputScale = 256.0 * 128.0 / 255.0;

// The sound ready when a block arrives (the rest of the loop being played
// plus the blocks waiting) is kept near ReadyTarget loops: enough to ride out
// a frame's bunching of the blocks and a device buffer rendered at once. Off
// by more than ReadyDeadZone, the rate is trimmed by TrimPerLoop per loop of
// difference, at most MaxTrim.
constexpr double ReadyTarget = 1.6;
constexpr double ReadyDeadZone = 0.1;
constexpr double TrimPerLoop = 0.025;
constexpr double MaxTrim = 0.01;
constexpr double ReadySmoothing = 1.0 / 8;

void updateStep(LoopPlayerRecord& p) {
    double trim = 1.0;
    if (p.followBlocks && !p.bidirectional) {
        const double off = p.ready - ReadyTarget;
        if (off > ReadyDeadZone) trim += TrimPerLoop * (off - ReadyDeadZone);
        if (off < -ReadyDeadZone) trim += TrimPerLoop * (off + ReadyDeadZone);
        if (trim > 1 + MaxTrim) trim = 1 + MaxTrim;
        if (trim < 1 - MaxTrim) trim = 1 - MaxTrim;
    }
    const double step = p.deviceRate ? static_cast<double>(p.rate) * trim / p.deviceRate : 0;
    p.step = static_cast<uint64_t>(step * static_cast<double>(One));
}

// Where the loop turns: the oldest waiting block becomes the sample.
void takeWaitingBlock(LoopPlayerRecord& p) {
    if (!p.pendingCount) return;
    std::memcpy(p.sample, p.pending[p.pendingFirst], p.length);
    p.pendingFirst = (p.pendingFirst + 1) % LoopPlayerQueue;
    --p.pendingCount;
    p.silent = false;
}

// The next sample of the looped sequence: 0..L-1 again and again, or back and
// forth 0..L-1..1. A waiting block replaces the sample where the loop turns.
int32_t nextSource(LoopPlayerRecord& p) {
    const int32_t value = p.sample[p.position];
    const uint32_t last = p.length - 1;
    if (!p.bidirectional || p.length == 1) {
        if (++p.position > last) {
            p.position = 0;
            takeWaitingBlock(p);
        }
        return value;
    }
    if ((p.direction > 0 && p.position == last) || (p.direction < 0 && p.position == 0)) {
        p.direction = -p.direction;
        takeWaitingBlock(p);
    }
    p.position = static_cast<uint32_t>(static_cast<int32_t>(p.position) + p.direction);
    return value;
}

void shiftIn(LoopPlayerRecord& p, int32_t value) {
    p.history[0] = p.history[1];
    p.history[1] = p.history[2];
    p.history[2] = p.history[3];
    p.history[3] = value;
}

// Rewinds to the sample's start: the play point on sample 0, silence before it.
void rewind(LoopPlayerRecord& p) {
    p.position = 0;
    p.direction = 1;
    p.phase = 0;
    p.history[0] = 0;
    for (int i = 1; i < 4; ++i) p.history[i] = nextSource(p);
}

double interpolate(const LoopPlayerRecord& p, double t) {
    const double xm1 = p.history[0], x0 = p.history[1], x1 = p.history[2], x2 = p.history[3];
    switch (p.quality) {
    case QualityLinear: return x0 + (x1 - x0) * t;
    case QualityFourPoint:
        // Catmull-Rom: passes through every sample, follows a straight line exactly.
        return x0 + 0.5 * t * (x1 - xm1 + t * (2 * xm1 - 5 * x0 + 4 * x1 - x2 + t * (3 * (x0 - x1) + x2 - xm1)));
    default: return t < 0.5 ? x0 : x1;
    }
}

}  // namespace

void loopPlayerStart(LoopPlayerRecord& p, uint32_t length, bool bidirectional, int32_t quality,
                     uint32_t deviceRate) {
    if (length < 1) length = 1;
    if (length > LoopPlayerCapacity) length = LoopPlayerCapacity;
    std::memset(p.sample, 0, sizeof p.sample);
    p.pendingFirst = 0;
    p.pendingCount = 0;
    p.length = length;
    p.bidirectional = bidirectional;
    p.quality = quality;
    p.playing = false;
    p.deviceRate = deviceRate;
    p.followBlocks = true;
    p.ready = ReadyTarget;
    p.silent = true;
    p.rate = 11025;
    loopPlayerSetRate(p, 11025);
    rewind(p);
}

void loopPlayerSetDeviceRate(LoopPlayerRecord& p, uint32_t deviceRate) {
    p.deviceRate = deviceRate;
    loopPlayerSetRate(p, p.rate);
}

void loopPlayerSetRate(LoopPlayerRecord& p, uint32_t rate) {
    const uint64_t highest = static_cast<uint64_t>(p.deviceRate) * LoopPlayerMaxRateFactor;
    if (rate < LoopPlayerMinRate) rate = LoopPlayerMinRate;
    if (highest && rate > highest) rate = static_cast<uint32_t>(highest);
    p.rate = rate;
    updateStep(p);
}

void loopPlayerWrite(LoopPlayerRecord& p, const uint8_t* block) {
    if (p.pendingCount == LoopPlayerQueue) {
        p.pendingFirst = (p.pendingFirst + 1) % LoopPlayerQueue;
        --p.pendingCount;
    }
    std::memcpy(p.pending[(p.pendingFirst + p.pendingCount) % LoopPlayerQueue], block, p.length);
    ++p.pendingCount;
    // The first block after silence: moving the play point within the
    // silence is not heard, so the stream starts with its sound ready.
    if (p.silent && p.followBlocks && !p.bidirectional && p.pendingCount == 1) {
        p.position = static_cast<uint32_t>((2 - ReadyTarget) * p.length) % p.length;
        p.ready = ReadyTarget;
    }
    const double ready = static_cast<double>(p.length - p.position) / p.length + p.pendingCount;
    p.ready += (ready - p.ready) * ReadySmoothing;
    updateStep(p);
}

void loopPlayerClear(LoopPlayerRecord& p) {
    std::memset(p.sample, 0, sizeof p.sample);
    p.pendingCount = 0;
    p.silent = true;
    for (int32_t& h : p.history) h = 0;
}

void loopPlayerPlay(LoopPlayerRecord& p) {
    rewind(p);
    p.playing = true;
}

void loopPlayerStop(LoopPlayerRecord& p) { p.playing = false; }

void loopPlayerRender(LoopPlayerRecord& p, int16_t* out, uint32_t frames) {
    if (!p.playing) {
        std::memset(out, 0, frames * sizeof *out);
        return;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        while (p.phase >= One) {
            shiftIn(p, nextSource(p));
            p.phase -= One;
        }
        const double t = static_cast<double>(p.phase) / static_cast<double>(One);
        long v = std::lround(interpolate(p, t) * OutputScale);
        if (v > 32767) v = 32767;
        if (v < -32768) v = -32768;
        out[i] = static_cast<int16_t>(v);
        p.phase += p.step;
    }
}
