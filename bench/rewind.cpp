// The rewind benchmark: what keeping every frame in the rewind ring costs.
// For the demo's three scenes and a few busy cartridges of our own it runs
// frames headless at frame-skip 0 with no pacing and prints, side by side in
// one run, the time of a frame without the ring, the time of one capture
// (the snapshot that joins the ring after every frame) and its share of the
// frame, the bytes one snapshot takes in the ring, and the time of a step
// back (two frames undone and the machine loaded, as the desktop does per
// frame shown while rewinding). Under callgrind (when valgrind is installed)
// it also counts host instructions per frame, per capture and per step back
// with the frame run after it (where code translated again would show), the
// figure that holds on every machine.
//
//   bench-rewind [--frames N] [--warmup N] [--no-callgrind]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "frontend/rewind.h"
#include "video/renderer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define CALLGRIND_DUMP_STATS
#define CALLGRIND_TOGGLE_COLLECT
#define BENCH_HAVE_CALLGRIND 0
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Cartridge {
    const char* label;
    const char* name;
    uint32_t keys;  // held for the whole run (the demo picks its scene from them)
};

enum : uint32_t { KeyR = 1u << 8, KeyL = 1u << 9 };

const Cartridge Cartridges[] = {
    {"demo: parallax (mode 0)", "demo", 0},
    {"demo: rotation (mode 1)", "demo", KeyL},
    {"demo: bitmap (mode 4)", "demo", KeyR},
    {"rewind_busy (8 KB fresh a frame)", "rewind_busy", 0},
    {"demo_bench_render", "demo_bench_render", 0},
    {"dma_bench", "dma_bench", 0},
};

struct Options {
    uint32_t frames = 1200, warmup = 300, callgrindFrames = 60;
    bool callgrind = true;
};

uint32_t framesLeft;

void benchVblank() {
    if (--framesLeft == 0) CpuState.stopRequest = 1;
}

void runFrame() {
    framesLeft = 1;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
}

