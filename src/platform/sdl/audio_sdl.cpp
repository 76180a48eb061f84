// The SDL audio device. The audio subsystem is started with the device and
// stopped with it, so a machine without sound hardware (or with the dummy or
// disk driver) only sees an open that fails or a stream nobody hears; the
// program never waits on it.
#include "platform/sdl/audio_sdl.h"

#include <SDL.h>

namespace {

SDL_AudioDeviceID device;
AudioRender renderRoutine;

void streamCallback(void*, Uint8* stream, int bytes) {
    renderRoutine(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / (2 * sizeof(int16_t)));
}

// The frames of one callback: SDL keeps about two of them queued, so the
// power of two nearest to half of bufferMs at rate.
Uint16 bufferFrames(uint32_t rate, uint32_t bufferMs) {
    const uint64_t wanted = static_cast<uint64_t>(rate) * bufferMs / 2000;
    uint32_t frames = 64;
    while (frames < 32768 && frames * 3 / 2 < wanted) frames *= 2;
    return static_cast<Uint16>(frames);
}

uint32_t sdlOpen(uint32_t rate, uint32_t bufferMs, AudioRender render) {
    if (device) return 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = bufferFrames(rate, bufferMs);
    want.callback = streamCallback;
    renderRoutine = render;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0 || have.freq <= 0 || have.channels != 2 || have.format != AUDIO_S16SYS) {
        if (device) SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return static_cast<uint32_t>(have.freq);
}

void sdlClose() {
    if (!device) return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void sdlLock() {
    if (device) SDL_LockAudioDevice(device);
}

void sdlUnlock() {
    if (device) SDL_UnlockAudioDevice(device);
}

}  // namespace

const AudioDevice SdlAudioDevice = {sdlOpen, sdlClose, sdlLock, sdlUnlock, false};
