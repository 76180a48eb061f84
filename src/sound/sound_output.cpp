// The audio output: the sound settings, opening and closing the device, and
// the looping sample that channel A's blocks overwrite. The emulation thread
// pushes blocks and sets the rate; the user-interface thread opens, closes,
// plays and stops, always while the emulation thread is parked. Every change
// of the sample happens under the device's lock, so the device's own thread
// never reads a half-written block.
#include "sound/sound_output.h"

#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "sound/loop_player.h"
#include "sound/sound.h"

uint32_t soundOn = 1;
uint32_t mixerRate = 44100;
int32_t mixerQuality = 0;
uint32_t mixerBuffer = 50;
uint32_t waveBufferSize = 1024;
uint32_t loopBidirectional = 0;
uint32_t soundOpenRetryMs = 100;

const AudioDevice* audioDevice = nullptr;

void soundSetDefaults() {
    soundOn = 1;
    mixerRate = 44100;
    mixerQuality = 0;
    mixerBuffer = 50;
    waveBufferSize = 1024;
    loopBidirectional = 0;
}

namespace {

constexpr int OpenAttempts = 10;

LoopPlayerRecord LoopPlayer;
bool soundOpen;
bool openFailed;
uint32_t deviceRate;
uint32_t blocksPushed;

void renderOutput(int16_t* out, uint32_t frames) { loopPlayerRender(LoopPlayer, out, frames); }

// A device buffer between 10 ms and one second, whatever the setting says.
uint32_t bufferMilliseconds() {
    if (mixerBuffer < 10) return 10;
    return mixerBuffer > 1000 ? 1000 : mixerBuffer;
}

struct DeviceLock {
    DeviceLock() { audioDevice->lock(); }
    ~DeviceLock() { audioDevice->unlock(); }
};

}  // namespace

uint32_t soundBlockSize() {
    switch (waveBufferSize) {
    case 512: case 1024: case 2048: case 4096: return waveBufferSize;
    default: return 1024;
    }
}

bool soundOutputOpen() {
    if (soundOpen) soundOutputClose();
    waveBufferSize = soundBlockSize();
    // A fill begun with another block size starts again with the new sample.
    waveFill = 0;
    blocksPushed = 0;
    // The sample is ready before the device first asks for it.
    loopPlayerStart(LoopPlayer, waveBufferSize, loopBidirectional != 0, mixerQuality,
                    mixerRate ? mixerRate : 44100);
    loopPlayerPlay(LoopPlayer);
    uint32_t rate = 0;
    for (int attempt = 0; audioDevice && attempt < OpenAttempts; ++attempt) {
        rate = audioDevice->open(mixerRate, bufferMilliseconds(), renderOutput);
        if (rate) break;
        if (attempt + 1 < OpenAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(soundOpenRetryMs));
    }
    if (!rate) {
        openFailed = true;
        return false;
    }
    {
        DeviceLock lock;
        loopPlayerSetDeviceRate(LoopPlayer, rate);
    }
    deviceRate = rate;
    soundOpen = true;
    openFailed = false;
    return true;
}

void soundOutputClose() {
    if (!soundOpen) return;
    audioDevice->close();
    soundOpen = false;
    deviceRate = 0;
}

bool soundOutputIsOpen() { return soundOpen; }
bool soundOutputFailed() { return openFailed; }
uint32_t soundOutputDeviceRate() { return deviceRate; }
uint32_t soundBlocksPushed() { return blocksPushed; }
uint32_t soundOutputSampleRate() { return soundOpen ? LoopPlayer.rate : 0; }

void soundApplySettings() {
    if (soundOpen) soundOutputClose();
    if (soundOn)
        soundOutputOpen();
    else
        openFailed = false;
}

void soundChannelPlay() {
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerPlay(LoopPlayer);
}

void soundChannelStop() {
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerStop(LoopPlayer);
}

uint32_t soundRateForReload(uint32_t reload) {
    uint32_t d = 0xFFFF - (reload & 0xFFFF);
    if (d == 0) d = 1;
    return 16777216 / d;
}

void setOutputFrequency(uint32_t reload) {
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerSetRate(LoopPlayer, soundRateForReload(reload));
}

void pushWaveBlock(const uint8_t* block) {
    ++blocksPushed;
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerWrite(LoopPlayer, block);
}

void clearSoundSample() {
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerClear(LoopPlayer);
}
