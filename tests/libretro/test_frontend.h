// A small libretro front end of our own for the core's tests: it opens
// korvalink_libretro.so with dlopen, answers the environment calls a core
// makes, holds the pad's keys, and keeps every picture and sound frame the
// core hands it. Also the headless runner's output (pictures, WAV, state
// files) for comparing with the core's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libretro-common/libretro.h"

// The core's entry points, as dlsym finds them.
struct CoreApi {
    void* handle = nullptr;
    unsigned (*apiVersion)();
    void (*setEnvironment)(retro_environment_t);
    void (*setVideoRefresh)(retro_video_refresh_t);
    void (*setAudioSample)(retro_audio_sample_t);
    void (*setAudioSampleBatch)(retro_audio_sample_batch_t);
    void (*setInputPoll)(retro_input_poll_t);
    void (*setInputState)(retro_input_state_t);
    void (*init)();
    void (*deinit)();
    void (*getSystemInfo)(retro_system_info*);
    void (*getSystemAvInfo)(retro_system_av_info*);
    void (*setControllerPortDevice)(unsigned, unsigned);
    void (*reset)();
    void (*run)();
    size_t (*serializeSize)();
    bool (*serialize)(void*, size_t);
    bool (*unserialize)(const void*, size_t);
    void (*cheatReset)();
    void (*cheatSet)(unsigned, bool, const char*);
    bool (*loadGame)(const retro_game_info*);
    bool (*loadGameSpecial)(unsigned, const retro_game_info*, size_t);
    void (*unloadGame)();
    unsigned (*getRegion)();
    void* (*getMemoryData)(unsigned);
    size_t (*getMemorySize)(unsigned);
};

// One picture as the core handed it: 240 x 160 RGB565, or a repeat (nullptr data).
struct CoreFrame {
    bool repeated = false;
    std::vector<uint16_t> pixels;
};

struct FrontEndRecord {
    CoreApi core;
    std::string missingSymbol;  // the first entry point dlsym did not find
    bool canDupe = true;
    std::map<std::string, std::string> options;  // key -> value the front end answers
    std::map<std::string, std::string> declared; // key -> "Label; a|b|c" as the core declared them
    bool optionsChanged = false;
    bool refuseRgb565 = false;
    int pixelFormat = -1;
    std::vector<retro_input_descriptor> inputs;
    std::vector<std::string> inputNames;
    std::vector<retro_memory_descriptor> memoryMap;
    std::vector<std::string> log;  // "LEVEL text" lines
    uint32_t keys = 0;             // KEYINPUT bit order
    uint32_t polls = 0;
    std::vector<CoreFrame> frames;
    std::vector<int16_t> sound;    // interleaved stereo
    uint32_t singleSamples = 0;    // frames given through the one-sample callback
};
extern FrontEndRecord Front;

// Opens the core and calls retro_set_environment and retro_init; false with a reason.
bool frontOpen(std::string& error);
// retro_deinit and dlclose.
void frontClose();
bool frontLoad(const std::string& path);
void frontUnload();
// Runs frames frames; keysAt (frame counted from 1 since the load) gives the pad.
void frontRun(uint32_t frames);
void frontRunWithKeys(uint32_t frames, uint32_t firstFrame, uint32_t (*keysAt)(uint32_t frame));
std::vector<uint8_t> frontSerialize();
// Clears the recorded pictures, sound and log.
void frontForget();

std::string coreLibraryPath();
std::string romPath(const std::string& name);
std::string scratchFolder(const std::string& name);

// A picture as RGB565 fields (any 8-bit expansion of them reduces exactly).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
};
bool readPng(const std::string& path, Picture& picture);

// Runs korvalink-run with the arguments; true if it ended with status 0.
bool runRunner(const std::vector<std::string>& args, std::string* output = nullptr);
struct WavSound {
    uint32_t rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved as in the file
};
bool readWav(const std::string& path, WavSound& wav);
std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Shell quoting of one argument.
std::string quoted(const std::string& s);
