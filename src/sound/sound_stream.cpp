// The unit's ring, resampler, rate control and output stage. The ring has one
// writer (the emulation thread) and one reader (the device's render routine);
// its two positions are the only words they share.
#include "sound/sound_stream.h"

#include <speex/speex_resampler.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "sound/sound_unit.h"

bool soundStreamOn;

namespace {

int16_t Ring[StreamCapacity][2];
std::atomic<uint32_t> ringHead, ringTail;  // frames written and read, counting on
// A machine reset's request: the reader skips what was written before it.
std::atomic<uint32_t> ringClearTo;
std::atomic<bool> ringClearWanted;

SpeexResamplerState* resampler;
uint32_t outRate;
bool paced;
int32_t trim;            // ten-thousandths in force
double smoothedFill;
uint64_t dropped;
int16_t lastOut[2];

// Removes what DC the bias and the unipolar tone channels leave (about 2 Hz).
constexpr float DcPole = 1.0f - 2.0f * 3.14159265f * 2.0f / static_cast<float>(SoundRate);
float dcInput[2], dcOutput[2];

// Frames the unit makes in one emulated frame, a little over.
constexpr uint32_t EmulatedFrameInput = 549;

int16_t clamp16(float v) {
    if (v > 32767.0f) return 32767;
    if (v < -32768.0f) return -32768;
    return static_cast<int16_t>(std::lrintf(v));
}

// The trim as a whole number of hertz on the input rate: small fractions
// keep the resampler's phase arithmetic well inside its 32-bit words.
void setTrim(int32_t t) {
    if (t == trim) return;
    trim = t;
    const int64_t hertz = static_cast<int64_t>(SoundRate) * t / 10000;
    speex_resampler_set_rate(resampler, static_cast<spx_uint32_t>(SoundRate + hertz), outRate);
}

// Real-time devices: the ring kept near what one pull takes plus two
// emulated frames (the emulation thread works in frame-sized bursts).
void controlRate(uint32_t frames, uint32_t& tail, uint32_t head) {
    const double wantedInput = static_cast<double>(frames) * static_cast<double>(SoundRate) / outRate;
    const double target = wantedInput + 2.0 * EmulatedFrameInput;
    uint32_t fill = head - tail;
    if (fill > target * 3 + EmulatedFrameInput) {
        const uint32_t keep = static_cast<uint32_t>(target);
        dropped += fill - keep;
        tail = head - keep;
        fill = keep;
        smoothedFill = keep;
    }
    smoothedFill += (fill - smoothedFill) * 0.05;
    double off = (smoothedFill - target) / target;
    if (off > 1) off = 1;
    if (off < -1) off = -1;
    setTrim(static_cast<int32_t>(std::lround(off * static_cast<double>(StreamMaxTrimTenThousandths))));
}

// Frames of silence the ring starts with (set at the open).
uint32_t primeFrames;

void pushSilence(uint32_t frames) {
    uint32_t head = ringHead.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < frames && head - ringTail.load(std::memory_order_acquire) < StreamCapacity; ++i, ++head)
        Ring[head % StreamCapacity][0] = Ring[head % StreamCapacity][1] = 0;
    ringHead.store(head, std::memory_order_release);
}

// Output stage.
uint32_t stageGain, stageTarget;  // 0-256, in 1/65536 steps internally below
uint32_t stageStep;               // per frame, 1/65536 units
uint32_t stageLevel;              // 0 to 256 << 16

}  // namespace

void soundStreamPush(int32_t left, int32_t right) {
    if (!soundStreamOn) return;
    const uint32_t head = ringHead.load(std::memory_order_relaxed);
    if (head - ringTail.load(std::memory_order_acquire) >= StreamCapacity) {
        ++dropped;
        return;
    }
    const float in[2] = {static_cast<float>(left), static_cast<float>(right)};
    int16_t* frame = Ring[head % StreamCapacity];
    for (int c = 0; c < 2; ++c) {
        dcOutput[c] = in[c] - dcInput[c] + DcPole * dcOutput[c];
        dcInput[c] = in[c];
        frame[c] = clamp16(dcOutput[c]);
    }
    ringHead.store(head + 1, std::memory_order_release);
}

