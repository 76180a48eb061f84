// The application shell: start-up and shut-down, the emulation thread and its
// handshake, pacing, loading from outside the menu, the ways out, the lock.
//
// The handshake: the user-interface thread stores stopRequest = 1 and waits
// on a condition variable until the emulation thread, after cpuRun has
// returned at the start of a time slice, stores 2. The emulation thread then
// waits on its own condition variable until the user-interface thread lets it
// go (stopRequest 0 and RunState Running) or asks it to end. Only the
// user-interface thread writes RunState. The mutex orders every machine
// state change made while the thread waits before the thread runs again.
#include "frontend/shell.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <vector>
#include <unistd.h>

#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "bus/scanline.h"
#include "cpu/cpu_run.h"
#include "frontend/battery_file.h"
#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/config_file.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/keys.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/rewind.h"
#include "frontend/settings_pages.h"
#include "frontend/screen_layout.h"
#include "frontend/text.h"
#include "frontend/touch.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

std::atomic<bool> fastForward{false};
std::atomic<bool> unthrottled{false};
std::atomic<uint32_t> shellFramesRun{0};
std::atomic<bool> shellKeyPaused{false};
bool quitMessages;
void (*pictureNoticeHook)(const std::string& text, bool warning) = [](const std::string&, bool) {};

namespace {

using Clock = std::chrono::steady_clock;

std::mutex handshakeMutex;
std::condition_variable emulationWake;  // the emulation thread waits here
std::condition_variable stopAcknowledged;  // pauseEmulation waits here
bool threadEnd;  // under handshakeMutex
std::thread emulation;

// Pacing, all on the emulation thread but the restart flag.
std::atomic<bool> paceRestart{true};
Clock::time_point paceStart;
uint64_t paceFrames;
// Later than this behind the reference, pacing starts again from now instead of racing to catch up.
constexpr auto PaceSlack = std::chrono::milliseconds(100);

int lockFd = -1;

// A handover usually completes within microseconds: a short spin before
// blocking spares both threads a sleep and a wake-up.
template <typename Ready>
bool spinUntil(Ready ready) {
    for (int round = 0; round < 200; ++round) {
        if (ready()) return true;
        std::this_thread::yield();
    }
    return ready();
}

bool threadMayGo() {
    const uint32_t stop = CpuState.stopRequest;
    return stop == 1 || (stop == 0 && RunState.load(std::memory_order_acquire) == Running);
}

// Keeps real time at the start of every vertical blank: the frame's time is
// over when its deadline from the reference has passed.
void paceFrame() {
    if (fastForward.load(std::memory_order_relaxed) || unthrottled.load(std::memory_order_relaxed)) {
        paceRestart.store(true, std::memory_order_relaxed);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (paceRestart.exchange(false, std::memory_order_relaxed)) {
        paceStart = now;
        paceFrames = 0;
        return;
    }
    ++paceFrames;
    // The deadline from the reference, not from the last frame, so that no error adds up.
    const Clock::time_point deadline =
        paceStart + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(double(paceFrames) * ConsoleFrameSeconds));
    if (now > deadline + PaceSlack) {
        paceStart = now;
        paceFrames = 0;
        return;
    }
    std::this_thread::sleep_until(deadline);
}

// Set by the frame advance: the emulation thread stops itself at the next vertical blank.
std::atomic<bool> frameStepArmed{false};

// Rewind: while the ring is on, the loop returns at the slice start after
// every vertical blank (stopRequest 3, stored only over a 0 so that a stop
// request is never lost), where the frame joins the ring or, while the
// rewind key is held, the machine goes back two frames and runs one of them
// again to show it: one frame back for each frame of real time.
constexpr uint32_t StopFrameEnd = 3;
std::atomic<bool> rewindHeld{false};

void rewindFrameEnd() {
    rewindCapture();
    if (!rewindHeld.load(std::memory_order_relaxed)) return;
    const uint32_t kept = rewindDepth();
    if (kept) rewindBack(kept >= 2 ? 2 : kept);
}

void shellVblank() {
    batteryAutosaveFrame();
    if (frameStepArmed.exchange(false, std::memory_order_relaxed)) CpuState.stopRequest = 1;
    if (rewindOn()) {
        uint32_t running = 0;
        CpuState.stopRequest.word.compare_exchange_strong(running, StopFrameEnd);
    }
    paceFrame();
    shellFramesRun.fetch_add(1, std::memory_order_relaxed);
}

// The speed line measures running time only: its count starts again whenever the game runs on.
void restartSpeedCount() {
    fpsStartTicks = platformTickCount();
    fpsFrameCount = 0;
    framesDrawn = 0;
}

void emulationThreadBody() {
    std::unique_lock<std::mutex> lock(handshakeMutex);
    for (;;) {
        if (!threadMayGo() && !threadEnd) {
            lock.unlock();
            spinUntil(threadMayGo);
            lock.lock();
        }
        emulationWake.wait(lock, [] { return threadEnd || threadMayGo(); });
        if (CpuState.stopRequest == 1) {
            CpuState.stopRequest = 2;
            stopAcknowledged.notify_all();
            continue;
        }
        if (threadEnd) return;
        lock.unlock();
        cpuRun(CpuState);
        if (CpuState.stopRequest == StopFrameEnd) {
            rewindFrameEnd();
            uint32_t frameEnd = StopFrameEnd;
            CpuState.stopRequest.word.compare_exchange_strong(frameEnd, 0);
        }
        lock.lock();
    }
}

}  // namespace

