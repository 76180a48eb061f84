// The battery file rules of the front end: the debug-log lines and user
// messages for files too large, unreadable, the cartridge itself, or unwritable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// Checks how batteryFileLoad and batteryFileSave treat the file game.crm that belongs to a
// cartridge, judged by their results, the shared strings batteryPath, batteryProblem, batteryNote
// and batteryNotice, the backup arrays, the debug log and the bytes on disk. Each test works in a
// scratch directory named after itself, with a cartridge of 256 zero bytes and an open log.
// cartPath has to be set before the load, since the battery file's place follows from it, and the
// load comes before the save, because a refused load makes the save answer BatteryNotInUse.
class BatteryRules : public testing::Test {
protected:
    void SetUp() override {
        dir = testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(debugLogOpenAt(dir + "/gbaDebug.txt"));
        cartPath = dir + "/game.gba";
        testWriteFile(cartPath, std::vector<uint8_t>(256, 0));
    }
    void TearDown() override {
        debugLogClose();
        cartPath.clear();
    }
    // Closes the log before reading it and does not open it again, so a test calls this after the
    // steps whose lines it wants to see.
    std::string log() {
        debugLogClose();
        const std::vector<uint8_t> bytes = testReadFile(dir + "/gbaDebug.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    std::string dir;
};

// Bytes past the layout (another program's clock, say) are not the game's to
// drop: they are written back after the game's save, and the user is told.
TEST_F(BatteryRules, ALargerFileKeepsItsBytesPastTheLayout) {
    // The layout's 73728 bytes are 0x5A and the tail is 0 to 9, so the file has 73738 bytes and a
    // moved or reordered tail would show.
    std::vector<uint8_t> file(BatteryFileSize, 0x5A);
    for (uint8_t i = 0; i < 10; ++i) file.push_back(i);
    testWriteFile(dir + "/game.crm", file);
    ASSERT_TRUE(batteryFileLoad());
    EXPECT_EQ(batteryPath, dir + "/game.crm");
    EXPECT_TRUE(batteryProblem.empty());
    EXPECT_EQ(batteryNote, "the battery file " + dir + "/game.crm is 73738 bytes, longer than the 73728 of its "
                           "layout: the 10 bytes past them are kept as they are");
    // The last byte of the first 64K and the last EEPROM byte: both parts of the file reached
    // their arrays.
    EXPECT_EQ(BackupBuffer[0xFFFF], 0x5A);
    EXPECT_EQ(EepromBuffer[EepromBufferSize - 1], 0x5A);
    BackupBuffer[0] = 0x11;
    EXPECT_EQ(batteryFileSave(), BatterySaved);
    std::vector<uint8_t> expected = file;
    // The whole file is compared, so the save may change byte 0 and nothing else, the tail
    // included.
    expected[0] = 0x11;
    EXPECT_EQ(testReadFile(dir + "/game.crm"), expected);
    EXPECT_EQ(log(), ">> Battery file is larger than 73728 bytes, the rest is kept as it is : " + dir +
                         "/game.crm (73738 bytes)\n");
}

// A file far larger than any game's save is not taken for one and never written.
TEST_F(BatteryRules, AHugeFileIsLeftAsItIs) {
    const std::string path = dir + "/game.crm";
    // One byte more than the layout and the largest tail together, so the refusal is tested right
    // at the limit.
    testWriteFile(path, std::vector<uint8_t>(size_t(BatteryFileSize) + BatteryTailLimit + 1, 0x33));
    EXPECT_FALSE(batteryFileLoad());
    EXPECT_NE(batteryProblem.find("left as it is and will not be written"), std::string::npos) << batteryProblem;
    EXPECT_EQ(batteryFileSave(), BatteryNotInUse);
    EXPECT_EQ(fs::file_size(path), size_t(BatteryFileSize) + BatteryTailLimit + 1);
}

TEST_F(BatteryRules, AFileOfTheRightSizeOrNoneIsQuiet) {
    ASSERT_TRUE(batteryFileLoad());  // none yet: a fresh game
    EXPECT_EQ(batteryFileSave(), BatterySaved);
    EXPECT_EQ(testReadFile(dir + "/game.crm").size(), BatteryFileSize);
    // This load reads the file just saved. The empty log below therefore covers both cases, no
    // file and a file of the exact size.
    ASSERT_TRUE(batteryFileLoad());
    EXPECT_EQ(log(), "");
}

TEST_F(BatteryRules, AnUnreadableFileIsNeverWritten) {
    // A directory under the battery file's name exists but cannot be read as a file, whatever
    // rights the test runs with.
    fs::create_directory(dir + "/game.crm");
    EXPECT_FALSE(batteryFileLoad());
    EXPECT_NE(batteryProblem.find("cannot read the battery file " + dir + "/game.crm"), std::string::npos)
        << batteryProblem;
    EXPECT_EQ(batteryFileSave(), BatteryNotInUse);
    EXPECT_TRUE(fs::is_directory(dir + "/game.crm"));
    // A result of 0 from rfind with start 0 means the log begins with this text. The reason in the
    // parentheses is left open, as its wording belongs to the system.
    EXPECT_EQ(log().rfind(">> Battery file cannot be read, left as it is : " + dir + "/game.crm (", 0), 0u);
}

TEST_F(BatteryRules, TheCartridgeItselfIsRefused) {
    // With this name the cartridge and its battery file share one path, so a save would overwrite
    // the game.
    cartPath = dir + "/game.crm";
    testWriteFile(cartPath, std::vector<uint8_t>(256, 7));
    EXPECT_FALSE(batteryFileLoad());
    EXPECT_NE(batteryProblem.find("is the cartridge itself"), std::string::npos) << batteryProblem;
    EXPECT_EQ(batteryFileSave(), BatteryNotInUse);
    EXPECT_EQ(testReadFile(cartPath), std::vector<uint8_t>(256, 7));
}

TEST_F(BatteryRules, AFailedWriteSaysWhy) {
    // The cartridge gets a folder of its own, so that it can be moved away while the log's
    // directory stays.
    fs::create_directory(dir + "/roms");
    cartPath = dir + "/roms/game.gba";
    testWriteFile(cartPath, std::vector<uint8_t>(256, 0));
    ASSERT_TRUE(batteryFileLoad());
    fs::rename(dir + "/roms", dir + "/gone");  // the folder went away during play
    EXPECT_EQ(batteryFileSave(), BatterySaveFailed);
    EXPECT_EQ(batteryProblem.rfind("cannot write the battery file " + dir + "/roms/game.crm: ", 0), 0u)
        << batteryProblem;
    EXPECT_NE(log().find(">> Battery file not written : " + dir + "/roms/game.crm ("), std::string::npos);
}

TEST_F(BatteryRules, AFailedWriteGoesToTheSavesFolderAndIsFoundThereNextTime) {
    // Points the saves folder into the scratch directory, so the user's real data folder is not
    // touched.
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    batteryUseSavesFolder = true;
    fs::create_directory(dir + "/roms");
    cartPath = dir + "/roms/game.gba";
    testWriteFile(cartPath, std::vector<uint8_t>(256, 0));
    ASSERT_TRUE(batteryFileLoad());
    fs::rename(dir + "/roms", dir + "/gone");  // the folder beside the cartridge takes no file
    backupClearArrays();
    BackupBuffer[0] = 0x42;
    EXPECT_EQ(batteryFileSave(), BatterySaved);
    const std::string fallback = dir + "/data/korvalink/saves/game.crm";
    EXPECT_EQ(batteryPath, fallback);
    EXPECT_TRUE(fs::is_regular_file(fallback));
    EXPECT_EQ(batteryNotice, "Battery file saved in " + fallback);
    // The next load finds it there while none is beside the cartridge.
    fs::rename(dir + "/gone", dir + "/roms");
    // Cleared again, so the 0x42 checked below can come only from the file.
    backupClearArrays();
    ASSERT_TRUE(batteryFileLoad());
    EXPECT_EQ(batteryPath, fallback);
    EXPECT_EQ(BackupBuffer[0], 0x42);
    // The flag and the variable outlive the test and TearDown does not reset them, so they are put
    // back here for the tests that follow.
    batteryUseSavesFolder = false;
    unsetenv("XDG_DATA_HOME");
}

TEST_F(BatteryRules, AFailedWriteSaysWhyWhenTheSavesFolderFailsToo) {
    testWriteFile(dir + "/plain", {1});
    setenv("XDG_DATA_HOME", (dir + "/plain").c_str(), 1);  // a file: no saves folder can be made in it
    batteryUseSavesFolder = true;
    fs::create_directory(dir + "/roms");
    cartPath = dir + "/roms/game.gba";
    testWriteFile(cartPath, std::vector<uint8_t>(256, 0));
    ASSERT_TRUE(batteryFileLoad());
    fs::rename(dir + "/roms", dir + "/gone");
    EXPECT_EQ(batteryFileSave(), BatterySaveFailed);
    batteryUseSavesFolder = false;
    unsetenv("XDG_DATA_HOME");
    // The message names the path beside the cartridge, the first one tried, and not the saves
    // folder that failed after it.
    EXPECT_EQ(batteryProblem.rfind("cannot write the battery file " + dir + "/roms/game.crm: ", 0), 0u)
        << batteryProblem;
}

}  // namespace
