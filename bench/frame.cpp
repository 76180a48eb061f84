// The frame benchmark: runs a set of cartridges headless at frame-skip 0
// with no pacing, for a fixed number of frames after a warm-up, several
// times each, and prints emulated frames per second (median and range),
// the speed as a multiple of real time, guest and host instructions per
// frame, and the peak memory.
//
//   bench-frame [--frames N] [--warmup N] [--runs N] [--only TEXT] [--no-callgrind]
//   bench-frame --catalogue DIR [--frames N] [--warmup N] [--runs N] [--only TEXT] [--no-callgrind]
//   bench-frame [--catalogue DIR] --list     (the cartridges' labels, one a line)
// --cpu interpreter|recompiler picks the CPU (default: the build's); --cpu both
// measures each cartridge on both, side by side, with the ratios.
// --only TEXT measures the cartridges whose label contains TEXT, --label TEXT the one of that label.
//
// The catalogue mode takes every ".gba" file of a folder instead of our own
// set, presses START for a few frames at the end of the warm-up (as a player
// gets past a title screen), and ends with the median and the slowest tenth
// of the catalogue. By default it measures 1800 frames after 600 of warm-up,
// one run each, and counts instructions over 120 measured frames.
//
// Each cartridge runs in a child process of its own, so that its peak
// resident memory is its own. Instructions are counted under callgrind when
// valgrind is installed (this machine's perf counts no instructions): host
// instructions are callgrind's instruction total over the measured frames,
// guest instructions the calls from the execution loop into the instruction
// handlers over the same frames (ARM instructions whose condition fails are
// not dispatched and not counted, nor are idle-loop passes that were skipped).
#include <fcntl.h>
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
#define CALLGRIND_DUMP_STATS
#define BENCH_HAVE_CALLGRIND 0
#endif

namespace {

constexpr double ConsoleFramesPerSecond = 59.7275;

struct Cartridge {
    std::string label;
    std::string path;
    uint32_t keys;     // held for the whole run (the demo picks its scene from keys held at start)
};

enum : uint32_t { KeyStart = 1u << 3, KeyR = 1u << 8, KeyL = 1u << 9 };

std::string ownCartridge(const std::string& name) { return std::string(KORVALINK_ROM_DIR) + "/" + name + ".gba"; }

std::vector<Cartridge> cartridgeSet() {
    std::vector<Cartridge> set = {
        {"demo: parallax (mode 0)", ownCartridge("demo"), 0},
        {"demo: rotation (mode 1)", ownCartridge("demo"), KeyL},
        {"demo: bitmap (mode 4)", ownCartridge("demo"), KeyR},
        {"demo_halted", ownCartridge("demo_halted"), 0},
    };
    // The CPU-bound and render-bound cartridges of the other benchmarks.
    std::vector<std::string> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KORVALINK_ROM_DIR, error)) {
        const std::string name = entry.path().stem().string();
        if (entry.path().extension() == ".gba" && name.find("bench") != std::string::npos) others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    for (const std::string& name : others) set.push_back({name, ownCartridge(name), 0});
    return set;
}

// Every cartridge file of a folder, by name.
std::vector<Cartridge> catalogueSet(const std::string& folder) {
    std::vector<Cartridge> set;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".gba" && entry.is_regular_file(error))
            set.push_back({entry.path().filename().string(), entry.path().string(), 0});
    }
    std::sort(set.begin(), set.end(), [](const Cartridge& a, const Cartridge& b) { return a.label < b.label; });
    return set;
}

uint32_t framesSeen;
uint32_t frameTarget;
uint32_t heldKeys;
uint32_t startPressFrame;  // 0: never
constexpr uint32_t StartPressFrames = 6;

void benchVblank() {
    ++framesSeen;
    const bool start = startPressFrame && framesSeen + 1 >= startPressFrame &&
                       framesSeen + 1 < startPressFrame + StartPressFrames;
    CpuState.pressedKeys = heldKeys | (start ? uint32_t(KeyStart) : 0u);
    if (framesSeen >= frameTarget) CpuState.stopRequest = 1;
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
    cartPath = cart.path;
    if (!emulLoadCart(cartPath)) return false;
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    CpuState.pressedKeys = heldKeys = cart.keys;
    framesSeen = 0;
    vblankHook = benchVblank;
    return true;
}

