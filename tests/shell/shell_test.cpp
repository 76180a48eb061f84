// The application shell headless: start-up, the pause handshake over many
// cycles with machine state changed while the core is parked, loading from
// outside the menu, the way out with its battery file, the program folder
// and the single-instance lock. One start-up serves the whole program, as
// it does the desktop program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/keys.h"
#include "frontend/shell.h"
#include "platform/display.h"
#include "platform/headless/dialogs_memory.h"
#include "platform/headless/display_memory.h"
#include "sound/sound_output.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

struct StartUp {
    ShellInitResult result;
    void (*output)();
    void (*status)();
    uint32_t frameSkip;
    uint32_t runState;
    uint16_t keys[ConsoleKeys];
    int draws;
    std::string folder;
};
StartUp startUp;

class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        startUp.folder = testScratchDir("shell-program-folder");
        programFolder = startUp.folder;
        unthrottled = true;
        CpuState.frameSkip = 3;  // emulatorInit must set the desktop's 0
        startUp.result = emulatorInit();
        startUp.output = frameOutput;
        startUp.status = drawStatusLine;
        startUp.frameSkip = CpuState.frameSkip;
        startUp.runState = RunState;
        std::memcpy(startUp.keys, keyMap, sizeof keyMap);
        startUp.draws = memoryDisplayDraws;
        emulationThreadStart();
    }
    void TearDown() override { emulationThreadStop(); }
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

// A cartridge of a few ARM instructions: r0 counts up and is stored to 0x02000000 forever.
std::string counterCartridge(const std::string& folder) {
    const uint32_t code[] = {
        0xE3A01402,  // mov r1, #0x02000000
        0xE2800001,  // add r0, r0, #1
        0xE5810000,  // str r0, [r1]
        0xEAFFFFFC,  // b back to the add
    };
    std::vector<uint8_t> image(0x200, 0);
    std::memcpy(image.data(), code, sizeof code);
    const std::string path = folder + "/counter.gba";
    testWriteFile(path, image);
    return path;
}

std::string loadCounter(const std::string& name) {
    const std::string folder = testScratchDir(name);
    std::string error;
    EXPECT_TRUE(shellLoadCartridge(counterCartridge(folder), error)) << error;
    return folder;
}