bool soundStreamOpen(uint32_t deviceRate, bool emulationPaced, int32_t quality) {
    soundStreamClose();
    int error = 0;
    // The three mixer qualities as the resampler's 4, 6 and 8 (of 10).
    const int level = 4 + 2 * (quality < 0 ? 0 : quality > 2 ? 2 : quality);
    resampler = speex_resampler_init(2, SoundRate, deviceRate, level, &error);
    if (!resampler) return false;
    // The ring starts with an emulated frame of silence, so that the first
    // pull finds enough to resample; and every quality delays the sound as
    // much as the highest does, so that a change of quality does not move
    // the sound in time. (The emulation thread, the ring's writer, is parked
    // while the output opens.)
    SpeexResamplerState* highest = speex_resampler_init(2, SoundRate, deviceRate, 8, &error);
    const uint32_t delay = highest ? static_cast<uint32_t>(speex_resampler_get_input_latency(highest)) : 0;
    if (highest) speex_resampler_destroy(highest);
    const uint32_t own = static_cast<uint32_t>(speex_resampler_get_input_latency(resampler));
    primeFrames = delay + EmulatedFrameInput - own;
    pushSilence(primeFrames);
    outRate = deviceRate;
    paced = emulationPaced;
    trim = 0;
    smoothedFill = 0;
    dropped = 0;
    lastOut[0] = lastOut[1] = 0;
    soundStreamOn = true;
    return true;
}

void soundStreamClear() {
    dcInput[0] = dcInput[1] = dcOutput[0] = dcOutput[1] = 0;
    ringClearTo.store(ringHead.load(std::memory_order_relaxed), std::memory_order_relaxed);
    ringClearWanted.store(true, std::memory_order_release);
    // The new game's sound starts as late after its reset as after an open.
    if (soundStreamOn) pushSilence(primeFrames);
}

void soundStreamClose() {
    soundStreamOn = false;
    if (resampler) speex_resampler_destroy(resampler);
    resampler = nullptr;
}

void soundStreamRender(int16_t* out, uint32_t frames) {
    if (!resampler) {
        std::memset(out, 0, frames * 2 * sizeof *out);
        return;
    }
    // A device pulled on the emulation thread takes everything up to now.
    if (paced) soundUnitCatchUp();
    const uint32_t head = ringHead.load(std::memory_order_acquire);
    uint32_t tail = ringTail.load(std::memory_order_relaxed);
    if (ringClearWanted.exchange(false, std::memory_order_acquire)) {
        const uint32_t to = ringClearTo.load(std::memory_order_relaxed);
        if (static_cast<int32_t>(to - tail) > 0) tail = to;
    }
    if (!paced) controlRate(frames, tail, head);
    uint32_t produced = 0;
    while (produced < frames && tail != head) {
        const uint32_t at = tail % StreamCapacity;
        spx_uint32_t inLength = head - tail;
        if (inLength > StreamCapacity - at) inLength = StreamCapacity - at;
        spx_uint32_t outLength = frames - produced;
        speex_resampler_process_interleaved_int(resampler, Ring[at], &inLength, out + 2 * produced, &outLength);
        tail += inLength;
        produced += outLength;
        if (inLength == 0 && outLength == 0) break;
    }
    ringTail.store(tail, std::memory_order_release);
    if (produced) {
        lastOut[0] = out[2 * produced - 2];
        lastOut[1] = out[2 * produced - 1];
    }
    // Ran dry: the last frame falls away to silence instead of a step.
    for (uint32_t i = produced; i < frames; ++i) {
        lastOut[0] = static_cast<int16_t>(lastOut[0] * 15 / 16);
        lastOut[1] = static_cast<int16_t>(lastOut[1] * 15 / 16);
        out[2 * i] = lastOut[0];
        out[2 * i + 1] = lastOut[1];
    }
}

int32_t soundStreamTrim() { return trim; }
uint64_t soundStreamDropped() { return dropped; }
uint32_t soundStreamFill() { return ringHead.load() - ringTail.load(); }

void outputStageStart(uint32_t deviceRate, uint32_t gain) {
    stageStep = (256u << 16) / (deviceRate * FadeMs / 1000 + 1);
    stageTarget = gain > 256 ? 256 : gain;
    stageGain = stageTarget;
    stageLevel = stageGain << 16;
}

void outputStageTarget(uint32_t gain) { stageTarget = gain > 256 ? 256 : gain; }

bool outputStageApply(int16_t* out, uint32_t frames) {
    const uint32_t target = stageTarget << 16;
    if (stageLevel == target) {
        if (stageTarget == 256) return false;
        for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = static_cast<int16_t>((out[i] * static_cast<int32_t>(stageTarget)) >> 8);
        return stageTarget == 0;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        if (stageLevel < target) stageLevel = target - stageLevel > stageStep ? stageLevel + stageStep : target;
        else if (stageLevel > target) stageLevel = stageLevel - target > stageStep ? stageLevel - stageStep : target;
        const int32_t g = static_cast<int32_t>(stageLevel >> 8);  // 0 to 65536
        out[2 * i] = static_cast<int16_t>((out[2 * i] * g) >> 16);
        out[2 * i + 1] = static_cast<int16_t>((out[2 * i + 1] * g) >> 16);
    }
    stageGain = stageLevel >> 16;
    return stageLevel == 0 && target == 0;
}

bool outputStageSilent() { return stageLevel == 0 && stageTarget == 0; }
