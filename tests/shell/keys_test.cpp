// The key event rules: mapped codes press and release console keys only
// while a game runs, repeats are ignored, the Control page's capture takes
// the next press, controllers press keys by their labels, and the keys
// really held are what a resumed game sees.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu_state.h"
#include "frontend/keys.h"
#include "frontend/shell.h"
#include "platform/display.h"

namespace {

constexpr uint16_t X = 27, Z = 29, Enter = 40, Backspace = 42, Right = 79, Left = 80, Down = 81, Up = 82, S = 22,
                   A = 4, Q = 20;

uint32_t bit(int key) { return 1u << key; }

class Keys : public ::testing::Test {
protected:
    void SetUp() override {
        savedState = RunState;
        std::copy(std::begin(keyMap), std::end(keyMap), savedMap);
        keysSetDefaults(displayGetDefaultKeys());
        keysFillDefaults(displayGetDefaultKeys());
        keysReleaseAll();
        captureActive = false;
        CpuState.pressedKeys = 0;
        RunState = Running;  // the emulation thread stays parked: stopRequest is not 0
    }
    void TearDown() override {
        RunState = savedState;
        std::copy(std::begin(savedMap), std::end(savedMap), keyMap);
        keysReleaseAll();
        keyCaptureDone = [] {};
        CpuState.pressedKeys = 0;
    }
    uint32_t savedState;
    uint16_t savedMap[ConsoleKeys];
};

TEST_F(Keys, TheDefaultKeysPressTheirConsoleKeys) {
    const struct {
        uint16_t code;
        int key;
    } cases[] = {{X, KeyA}, {Z, KeyB}, {Backspace, KeySelect}, {Enter, KeyStart}, {Right, KeyRight},
                 {Left, KeyLeft}, {Up, KeyUp}, {Down, KeyDown}, {S, KeyR}, {A, KeyL}};
    for (const auto& c : cases) {
        keyEvent(c.code, true);
        EXPECT_EQ(CpuState.pressedKeys, bit(c.key)) << "code " << c.code;
        keyEvent(c.code, false);
        EXPECT_EQ(CpuState.pressedKeys, 0u) << "code " << c.code;
    }
}

std::vector<bool> rewindCalls;

// The rewind key is no console key: while a game runs its presses and
// releases go to the rewind hold alone; otherwise only its release does
// (a hold never outlives the game's stop).
TEST_F(Keys, TheRewindKeyHoldsRewindAndPressesNoConsoleKey) {
    EXPECT_EQ(rewindKey, 21) << "R at start, which no console key has";
    rewindCalls.clear();
    rewindKeyHeld = [](bool held) { rewindCalls.push_back(held); };
    keyEvent(rewindKey, true);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
    keyEvent(rewindKey, true);  // a repeat
    keyEvent(rewindKey, false);
    RunState = Paused;
    keyEvent(rewindKey, true);
    keyEvent(rewindKey, false);
    EXPECT_EQ(rewindCalls, (std::vector<bool>{true, false, false}));
    // Mapped to a controller button, the button rewinds.
    RunState = Running;
    const uint16_t kept = rewindKey;
    rewindKey = controllerCode(PadY);
    keyEvent(controllerCode(PadY), true);
    EXPECT_EQ(rewindCalls.back(), true);
    keyEvent(controllerCode(PadY), false);
    EXPECT_EQ(rewindCalls.back(), false);
    rewindKey = kept;
    rewindKeyHeld = [](bool) {};
}

TEST_F(Keys, ACodeMappedToTwoKeysMovesBothAndAnUnmappedCodeNothing) {
    keyMap[KeyB] = X;
    keyEvent(X, true);
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyA) | bit(KeyB));
    keyEvent(Q, true);
    keyEvent(Q, false);
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyA) | bit(KeyB));
    keyEvent(X, false);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
}

TEST_F(Keys, UnmappedEntriesAreNotPressedByCodeZero) {
    keyMap[KeySelect] = 0;
    keyEvent(0, true);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
}

TEST_F(Keys, ARepeatedPressChangesNothingAndAReleaseKeepsKeysHeldByOtherCodes) {
    keyEvent(Right, true);
    keyEvent(controllerCode(PadRight), true);
    keyEvent(Right, true);  // the platform's auto-repeat
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyRight));
    keyEvent(Right, false);
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyRight)) << "the controller still holds Right";
    keyEvent(controllerCode(PadRight), false);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
}

