// The audio device of the headless runner: what the output would play,
// clocked by emulated time (one frame of the console's 59.73 per second) and
// written as a 16-bit PCM stereo WAV file at the rate the output was opened with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

extern const AudioDevice WavAudioDevice;

// Starts a WAV file at path (written atomically by wavOutputFinish); false
// with a reason if it cannot be created. Makes WavAudioDevice the audio device.
bool wavOutputBegin(const std::string& path, std::string& error);
// Renders what the output plays during one emulated frame.
void wavOutputFrame();
// Writes the file; false with a reason if that failed.
bool wavOutputFinish(std::string& error);
// The frames rendered so far, interleaved left and right, and their rate (for reports and tests).
const std::vector<int16_t>& wavOutputSamples();
uint32_t wavOutputRate();
// The 44-byte header of a 16-bit stereo PCM WAV file of frames frames at rate.
std::vector<uint8_t> wavHeader(uint32_t rate, uint32_t frames);