// Waits (up to seconds) until pred holds.
template <typename Pred>
bool eventually(Pred pred, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(ShellStartUp, SetsTheDesktopDefaultsTakesTheDisplayAndWritesTheLogHeader) {
    ASSERT_EQ(startUp.result, ShellInitOk);
    EXPECT_EQ(startUp.output, &copyFramePortrait);
    EXPECT_EQ(startUp.status, &frameDrawStatusLine);
    EXPECT_EQ(startUp.frameSkip, 0u);
    EXPECT_EQ(startUp.runState, uint32_t(NoCartridge));
    // A X, B Z, Select Backspace, Start Enter, the arrows, R S, L A (SDL scancodes).
    const uint16_t keys[ConsoleKeys] = {27, 29, 42, 40, 79, 80, 82, 81, 22, 4};
    for (int i = 0; i < ConsoleKeys; ++i) EXPECT_EQ(startUp.keys[i], keys[i]) << "console key " << i;
    EXPECT_GT(startUp.draws, 0) << "the menu was drawn";
    const std::vector<uint8_t> log = testReadFile(startUp.folder + "/gbaDebug.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()).rfind("> cbx=2\n> cby=480\n> debug = 2\n", 0), 0u);
}

TEST(ShellHandshake, PauseAndResumeManyTimesNeverRunsTheCoreWhileParked) {
    loadCounter("shell-handshake");
    const int cycles = 100000;
    uint32_t lastCounter = 0;
    int progressed = 0;
    for (int i = 0; i < cycles; ++i) {
        emulationThreadRelease();
        if (i % 1000 == 0) {
            // Now and then the game runs a whole frame before the pause (only shared words are read meanwhile).
            const uint32_t frames = shellFramesRun;
            ASSERT_TRUE(eventually([&] { return shellFramesRun != frames; }));
        }
        pauseEmulation(0);
        ASSERT_EQ(RunState.load(), uint32_t(Paused));
        ASSERT_EQ(CpuState.stopRequest, 2u);
        const uint32_t counter = memRead32(0x02000000);
        progressed += counter != lastCounter;
        // Machine state changed from the menu while parked, as a load or reset would.
        const uint32_t pc = CpuState.reg[15];
        CpuState.reg[3] = uint32_t(i);
        memWrite32(0x02000004, uint32_t(i));
        std::this_thread::yield();
        ASSERT_EQ(memRead32(0x02000000), counter) << "the core ran while parked, cycle " << i;
        ASSERT_EQ(CpuState.reg[15], pc);
        lastCounter = counter;
    }
    EXPECT_GE(progressed, cycles / 1000);
    EXPECT_EQ(memRead32(0x02000004), uint32_t(cycles - 1));
}

TEST(ShellHandshake, APauseWhileNothingRunsIsAcknowledgedAndKeepsTheState) {
    loadCounter("shell-idle-pause");
    ASSERT_EQ(RunState.load(), uint32_t(Loaded));
    pauseEmulation(0);
    EXPECT_EQ(CpuState.stopRequest, 2u);
    EXPECT_EQ(RunState.load(), uint32_t(Loaded)) << "only a running game becomes Paused";
    EXPECT_EQ(memRead32(0x02000000), 0u) << "a loaded game does not run before Run";
    uint32_t frames = shellFramesRun;
    shellStartOrResume();
    ASSERT_TRUE(eventually([&] { return shellFramesRun != frames; }));
    EXPECT_EQ(RunState.load(), uint32_t(Running));
    shellEscape();
    EXPECT_EQ(RunState.load(), uint32_t(Paused));
    EXPECT_NE(memRead32(0x02000000), 0u);
    frames = shellFramesRun;
    shellEscape();
    ASSERT_TRUE(eventually([&] { return shellFramesRun != frames; }));
    shellFocusLost();
    EXPECT_EQ(RunState.load(), uint32_t(Paused));
    EXPECT_EQ(CpuState.stopRequest, 2u);
}

TEST(ShellHandshake, RunWithNoCartridgeDoesNothing) {
    pauseEmulation(0);
    RunState = NoCartridge;
    shellStartOrResume();
    shellEscape();
    EXPECT_EQ(RunState.load(), uint32_t(NoCartridge));
    EXPECT_EQ(CpuState.stopRequest, 2u);
}

TEST(ShellHandshake, TheFrameSkipCommandsTakeZeroToFour) {
    for (uint32_t n : {4u, 0u, 2u}) {
        shellSetFrameSkip(n);
        EXPECT_EQ(CpuState.frameSkip, n);
    }
    shellSetFrameSkip(5);
    EXPECT_EQ(CpuState.frameSkip, 2u);
    shellSetFrameSkip(0);
}

TEST(ShellLoading, AFileThatCannotBeACartridgeIsRefusedAndTheOldGameKept) {
    const std::string folder = loadCounter("shell-refuse");
    const std::string oldPath = cartPath;
    const uint32_t oldSize = cartSize;
    const uint32_t firstWord = memRead32(0x08000000);
    testWriteFile(folder + "/empty.gba", {});
    fs::create_directory(folder + "/folder.gba");
    const std::string hugePath = folder + "/huge.gba";
    testWriteFile(hugePath, {1});
    fs::resize_file(hugePath, uint64_t(romCapacity) + 1);
    struct Case {
        std::string path, reason;
    } cases[] = {
        {folder + "/missing.gba", ""},
        {folder + "/empty.gba", "the image is empty"},
        {folder + "/folder.gba", ""},
        {hugePath, "the image is larger than the ROM buffer"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(shellLoadCartridge(c.path, error)) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
        if (!c.reason.empty()) {
            EXPECT_EQ(error, c.reason) << c.path;
        }
        EXPECT_EQ(cartPath, oldPath);
        EXPECT_EQ(cartSize, oldSize);
        EXPECT_EQ(memRead32(0x08000000), firstWord);
        EXPECT_EQ(RunState.load(), uint32_t(Loaded));
    }
}

TEST(ShellLoading, ANewCartridgeWritesTheOldGamesBatteryFileFirst) {
    const std::string folder = loadCounter("shell-switch");
    memWrite8(0x0E000000, 0x5A);  // SRAM: the first write decides the kind
    memWrite8(0x0E000001, 0xA5);
    const std::string other = testScratchDir("shell-switch-other");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(counterCartridge(other), error)) << error;
    const std::vector<uint8_t> battery = testReadFile(folder + "/counter.crm");
    ASSERT_EQ(battery.size(), size_t(BatteryFileSize));
    EXPECT_EQ(battery[0], 0x5A);
    EXPECT_EQ(battery[1], 0xA5);
    EXPECT_EQ(cartPath, other + "/counter.gba");
    EXPECT_EQ(RunState.load(), uint32_t(Loaded));
}

// The emulation thread hands a copy of the game's save to the writing thread
// during play (the ThreadSanitizer build watches the hand-over); pausing for
// the menu writes a later one at once.
TEST(ShellAutosave, AGamesSaveReachesTheDiskDuringPlayAndOnPausing) {
    const std::string folder = testScratchDir("shell-autosave");
    fs::copy_file(testRomPath("backup_save_often"), folder + "/game.gba");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(folder + "/game.gba", error)) << error;
    unthrottled = false;  // real time, as the player sees it
    const uint32_t handed = batteryCopiesHandedOver();
    shellResumeGame();
    ASSERT_TRUE(eventually([&] { return batteryCopiesHandedOver() > handed; }));
    shellPauseForMenu(0);
    const uint32_t frame = memRead32(0x03000004);
    unthrottled = true;
    batteryWriterStop();
    const std::vector<uint8_t> battery = testReadFile(folder + "/game.crm");
    ASSERT_EQ(battery.size(), size_t(BatteryFileSize));
    EXPECT_EQ(std::string(battery.begin(), battery.begin() + 8), "KVSAVE02");
    uint32_t saved = 0;
    for (int i = 0; i < 4; ++i) saved |= uint32_t(battery[8 + i]) << (8 * i);
    EXPECT_EQ(saved, frame) << "the save of the frame the game was paused in";
}

TEST(ShellQuit, LeavingDuringPlayStopsTheThreadAndLeavesACompleteBatteryFile) {
    const std::string folder = testScratchDir("shell-quit");
    fs::copy_file(testRomPath("demo"), folder + "/demo.gba");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(folder + "/demo.gba", error)) << error;
    const uint32_t frames = shellFramesRun;
    shellResumeGame();
    ASSERT_TRUE(eventually([&] { return shellFramesRun - frames >= 30; }));
    ASSERT_TRUE(shellQuit(error)) << error;
    const std::vector<uint8_t> battery = testReadFile(folder + "/demo.crm");
    ASSERT_EQ(battery.size(), size_t(BatteryFileSize));
    EXPECT_EQ(std::string(battery.begin(), battery.begin() + 4), "KVL1") << "the demo's boot record";
    EXPECT_EQ(battery[4], 1) << "first boot";
    // The program could go on: take the display again and start the thread for the remaining tests.
    focusGuard = false;
    ASSERT_TRUE(displayOpen());
    emulationThreadStart();
}