ShellInitResult emulatorInit() {
    // Defaults.
    soundSetDefaults();
    romCapacity = 0x1000000;
    orientation = 0;
    RunState = NoCartridge;
    framesDrawn = 0;
    fpsFrameCount = 0;
    patchCartEntry = 0;
    CpuState.stopRequest = 0;
    CpuState.frameSkip = 0;  // the handheld's 2 was for its slow processor
    cpuInitCondTable();
    layoutSetDefaults();
    keysSetDefaults(displayGetDefaultKeys());

    // Memories.
    if (!memStartup()) {
        platformMessageBox("", "Memory error");
        return ShellInitMemoryError;
    }

    // Display start-up.
    videoBuildColourTable();
    if (!displayOpen()) return ShellInitDisplayError;
    keysFillDefaults(displayGetDefaultKeys());
    frameOutput = copyFramePortrait;
    drawStatusLine = frameDrawStatusLine;
    vblankHook = shellVblank;

    // The log first, so that a configuration file's corrections are logged.
    debugLogOpenAt(programFolder + "/gbaDebug.txt");
    configRead();
    rewindApplySetting();
    frameOutputSetOrientation(orientation);
    drawMainMenu();

    if (soundOn) soundOutputOpen();

    const DisplayProperties d = displayGetProperties();
    debugLog("> cbx=%d\n", d.xPitch);
    debugLog("> cby=%d\n", d.yPitch);
    debugLog("> debug = %d\n", d.xPitch);
    return ShellInitOk;
}

void emulatorShutdown() {
    configWrite();
    displayClose();
    if (soundOn) soundOutputClose();
    debugLogClose();
}

void emulationThreadStart() {
    {
        std::lock_guard<std::mutex> lock(handshakeMutex);
        threadEnd = false;
    }
    emulation = std::thread(emulationThreadBody);
    // A library that ends the program with exit() finds the thread stopped and joined, never joinable.
    static const bool stopAtExit = std::atexit(emulationThreadStop) == 0;
    (void)stopAtExit;
}

void emulationThreadStop() {
    if (!emulation.joinable()) return;
    // Called on the game's own thread (its frame output found the display gone): it cannot wait for
    // itself; it is at a frame's end, its machine state whole, and the program ends after the saving.
    if (std::this_thread::get_id() == emulation.get_id()) return;
    pauseEmulation(0);
    {
        std::lock_guard<std::mutex> lock(handshakeMutex);
        threadEnd = true;
    }
    emulationWake.notify_all();
    emulation.join();
}

void resumeEmulation() {
    paceRestart.store(true, std::memory_order_relaxed);
    restartSpeedCount();
    { std::lock_guard<std::mutex> lock(handshakeMutex); }
    emulationWake.notify_all();
}

void emulationThreadRelease() {
    paceRestart.store(true, std::memory_order_relaxed);
    restartSpeedCount();
    {
        std::lock_guard<std::mutex> lock(handshakeMutex);
        CpuState.stopRequest = 0;
        RunState = Running;
    }
    emulationWake.notify_all();
}

