// The audio device under the sound output: a stream of interleaved stereo
// signed 16-bit frames (left, right) that the device pulls from a render
// routine at its own rate. The desktop program uses the SDL device
// (platform/sdl/audio_sdl.h), the headless runner a WAV file
// (platform/headless/audio_wav.h); with no device every open fails and the
// machine runs on silently. The mixers and the resampling are the core's
// (sound/sound_output.h); the device owns only the stream.
#pragma once

#include <cstdint>

// Fills frames stereo frames (2 x frames values, left first); called with
// the device's lock held.
using AudioRender = void (*)(int16_t* out, uint32_t frames);

struct AudioDevice {
    // Starts the stream at rate Hz (or the device's own rate if it refuses
    // that) with a buffer of about bufferMs milliseconds; returns the rate it
    // plays at, or 0 if it could not be opened.
    uint32_t (*open)(uint32_t rate, uint32_t bufferMs, AudioRender render);
    void (*close)();
    // Keep the render routine from running (the output is being changed).
    void (*lock)();
    void (*unlock)();
    // True for a device that pulls on the emulation thread once per emulated
    // frame (a file, a frontend that paces the frames itself): its sound
    // follows emulated time exactly, with no rate control. False for a
    // device that plays in real time on a thread of its own.
    bool emulationPaced;
};

// The device the program chose at start-up; nullptr for none.
extern const AudioDevice* audioDevice;
