// The audio output: the sound settings, opening and closing the device, and
// the mixer it plays: the sound unit's stream or the looping sample that
// channel A's blocks overwrite. The emulation thread pushes blocks and sets
// the rate; the user-interface thread opens, closes, plays and stops, always
// while the emulation thread is parked. Every change of the sample and of
// the output stage happens under the device's lock, so the device's own
// thread never reads a half-written block.
#include "sound/sound_output.h"

#include <chrono>
#include <thread>

#include "platform/audio.h"
#include "sound/loop_player.h"
#include "sound/sound.h"
#include "sound/sound_stream.h"

uint32_t soundOn = 1;
uint32_t mixerRate = 44100;
int32_t mixerQuality = 0;
uint32_t mixerBuffer = 50;
uint32_t waveBufferSize = 1024;
uint32_t loopBidirectional = 0;
uint32_t soundMixer = SoundMixerUnit;
uint32_t soundVolume = 100;
uint32_t soundMute = 0;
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

void soundPlayerDefaults() {
    soundMixer = SoundMixerUnit;
    soundVolume = 100;
    soundMute = 0;
}

namespace {

constexpr int OpenAttempts = 10;

LoopPlayerRecord LoopPlayer;
bool soundOpen;
bool openFailed;
uint32_t deviceRate;
uint32_t blocksPushed;
bool classicOpen;     // the device plays the loop player
bool playing = true;  // between soundChannelPlay and soundChannelStop

// The output stage's gain for the settings: 0 to 256.
uint32_t settingsGain() {
    if (soundMute || !playing) return 0;
    return (soundVolume > 100 ? 100 : soundVolume) * 256 / 100;
}

void renderOutput(int16_t* out, uint32_t frames) {
    // Faded out by a pause: silence, and the unit's frames wait for the
    // resume. (Muted, the sound goes on unheard.)
    if (outputStageSilent() && !playing) {
        for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0;
        if (classicOpen) loopPlayerStop(LoopPlayer);
        return;
    }
    if (classicOpen) {
        // The mono sample on both sides, spread from the end so that it can share the buffer.
        loopPlayerRender(LoopPlayer, out, frames);
        for (uint32_t i = frames; i-- > 0;) out[2 * i] = out[2 * i + 1] = out[i];
    } else {
        soundStreamRender(out, frames);
    }
    outputStageApply(out, frames);
}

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
    classicOpen = soundMixer == SoundMixerClassic;
    playing = true;
    outputStageStart(mixerRate ? mixerRate : 44100, settingsGain());
    if (!classicOpen && !soundStreamOpen(mixerRate ? mixerRate : 44100, audioDevice && audioDevice->emulationPaced, mixerQuality)) {
        openFailed = true;
        return false;
    }
    uint32_t rate = 0;
    for (int attempt = 0; audioDevice && attempt < OpenAttempts; ++attempt) {
        rate = audioDevice->open(mixerRate, bufferMilliseconds(), renderOutput);
        if (rate) break;
        if (attempt + 1 < OpenAttempts) std::this_thread::sleep_for(std::chrono::milliseconds(soundOpenRetryMs));
    }
    if (!rate) {
        soundStreamClose();
        openFailed = true;
        return false;
    }
    if (rate != (mixerRate ? mixerRate : 44100)) {
        DeviceLock lock;
        loopPlayerSetDeviceRate(LoopPlayer, rate);
        outputStageStart(rate, settingsGain());
        if (!classicOpen) soundStreamOpen(rate, audioDevice->emulationPaced, mixerQuality);
    }
    deviceRate = rate;
    soundOpen = true;
    openFailed = false;
    return true;
}

void soundOutputClose() {
    if (!soundOpen) return;
    audioDevice->close();
    soundStreamClose();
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

void soundApplyVolume() {
    if (!soundOpen) return;
    DeviceLock lock;
    outputStageTarget(settingsGain());
}

void soundVolumeStep(int32_t delta) {
    int32_t v = static_cast<int32_t>(soundVolume > 100 ? 100 : soundVolume) + delta;
    soundVolume = static_cast<uint32_t>(v < 0 ? 0 : v > 100 ? 100 : v);
    soundMute = 0;
    soundApplyVolume();
}

void soundMuteToggle() {
    soundMute = soundMute ? 0 : 1;
    soundApplyVolume();
}

void soundChannelPlay() {
    if (!soundOpen) return;
    DeviceLock lock;
    loopPlayerPlay(LoopPlayer);
    playing = true;
    outputStageTarget(settingsGain());
}

void soundChannelStop() {
    if (!soundOpen) return;
    DeviceLock lock;
    playing = false;
    outputStageTarget(0);
}

uint32_t soundRateForReload(uint32_t reload, uint32_t prescale) {
    uint32_t d = 0xFFFF - (reload & 0xFFFF);
    if (d == 0) d = 1;
    return static_cast<uint32_t>(16777216ull / (static_cast<uint64_t>(d) * (prescale ? prescale : 1)));
}

void setOutputFrequency(uint32_t reload, uint32_t prescale) {
    if (!soundOpen || !classicOpen) return;
    DeviceLock lock;
    loopPlayerSetRate(LoopPlayer, soundRateForReload(reload, prescale));
}

void pushWaveBlock(const uint8_t* block) {
    ++blocksPushed;
    if (!soundOpen || !classicOpen) return;
    DeviceLock lock;
    loopPlayerWrite(LoopPlayer, block);
}

void clearSoundSample() {
    if (!soundOpen || !classicOpen) return;
    DeviceLock lock;
    loopPlayerClear(LoopPlayer);
}
