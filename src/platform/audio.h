// The audio device under the sound output: a stream of signed 16-bit mono
// frames that the device pulls from a render routine at its own rate. The
// desktop program uses the SDL device (platform/sdl/audio_sdl.h), the headless
// runner a WAV file (platform/headless/audio_wav.h); with no device every open
// fails and the machine runs on silently. The sample, its loop and the
// resampling are the core's (sound/loop_player.h); the device owns only the
// stream.
#pragma once

#include <cstdint>

// Fills frames frames of output; called with the device's lock held.
using AudioRender = void (*)(int16_t* out, uint32_t frames);

struct AudioDevice {
    // Starts the stream at rate Hz (or the device's own rate if it refuses
    // that) with a buffer of about bufferMs milliseconds; returns the rate it
    // plays at, or 0 if it could not be opened.
    uint32_t (*open)(uint32_t rate, uint32_t bufferMs, AudioRender render);
    void (*close)();
    // Keep the render routine from running (the sample is being changed).
    void (*lock)();
    void (*unlock)();
};

// The device the program chose at start-up; nullptr for none.
extern const AudioDevice* audioDevice;