void pauseEmulation(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(handshakeMutex);
        CpuState.stopRequest = 1;
    }
    emulationWake.notify_all();
    if (soundOn) soundChannelStop();
    const auto acknowledged = [] { return CpuState.stopRequest != 1; };
    if (!emulation.joinable()) {
        CpuState.stopRequest = 2;
    } else if (!spinUntil(acknowledged)) {
        std::unique_lock<std::mutex> lock(handshakeMutex);
        stopAcknowledged.wait(lock, acknowledged);
    }
    if (RunState.load(std::memory_order_relaxed) == Running) RunState = Paused;
    if (ms) waitMs(ms);
}

void shellResumeGame() {
    shellKeyPaused = false;
    rewindHeld = false;  // a key let go while the game was stopped is not seen
    buildGameScreen(orientation == 1);
    keysRebuildPressed();
    emulationThreadRelease();
    if (soundOn) {
        soundChannelPlay();
        soundChannelStop();
        soundChannelPlay();
    }
}

bool shellRewindHold(bool held) {
    if (held == rewindHeld.load(std::memory_order_relaxed)) return true;
    if (held && (RunState.load(std::memory_order_relaxed) != Running || rewindDepth() == 0)) return false;
    rewindHeld = held;
    if (soundOn) {
        if (held)
            soundChannelStop();
        else
            soundChannelPlay();
    }
    return true;
}

void shellTogglePause() {
    if (RunState.load(std::memory_order_relaxed) == Running) {
        pauseEmulation(0);
        shellKeyPaused = true;
    } else if (shellKeyPaused) {
        shellKeyPaused = false;
        shellResumeGame();
    }
}

void shellFrameAdvance() {
    if (!shellKeyPaused || RunState.load(std::memory_order_relaxed) != Paused || !emulation.joinable()) return;
    frameStepArmed = true;
    keysRebuildPressed();
    emulationThreadRelease();
    {
        // The thread stops itself at the frame's vertical blank; a game that never reaches one is stopped here.
        std::unique_lock<std::mutex> lock(handshakeMutex);
        stopAcknowledged.wait_for(lock, std::chrono::seconds(2), [] { return CpuState.stopRequest == 2; });
    }
    frameStepArmed = false;
    pauseEmulation(0);
}

void shellStartOrResume() {
    const uint32_t state = RunState.load(std::memory_order_relaxed);
    if (state == NoCartridge || state == Running) return;
    // The button pressed, reading "Resume" while a game is paused, shown before the game screen.
    mainMenuDrawButton(1, ButtonPressed);
    CpuState.stopRequest = 0;
    showPage();
    waitMs(100);
    shellResumeGame();
}

void shellPauseForMenu(uint32_t ms) {
    if (shellKeyPaused) {  // paused by P: the menu comes up over the picture
        shellKeyPaused = false;
        drawMainMenu();
        return;
    }
    if (RunState.load(std::memory_order_relaxed) != Running) return;
    pauseEmulation(ms);
    // A save the game made just before is not left waiting while the menu shows.
    batteryAutosaveNow();
    drawMainMenu();
}

void shellEscape() {
    const uint32_t state = RunState.load(std::memory_order_relaxed);
    if (shellKeyPaused) {
        shellKeyPaused = false;
        drawMainMenu();
    } else if (state == Running) {
        shellPauseForMenu(0);
    } else if (state == Loaded || state == Paused) {
        shellResumeGame();
    } else {
        pageEscape();
    }
}

void shellFocusLost() {
    if (focusGuard) return;
    shellPauseForMenu(0);
    keysReleaseAll();
    displaySuspend();
}

void shellFocusGained() {
    if (focusGuard) return;
    displayResume();
}