// The display's connection lost during a frame's output: the way out runs on the game's own thread.
std::atomic<int> quitFromGameThread{0};
bool quitFromGameThreadSaved;
void quitInFrameOutput() {
    if (quitFromGameThread.load() != 0) return;
    std::string error;
    quitFromGameThreadSaved = shellQuitWithoutDisplay(error);
    quitFromGameThread = 1;
}

TEST(ShellQuit, LeavingFromTheGamesOwnThreadDoesNotWaitForItself) {
    const std::string folder = testScratchDir("shell-quit-own-thread");
    fs::copy_file(testRomPath("demo"), folder + "/demo.gba");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(folder + "/demo.gba", error)) << error;
    void (*const output)() = frameOutput;
    const uint32_t frames = shellFramesRun;
    shellResumeGame();
    ASSERT_TRUE(eventually([&] { return shellFramesRun - frames >= 10; }));
    pauseEmulation(0);  // the hook changes only while the thread is parked
    frameOutput = quitInFrameOutput;
    shellResumeGame();
    ASSERT_TRUE(eventually([] { return quitFromGameThread.load() != 0; }, 5)) << "the way out waited for its own thread";
    EXPECT_TRUE(quitFromGameThreadSaved);
    EXPECT_EQ(testReadFile(folder + "/demo.crm").size(), size_t(BatteryFileSize));
    pauseEmulation(0);
    frameOutput = output;
    focusGuard = false;
    debugLogOpenAt(programFolder + "/gbaDebug.txt");
}

TEST(ShellFolder, TheExecutableFolderWhenWritableElseTheUserConfigurationFolder) {
    const std::string writable = testScratchDir("shell-folder-exe");
    EXPECT_EQ(shellChooseProgramFolder(writable), writable);
    const std::string config = testScratchDir("shell-folder-xdg");
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string missing = writable + "/no-such-folder";
    EXPECT_EQ(shellChooseProgramFolder(missing), config + "/korvalink");
    EXPECT_TRUE(fs::is_directory(config + "/korvalink"));
    setenv("XDG_CONFIG_HOME", "relative/path", 1);
    const std::string home = testScratchDir("shell-folder-home");
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(shellChooseProgramFolder(missing), home + "/.config/korvalink") << "a relative XDG folder is ignored";
    setenv("HOME", savedHome.c_str(), 1);
    if (oldXdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST(ShellLock, ASecondInstanceCannotTakeTheLockUntilTheFirstLetsGo) {
    const std::string folder = testScratchDir("shell-lock");
    ASSERT_TRUE(shellLockInstance(folder));
    // A second open of the lock file is refused as a second program's would be.
    EXPECT_FALSE(shellLockInstance(folder));
    shellUnlockInstance();
    EXPECT_TRUE(shellLockInstance(folder)) << "free again once the first let go";
    shellUnlockInstance();
}

}  // namespace
