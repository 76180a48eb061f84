// The pacing benchmark: the desktop program's emulation thread running the
// demo at real time, headless. Measures how long 600 frames take from the
// first vertical blank after the resume (600 frame times of 280,896 cycles
// at 16,777,216 Hz: 10.0456 s), drawn frames and with frame skipping, and
// for comparison how long they take unthrottled.
//
//   bench-pacing [--frames N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "cpu/cpu_state.h"
#include "frontend/shell.h"
#include "sound/sound_output.h"

namespace {

double secondsFor(uint32_t frames) {
    const auto waitFor = [](uint32_t target) {
        while (shellFramesRun.load() < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::chrono::steady_clock::now();
    };
    const uint32_t start = shellFramesRun.load();
    shellResumeGame();
    const auto first = waitFor(start + 1);
    const auto last = waitFor(start + 1 + frames);
    pauseEmulation(0);
    return std::chrono::duration<double>(last - first).count();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 600;
    if (argc == 3 && std::string(argv[1]) == "--frames") frames = uint32_t(std::strtoul(argv[2], nullptr, 10));
    if (frames == 0) {
        std::fprintf(stderr, "usage: bench-pacing [--frames N]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korvalink-bench-pacing-" + std::to_string(getpid()));
    fs::create_directories(folder);
    fs::copy_file(std::string(KORVALINK_ROM_DIR) + "/demo.gba", folder / "demo.gba", fs::copy_options::overwrite_existing);
    programFolder = folder.string();
    soundOpenRetryMs = 0;
    if (emulatorInit() != ShellInitOk) return 1;
    emulationThreadStart();
    std::string error;
    if (!shellLoadCartridge((folder / "demo.gba").string(), error)) {
        std::fprintf(stderr, "bench-pacing: %s\n", error.c_str());
        return 1;
    }
    const double expected = frames * ConsoleFrameSeconds;
    std::printf("pacing: %u frames should take %.4f s\n", frames, expected);
    for (uint32_t skip : {0u, 2u}) {
        CpuState.frameSkip = skip;
        const double s = secondsFor(frames);
        std::printf("  frame skip %u: %.4f s (%+.3f %%)\n", skip, s, (s - expected) / expected * 100);
    }
    CpuState.frameSkip = 0;
    unthrottled = true;
    const double fast = secondsFor(frames);
    std::printf("  unthrottled:  %.4f s (%.1f times real time)\n", fast, expected / fast);
    std::string quitError;
    shellQuit(quitError);
    fs::remove_all(folder);
    return 0;
}
