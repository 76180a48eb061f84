// korvalink-run: runs a cartridge with no display for a number of frames and
// reports registers and memory; for tests, benchmarks and CI.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/rewind.h"
#include "frontend/save_state.h"
#include "platform/file_io.h"
#include "platform/headless/audio_wav.h"
#include "runner_options.h"
#include "screenshot.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

namespace {

enum : int {
    ExitRan = 0,
    ExitStartFailed = 1,
    ExitBadArguments = 2,
    ExitLoadFailed = 3,
    ExitStateRefused = 4,
    ExitCheckDiffered = 5,
    ExitRewindDiffered = 6,
};

constexpr double ConsoleFramesPerSecond = 59.7275;

RunnerOptions options;
uint32_t framesRun;
uint32_t framesOutput;
bool statePending;  // --save-state given and not yet written

// --rewind-test: a fingerprint of every picture of the frames to be run
// again, taken in the first run and compared in the second.
std::vector<uint64_t> rewindPictures;
bool rewindReplay;
uint32_t rewindFirstDifference;  // the first frame (counted from 1) whose picture differed, 0 none

uint64_t pictureFingerprint() {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the picture's bytes
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&FrameBuffer[0][0]);
    for (size_t i = 0; i < sizeof FrameBuffer; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

void rewindTestFrame() {
    const uint32_t first = options.frames - options.rewindTest + 1;
    if (framesRun < first) return;
    const uint64_t h = pictureFingerprint();
    if (!rewindReplay)
        rewindPictures.push_back(h);
    else if (h != rewindPictures[framesRun - first] && rewindFirstDifference == 0)
        rewindFirstDifference = framesRun;
}

// At the start of every vertical blank: count the frame, stop after the last
// one, and hold the keys of the next frame; stop for the state save when its
// frame has come.
void runnerVblank() {
    ++framesRun;
    if (options.battery) batteryAutosaveFrame();
    wavOutputFrame();
    if (options.rewindTest) {
        rewindTestFrame();
        CpuState.stopRequest = 1;  // every frame ends at a slice start, where the ring takes it
    }
    if (framesRun >= options.frames) {
        CpuState.stopRequest = 1;
        return;
    }
    CpuState.pressedKeys = runnerKeysAt(options, framesRun + 1);
    if (statePending && framesRun == options.saveStateFrame) CpuState.stopRequest = 1;
}

// Writes the --save-state file once its frame has been run; false if it cannot be written.
bool runnerSaveStateDue() {
    if (!statePending || framesRun < options.saveStateFrame) return true;
    statePending = false;
    CpuState.stopRequest = 2;
    return stateSaveFile(options.saveState);
}

std::string failedScreenshot;

// At every output frame: count it and, when asked, write it as a numbered picture.
std::string runnerOutputClash(const std::string& output, bool stateOutput);

void runnerFrameOutput() {
    ++framesOutput;
    if (options.screenshotEvery == 0 || framesOutput % options.screenshotEvery != 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06u.png", framesRun + 1);
    const std::string path = options.screenshotDir + name;
    // A numbered picture never lands on the game's own files either.
    const std::string clash = runnerOutputClash(path, false);
    if (!clash.empty())
        std::fprintf(stderr, "korvalink-run: --screenshot-every %s is %s: refused\n", path.c_str(), clash.c_str());
    if ((!clash.empty() || !screenshotWrite(path)) && failedScreenshot.empty()) {
        failedScreenshot = path;
        CpuState.stopRequest = 1;
    }
}

int cannotWriteScreenshot(const std::string& path) {
    std::fprintf(stderr, "korvalink-run: cannot write the screenshot %s\n", path.c_str());
    return ExitBadArguments;
}

int badArguments(const std::string& message) {
    std::fprintf(stderr, "korvalink-run: %s\n%s", message.c_str(), RunnerUsage);
    return ExitBadArguments;
}

// Why an existing file could not be loaded, in a few words.
std::string loadFailureReason(const std::string& path) {
    const FileReadResult check = fileReadCheck(path);
    if (check.status == FileReadNotRegular) return "not a regular file";
    if (check.status != FileReadOk) return "cannot be read (" + check.error + ")";
    const uint64_t size = check.fileSize;
    if (size == 0) return "the image is empty";
    if (size > romCapacity)
        return "the image (" + std::to_string(size) + " bytes) is larger than the ROM buffer (" +
               std::to_string(romCapacity) + " bytes)";
    return "cannot be read";
}

// Runs frames until the last one (or a failure ends the run), the ring taking every frame with --rewind-test.
void runFrames(bool& stateWritten) {
    while (true) {
        stateWritten = runnerSaveStateDue();
        if (!stateWritten || framesRun >= options.frames || !failedScreenshot.empty()) return;
        CpuState.stopRequest = 0;
        cpuRun(CpuState);
        if (*cpuCheckDifference()) return;
        if (options.rewindTest) rewindCapture();
    }
}

// --rewind-test: back N frames, run them again, compare; prints the verdict and gives the exit status.
int rewindTest(bool& stateWritten) {
    const uint32_t n = options.rewindTest;
    std::vector<uint16_t> lastPicture(&FrameBuffer[0][0], &FrameBuffer[0][0] + FrameLines * FrameWidth);
    CpuState.stopRequest = 2;
    std::vector<uint8_t> lastImage(StateFileSize), replayImage(StateFileSize);
    stateBuildImage(lastImage.data());
    const uint32_t kept = rewindDepth();
    if (!rewindBack(n)) {
        std::fprintf(stderr, "korvalink-run: --rewind-test %u: only %u frames were kept\n", n, kept);
        return ExitBadArguments;
    }
    framesRun = options.frames - n;
    rewindReplay = true;
    runFrames(stateWritten);
    CpuState.stopRequest = 2;
    stateBuildImage(replayImage.data());
    const bool samePicture = std::equal(lastPicture.begin(), lastPicture.end(), &FrameBuffer[0][0]);
    size_t differingByte = 0;
    while (differingByte < StateFileSize && lastImage[differingByte] == replayImage[differingByte]) ++differingByte;
    if (rewindFirstDifference == 0 && samePicture && differingByte == StateFileSize) {
        std::printf("rewind-test: %u frames rewound and run again: every picture and the machine identical\n", n);
        return ExitRan;
    }
    if (rewindFirstDifference)
        std::printf("rewind-test: %u frames rewound and run again: the picture of frame %u differs\n", n,
                    rewindFirstDifference);
    else if (!samePicture)
        std::printf("rewind-test: %u frames rewound and run again: the last picture differs\n", n);
    else
        std::printf("rewind-test: %u frames rewound and run again: the pictures are identical, the machine differs at "
                    "byte %zu of its state image\n",
                    n, differingByte);
    return ExitRewindDiffered;
}

void printRegisters() {
    for (int i = 0; i < 16; ++i) std::printf("r%d=0x%08x\n", i, CpuState.reg[i]);
    cpuAssembleCpsr();
    std::printf("cpsr=0x%08x\n", CpuState.cpsrImage);
    std::printf("mode=0x%08x\n", CpuState.mode);
}

// What an output file would overwrite that must be kept: the cartridge, its
// battery file, its state files (the state files not for --save-state) or the
// --load-state file, compared as files on disk (device and inode), so that
// no other name of them slips through. Empty when it overwrites nothing of these.
std::string runnerOutputClash(const std::string& output, bool stateOutput) {
    if (fileSamePath(output, cartPath)) return "the cartridge";
    if (fileSamePath(output, replaceExtension("crm"))) return "the cartridge's battery file";
    if (stateOutput) return {};
    for (const char* letters : {"sv0", "sv1"})
        if (fileSamePath(output, replaceExtension(letters))) return "a state file of the cartridge";
    if (!options.loadState.empty() && fileSamePath(output, options.loadState)) return "the --load-state file";
    return {};
}

// Every output file checked before anything is written; false (said on stderr) for the first that clashes.
bool runnerOutputsAllowed() {
    std::vector<std::pair<std::string, std::string>> outputs;  // option, file
    if (!options.screenshot.empty()) outputs.emplace_back("--screenshot", options.screenshot);
    if (!options.wav.empty()) outputs.emplace_back("--wav", options.wav);
    for (const RunnerDump& dump : options.dumps) outputs.emplace_back("--dump", dump.file);
    if (!options.saveState.empty()) outputs.emplace_back("--save-state", options.saveState);
    for (const auto& [option, file] : outputs) {
        const std::string clash = runnerOutputClash(file, option == "--save-state");
        if (clash.empty()) continue;
        std::fprintf(stderr, "korvalink-run: %s %s is %s: refused, nothing is written\n", option.c_str(),
                     file.c_str(), clash.c_str());
        return false;
    }
    return true;
}

bool writeDump(const RunnerDump& dump, std::string& error) {
    AtomicFile file;
    if (!fileAtomicBegin(dump.file, file, error)) return false;
    uint8_t chunk[4096];
    for (uint32_t done = 0; done < dump.length;) {
        const uint32_t n = std::min<uint32_t>(sizeof chunk, dump.length - done);
        for (uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(memRead8(dump.address + done + i));
        fileAtomicWrite(file, chunk, n);
        done += n;
    }
    return fileAtomicCommit(file, error);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!runnerParseOptions(argc, argv, options, error)) return badArguments(error);
    if (options.help) {
        std::fputs(RunnerUsage, stdout);
        return ExitRan;
    }
    // A full disk or a file-size limit makes a write fail with a reason, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::error_code exists;
    if (!std::filesystem::exists(options.cartridge, exists)) return badArguments("no such file: " + options.cartridge);
    cartPath = options.cartridge;
    if (!runnerOutputsAllowed()) return ExitBadArguments;

    if (!options.screenshot.empty() && !screenshotFileWritable(options.screenshot))
        return cannotWriteScreenshot(options.screenshot);
    if (options.screenshotEvery && !screenshotFolderWritable(options.screenshotDir))
        return cannotWriteScreenshot(options.screenshotDir + "/frame-NNNNNN.png");

    std::string wavError;
    if (!options.wav.empty() && !wavOutputBegin(options.wav, wavError)) {
        std::fprintf(stderr, "korvalink-run: cannot write the WAV file %s: %s\n", options.wav.c_str(), wavError.c_str());
        return ExitBadArguments;
    }

    if (!options.cpu.empty()) {
        cpuEngine = options.cpu == "interpreter" ? CpuInterpreter : options.cpu == "recompiler" ? CpuRecompiler : CpuCheck;
        if (cpuEngine != CpuInterpreter && !cpuRecompilerAvailable())
            std::fprintf(stderr, "korvalink-run: this build has no recompiler; the interpreter runs\n");
    }
    if (!memStartup()) {
        std::fprintf(stderr, "korvalink-run: Memory error\n");
        return ExitStartFailed;
    }
    cpuInitCondTable();
    videoBuildColourTable();
    debugLogOpen();
    debugPrintToStderr = options.debugPrint;

    // The Load action: read the image, choose the Flash chip, reset, read the battery file.
    cartPath = options.cartridge;
    if (!emulLoadCart(cartPath)) {
        std::fprintf(stderr, "korvalink-run: cannot load %s: %s\n", cartPath.c_str(),
                     loadFailureReason(cartPath).c_str());
        return ExitLoadFailed;
    }
    debugLog(">> Loaded cart : %s\n", cartPath.c_str());
    flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
    resetMachine();
    int status = ExitRan;
    // A battery file that cannot be used is left alone; the game still runs.
    if (options.battery && !batteryFileLoad()) {
        std::fprintf(stderr, "korvalink-run: %s\n", batteryProblem.c_str());
        status = ExitBadArguments;
    }
    if (!batteryNote.empty()) std::fprintf(stderr, "korvalink-run: %s\n", batteryNote.c_str());

    CpuState.frameSkip = options.frameSkip;
    CpuState.pressedKeys = runnerKeysAt(options, 1);
    vblankHook = runnerVblank;
    frameOutput = runnerFrameOutput;

    // The sound output as the desktop program opens it at start-up (silent without --wav).
    soundMixer = options.classicMixer ? SoundMixerClassic : SoundMixerUnit;
    if (soundOn) soundOutputOpen();

    if (!options.loadState.empty() && !stateLoadFile(options.loadState)) {
        std::fprintf(stderr, "korvalink-run: cannot load the state file %s: %s\n", options.loadState.c_str(),
                     stateRefusalReason().c_str());
        soundOutputClose();
        return ExitStateRefused;
    }
    statePending = !options.saveState.empty();

    if (options.rewindTest) {
        rewindConfigure(options.rewindTest);
        rewindCapture();
    }

    const auto start = std::chrono::steady_clock::now();
    bool stateWritten = true;
    runFrames(stateWritten);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CpuState.stopRequest = 2;
    if (options.rewindTest && stateWritten && failedScreenshot.empty() && !*cpuCheckDifference()) {
        const int verdict = rewindTest(stateWritten);
        if (verdict != ExitRan) status = verdict;
    }

    // A screenshot or state file that cannot be written ends the reports, but
    // the battery file is still written.
    bool report = true;
    if (!stateWritten) {
        std::fprintf(stderr, "korvalink-run: cannot write the state file %s\n", options.saveState.c_str());
        status = ExitBadArguments;
        report = false;
    } else if (!failedScreenshot.empty()) {
        status = cannotWriteScreenshot(failedScreenshot);
        report = false;
    } else if (!options.screenshot.empty() && !screenshotWrite(options.screenshot)) {
        status = cannotWriteScreenshot(options.screenshot);
        report = false;
    }

    soundOutputClose();
    if (!options.wav.empty() && !wavOutputFinish(wavError)) {
        std::fprintf(stderr, "korvalink-run: cannot write the WAV file %s: %s\n", options.wav.c_str(), wavError.c_str());
        status = ExitBadArguments;
    }

    if (report) {
        if (!options.wav.empty())
            std::printf("sound: %u blocks of %u bytes pushed, %zu frames at %u Hz\n", soundBlocksPushed(),
                        soundBlockSize(), wavOutputSamples().size() / 2, wavOutputRate());
        if (options.regs) printRegisters();
        for (const RunnerPeek& peek : options.peeks)
            for (uint32_t i = 0; i < peek.count; ++i)
                std::printf("0x%08x=0x%08x\n", peek.address + 4 * i, memRead32(peek.address + 4 * i));
        for (const RunnerDump& dump : options.dumps) {
            std::string error;
            if (!writeDump(dump, error)) {
                std::fprintf(stderr, "korvalink-run: cannot write %s: %s\n", dump.file.c_str(), error.c_str());
                status = ExitBadArguments;
            }
        }
        if (options.bench) {
            const double fps = seconds > 0 ? framesRun / seconds : 0;
            std::printf("bench: %u frames (%u output) in %.3f s: %.1f frames/s, %.2f times real time\n", framesRun,
                        framesOutput, seconds, fps, fps / ConsoleFramesPerSecond);
        }
    }
    if (*cpuCheckDifference()) status = ExitCheckDiffered;
    if (options.battery && batteryFileSave() == BatterySaveFailed) {
        std::fprintf(stderr, "korvalink-run: %s\n", batteryProblem.c_str());
        status = ExitBadArguments;
    }
    batteryWriterStop();
    return status;
}
