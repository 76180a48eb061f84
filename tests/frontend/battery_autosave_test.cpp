// The battery file written during play: a second after the game's last save,
// by the writing thread from a copy, at most once a second, and by the
// runner with --battery so that a program killed two seconds after a save
// has it on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bus/backup.h"
#include "bus/dma.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "support/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class BatteryAutosave : public testing::Test {
protected:
    void SetUp() override {
        dir = testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        cartPath = dir + "/game.gba";
        testWriteFile(cartPath, std::vector<uint8_t>(256, 0));
        backupClearArrays();
        ASSERT_TRUE(batteryFileLoad());
    }
    void TearDown() override {
        batteryWriterStop();
        batteryPath.clear();
        cartPath.clear();
    }
    // The file as the writing thread left it, once it has written all it was given.
    std::vector<uint8_t> fileNow() {
        batteryWriterStop();
        return testReadFile(dir + "/game.crm");
    }
    std::string dir;
};

TEST_F(BatteryAutosave, ASaveIsWrittenASecondAfterTheGameLeftItAlone) {
    const uint32_t handed = batteryCopiesHandedOver();
    batteryAutosave(5000);  // nothing changed: nothing to write
    sramWrite(0x0E000010, 0x42);
    batteryAutosave(5016);
    sramWrite(0x0E000011, 0x43);
    batteryAutosave(5033);
    batteryAutosave(6032);  // 999 ms after the last change
    EXPECT_EQ(batteryCopiesHandedOver(), handed);
    EXPECT_FALSE(fs::exists(dir + "/game.crm"));
    batteryAutosave(6033);
    EXPECT_EQ(batteryCopiesHandedOver(), handed + 1);
    BackupBuffer[0x12] = 0x44;  // after the copy was taken: not in the file
    const std::vector<uint8_t> file = fileNow();
    ASSERT_EQ(file.size(), BatteryFileSize);
    EXPECT_EQ(file[0x10], 0x42);
    EXPECT_EQ(file[0x11], 0x43);
    EXPECT_EQ(file[0x12], 0xFF);
    // Nothing new: no more writes, however long the game plays on.
    for (uint32_t t = 6050; t < 20000; t += 17) batteryAutosave(t);
    EXPECT_EQ(batteryCopiesHandedOver(), handed + 1);
}

// Every kind of backup write counts: an SRAM byte, a Flash byte programmed
// or erased, an EEPROM block.
TEST_F(BatteryAutosave, EveryKindOfBackupWriteCounts) {
    struct Case {
        const char* what;
        void (*write)();
    };
    const Case cases[] = {
        {"SRAM byte", [] { sramWrite(0x0E000000, 1); }},
        {"Flash program",
         [] {
             flashWrite(0x0E005555, 0xAA);
             flashWrite(0x0E002AAA, 0x55);
             flashWrite(0x0E005555, 0xA0);
             flashWrite(0x0E000100, 0x12);
         }},
        {"Flash sector erase",
         [] {
             for (uint32_t b : {0xAAu, 0x55u, 0x80u, 0xAAu, 0x55u}) flashWrite(b == 0x55 ? 0x0E002AAA : 0x0E005555, b);
             flashWrite(0x0E001000, 0x30);
             backupRead(0x0E000000);
         }},
        {"EEPROM block",
         [] {
             // A write request by a 73-unit DMA: 1, 0, six address bits, 64 data bits, stop bit.
             dmaUnitCount = 73;
             eepromWrite(0x0D000000, 1);
             for (int i = 0; i < 71; ++i) eepromWrite(0x0D000000, i & 1);
             eepromWrite(0x0D000000, 0);
             dmaUnitCount = 0;
         }},
    };
    uint32_t now = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flashReset();
        eepromReset();
        const uint32_t handed = batteryCopiesHandedOver();
        batteryAutosave(now);
        c.write();
        batteryAutosave(now += 16);
        batteryAutosave(now += BatteryQuietMs);
        EXPECT_EQ(batteryCopiesHandedOver(), handed + 1);
        now += 5000;
    }
    const uint32_t before = backupChanges;
    // Reads and commands that change nothing do not count.
    flashReset();
    flashWrite(0x0E005555, 0xAA);
    flashWrite(0x0E002AAA, 0x55);
    flashWrite(0x0E005555, 0x90);
    backupRead(0x0E000000);
    flashWrite(0x0E000000, 0xF0);
    EXPECT_EQ(backupChanges, before);
}

TEST_F(BatteryAutosave, AGameSavingEveryFrameIsWrittenAtMostOnceASecond) {
    const uint32_t handed = batteryCopiesHandedOver();
    uint32_t lastHandOver = 0, writes = 0;
    uint32_t shortest = UINT32_MAX;
    // Ten seconds of frames, each one writing the save.
    for (uint32_t frame = 0; frame < 600; ++frame) {
        const uint32_t now = 1000 + frame * 1000 / 60;
        sramWrite(0x0E000000, frame & 0xFF);
        batteryAutosave(now);
        if (batteryCopiesHandedOver() != handed + writes) {
            ++writes;
            if (writes > 1) shortest = std::min(shortest, now - lastHandOver);
            lastHandOver = now;
        }
    }
    EXPECT_GE(writes, 4u) << "the save still reaches the disk";
    EXPECT_LE(writes, 10u);
    EXPECT_GE(shortest, 1000u);
    EXPECT_EQ(fileNow()[0], ((lastHandOver - 1000) * 60 / 1000) & 0xFF) << "the copy of the frame it was taken in";
}