struct Options {
    uint32_t frames = 3000, warmup = 300, runs = 5, callgrindFrames = 120;
    std::string only, label, catalogue;
    bool callgrind = true, framesGiven = false, warmupGiven = false, runsGiven = false, list = false;
    bool bothCpus = false;  // --cpu both: every cartridge on the interpreter, then on the recompiler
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

// Under callgrind: the counts of the start and the warm-up go to a dump of
// their own (call counts would otherwise include them), and the measured
// frames end the run at once, so that the last dump holds just them.
int callgrindChild(const Cartridge& cart, const Options& o) {
    if (!startCartridge(cart)) return 3;
    runFrames(o.warmup);
    CALLGRIND_DUMP_STATS;
    runFrames(o.callgrindFrames);
    CALLGRIND_DUMP_STATS;
    _exit(0);
}

struct Result {
    bool ok = false;
    std::vector<double> fps;
    long peakKb = 0;
    double hostPerFrame = -1, guestPerFrame = -1;
};

// Reads callgrind's output: the instruction total, and the calls made by the
// execution loop other than to the clock, the timers, interrupt entry and the
// idle-loop test.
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
                cfn.find("timerUpdate") == std::string::npos && cfn.find("cpuEnterIrq") == std::string::npos &&
                cfn.find("cpuIdle") == std::string::npos)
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

// Runs a program with its output discarded (arguments passed as they are, no
// shell); true if it exited with status 0.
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

