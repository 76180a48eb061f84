// The frame benchmark: runs a set of cartridges headless at frame-skip 0
// with no pacing, for a fixed number of frames after a warm-up, several
// times each, and prints emulated frames per second (median and range),
// the speed as a multiple of real time, guest and host instructions per
// frame, and the peak memory.
//
//   bench-frame [--frames N] [--warmup N] [--runs N] [--only TEXT] [--no-callgrind]
//
// Each cartridge runs in a child process of its own, so that its peak
// resident memory is its own. Instructions are counted under callgrind when
// valgrind is installed (this machine's perf counts no instructions): host
// instructions are callgrind's instruction total over the measured frames,
// guest instructions the calls from the execution loop into the instruction
// handlers (ARM instructions whose condition fails are not dispatched and
// not counted).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "video/renderer.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_HAVE_CALLGRIND 1
#else
#define CALLGRIND_TOGGLE_COLLECT
#define BENCH_HAVE_CALLGRIND 0
#endif

namespace {

constexpr double ConsoleFramesPerSecond = 59.7275;

struct Cartridge {
    std::string label;
    std::string file;  // name in the cartridge folder
    uint32_t keys;     // held for the whole run (the demo picks its scene from keys held at start)
};

enum : uint32_t { KeyR = 1u << 8, KeyL = 1u << 9 };

std::vector<Cartridge> cartridgeSet() {
    std::vector<Cartridge> set = {
        {"demo: parallax (mode 0)", "demo", 0},
        {"demo: rotation (mode 1)", "demo", KeyL},
        {"demo: bitmap (mode 4)", "demo", KeyR},
        {"demo_halted", "demo_halted", 0},
    };
    // The CPU-bound and render-bound cartridges of the other benchmarks.
    std::vector<std::string> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KORVALINK_ROM_DIR, error)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".gba" && name.find("bench") != std::string::npos) others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    for (const std::string& name : others) set.push_back({name, name, 0});
    return set;
}

uint32_t framesSeen;
uint32_t frameTarget;

void benchVblank() {
    if (++framesSeen >= frameTarget) CpuState.stopRequest = 1;
}

void runFrames(uint32_t n) {
    frameTarget = framesSeen + n;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
}

bool startCartridge(const Cartridge& cart) {
    if (!memStartup()) return false;
    cpuInitCondTable();
    videoBuildColourTable();
    cartPath = std::string(KORVALINK_ROM_DIR) + "/" + cart.file + ".gba";
    if (!emulLoadCart(cartPath)) return false;
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    CpuState.pressedKeys = cart.keys;
    framesSeen = 0;
    vblankHook = benchVblank;
    return true;
}

struct Options {
    uint32_t frames = 3000, warmup = 300, runs = 5, callgrindFrames = 120;
    std::string only;
    bool callgrind = true;
};

// Child: warm up, then time `runs` runs; writes the frames per second, one a line.
int measureChild(const Cartridge& cart, const Options& o, int fd) {
    if (!startCartridge(cart)) return 3;
    runFrames(o.warmup);
    std::string out;
    for (uint32_t r = 0; r < o.runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        runFrames(o.frames);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out += std::to_string(o.frames / s) + "\n";
    }
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 4;
}

// Under callgrind: collection only while the measured frames run.
int callgrindChild(const Cartridge& cart, const Options& o) {
    if (!startCartridge(cart)) return 3;
    runFrames(o.warmup);
    CALLGRIND_TOGGLE_COLLECT;
    runFrames(o.callgrindFrames);
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
}

struct Result {
    bool ok = false;
    std::vector<double> fps;
    long peakKb = 0;
    double hostPerFrame = -1, guestPerFrame = -1;
};