// A game stopped for the menu right after saving has its save written at once.
TEST_F(BatteryAutosave, AGameStoppedForTheMenuHasItsSaveWrittenAtOnce) {
    const uint32_t handed = batteryCopiesHandedOver();
    batteryAutosaveNow();
    EXPECT_EQ(batteryCopiesHandedOver(), handed) << "nothing to write";
    sramWrite(0x0E000020, 0x77);
    batteryAutosave(1000);
    batteryAutosaveNow();
    EXPECT_EQ(batteryCopiesHandedOver(), handed + 1);
    EXPECT_EQ(fileNow()[0x20], 0x77);
}

// The write in order (leaving, another cartridge) wins over a copy the
// writing thread has not written yet, which would be older.
TEST_F(BatteryAutosave, TheWriteInOrderWinsOverAnOlderCopy) {
    for (int round = 0; round < 50; ++round) {
        sramWrite(0x0E000000, round);
        batteryAutosaveNow();
        sramWrite(0x0E000000, round + 100);
        ASSERT_EQ(batteryFileSave(), BatterySaved);
        batteryWriterStop();
        ASSERT_EQ(testReadFile(dir + "/game.crm")[0], round + 100);
    }
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// A battery file not in use (refused) gets no write during play either.
TEST_F(BatteryAutosave, ARefusedFileIsNeverWritten) {
    fs::create_directory(dir + "/game.crm");
    ASSERT_FALSE(batteryFileLoad());
    const uint32_t handed = batteryCopiesHandedOver();
    sramWrite(0x0E000000, 1);
    batteryAutosave(1000);
    batteryAutosave(5000);
    batteryAutosaveNow();
    EXPECT_EQ(batteryCopiesHandedOver(), handed);
    EXPECT_TRUE(fs::is_directory(dir + "/game.crm"));
}

// The runner, killed with SIGKILL: no orderly end, only the writes during play.
pid_t startRunner(const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(KORVALINK_BINARY_DIR) + "/korvalink-run"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void killRunner(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(RunnerAutosave, KilledTwoSecondsAfterASaveTheBatteryFileHoldsIt) {
    const std::string once = testScratchDir("runner-autosave-once"), often = testScratchDir("runner-autosave-often");
    fs::copy_file(testRomPath("backup_save_once"), once + "/game.gba");
    fs::copy_file(testRomPath("backup_save_often"), often + "/game.gba");
    // Both at once, for as long as they run: the one saves once after half a
    // second, the other in every frame (unthrottled, hundreds of frames a second).
    const pid_t a = startRunner({once + "/game.gba", "--battery", "--frames", "100000000"});
    const pid_t b = startRunner({often + "/game.gba", "--battery", "--frames", "100000000"});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The files the every-frame game's runner put in place, told apart by inode.
    std::set<ino_t> versions;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2500)) {
        struct stat info;
        if (::stat((often + "/game.crm").c_str(), &info) == 0) versions.insert(info.st_ino);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    killRunner(a);
    killRunner(b);
    const std::vector<uint8_t> saved = testReadFile(once + "/game.crm");
    ASSERT_EQ(saved.size(), BatteryFileSize);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 8), "KVSAVE01");
    EXPECT_EQ(saved[8], 1);
    const std::vector<uint8_t> kept = testReadFile(often + "/game.crm");
    ASSERT_EQ(kept.size(), BatteryFileSize);
    EXPECT_EQ(std::string(kept.begin(), kept.begin() + 8), "KVSAVE02");
    EXPECT_GE(versions.size(), 1u);
    EXPECT_LE(versions.size(), 3u) << "at most about one write a second";
    EXPECT_TRUE(testTemporariesIn(once).empty());
}

// Two runners on one cartridge, each writing the battery file at its end:
// both succeed, and the file is one whole version.
TEST(RunnerAutosave, TwoRunnersOnOneCartridgeBothSucceed) {
    const std::string dir = testScratchDir("runner-two-writers");
    fs::copy_file(testRomPath("backup_save_once"), dir + "/game.gba");
    for (int round = 0; round < 4; ++round) {
        const pid_t a = startRunner({dir + "/game.gba", "--battery", "--frames", "40"});
        const pid_t b = startRunner({dir + "/game.gba", "--battery", "--frames", "40"});
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        for (pid_t pid : {a, b}) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const std::vector<uint8_t> file = testReadFile(dir + "/game.crm");
        ASSERT_EQ(file.size(), BatteryFileSize);
        EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "KVSAVE01");
        // Each run counts one save more than the file it read held.
        EXPECT_GE(file[8], round + 1);
        EXPECT_LE(file[8], 2 * (round + 1));
    }
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

}  // namespace