bool startCartridge(const Cartridge& cart) {
    static bool memories = memStartup();
    if (!memories) return false;
    cpuInitCondTable();
    videoBuildColourTable();
    cartPath = std::string(KORVALINK_ROM_DIR) + "/" + cart.name + ".gba";
    if (!emulLoadCart(cartPath)) return false;
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    CpuState.pressedKeys = cart.keys;
    vblankHook = benchVblank;
    rewindConfigure(rewindFramesFor(Rewind60s));
    return true;
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Result {
    bool ok = false;
    double frameUs = 0, captureUs = 0, stepUs = 0, bytes = 0;
    double hostFrame = -1, hostCapture = -1, hostStep = -1;
};

Result measureHere(const Cartridge& cart, const Options& o) {
    Result r;
    if (!startCartridge(cart)) return r;
    for (uint32_t f = 0; f < o.warmup; ++f) {
        runFrame();
        rewindCapture();
    }
    // Frames alone, then frames with their captures timed one by one.
    auto start = Clock::now();
    for (uint32_t f = 0; f < o.frames; ++f) runFrame();
    r.frameUs = since(start) * 1e6 / o.frames;
    double captures = 0, bytes = 0;
    for (uint32_t f = 0; f < o.frames; ++f) {
        runFrame();
        start = Clock::now();
        rewindCapture();
        captures += since(start);
        bytes += double(rewindLastSnapshotBytes());
    }
    r.captureUs = captures * 1e6 / o.frames;
    r.bytes = bytes / o.frames;
    // Steps back: two frames undone and loaded (the frame run after each is not timed).
    const uint32_t steps = std::min<uint32_t>(o.frames / 4, rewindDepth() / 2);
    double back = 0;
    for (uint32_t i = 0; i < steps; ++i) {
        start = Clock::now();
        if (!rewindBack(2)) break;
        back += since(start);
        runFrame();
        rewindCapture();
    }
    r.stepUs = steps ? back * 1e6 / steps : 0;
    r.ok = true;
    return r;
}

// Under callgrind with collection off at the start: the frames alone go to
// the first dump, the captures alone to the second, the steps back with the
// frame after each to the third.
int callgrindChild(const Cartridge& cart, const Options& o) {
    if (!startCartridge(cart)) return 3;
    for (uint32_t f = 0; f < o.warmup; ++f) {
        runFrame();
        rewindCapture();
    }
    for (uint32_t f = 0; f < o.callgrindFrames; ++f) {
        CALLGRIND_TOGGLE_COLLECT;
        runFrame();
        CALLGRIND_TOGGLE_COLLECT;
        rewindCapture();
    }
    CALLGRIND_DUMP_STATS;
    for (uint32_t f = 0; f < o.callgrindFrames; ++f) {
        runFrame();
        CALLGRIND_TOGGLE_COLLECT;
        rewindCapture();
        CALLGRIND_TOGGLE_COLLECT;
    }
    CALLGRIND_DUMP_STATS;
    for (uint32_t f = 0; f < o.callgrindFrames; ++f) {
        CALLGRIND_TOGGLE_COLLECT;
        const bool back = rewindBack(2);
        runFrame();
        CALLGRIND_TOGGLE_COLLECT;
        if (!back) _exit(4);
        rewindCapture();
    }
    CALLGRIND_DUMP_STATS;
    _exit(0);
}

double callgrindTotal(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    double total = -1;
    while (std::getline(in, line))
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            total = std::atof(line.c_str() + line.find(':') + 1);
    return total;
}

bool runQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void countInstructions(size_t index, const Options& o, const std::string& self, Result& r) {
    if (!o.callgrind || !BENCH_HAVE_CALLGRIND || std::system("command -v valgrind >/dev/null 2>&1") != 0) return;
    const std::string out =
        (std::filesystem::temp_directory_path() / ("bench-rewind-" + std::to_string(getpid()) + ".out")).string();
    const std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                           "--callgrind-out-file=" + out, self, "--callgrind-child",
                                           std::to_string(index), "--warmup", std::to_string(std::min(o.warmup, 120u)),
                                           "--frames", std::to_string(o.callgrindFrames)};
    if (runQuietly(args)) {
        const double frames = callgrindTotal(out + ".1"), captures = callgrindTotal(out + ".2"),
                     steps = callgrindTotal(out + ".3");
        if (frames >= 0) r.hostFrame = frames / o.callgrindFrames;
        if (captures >= 0) r.hostCapture = captures / o.callgrindFrames;
        if (steps >= 0) r.hostStep = steps / o.callgrindFrames;
    }
    std::error_code error;
    for (const char* suffix : {"", ".1", ".2", ".3"}) std::filesystem::remove(out + suffix, error);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int child = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            o.frames = uint32_t(std::strtoul(argv[++i], nullptr, 10));
            o.callgrindFrames = std::min<uint32_t>(o.frames, 60);
        } else if (a == "--warmup" && i + 1 < argc) {
            o.warmup = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--no-callgrind") {
            o.callgrind = false;
        } else if (a == "--callgrind-child" && i + 1 < argc) {
            child = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench-rewind [--frames N] [--warmup N] [--no-callgrind]\n");
            return 2;
        }
    }
    if (o.frames == 0) o.frames = 1;
    if (o.callgrindFrames == 0) o.callgrindFrames = 1;
    const size_t count = sizeof Cartridges / sizeof Cartridges[0];
    if (child >= 0) return size_t(child) < count ? callgrindChild(Cartridges[child], o) : 2;

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::printf("rewind ring at \"60 s\" (%u frames, at most %zu MB), frame-skip 0, no pacing, %u frames after %u of "
                "warm-up\n",
                rewindFramesFor(Rewind60s), RewindMemoryCap >> 20, o.frames, o.warmup);
    std::printf("%-34s %9s %11s %7s %12s %9s %13s %14s %7s %16s\n", "cartridge", "frame us", "capture us", "share",
                "bytes/snap", "back us", "host ins/fr", "host ins/capt", "share", "host ins/back+fr");
    for (size_t i = 0; i < count; ++i) {
        Result r = measureHere(Cartridges[i], o);
        if (!r.ok) {
            std::printf("%-34s cannot be started\n", Cartridges[i].label);
            continue;
        }
        countInstructions(i, o, self, r);
        char host[4][32] = {"n/a", "n/a", "n/a", "n/a"};
        if (r.hostFrame >= 0 && r.hostCapture >= 0) {
            std::snprintf(host[0], sizeof host[0], "%.0f", r.hostFrame);
            std::snprintf(host[1], sizeof host[1], "%.0f", r.hostCapture);
            std::snprintf(host[2], sizeof host[2], "%.1f %%", 100 * r.hostCapture / r.hostFrame);
        }
        if (r.hostStep >= 0) std::snprintf(host[3], sizeof host[3], "%.0f", r.hostStep);
        std::printf("%-34s %9.1f %11.1f %5.1f %% %12.0f %9.1f %13s %14s %7s %16s\n", Cartridges[i].label, r.frameUs,
                    r.captureUs, 100 * r.captureUs / r.frameUs, r.bytes, r.stepUs, host[0], host[1], host[2], host[3]);
    }
    std::printf("ring memory at the end: %zu bytes\n", rewindMemoryUsed());
    return 0;
}
