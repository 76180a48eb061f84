// The nine slots: their file names, the picture written with the state and
// read back, pictures that cannot be read showing as "no picture", and a
// save that fails keeping the older state and picture whole.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/cart_reader.h"
#include "frontend/save_state.h"
#include "frontend/state_slots.h"
#include "state/state_support.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

namespace fs = std::filesystem;

// The demo loaded as a cartridge in a scratch folder, run for some frames.
std::string startDemo(const std::string& name, uint32_t frames) {
    const std::string dir = testScratchDir(name);
    stateTestLoadCart("demo");
    cartPath = dir + "/game.gba";
    fs::copy_file(testRomPath("demo"), cartPath);
    stateTestRunFrames(frames);
    return dir;
}

TEST(StateSlots, SlotsOneAndTwoAreTheHandheldsFilesAndTheRestFollow) {
    const std::string dir = startDemo("slots-names", 1);
    for (int slot = 0; slot < StateSlotCount; ++slot) {
        EXPECT_EQ(slotStatePath(slot), dir + "/game.sv" + std::to_string(slot));
        EXPECT_EQ(slotPicturePath(slot), dir + "/game.sv" + std::to_string(slot) + ".png");
    }
    EXPECT_EQ(slotStatePath(0), stateFilePath(0));
    EXPECT_EQ(slotStatePath(1), stateFilePath(1));
    EXPECT_EQ(slotStatePath(9), "");
    EXPECT_EQ(slotStatePath(-1), "");
}

TEST(StateSlots, ASavedSlotHoldsTheStateAndTheHalvedPictureOfItsFrame) {
    const std::string dir = startDemo("slots-save", 100);
    std::vector<uint8_t> image(StateFileSize);
    stateBuildImage(image.data());
    std::string error;
    ASSERT_TRUE(slotSave(4, error)) << error;
    EXPECT_EQ(testReadFile(dir + "/game.sv4"), image);

    uint16_t expected[SlotPictureWidth * SlotPictureHeight], read[SlotPictureWidth * SlotPictureHeight];
    slotPictureFromFrame(expected);
    ASSERT_TRUE(slotPictureRead(4, read));
    int differing = 0;
    for (int i = 0; i < SlotPictureWidth * SlotPictureHeight; ++i) differing += read[i] != expected[i];
    EXPECT_EQ(differing, 0);
    // Each pixel is the mean of its 2 x 2 square: a picture of one colour stays that colour.
    for (int y = 1; y <= 160; ++y)
        for (int x = 0; x < 240; ++x) FrameBuffer[y][x] = 0xF800;
    slotPictureFromFrame(expected);
    EXPECT_EQ(expected[0], 0xF800);
    EXPECT_EQ(expected[SlotPictureWidth * SlotPictureHeight - 1], 0xF800);

    std::string date, time;
    ASSERT_TRUE(slotSavedAt(4, date, time));
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(time.size(), 8u);
    EXPECT_FALSE(slotSavedAt(5, date, time)) << "an empty slot";

    // Loaded back, the machine is the saved one.
    stateTestRunFrames(20);
    ASSERT_TRUE(slotLoad(4, error)) << error;
    std::vector<uint8_t> after(StateFileSize);
    stateBuildImage(after.data());
    EXPECT_TRUE(after == image);
    EXPECT_FALSE(slotLoad(5, error));
    EXPECT_EQ(error, "no such file");
}

TEST(StateSlots, PicturesThatCannotBeReadShowAsNoPicture) {
    const std::string dir = startDemo("slots-bad-pictures", 30);
    std::string error;
    ASSERT_TRUE(slotSave(2, error)) << error;
    const std::vector<uint8_t> good = testReadFile(dir + "/game.sv2.png");
    uint16_t pixels[SlotPictureWidth * SlotPictureHeight];
    ASSERT_TRUE(slotPictureRead(2, pixels));

    // The good picture with its header's width changed to 240 (its check then fails too).
    std::vector<uint8_t> wrongSize = good;
    wrongSize[16 + 3] = 240;
    std::vector<uint8_t> huge(SlotPictureFileLimit + 1, 0);
    std::copy(good.begin(), good.end(), huge.begin());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"not a PNG", std::vector<uint8_t>(2000, 'x')},
        {"empty", {}},
        {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"another size", wrongSize},
        {"larger than the limit", huge},
        {"only the signature", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
    };
    for (const Case& c : cases) {
        testWriteFile(dir + "/game.sv2.png", c.bytes);
        EXPECT_FALSE(slotPictureRead(2, pixels)) << c.what;
    }
    fs::remove(dir + "/game.sv2.png");
    EXPECT_FALSE(slotPictureRead(2, pixels)) << "missing";
    fs::create_directory(dir + "/game.sv2.png");
    EXPECT_FALSE(slotPictureRead(2, pixels)) << "a folder";
    fs::remove(dir + "/game.sv2.png");
    ::mkfifo((dir + "/game.sv2.png").c_str(), 0600);
    EXPECT_FALSE(slotPictureRead(2, pixels)) << "a FIFO (and no hang)";
    std::string date, time;
    EXPECT_TRUE(slotSavedAt(2, date, time)) << "the state is still there";
}

TEST(StateSlots, ASaveOnAFullDiskKeepsTheOlderSlotAndPictureWhole) {
    const std::string dir = startDemo("slots-full-disk", 30);
    std::string error;
    ASSERT_TRUE(slotSave(6, error)) << error;
    const std::vector<uint8_t> oldState = testReadFile(dir + "/game.sv6");
    const std::vector<uint8_t> oldPicture = testReadFile(dir + "/game.sv6.png");
    stateTestRunFrames(60);

    // A child limited to 100,000 bytes per file: the picture fits, the state does not.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        const bool saved = slotSave(6, why);
        ::_exit(saved ? 1 : why.empty() ? 2 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported success on a full disk; 2: no reason given";
    EXPECT_EQ(testReadFile(dir + "/game.sv6"), oldState);
    EXPECT_EQ(testReadFile(dir + "/game.sv6.png"), oldPicture);
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "game.gba" || name == "game.sv6" || name == "game.sv6.png") << "left behind: " << name;
    }

    // A folder in the picture's place: the save fails and the state is not replaced either.
    fs::remove(dir + "/game.sv6.png");
    fs::create_directory(dir + "/game.sv6.png");
    EXPECT_FALSE(slotSave(6, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(testReadFile(dir + "/game.sv6"), oldState);
}

}  // namespace
