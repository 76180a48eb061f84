// The battery file: layout, round trip, short, missing and unreadable files,
// and writes that fail without harming the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

#include "bus/backup.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

void fillBuffers(uint8_t seed) {
    for (uint32_t i = 0; i < BackupBufferSize; ++i) BackupBuffer[i] = static_cast<uint8_t>(i * 7 + seed);
    for (uint32_t i = 0; i < EepromBufferSize; ++i) EepromBuffer[i] = static_cast<uint8_t>(i * 13 + seed + 1);
}

std::vector<uint8_t> expectedFile(uint8_t seed) {
    std::vector<uint8_t> file(BatteryFileSize);
    for (uint32_t i = 0; i < 0x10000; ++i) file[i] = static_cast<uint8_t>(i * 7 + seed);
    for (uint32_t i = 0; i < 0x2000; ++i) file[0x10000 + i] = static_cast<uint8_t>(i * 13 + seed + 1);
    return file;
}

std::vector<uint8_t> buffers() {
    std::vector<uint8_t> all(BackupBufferSize + EepromBufferSize);
    std::memcpy(all.data(), BackupBuffer, BackupBufferSize);
    std::memcpy(all.data() + BackupBufferSize, EepromBuffer, EepromBufferSize);
    return all;
}

TEST(BatteryFile, HoldsTheFirst64KAndTheEeprom) {
    const std::string path = testScratchDir("battery-layout") + "/game.crm";
    fillBuffers(3);
    ASSERT_TRUE(batteryWrite(path));
    EXPECT_EQ(testReadFile(path), expectedFile(3));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(BatteryFile, RoundTrip) {
    const std::string path = testScratchDir("battery-round-trip") + "/game.crm";
    fillBuffers(9);
    const std::vector<uint8_t> written = buffers();
    ASSERT_TRUE(batteryWrite(path));
    std::memset(BackupBuffer, 0, 0x10000);
    std::memset(EepromBuffer, 0, EepromBufferSize);
    ASSERT_TRUE(batteryRead(path));
    EXPECT_EQ(buffers(), written);
    // Writing again replaces the old file.
    fillBuffers(10);
    ASSERT_TRUE(batteryWrite(path));
    EXPECT_EQ(testReadFile(path), expectedFile(10));
}

TEST(BatteryFile, AShortFileIsReadAsFarAsItGoes) {
    const std::string dir = testScratchDir("battery-short");
    for (uint32_t length : {1000u, 0x10000u, 0x10000u + 100}) {
        const std::string path = dir + "/short.crm";
        testWriteFile(path, std::vector<uint8_t>(length, 0xEE));
        fillBuffers(1);
        const std::vector<uint8_t> before = buffers();
        ASSERT_TRUE(batteryRead(path));
        std::vector<uint8_t> expected = before;
        const uint32_t backupPart = length < 0x10000 ? length : 0x10000;
        std::memset(expected.data(), 0xEE, backupPart);
        if (length > 0x10000) std::memset(expected.data() + BackupBufferSize, 0xEE, length - 0x10000);
        EXPECT_EQ(buffers(), expected) << length;
    }
}

TEST(BatteryFile, AMissingOrUnreadableFileChangesNothing) {
    const std::string dir = testScratchDir("battery-missing");
    fillBuffers(5);
    const std::vector<uint8_t> before = buffers();
    EXPECT_FALSE(batteryRead(dir + "/none.crm"));
    EXPECT_EQ(buffers(), before);
    fs::create_directory(dir + "/folder.crm");
    EXPECT_FALSE(batteryRead(dir + "/folder.crm"));
    EXPECT_EQ(buffers(), before);
}

TEST(BatteryFile, AWriteThatCannotStartKeepsTheOldFile) {
    const std::string dir = testScratchDir("battery-blocked");
    const std::string path = dir + "/game.crm";
    testWriteFile(path, std::vector<uint8_t>(BatteryFileSize, 0x11));
    fs::create_directory(path + ".tmp");  // the temporary file cannot be made
    fillBuffers(2);
    EXPECT_FALSE(batteryWrite(path));
    EXPECT_EQ(testReadFile(path), std::vector<uint8_t>(BatteryFileSize, 0x11));
    EXPECT_FALSE(batteryWrite(dir + "/no-such-folder/game.crm"));
}

TEST(BatteryFile, AWriteThatFailsHalfwayKeepsTheOldFile) {
    const std::string dir = testScratchDir("battery-full");
    const std::string path = dir + "/game.crm";
    testWriteFile(path, std::vector<uint8_t>(BatteryFileSize, 0x22));
    // A file size limit makes the write stop short, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    limited.rlim_cur = 4096;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    fillBuffers(4);
    const bool written = batteryWrite(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(testReadFile(path), std::vector<uint8_t>(BatteryFileSize, 0x22));
    EXPECT_FALSE(fs::exists(path + ".tmp"));
}

}  // namespace