TEST_F(Keys, ControllerInputsPressKeysByTheirLabels) {
    const struct {
        ControllerInput input;
        uint32_t bits;
    } cases[] = {{PadA, bit(KeyA)}, {PadB, bit(KeyB)}, {PadBack, bit(KeySelect)}, {PadStart, bit(KeyStart)},
                 {PadLeftShoulder, bit(KeyL)}, {PadRightShoulder, bit(KeyR)}, {PadUp, bit(KeyUp)},
                 {PadDown, bit(KeyDown)}, {PadLeft, bit(KeyLeft)}, {PadRight, bit(KeyRight)},
                 {PadStickUp, bit(KeyUp)}, {PadStickDown, bit(KeyDown)}, {PadStickLeft, bit(KeyLeft)},
                 {PadStickRight, bit(KeyRight)}, {PadX, 0}, {PadGuide, 0}};
    for (const auto& c : cases) {
        EXPECT_LT(controllerCode(c.input), 0x8000) << "a positive signed 16-bit code";
        keyEvent(controllerCode(c.input), true);
        EXPECT_EQ(CpuState.pressedKeys, c.bits) << "input " << c.input;
        keyEvent(controllerCode(c.input), false);
        EXPECT_EQ(CpuState.pressedKeys, 0u);
    }
}

TEST_F(Keys, OutsideAGameKeysChangeNothingButAreRememberedForTheResume) {
    RunState = Paused;
    keyEvent(X, true);
    keyEvent(Up, true);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
    keyEvent(X, false);  // released during the menu: lost before, so A stuck
    keysRebuildPressed();
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyUp));
}

TEST_F(Keys, TheResumeAsksThePlatformForTheKeysReallyHeld) {
    keyEvent(Left, true);
    keysPollHeld = [] {
        keysSetHeld(80, false);  // Left went up unseen
        keysSetHeld(22, true);   // S went down unseen
    };
    keysRebuildPressed();
    keysPollHeld = [] {};
    EXPECT_EQ(CpuState.pressedKeys, bit(KeyR));
}

TEST_F(Keys, FocusLossForgetsTheHeldKeys) {
    keyEvent(X, true);
    keysReleaseAll();
    keysRebuildPressed();
    EXPECT_EQ(CpuState.pressedKeys, 0u);
}

TEST_F(Keys, TheControlPageCaptureTakesTheNextPressOnly) {
    static int redraws;
    redraws = 0;
    keyCaptureDone = [] { ++redraws; };
    RunState = ControlPage;
    captureActive = true;
    captureIndex = KeyStart;
    keyEvent(Q, false);  // a release is no capture
    EXPECT_TRUE(captureActive);
    keyEvent(Q, true);
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(keyMap[KeyStart], Q);
    EXPECT_EQ(redraws, 1);
    keyEvent(Q, false);
    keyEvent(Z, true);
    EXPECT_EQ(keyMap[KeyStart], Q) << "only one capture";
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(CpuState.pressedKeys, 0u);
    // On any other page a capture flag takes nothing.
    RunState = VideoPage;
    captureActive = true;
    keyEvent(A, true);
    EXPECT_TRUE(captureActive);
    EXPECT_EQ(keyMap[KeyStart], Q);
}

TEST_F(Keys, AnEmptyMapTakesThePlatformDefaultsAndROrLStay) {
    for (uint16_t& k : keyMap) k = 0;
    keyMap[KeyR] = 99;
    keyMap[KeyB] = 98;
    keysFillDefaults(displayGetDefaultKeys());
    const uint16_t want[ConsoleKeys] = {X, Z, Backspace, Enter, Right, Left, Up, Down, 99, 0};
    for (int i = 0; i < ConsoleKeys; ++i) EXPECT_EQ(keyMap[i], want[i]) << "entry " << i;
    // Only entry 0 is looked at: a map with A set is kept whole.
    keyMap[KeyB] = 0;
    keysFillDefaults(displayGetDefaultKeys());
    EXPECT_EQ(keyMap[KeyB], 0);
}

}  // namespace
