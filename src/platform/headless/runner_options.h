// The headless runner's command line: what to run and what to report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunnerKeySpan {
    uint32_t keys;  // KEYINPUT bit order, bit set = held
    uint32_t first, last;
};

struct RunnerPeek {
    uint32_t address, count;
};

struct RunnerDump {
    uint32_t address, length;
    std::string file;
};

struct RunnerOptions {
    std::string cartridge;
    uint32_t frames = 60;
    uint32_t frameSkip = 0;
    std::vector<RunnerKeySpan> keys;
    bool battery = false;
    bool regs = false;
    bool bench = false;
    bool debugPrint = false;  // --debug-print: the game's debug-print lines to stderr
    bool help = false;
    std::vector<RunnerPeek> peeks;
    std::vector<RunnerDump> dumps;
    std::string screenshot;        // --screenshot FILE: the last output frame
    uint32_t screenshotEvery = 0;  // --screenshot-every N DIR: every N-th output frame
    std::string screenshotDir;
    std::string wav;  // --wav FILE: what the sound output plays, as a WAV file
    bool classicMixer = false;  // --sound classic: the loop player instead of the whole sound unit
    std::string saveState;  // --save-state FILE@FRAME: the state after FRAME frames
    uint32_t saveStateFrame = 0;
    std::string loadState;  // --load-state FILE: loaded after the reset, before the first frame
    std::string cpu;        // --cpu interpreter|recompiler|check ("": the build's default)
    uint32_t rewindTest = 0;  // --rewind-test N: rewind the last N frames and run them again
};

extern const char RunnerUsage[];

// Fills options from argv; false with a one-line reason in error.
bool runnerParseOptions(int argc, char** argv, RunnerOptions& options, std::string& error);
// The console keys held during frame (counted from 1).
uint32_t runnerKeysAt(const RunnerOptions& options, uint32_t frame);
