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

// Arrivals in the middle half of the loop need no correction; beyond it the
// rate is trimmed by up to half a percent at the loop point.
constexpr double LagDeadZone = 0.25;
constexpr double TrimPerLag = 0.02;
constexpr double LagSmoothing = 1.0 / 8;

void updateStep(LoopPlayerRecord& p) {
    double trim = 1.0;
    if (p.followBlocks && !p.bidirectional) {
        if (p.lag > LagDeadZone) trim -= TrimPerLag * (p.lag - LagDeadZone);
        if (p.lag < -LagDeadZone) trim -= TrimPerLag * (p.lag + LagDeadZone);
    }
    const double step = p.deviceRate ? static_cast<double>(p.rate) * trim / p.deviceRate : 0;
    p.step = static_cast<uint64_t>(step * static_cast<double>(One));
}

// The next sample of the looped sequence: 0..L-1 again and again, or back and
// forth 0..L-1..1. A waiting block replaces the sample where the loop turns.
int32_t nextSource(LoopPlayerRecord& p) {
    const int32_t value = p.sample[p.position];
    const uint32_t last = p.length - 1;
    if (!p.bidirectional || p.length == 1) {
        if (++p.position > last) {
            p.position = 0;
            if (p.hasPending) {
                std::memcpy(p.sample, p.pending, p.length);
                p.hasPending = false;
            }
        }
        return value;
    }
    if ((p.direction > 0 && p.position == last) || (p.direction < 0 && p.position == 0)) {
        p.direction = -p.direction;
        if (p.hasPending) {
            std::memcpy(p.sample, p.pending, p.length);
            p.hasPending = false;
        }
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
    std::memset(p.pending, 0, sizeof p.pending);
    p.hasPending = false;
    p.length = length;
    p.bidirectional = bidirectional;
    p.quality = quality;
    p.playing = false;
    p.deviceRate = deviceRate;
    p.followBlocks = true;
    p.lag = 0;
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
    std::memcpy(p.pending, block, p.length);
    p.hasPending = true;
    const double place = static_cast<double>(p.position) / p.length - 0.5;
    p.lag += (place - p.lag) * LagSmoothing;
    updateStep(p);
}

void loopPlayerClear(LoopPlayerRecord& p) {
    std::memset(p.sample, 0, sizeof p.sample);
    p.hasPending = false;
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
