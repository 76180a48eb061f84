#include "platform/libretro/audio_libretro.h"

#include <cstring>

namespace {

// Console cycles per second and per frame.
constexpr uint64_t ClockRate = 16777216;
constexpr uint64_t FrameCycles = 280896;
// Room for a few frames at the highest mixer rate, should the front end skip a take.
constexpr uint32_t Capacity = 8192;

AudioRender renderRoutine;
uint32_t openRate;
uint64_t frameRemainder;  // frames x ClockRate not yet rendered
int16_t stereo[2 * Capacity];
uint32_t pending;

uint32_t coreOpen(uint32_t rate, uint32_t, AudioRender render) {
    if (rate == 0) return 0;
    renderRoutine = render;
    openRate = rate;
    return rate;
}

void coreClose() { renderRoutine = nullptr; }

void noLock() {}

}  // namespace

const AudioDevice LibretroAudioDevice = {coreOpen, coreClose, noLock, noLock, true};

void libretroAudioStart() {
    audioDevice = &LibretroAudioDevice;
    renderRoutine = nullptr;
    frameRemainder = 0;
    pending = 0;
}

void libretroAudioFrame(uint32_t rate) {
    frameRemainder += FrameCycles * rate;
    uint32_t frames = static_cast<uint32_t>(frameRemainder / ClockRate);
    frameRemainder %= ClockRate;
    if (frames > Capacity - pending) frames = Capacity - pending;
    int16_t* out = stereo + 2 * pending;
    if (renderRoutine) {
        renderRoutine(out, frames);
    } else {
        std::memset(out, 0, 4 * size_t{frames});
    }
    pending += frames;
}

const int16_t* libretroAudioFrames() { return stereo; }
uint32_t libretroAudioFrameCount() { return pending; }
void libretroAudioTaken() { pending = 0; }