Result measure(const Cartridge& cart, size_t index, const Options& o, const std::string& self) {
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
        std::error_code error;
        const std::string out = (std::filesystem::temp_directory_path() /
                                 ("bench-frame-" + std::to_string(getpid()) + "-" + std::to_string(index) + ".out"))
                                    .string();
        // The catalogue's START press comes at the end of the warm-up, so it keeps its whole length there.
        const uint32_t warmup = o.catalogue.empty() ? std::min<uint32_t>(o.warmup, 120) : o.warmup;
        std::vector<std::string> args = {"valgrind", "--tool=callgrind",
                                         "--compress-strings=no", "--compress-pos=no",
                                         "--callgrind-out-file=" + out, self, "--callgrind-child",
                                         std::to_string(index), "--warmup", std::to_string(warmup),
                                         "--frames", std::to_string(o.callgrindFrames)};
        if (!o.catalogue.empty()) {
            args.push_back("--catalogue");
            args.push_back(o.catalogue);
        }
        args.push_back("--cpu");
        args.push_back(cpuEngine == CpuInterpreter ? "interpreter" : "recompiler");
        // Dumps: out.1 the start and warm-up, out.2 the measured frames, out the exit.
        if (runQuietly(args)) readCallgrind(out + ".2", o.callgrindFrames, r);
        for (const char* suffix : {"", ".1", ".2"}) std::filesystem::remove(out + suffix, error);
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
            o.framesGiven = true;
        } else if (a == "--warmup") {
            if (!next(o.warmup)) return false;
            o.warmupGiven = true;
        } else if (a == "--runs") {
            if (!next(o.runs)) return false;
            o.runsGiven = true;
        } else if (a == "--catalogue" && i + 1 < argc) {
            o.catalogue = argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            o.only = argv[++i];
        } else if (a == "--label" && i + 1 < argc) {
            o.label = argv[++i];
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--cpu" && i + 1 < argc) {
            const std::string cpu = argv[++i];
            if (cpu != "interpreter" && cpu != "recompiler" && cpu != "both") return false;
            o.bothCpus = cpu == "both";
            cpuEngine = cpu == "interpreter" ? CpuInterpreter : CpuRecompiler;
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
                     "usage: bench-frame [--catalogue DIR] [--frames N] [--warmup N] [--runs N] [--only TEXT] "
                     "[--label TEXT] [--cpu interpreter|recompiler|both] [--no-callgrind] [--list]\n");
        return 2;
    }
    const bool catalogue = !o.catalogue.empty();
    if (catalogue) {
        if (!o.framesGiven) o.frames = o.callgrindFrames = 1800;
        if (!o.warmupGiven) o.warmup = 600;
        if (!o.runsGiven) o.runs = 1;
        startPressFrame = o.warmup;
    }
    const std::vector<Cartridge> set = catalogue ? catalogueSet(o.catalogue) : cartridgeSet();
    if (callgrindIndex >= 0) {
        if (static_cast<size_t>(callgrindIndex) >= set.size()) return 2;
        o.callgrindFrames = o.frames;
        return callgrindChild(set[static_cast<size_t>(callgrindIndex)], o);
    }
    if (o.list) {
        for (const Cartridge& cart : set) std::printf("%s\n", cart.label.c_str());
        return 0;
    }
    if (catalogue && set.empty()) {
        std::fprintf(stderr, "bench-frame: no .gba files in %s\n", o.catalogue.c_str());
        return 2;
    }
    o.callgrindFrames = std::min<uint32_t>(o.callgrindFrames, 120);
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();

    std::printf("frame-skip 0, no pacing, %u frames after %u of warm-up, %u runs; real time = %.4f frames/s\n",
                o.frames, o.warmup, o.runs, ConsoleFramesPerSecond);
    if (catalogue) std::printf("START held for frames %u to %u\n", o.warmup, o.warmup + StartPressFrames - 1);
    std::printf("%-28s %10s %19s %9s %14s %14s %9s\n", "cartridge", "frames/s", "range (min-max)", "x real",
                "guest ins/fr", "host ins/fr", "peak MB");
    int failures = 0;
    struct Line {
        std::string label;
        double fps, host;
    };
    std::vector<Line> lines;
    for (size_t i = 0; i < set.size(); ++i) {
        const Cartridge& cart = set[i];
        if (!o.only.empty() && cart.label.find(o.only) == std::string::npos) continue;
        if (!o.label.empty() && cart.label != o.label) continue;
        double fpsBy[2] = {0, 0}, hostBy[2] = {-1, -1};
        for (int pass = 0; pass < (o.bothCpus ? 2 : 1); ++pass) {
            if (o.bothCpus) cpuEngine = pass ? CpuRecompiler : CpuInterpreter;
            const std::string label = o.bothCpus ? cart.label + (pass ? " [recomp]" : " [interp]") : cart.label;
            const Result r = measure(cart, i, o, self);
            if (!r.ok) {
                std::printf("%-28s failed to run\n", label.c_str());
                ++failures;
                continue;
            }
            const double median = r.fps[r.fps.size() / 2];
            const std::string range = number(r.fps.front()) + "-" + number(r.fps.back());
            std::printf("%-28s %10.0f %19s %9.1f %14s %14s %9.1f\n", label.c_str(), median, range.c_str(),
                        median / ConsoleFramesPerSecond, number(r.guestPerFrame).c_str(),
                        number(r.hostPerFrame).c_str(), r.peakKb / 1024.0);
            std::fflush(stdout);
            fpsBy[pass] = median;
            hostBy[pass] = r.hostPerFrame;
            lines.push_back({label, median, r.hostPerFrame});
        }
        if (o.bothCpus && fpsBy[0] > 0 && fpsBy[1] > 0) {
            std::printf("%-28s %9.2fx %19s %9s %14s %13s\n", "  recompiler / interpreter", fpsBy[1] / fpsBy[0], "", "",
                        "", hostBy[0] > 0 && hostBy[1] > 0 ? (number(100 * hostBy[1] / hostBy[0]) + "%").c_str() : "n/a");
            std::fflush(stdout);
        }
    }
    if (catalogue && !lines.empty()) {
        // Median, and the mean of the slowest tenth (at least one cartridge).
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.fps < b.fps; });
        const Line& mid = lines[lines.size() / 2];
        const size_t tenth = std::max<size_t>(1, (lines.size() + 9) / 10);
        double fps = 0, host = 0;
        bool hostKnown = true;
        for (size_t i = 0; i < tenth; ++i) {
            fps += lines[i].fps;
            host += lines[i].host;
            hostKnown = hostKnown && lines[i].host >= 0;
        }
        std::printf("\n%zu cartridges\n", lines.size());
        std::printf("%-28s %10.0f %19s %9.1f %14s %14s\n", "median", mid.fps, "", mid.fps / ConsoleFramesPerSecond,
                    "", number(mid.host).c_str());
        const std::string label = "slowest tenth (" + std::to_string(tenth) + ", mean)";
        std::printf("%-28s %10.0f %19s %9.1f %14s %14s\n", label.c_str(), fps / tenth, "",
                    fps / tenth / ConsoleFramesPerSecond, "", hostKnown ? number(host / tenth).c_str() : "n/a");
        std::printf("%-28s %10.0f %19s %9.1f %14s %14s\n", ("slowest: " + lines[0].label).c_str(), lines[0].fps, "",
                    lines[0].fps / ConsoleFramesPerSecond, "", number(lines[0].host).c_str());
    }
    return failures ? 1 : 0;
}
