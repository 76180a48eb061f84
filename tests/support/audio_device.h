// An audio device for the tests: it opens at the rate asked for (or refuses a
// set number of times), records what it was asked, and renders on demand.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"

struct TestAudioRecord {
    uint32_t refusals;       // opens still to refuse
    uint32_t ownRate;        // 0: play at the rate asked for; else at this rate
    uint32_t opens;          // open attempts
    uint32_t closes;
    uint32_t locks, unlocks;
    uint32_t askedRate, askedBufferMs;
    AudioRender render;      // while open
};
extern TestAudioRecord TestAudio;
extern const AudioDevice TestAudioDevice;

// A fresh record, TestAudioDevice chosen, the settings at their start values
// and a closed output; retries do not wait.
void testAudioStart();
// Pulls frames stereo frames from the open output (interleaved, left first).
std::vector<int16_t> testAudioRender(uint32_t frames);
