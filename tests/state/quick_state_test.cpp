// The quick save and load of the game screen: reached by the touch regions,
// the pause / busy / resume sequence, the notice over the dimmed picture, and
// the state that a quick load brings back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/cart_reader.h"
#include "frontend/frame_output.h"
#include "frontend/save_state.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "frontend/state_slots.h"
#include "frontend/text.h"
#include "frontend/touch.h"
#include "platform/display.h"
#include "platform/headless/display_memory.h"
#include "state/state_support.h"
#include "support/machine.h"
#include "support/shell_double.h"
#include "video/renderer.h"

namespace {

namespace fs = std::filesystem;

// Saves and loads whole machine states around short runs of a game, and checks the machine, the
// files, the log and the pixels. The fixture loads a cartridge copied to a scratch folder, so
// state files appear beside it as game.sv0, game.sv1 and so on. play runs frames and sets Running;
// an action then comes through a tap, quickStateAction or slotStateAction, and the shell double
// counts pauses and resumes. Snapshots show whether the state changed, and the font bits show
// which pixels the notice should have coloured.
bool glyphBit(char ch, int row, int column) {
    return (Font5x7[(ch - FontFirstChar) * FontRows + row] >> (4 - column)) & 1;
}

class QuickState : public testing::Test {
protected:
    void SetUp() override {
        dir = testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        testMachineStart();
        fs::copy_file(testRomPath("state_backup"), dir + "/game.gba");
        cartPath = dir + "/game.gba";
        ASSERT_TRUE(emulLoadCart(cartPath));
        flashSelectChip(0x10000);
        resetMachine();
        CpuState.frameSkip = 0;
        displayOpen();
        shellDoubleReset();
        layoutSetDefaults();
        orientation = 0;
        // Quick Save 1, Quick Save 2, Quick Load 1 and Quick Load 2 along the bottom of layout H.
        for (int region = 6; region <= 9; ++region) {
            ScreenLayoutRecord& h = ScreenLayout[LayoutH];
            h.x[region] = static_cast<uint16_t>(48 * (region - 6));
            h.y[region] = 280;
            h.width[region] = h.height[region] = 32;
        }
        // Built from the rectangles, so it must follow the loop that places them.
        layoutBuildTapMap(ScreenLayout[LayoutH], false);
        stateTestOpenLog(dir + "/gbaDebug.txt");
    }
    void TearDown() override {
        stateTestLog();
        frameOutput = frameHookNone;
        RunState = NoCartridge;
        CpuState.stopRequest = 0;
        layoutSetDefaults();
    }
    // Runs frames with the picture going to the display, then lets the game "run".
    void play(uint32_t frames) {
        stateTestRunFrames(frames);
        frameOutput = copyFramePortrait;
        RunState = Running;
        CpuState.stopRequest = 0;
    }
    // A tap in the middle of region r (window coordinates: the back buffer's row less 28).
    void tapRegion(int r) { tapWhileRunning(48 * (r - 6) + 16, 280 + 16 - 28); }
    std::string dir;
};

TEST_F(QuickState, SaveThenPlayOnThenLoadComesBackToTheSavedMoment) {
    play(10);
    // Taken before the save, so the comparison after the load also covers changes that the save
    // itself might make to the machine.
    const MachineSnapshot saved = stateTestSnapshot();
    tapRegion(6);
    EXPECT_EQ(fs::file_size(dir + "/game.sv0"), StateFileSize);
    EXPECT_FALSE(fs::exists(dir + "/game.sv1"));
    EXPECT_EQ(shellPauseCalls, 1);
    EXPECT_EQ(shellRunStateAtWait, uint32_t{StateBusy}) << "the file work happens while the state is busy";
    EXPECT_EQ(shellResumeCalls, 1);
    EXPECT_EQ(RunState, uint32_t{Running});
    EXPECT_EQ(CpuState.stopRequest, 0u);

    play(12);
    // Guards the load check: had twelve more frames changed nothing, equality with saved would
    // prove nothing.
    EXPECT_NE(stateTestDifference(saved, stateTestSnapshot()), "");
    tapRegion(8);
    EXPECT_EQ(stateTestDifference(saved, stateTestSnapshot()), "");
    EXPECT_EQ(shellResumeCalls, 2);
    EXPECT_EQ(RunState, uint32_t{Running});
    // The whole log is compared, so order counts: the file is loaded before the hardware registers
    // and the sound are brought up to date, and the resume comes last.
    EXPECT_EQ(stateTestLog(),
              ">> Save state file OK\n>> system resumed\n"
              ">> Load state file OK\n>> Update state with HW-reg OK\n>> Update sound state OK\n>> system resumed\n");
    stateTestOpenLog(dir + "/gbaDebug.txt");
}

// The quick save writes the slot's picture too, of the frame before the
// notice dimmed it; the slot keys save and load any of the nine.
TEST_F(QuickState, SavesWriteTheSlotsPictureAndTheSlotKeysReachEverySlot) {
    play(10);
    uint16_t before[SlotPictureWidth * SlotPictureHeight], read[SlotPictureWidth * SlotPictureHeight];
    // Has to come before the tap, because the save's notice dims FrameBuffer.
    slotPictureFromFrame(before);
    tapRegion(6);
    ASSERT_TRUE(slotPictureRead(0, read));
    EXPECT_TRUE(std::equal(before, before + SlotPictureWidth * SlotPictureHeight, read)) << "the undimmed frame";

    play(5);
    const MachineSnapshot saved = stateTestSnapshot();
    // Slots count from 0 here, so 4 goes to game.sv4, while the notices count from 1: game.sv0 is
    // SLOT#1.
    slotStateAction(true, 4);
    EXPECT_EQ(fs::file_size(dir + "/game.sv4"), StateFileSize);
    EXPECT_TRUE(slotPictureRead(4, read));
    EXPECT_EQ(RunState, uint32_t{Running});
    play(7);
    slotStateAction(false, 6);  // empty: nothing changes but the notice
    EXPECT_NE(stateTestDifference(saved, stateTestSnapshot()), "");
    slotStateAction(false, 4);
    EXPECT_EQ(stateTestDifference(saved, stateTestSnapshot()), "");
    EXPECT_EQ(RunState, uint32_t{Running});
    // One tap and three slot actions: even the load from the empty slot 6 ended in a resume.
    EXPECT_EQ(shellResumeCalls, 4);
    RunState = Paused;
    slotStateAction(true, 5);
    EXPECT_FALSE(fs::exists(dir + "/game.sv5")) << "the keys do nothing while no game runs";
}

TEST_F(QuickState, AMissingSlotShowsItsNoticeAndTheGameGoesOn) {
    play(6);
    const MachineSnapshot before = stateTestSnapshot();
    tapRegion(9);
    EXPECT_EQ(stateTestDifference(before, stateTestSnapshot()), "");
    EXPECT_EQ(shellResumeCalls, 1);
    EXPECT_EQ(RunState, uint32_t{Running});
    EXPECT_EQ(stateTestLog(), ">> Load state file refused: no such file\n>> system resumed\n");
    stateTestOpenLog(dir + "/gbaDebug.txt");
}

TEST_F(QuickState, TheNoticeIsRedWithAWhiteShadowOverTheDimmedPicture) {
    struct NoticeCase {
        int action;
        const char* text;
        const char* file;
    };
    // The order matters: the two saves create the files that the two loads then find, for an empty
    // slot would give a different text.
    const NoticeCase cases[] = {{6, "Saving state to SLOT#1", "game.sv0"},
                                {7, "Saving state to SLOT#2", "game.sv1"},
                                {8, "Loading state from SLOT#1", nullptr},
                                {9, "Loading state from SLOT#2", nullptr}};
    for (const NoticeCase& c : cases) {
        play(8);
        std::vector<uint16_t> picture(&FrameBuffer[0][0], &FrameBuffer[0][0] + FrameLines * FrameWidth);
        const int drawsBefore = memoryDisplayDraws;
        quickStateAction(c.action);
        EXPECT_GT(memoryDisplayDraws, drawsBefore) << "the notice is shown through the frame output";
        if (c.file) {
            EXPECT_TRUE(fs::exists(dir + "/" + c.file)) << c.text;
        }
        const int length = static_cast<int>(std::strlen(c.text));
        int red = 0, white = 0;
        for (int i = 0; i < length; ++i)
            for (int r = 0; r < FontRows; ++r)
                for (int col = 0; col < FontColumns; ++col) {
                    // Characters are 6 pixels apart from x 10, so the 25 characters of the longest
                    // text end at 10 + 144 + 4 = 158, well inside the row.
                    const int x = 10 + 6 * i + col, y = 10 + r;
                    // Glyph pixels are tested first because red wins where the glyph overlaps its
                    // shadow, the same shape one pixel right and down. Shadow pixels beyond the
                    // character's own cell are not looked at.
                    if (glyphBit(c.text[i], r, col)) {
                        EXPECT_EQ(FrameBuffer[y][x], 0xF945) << c.text << " character " << i;
                        ++red;
                    } else if (col > 0 && r > 0 && glyphBit(c.text[i], r - 1, col - 1)) {
                        EXPECT_EQ(FrameBuffer[y][x], 0xFFFF) << c.text << " shadow of character " << i;
                        ++white;
                    }
                }
        // If the font had no bits set, no colour check above would run; these minimum counts keep
        // the test from passing on nothing.
        EXPECT_GT(red, 50);
        EXPECT_GT(white, 10);
        // Away from the text the picture is its dimmed self.
        for (int y = 40; y < 160; y += 13)
            for (int x = 0; x < 240; x += 17)
                ASSERT_EQ(FrameBuffer[y][x], dimPixel(picture[y * FrameWidth + x])) << x << ", " << y;
    }
    EXPECT_EQ(shellPauseCalls, 4);
    EXPECT_EQ(shellResumeCalls, 4);
}

// Whether the FrameBuffer shows text as the notice draws it: red glyphs from (10, 10).
bool noticeReads(const std::string& text, int top = 10) {
    for (size_t i = 0; i < text.size(); ++i)
        for (int r = 0; r < FontRows; ++r)
            for (int col = 0; col < FontColumns; ++col) {
                const int x = 10 + 6 * static_cast<int>(i) + col, y = top + r;
                // Character 38 begins at x 10 + 228 = 238 and reaches 240 at its third column, so
                // for a longer text the comparison stops there, with characters 0 to 37 compared
                // in full.
                if (x >= FrameWidth) return true;  // the rest went to the next row
                // Works both ways: a missing red pixel fails, and so does a red one where the
                // glyph is clear, so a text cannot pass for another that merely contains its
                // pixels.
                if (glyphBit(text[i], r, col) != (FrameBuffer[y][x] == 0xF945)) return false;
            }
    return true;
}

TEST_F(QuickState, AFailedSaveAndAnEmptySlotSaySoInsteadOfTheNotice) {
    fs::create_directories(dir + "/game.sv0");  // a folder where the state file would go
    play(8);
    quickStateAction(6);
    EXPECT_TRUE(noticeReads("Cannot save state to SLOT#1:"));
    EXPECT_TRUE(noticeReads("a folder, not a file", 20)) << "the reason on the second row";
    EXPECT_FALSE(noticeReads("Saving state to SLOT#1"));
    EXPECT_EQ(RunState, uint32_t{Running});
    play(8);
    quickStateAction(9);
    EXPECT_TRUE(noticeReads("No state in SLOT#2"));
    EXPECT_FALSE(noticeReads("Loading state from SLOT#2"));
    play(8);
    quickStateAction(7);  // slot 2 can be written: the plain notice
    EXPECT_TRUE(noticeReads("Saving state to SLOT#2"));
    EXPECT_TRUE(fs::exists(dir + "/game.sv1"));
}

TEST_F(QuickState, OtherActionsDoNothing) {
    play(2);
    // 5 and 10 lie just outside the valid actions 6 to 9; such a call has to return before it
    // pauses the shell.
    for (int action : {-1, 0, 5, 10, 99}) quickStateAction(action);
    EXPECT_EQ(shellPauseCalls, 0);
    EXPECT_EQ(shellResumeCalls, 0);
    EXPECT_FALSE(fs::exists(dir + "/game.sv0"));
}

}  // namespace
