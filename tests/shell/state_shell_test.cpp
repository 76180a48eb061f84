// Quick save and load and the configuration file with the real shell: the
// pause handshake with the running emulation thread, and settings that
// survive the way out and the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/config_file.h"
#include "frontend/frame_output.h"
#include "frontend/keys.h"
#include "frontend/save_state.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "platform/display.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

template <typename Pred>
bool waitFor(Pred pred, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The state_backup cartridge counts its frames in the result word at 0x03000004
// (read only while the game is paused).
uint32_t cartFrames() { return memRead32(0x03000004); }

// Waits until the shell has counted frames more frames.
bool framesPass(uint32_t frames) {
    const uint32_t start = shellFramesRun;
    return waitFor([&] { return shellFramesRun - start >= frames; });
}

TEST(ShellQuickState, SaveThenLoadWhileTheGameRunsGoesBackToTheSavedFrame) {
    const std::string folder = testScratchDir("shell-quick-state");
    fs::copy_file(testRomPath("state_backup"), folder + "/game.gba");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(folder + "/game.gba", error)) << error;
    shellResumeGame();
    ASSERT_TRUE(framesPass(30));

    quickStateAction(6);
    EXPECT_EQ(RunState.load(), uint32_t(Running));
    const std::vector<uint8_t> state = testReadFile(folder + "/game.sv0");
    ASSERT_EQ(state.size(), size_t(StateFileSize));
    uint32_t savedFrames;
    std::memcpy(&savedFrames, state.data() + StateIwramOffset + 4, 4);
    EXPECT_GE(savedFrames, 20u);

    // The game runs on after the save, far past the saved frame.
    ASSERT_TRUE(framesPass(600)) << "the game did not resume";
    quickStateAction(8);
    pauseEmulation(0);
    const uint32_t loadedFrames = cartFrames();
    EXPECT_GE(loadedFrames, savedFrames);
    EXPECT_LT(loadedFrames, savedFrames + 300) << "the load did not bring the saved moment back";
    shellResumeGame();
    ASSERT_TRUE(framesPass(5)) << "the game did not resume after the load";
    pauseEmulation(0);
    EXPECT_GT(cartFrames(), loadedFrames);
}

TEST(ShellConfiguration, SettingsChangedAndLeftByTheWayOutAreFoundOnTheNextStart) {
    const std::string folder = testScratchDir("shell-settings");
    fs::copy_file(testRomPath("demo"), folder + "/demo.gba");
    std::string error;
    ASSERT_TRUE(shellLoadCartridge(folder + "/demo.gba", error)) << error;
    // What the pages would change: a key, the frame skip, the orientation, a region.
    keyMap[KeyB] = 0x1234;
    CpuState.frameSkip = 3;
    orientation = 1;
    frameOutputSetOrientation(1);
    ScreenLayout[LayoutV].x[0] = 200, ScreenLayout[LayoutV].y[0] = 100;
    ScreenLayout[LayoutV].width[0] = ScreenLayout[LayoutV].height[0] = 32;
    ASSERT_TRUE(shellQuit(error)) << error;
    ASSERT_EQ(fs::file_size(programFolder + "/Korvalink.cfg"), size_t(ConfigFileSize));

    // The next start: start values first, then the file.
    keyMap[KeyB] = 0;
    CpuState.frameSkip = 0;
    orientation = 0;
    frameOutputSetOrientation(0);
    layoutSetDefaults();
    ASSERT_TRUE(configRead());
    EXPECT_EQ(keyMap[KeyB], 0x1234);
    EXPECT_EQ(CpuState.frameSkip, 3u);
    EXPECT_EQ(orientation, 1u);
    EXPECT_EQ(frameOutput, copyFrameLandscape);
    EXPECT_EQ(ScreenLayout[LayoutV].x[0], 200);
    EXPECT_EQ(ScreenLayout[LayoutV].width[0], 32);

    // Back to what the other tests expect, and the program going on.
    orientation = 0;
    frameOutputSetOrientation(0);
    layoutSetDefaults();
    CpuState.frameSkip = 0;
    focusGuard = false;
    ASSERT_TRUE(displayOpen());
    emulationThreadStart();
}

}  // namespace
