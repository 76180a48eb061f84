// The battery file: layout, round trip, short, missing and unreadable files,
// and writes that fail without harming the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "bus/backup.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// Byte i of the backup buffer becomes i * 7 + seed and byte i of the EEPROM i * 13 + seed + 1,
// both cut to 8 bits. With seed 3 they begin 3, 10, 17 and 4, 17, 30, so swapped parts show up.
void fillBuffers(uint8_t seed) {
    for (uint32_t i = 0; i < BackupBufferSize; ++i) BackupBuffer[i] = static_cast<uint8_t>(i * 7 + seed);
    for (uint32_t i = 0; i < EepromBufferSize; ++i) EepromBuffer[i] = static_cast<uint8_t>(i * 13 + seed + 1);
}

// Built from the formulas of fillBuffers instead of from the buffers, so a write that disturbs
// them is noticed as well. Both functions must change together. The size is 0x10000 + 0x2000 =
// 73,728 bytes.
std::vector<uint8_t> expectedFile(uint8_t seed) {
    std::vector<uint8_t> file(BatteryFileSize);
    for (uint32_t i = 0; i < 0x10000; ++i) file[i] = static_cast<uint8_t>(i * 7 + seed);
    for (uint32_t i = 0; i < 0x2000; ++i) file[0x10000 + i] = static_cast<uint8_t>(i * 13 + seed + 1);
    return file;
}

// A snapshot of the whole of both arrays, upper 64 KB included. The EEPROM therefore starts at
// BackupBufferSize here, not at 0x10000 as in the smaller file.
std::vector<uint8_t> buffers() {
    std::vector<uint8_t> all(BackupBufferSize + EepromBufferSize);
    std::memcpy(all.data(), BackupBuffer, BackupBufferSize);
    std::memcpy(all.data() + BackupBufferSize, EepromBuffer, EepromBufferSize);
    return all;
}

// A write that must give a reason whenever it fails.
bool written(const std::string& path) {
    std::string error;
    const bool ok = batteryWrite(path, error);
    // Checked both ways: a success that leaves text in error fails too. EXPECT is needed because
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(ok, error.empty()) << error;
    return ok;
}