void waitMs(uint32_t ms) {
    const uint32_t start = platformTickCount();
    while (platformTickCount() - start < ms) {
        if (waitMsHook) waitMsHook();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void shellSetFrameSkip(uint32_t skip) {
    if (skip <= 4) CpuState.frameSkip = skip;
}

bool shellLoadCartridge(const std::string& path, std::string& error) {
    if (!cartCheckFile(path, error)) return false;
    if (RunState.load(std::memory_order_relaxed) == Running) pauseEmulation(0);
    return cartLoadChecked(path, error);
}

void shellShowNotice(const std::string& text) {
    shellShowNoticeIn(text, ColourWarning);
}

void shellShowNoticeIn(const std::string& text, uint16_t colour) {
    // Two rows: the text is cut at a space where it can be, and the second row ends in ".." when cut again.
    constexpr int NoticeRow = 297, Columns = BackBufferWidth / 6;
    std::memset(backBuffer + NoticeRow * BackBufferWidth, 0, sizeof(uint16_t) * BackBufferWidth * 18);
    const std::string shown = menuFitText(text, 1000);
    std::string first = shown, second;
    if (static_cast<int>(shown.size()) > Columns) {
        size_t cut = shown.rfind(' ', Columns);
        if (cut == std::string::npos || cut < Columns / 2) cut = Columns;
        first = shown.substr(0, cut);
        second = menuFitText(shown.substr(cut + (shown[cut] == ' ' ? 1 : 0)), Columns);
    }
    drawText(0, NoticeRow + 1, first.c_str(), colour, backBuffer, BackBufferHeight);
    if (!second.empty()) drawText(0, NoticeRow + 10, second.c_str(), colour, backBuffer, BackBufferHeight);
    showPage();
}

namespace {

// The part of every way out that keeps the game's save: the emulation
// thread stopped by the handshake and joined, the battery file written, the
// writing thread done.
bool shellQuitSaving(std::string& error) {
    focusGuard = true;
    emulationThreadStop();
    bool ok = true;
    if (cartSize != 0 && batteryFileSave() == BatterySaveFailed) {
        error = batteryProblem;
        ok = false;
    }
    batteryWriterStop();
    return ok;
}

}  // namespace

bool shellQuit(std::string& error) {
    const bool ok = shellQuitSaving(error);
    // Said while the window is still there: a save that went elsewhere, or one that failed.
    if (quitMessages && (!ok || !batteryNotice.empty())) {
        const std::string text = ok ? "The battery file could not be written beside the cartridge.\nIt is saved in " +
                                          batteryPath
                                    : "Cannot save the game:\n" + error;
        platformMessageBox("Korvalink", text.c_str());
    }
    emulatorShutdown();
    return ok;
}

bool shellQuitWithoutDisplay(std::string& error) {
    const bool ok = shellQuitSaving(error);
    configWrite();
    debugLogClose();
    return ok;
}

std::string shellChooseProgramFolder(const std::string& executableFolder) {
    if (::access(executableFolder.c_str(), W_OK) == 0) return executableFolder;
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.config";
    else
        return executableFolder;
    const std::string folder = base + "/korvalink";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (::access(folder.c_str(), W_OK) != 0) return executableFolder;
    return folder;
}

bool shellLockInstance(const std::string& folder) {
    const std::string path = folder + "/Korvalink.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return true;  // no lock can be had in a folder we cannot write: nothing to protect there
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd = fd;
    return true;
}

namespace {

std::string requestPath(const std::string& folder) { return folder + "/Korvalink.request"; }

}  // namespace

bool shellHandOver(const std::string& folder, const std::string& cartridge) {
    std::string path;
    if (!cartridge.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(cartridge, ec);
        path = ec ? cartridge : absolute.lexically_normal().string();
    }
    const std::string text = path + "\n";
    std::string error;
    if (!fileWriteAtomic(requestPath(folder), text.data(), text.size(), error)) return false;
    // The running program takes the request within a tenth of a second or so.
    for (int i = 0; i < 30; ++i) {
        std::error_code ec;
        if (!std::filesystem::exists(requestPath(folder), ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::remove(requestPath(folder).c_str());
    return false;
}

bool shellTakeRequest(const std::string& folder, std::string& cartridge) {
    std::vector<uint8_t> contents;
    const FileReadResult r = fileReadAll(requestPath(folder), contents, 4096);
    if (r.status == FileReadMissing) return false;
    std::remove(requestPath(folder).c_str());
    std::string text(contents.begin(), contents.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    cartridge = text;
    return true;
}

void shellUnlockInstance() {
    if (lockFd < 0) return;
    ::close(lockFd);
    lockFd = -1;
}