// Reads callgrind's output: the instruction total, and the calls made by the
// execution loop other than to the clock, the timers and interrupt entry.
void readCallgrind(const std::string& path, uint32_t frames, Result& r) {
    std::ifstream in(path);
    std::string line, fn, cfn;
    double total = -1, guest = 0;
    while (std::getline(in, line)) {
        if (line.rfind("fn=", 0) == 0) fn = line.substr(3);
        else if (line.rfind("cfn=", 0) == 0) cfn = line.substr(4);
        else if (line.rfind("calls=", 0) == 0) {
            if ((fn.find("runLoop") != std::string::npos || fn.find("cpuRun") != std::string::npos) &&
                cfn.find("scanlineEvent") == std::string::npos &&
                cfn.find("timerUpdate") == std::string::npos && cfn.find("cpuEnterIrq") == std::string::npos)
                guest += std::atof(line.c_str() + 6);
        } else if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            total = std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    if (total >= 0) {
        r.hostPerFrame = total / frames;
        r.guestPerFrame = guest / frames;
    }
}

Result measure(const Cartridge& cart, size_t index, const Options& o, const char* self) {
    Result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        _exit(measureChild(cart, o, fds[1]));
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.peakKb = usage.ru_maxrss;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        r.fps.push_back(std::atof(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    std::sort(r.fps.begin(), r.fps.end());
    r.ok = !r.fps.empty();

    if (o.callgrind && BENCH_HAVE_CALLGRIND && std::system("command -v valgrind >/dev/null 2>&1") == 0) {
        const std::string out = (std::filesystem::temp_directory_path() /
                                 ("bench-frame-" + std::to_string(getpid()) + "-" + std::to_string(index) + ".out"))
                                    .string();
        const std::string cmd = "valgrind --tool=callgrind --collect-atstart=no --compress-strings=no "
                                "--compress-pos=no --callgrind-out-file=" + out + " " + self +
                                " --callgrind-child " + std::to_string(index) + " --warmup " +
                                std::to_string(std::min<uint32_t>(o.warmup, 120)) + " --frames " +
                                std::to_string(o.callgrindFrames) + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) readCallgrind(out, o.callgrindFrames, r);
        std::filesystem::remove(out);
    }
    return r;
}

bool parseArgs(int argc, char** argv, Options& o, int& callgrindIndex) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](uint32_t& v) {
            if (i + 1 >= argc) return false;
            v = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            return v > 0;
        };
        if (a == "--frames") {
            if (!next(o.frames)) return false;
            o.callgrindFrames = o.frames;
        } else if (a == "--warmup") {
            if (!next(o.warmup)) return false;
        } else if (a == "--runs") {
            if (!next(o.runs)) return false;
        } else if (a == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else if (a == "--no-callgrind") {
            o.callgrind = false;
        } else if (a == "--callgrind-child" && i + 1 < argc) {
            callgrindIndex = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

std::string number(double v) {
    if (v < 0) return "n/a";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int callgrindIndex = -1;
    if (!parseArgs(argc, argv, o, callgrindIndex)) {
        std::fprintf(stderr,
                     "usage: bench-frame [--frames N] [--warmup N] [--runs N] [--only TEXT] [--no-callgrind]\n");
        return 2;
    }
    const std::vector<Cartridge> set = cartridgeSet();
    if (callgrindIndex >= 0) {
        if (static_cast<size_t>(callgrindIndex) >= set.size()) return 2;
        o.callgrindFrames = o.frames;
        return callgrindChild(set[static_cast<size_t>(callgrindIndex)], o);
    }
    o.callgrindFrames = std::min<uint32_t>(o.callgrindFrames, 120);
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();

    std::printf("frame-skip 0, no pacing, %u frames after %u of warm-up, %u runs; real time = %.4f frames/s\n",
                o.frames, o.warmup, o.runs, ConsoleFramesPerSecond);
    std::printf("%-28s %10s %19s %9s %14s %14s %9s\n", "cartridge", "frames/s", "range (min-max)", "x real",
                "guest ins/fr", "host ins/fr", "peak MB");
    int failures = 0;
    for (size_t i = 0; i < set.size(); ++i) {
        const Cartridge& cart = set[i];
        if (!o.only.empty() && cart.label.find(o.only) == std::string::npos) continue;
        const Result r = measure(cart, i, o, self.c_str());
        if (!r.ok) {
            std::printf("%-28s failed to run\n", cart.label.c_str());
            ++failures;
            continue;
        }
        const double median = r.fps[r.fps.size() / 2];
        const std::string range = number(r.fps.front()) + "-" + number(r.fps.back());
        std::printf("%-28s %10.0f %19s %9.1f %14s %14s %9.1f\n", cart.label.c_str(), median, range.c_str(),
                    median / ConsoleFramesPerSecond, number(r.guestPerFrame).c_str(),
                    number(r.hostPerFrame).c_str(), r.peakKb / 1024.0);
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