TEST(BatteryFile, HoldsTheFirst64KAndTheEeprom) {
    const std::string dir = testScratchDir("battery-layout");
    const std::string path = dir + "/game.crm";
    fillBuffers(3);
    ASSERT_TRUE(written(path));
    EXPECT_EQ(testReadFile(path), expectedFile(3));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// The 1 Mbit Flash chip for one test, the 64 KB chip again afterwards.
struct Flash1MChip {
    // The selected chip is global state that decides the file layout. Restoring it in the
    // destructor also covers a failed ASSERT, which leaves the test early.
    Flash1MChip() { flashSelectChip(FlashChip128K); }
    ~Flash1MChip() { flashSelectChip(FlashChip64K); }
};

std::vector<uint8_t> bytesOf(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(BatteryFile, OtherCartridgesKeepTheOldFileByteForByte) {
    // The old file, made here from the buffers as it always was: the first
    // 64 KB of the backup buffer, then the EEPROM, 73,728 bytes.
    const std::string dir = testScratchDir("battery-old-format");
    { Flash1MChip once; }  // a 1 Mbit cartridge before leaves nothing behind
    fillBuffers(21);
    std::vector<uint8_t> old(BackupBuffer, BackupBuffer + 0x10000);
    old.insert(old.end(), EepromBuffer, EepromBuffer + EepromBufferSize);
    ASSERT_EQ(old.size(), 73728u);
    EXPECT_EQ(batteryFileSize(), 73728u);
    ASSERT_TRUE(written(dir + "/game.crm"));
    EXPECT_EQ(testReadFile(dir + "/game.crm"), old);
    // A file of the 1 Mbit size is read as before: its first 73,728 bytes.
    std::vector<uint8_t> large(BatteryFlash1MFileSize);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 5 + 3);
    testWriteFile(dir + "/large.crm", large);
    fillBuffers(0);
    // Saved before the read, because with the 64 KB chip nothing from the file may reach this half
    // of the buffer.
    const std::vector<uint8_t> upperBank = bytesOf(BackupBuffer + 0x10000, 0x10000);
    ASSERT_EQ(batteryRead(dir + "/large.crm").status, BatteryLoaded);
    EXPECT_EQ(bytesOf(BackupBuffer, 0x10000), std::vector<uint8_t>(large.begin(), large.begin() + 0x10000));
    EXPECT_EQ(bytesOf(BackupBuffer + 0x10000, 0x10000), upperBank);
    // The EEPROM comes from offset 0x10000 even in this longer file, where the 1 Mbit layout would
    // have bank 1. The selected chip decides, not the file's length alone.
    EXPECT_EQ(bytesOf(EepromBuffer, EepromBufferSize),
              std::vector<uint8_t>(large.begin() + 0x10000, large.begin() + BatteryFileSize));
}

TEST(BatteryFile, The1MbitChipKeepsBothBanksThenTheEeprom) {
    const std::string path = testScratchDir("battery-1m") + "/game.crm";
    Flash1MChip chip;
    // 0x20000 bytes of backup memory plus 0x2000 of EEPROM.
    EXPECT_EQ(batteryFileSize(), 139264u);
    fillBuffers(17);
    const std::vector<uint8_t> before = buffers();
    ASSERT_TRUE(written(path));
    EXPECT_EQ(testReadFile(path), before);  // BackupBuffer whole, then EepromBuffer
    // Sets the arrays to 0xFF, so the equality below has to come from the file and not from what
    // fillBuffers left.
    backupClearArrays();
    const BatteryReadResult result = batteryRead(path);
    ASSERT_EQ(result.status, BatteryLoaded);
    EXPECT_EQ(result.fileSize, 139264u);
    EXPECT_EQ(buffers(), before);
}

// With the 1 Mbit chip selected, a file of 73,728 bytes must still have its bytes from 0x10000 on
// taken as EEPROM, not as the start of bank 1.
TEST(BatteryFile, A1MbitCartridgesFileOfTheOldSizeIsReadAsBank0) {
    const std::string dir = testScratchDir("battery-1m-old");
    Flash1MChip chip;
    std::vector<uint8_t> old(BatteryFileSize);
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 11 + 5);
    testWriteFile(dir + "/game.crm", old);
    backupClearArrays();
    ASSERT_EQ(batteryRead(dir + "/game.crm").status, BatteryLoaded);
    EXPECT_EQ(bytesOf(BackupBuffer, 0x10000), std::vector<uint8_t>(old.begin(), old.begin() + 0x10000));
    // The old file has nothing for bank 1, so the 0xFF from backupClearArrays must still be there.
    EXPECT_EQ(bytesOf(BackupBuffer + 0x10000, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_EQ(bytesOf(EepromBuffer, EepromBufferSize), std::vector<uint8_t>(old.begin() + 0x10000, old.end()));
    // Written back in the 1 Mbit layout, bank 1 blank.
    ASSERT_TRUE(written(dir + "/game.crm"));
    std::vector<uint8_t> now(old.begin(), old.begin() + 0x10000);
    // Adds 0x10000 blank bytes for bank 1, which moves the EEPROM from offset 0x10000 to 0x20000.
    now.resize(0x20000, 0xFF);
    now.insert(now.end(), old.begin() + 0x10000, old.end());
    EXPECT_EQ(testReadFile(dir + "/game.crm"), now);
    // A shorter file still fills bank 0 as far as it goes.
    testWriteFile(dir + "/short.crm", std::vector<uint8_t>(1000, 0x44));
    backupClearArrays();
    ASSERT_EQ(batteryRead(dir + "/short.crm").status, BatteryLoaded);
    EXPECT_EQ(BackupBuffer[999], 0x44u);
    // The file filled indexes 0 to 999, so this is the first byte that must keep its cleared
    // value.
    EXPECT_EQ(BackupBuffer[1000], 0xFFu);
    EXPECT_EQ(EepromBuffer[0], 0xFFu);
}

TEST(BatteryFile, RoundTrip) {
    const std::string path = testScratchDir("battery-round-trip") + "/game.crm";
    fillBuffers(9);
    const std::vector<uint8_t> before = buffers();
    ASSERT_TRUE(written(path));
    // Only the 64 KB that the file holds is wiped. The read does not restore the upper half, so
    // clearing that too would make the comparison with the full snapshot fail.
    std::memset(BackupBuffer, 0, 0x10000);
    std::memset(EepromBuffer, 0, EepromBufferSize);
    ASSERT_EQ(batteryRead(path).status, BatteryLoaded);
    EXPECT_EQ(buffers(), before);
    // Writing again replaces the old file.
    fillBuffers(10);
    ASSERT_TRUE(written(path));
    EXPECT_EQ(testReadFile(path), expectedFile(10));
}

TEST(BatteryFile, AShortFileIsReadAsFarAsItGoes) {
    const std::string dir = testScratchDir("battery-short");
    // One length ends inside the backup part, one exactly on the border, and one 100 bytes into
    // the EEPROM.
    for (uint32_t length : {1000u, 0x10000u, 0x10000u + 100}) {
        const std::string path = dir + "/short.crm";
        testWriteFile(path, std::vector<uint8_t>(length, 0xEE));
        fillBuffers(1);
        const std::vector<uint8_t> before = buffers();
        ASSERT_EQ(batteryRead(path).status, BatteryLoaded);
        std::vector<uint8_t> expected = before;
        const uint32_t backupPart = length < 0x10000 ? length : 0x10000;
        std::memset(expected.data(), 0xEE, backupPart);
        // In the snapshot those last 100 bytes belong at BackupBufferSize. The guard matters
        // because the unsigned subtraction would wrap for a length below 0x10000.
        if (length > 0x10000) std::memset(expected.data() + BackupBufferSize, 0xEE, length - 0x10000);
        EXPECT_EQ(buffers(), expected) << length;
    }
}

TEST(BatteryFile, ALargerFileIsReadAsFarAsTheFormatGoes) {
    const std::string path = testScratchDir("battery-large") + "/big.crm";
    std::vector<uint8_t> file = expectedFile(6);
    file.resize(BatteryFileSize + 5000, 0x99);
    testWriteFile(path, file);
    fillBuffers(0);
    const BatteryReadResult result = batteryRead(path);
    ASSERT_EQ(result.status, BatteryLoaded);
    // The reported size is that of the whole file, 78,728 bytes, not the 73,728 that were used.
    EXPECT_EQ(result.fileSize, BatteryFileSize + 5000u);
    EXPECT_EQ(std::vector<uint8_t>(BackupBuffer, BackupBuffer + 0x10000),
              std::vector<uint8_t>(file.begin(), file.begin() + 0x10000));
    EXPECT_EQ(std::vector<uint8_t>(EepromBuffer, EepromBuffer + EepromBufferSize),
              std::vector<uint8_t>(file.begin() + 0x10000, file.begin() + BatteryFileSize));
}

TEST(BatteryFile, ASymlinkedFileIsWrittenThroughTheLink) {
    const std::string dir = testScratchDir("battery-symlink");
    fs::create_directory(dir + "/saves");
    testWriteFile(dir + "/saves/game.crm", std::vector<uint8_t>(BatteryFileSize, 0x33));
    // The target is relative, so it is resolved from the folder that holds the link.
    fs::create_symlink("saves/game.crm", dir + "/game.crm");
    fillBuffers(8);
    ASSERT_TRUE(written(dir + "/game.crm"));
    // Renaming a new file over the link would replace it with a regular file and leave the old
    // 0x33 bytes in saves/game.crm.
    EXPECT_TRUE(fs::is_symlink(dir + "/game.crm"));
    EXPECT_EQ(testReadFile(dir + "/saves/game.crm"), expectedFile(8));
}

TEST(BatteryFile, AMissingOrUnreadableFileChangesNothing) {
    const std::string dir = testScratchDir("battery-missing");
    fillBuffers(5);
    const std::vector<uint8_t> before = buffers();
    EXPECT_EQ(batteryRead(dir + "/none.crm").status, BatteryMissing);
    EXPECT_EQ(buffers(), before);
    fs::create_directory(dir + "/folder.crm");
    EXPECT_EQ(batteryRead(dir + "/folder.crm").status, BatteryUnreadable);
    EXPECT_EQ(buffers(), before);
    // Opening a FIFO for reading normally blocks until a writer appears. With no writer here, a
    // read that does not guard against this would hang the test.
    ASSERT_EQ(::mkfifo((dir + "/fifo.crm").c_str(), 0600), 0);
    EXPECT_EQ(batteryRead(dir + "/fifo.crm").status, BatteryUnreadable);
    EXPECT_EQ(buffers(), before);
    // A file that opens but fails with an I/O error halfway changes nothing either.
    const BatteryReadResult failed = batteryRead("/proc/self/mem");
    // On Linux this path is the process's own address space, whose start is normally unmapped, so
    // it opens but reading from offset 0 fails.
    EXPECT_EQ(failed.status, BatteryUnreadable);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(buffers(), before);
}

TEST(BatteryFile, AWriteThatCannotStartKeepsTheOldFile) {
    const std::string dir = testScratchDir("battery-blocked");
    const std::string path = dir + "/game.crm";
    testWriteFile(path, std::vector<uint8_t>(BatteryFileSize, 0x11));
    // The temporary file cannot be made: no file descriptor is left (root is held by that too).
    rlimit files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit none = files;
    // Only the soft limit drops. The hard limit stays, so the old value can be set again without
    // privileges. Descriptors already open keep working.
    none.rlim_cur = 0;
    fillBuffers(2);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool ok = written(path);
    // Restored before any check, since reading the file back needs a descriptor. Nothing between
    // the two setrlimit calls may return early.
    setrlimit(RLIMIT_NOFILE, &files);
    EXPECT_FALSE(ok);
    EXPECT_EQ(testReadFile(path), std::vector<uint8_t>(BatteryFileSize, 0x11));
    // A second way to fail at the start: the folder does not exist. The helper again demands an
    // error text.
    EXPECT_FALSE(written(dir + "/no-such-folder/game.crm"));
}

TEST(BatteryFile, AWriteThatFailsHalfwayKeepsTheOldFile) {
    const std::string dir = testScratchDir("battery-full");
    const std::string path = dir + "/game.crm";
    testWriteFile(path, std::vector<uint8_t>(BatteryFileSize, 0x22));
    // A file size limit makes the write stop short, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limited = old;
    // 4,096 bytes is well below the 73,728 to be written, so the failure comes after part of the
    // data is out.
    limited.rlim_cur = 4096;
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that batteryWrite can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    fillBuffers(4);
    const bool ok = written(path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(testReadFile(path), std::vector<uint8_t>(BatteryFileSize, 0x22));
    // The partly written temporary file must be removed on failure too, not only after a success.
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

}  // namespace
