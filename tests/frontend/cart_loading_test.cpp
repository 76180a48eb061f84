// Cartridge loading: the Load action through the file browser and its
// Cancel, the shared load step with its log lines and failure path, the
// backup arrays between two cartridges, Reset Game, and zipped cartridges.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/battery_file.h"
#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/file_browser.h"
#include "frontend/menu.h"
#include "frontend/shell.h"
#include "platform/display.h"
#include "support/machine.h"
#include "support/shell_double.h"

namespace fs = std::filesystem;

namespace {

// An image of size bytes whose every word is seed + offset.
std::vector<uint8_t> imageBytes(uint32_t size, uint32_t seed) {
    // Only whole words are filled: a size that is no multiple of four leaves its last bytes zero.
    // With seed 0xA0000000 the word at 0x10 is 0xA0000010, so one value read back tells both the
    // image and the offset.
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t w = seed + i;
        std::memcpy(&bytes[i], &w, 4);
    }
    return bytes;
}

// One member of a test archive. A name ending in a slash with no bytes serves as a folder entry.
struct ZipEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Returns nothing because the ASSERT macros need a void function. A failed one leaves this
// function only, and the calling test goes on.
void writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        // The last argument 0 keeps the buffer the caller's. libzip reads it when the archive is
        // closed, so the entries must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    // The archive is written to disk here, so a write error shows up in this result and not in the
    // calls above.
    ASSERT_EQ(zip_close(z), 0);
}

// Fixture for the loading tests: a started machine, an open display, a shell double that records
// calls and notices, and a fresh log in a scratch directory. Run state, cartridge and battery
// paths and backup arrays are globals shared by the tests, so they are set before each one.
class CartLoading : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        displayOpen();
        shellDoubleReset();
        dir = testScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        logPath = dir + "/gbaDebug.txt";
        ASSERT_TRUE(debugLogOpenAt(logPath));
        RunState = NoCartridge;
        CpuState.stopRequest = 0;
        cartSize = 0;
        cartPath.clear();
        // Loading a cartridge writes the save of the one before it, so a path left from another
        // test could draw that test's file into this one.
        batteryPath.clear();
        focusGuard = false;
        backupClearArrays();
    }
    void TearDown() override {
        debugLogClose();
        RunState = NoCartridge;
        cartSize = 0;
        cartPath.clear();
        batteryPath.clear();
    }

    // Reads the first log file, then sends later lines to a second one ending in .more. A second
    // call returns the first file's text again, so lines logged after the first call must be read
    // from the second file.
    std::string log() {
        debugLogClose();
        const std::vector<uint8_t> bytes = testReadFile(logPath);
        debugLogOpenAt(logPath + ".more");
        return std::string(bytes.begin(), bytes.end());
    }

    // Writes a test image into the scratch directory, replacing one of the same name, and returns
    // its full path. Give images different seeds where a test must tell which one was loaded.
    std::string image(const std::string& name, uint32_t size, uint32_t seed = 0xA0000000) {
        const std::string path = dir + "/" + name;
        testWriteFile(path, imageBytes(size, seed));
        return path;
    }

    std::string dir, logPath;
};

}  // namespace

TEST_F(CartLoading, LoadStepReadsResetsAndLogs) {
    const std::string path = image("game.gba", 0x4000);
    CpuState.stopRequest = 2;  // a game was paused
    ASSERT_TRUE(loadCartridgeFromPath(path));
    EXPECT_EQ(RunState, Loaded);
    EXPECT_EQ(cartPath, path);
    EXPECT_EQ(cartSize, 0x4000u);
    EXPECT_EQ(CpuState.stopRequest, 0u) << "the menu offers Run, not Resume";
    // The cartridge starts at 0x08000000 and the reset leaves register 15 four bytes past that.
    EXPECT_EQ(CpuState.reg[15], 0x08000004u) << "the machine was reset";
    EXPECT_EQ(memFastRead32(0x08000010), 0xA0000010u);
    // The complete log is compared, so an added, missing or reordered line fails the test. The
    // size is logged in hexadecimal.
    EXPECT_EQ(log(), "> Cart selected :\n>>" + path + "\n>> Cart size : 0x4000\n>> Load cart. OK!\n>> Loaded cart : " + path + "\n");
}

TEST_F(CartLoading, OneByteTooLargeIsAnOpenError) {
    // A good cartridge goes in first, so the zero size and NoCartridge below show that the failed
    // load dropped it.
    ASSERT_TRUE(loadCartridgeFromPath(image("small.gba", 0x1000)));
    const std::string big = dir + "/big.gba";
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Seeking to romCapacity and writing one byte gives a file of romCapacity + 1 bytes
        // without building that much data in memory.
        ASSERT_EQ(std::fseek(f, static_cast<long>(romCapacity), SEEK_SET), 0);
        std::fputc(1, f);
        std::fclose(f);
    }
    EXPECT_FALSE(loadCartridgeFromPath(big));
    EXPECT_EQ(cartSize, 0u);
    EXPECT_EQ(RunState, NoCartridge);
    // After a failed load cartPath holds this message instead of a path, so code that reads it
    // must check the run state or cartSize first.
    EXPECT_EQ(cartPath, "-File Open Error!!");
    EXPECT_NE(log().find(">> Cart.Size mismatch\n"), std::string::npos);
    // Run is inert now.
    tapDispatch(100, 80);
    // The same tap starts a loaded game in CancelKeepsTheCartridge, so the count of 0 is due to
    // the failed load.
    EXPECT_EQ(shellStartCalls, 0);
}

TEST_F(CartLoading, BadFilesFailAndTheProgramStaysUp) {
    fs::create_directories(dir + "/folder.gba");
    // Three ways to fail: no such file, a file of zero bytes, and a folder whose name ends like a
    // cartridge's.
    const std::vector<std::string> paths = {dir + "/missing.gba", image("empty.gba", 0), dir + "/folder.gba"};
    for (const std::string& p : paths) {
        // Loaded anew in each round, so that every bad path has a cartridge and a battery path to
        // clear.
        ASSERT_TRUE(loadCartridgeFromPath(image("good.gba", 0x100)));
        EXPECT_FALSE(loadCartridgeFromPath(p)) << p;
        EXPECT_EQ(RunState, NoCartridge) << p;
        EXPECT_EQ(cartSize, 0u) << p;
        EXPECT_EQ(cartPath, "-File Open Error!!") << p;
        EXPECT_TRUE(batteryPath.empty()) << "no battery file in use after a failed load";
    }
}

TEST_F(CartLoading, CancelKeepsTheCartridge) {
    const std::string path = image("kept.gba", 0x2000);
    ASSERT_TRUE(loadCartridgeFromPath(path));
    // Set in the array alone. It can reach the file checked below only if opening the browser
    // writes the save.
    BackupBuffer[0x10] = 0x77;
    tapDispatch(40, 80);  // Load
    ASSERT_EQ(RunState, FileBrowser);
    EXPECT_TRUE(focusGuard);
    EXPECT_EQ(Browser.folder, dir) << "the browser starts in the cartridge's folder";
    // The battery file was written before the browser opened.
    const std::vector<uint8_t> battery = testReadFile(dir + "/kept.crm");
    ASSERT_EQ(battery.size(), BatteryFileSize);
    EXPECT_EQ(battery[0x10], 0x77);

    ASSERT_TRUE(browserKey(BrowserCancel));
    EXPECT_EQ(RunState, Loaded);
    EXPECT_FALSE(focusGuard);
    EXPECT_EQ(cartPath, path);
    EXPECT_EQ(cartSize, 0x2000u);
    EXPECT_EQ(BackupBuffer[0x10], 0x77);
    tapDispatch(100, 80);
    EXPECT_EQ(shellStartCalls, 1) << "still runnable";
}

TEST_F(CartLoading, CancelFromAPausedGameStillOffersResume) {
    ASSERT_TRUE(loadCartridgeFromPath(image("p.gba", 0x2000)));
    // The paused state is set by hand, run state and stop request together, since the menu's offer
    // to resume depends on both surviving the cancel.
    RunState = Paused;
    CpuState.stopRequest = 2;
    loadCartridge();
    browserKey(BrowserCancel);
    EXPECT_EQ(RunState, Paused);
    EXPECT_EQ(CpuState.stopRequest, 2u);
}

TEST_F(CartLoading, PickingInTheBrowserLoads) {
    // Each image has its own seed, so the word 0xC0000000 read at the end proves that sub/c.gba
    // was loaded and not one of its neighbours.
    image("b.gba", 0x800, 0xB0000000);
    image("a.gba", 0x800, 0xA0000000);
    fs::create_directories(dir + "/sub");
    image("sub/c.gba", 0x800, 0xC0000000);
    browserOpen(dir);
    ASSERT_EQ(Browser.entries.size(), 4u);  // .., sub, a.gba, b.gba
    // Tap the "sub" row, then its "c.gba" row (entry 1 under the parent).
    const int rowY = BrowserListTop - 28 + 1 * BrowserRowHeight + 3;
    browserTap(60, rowY);
    EXPECT_EQ(Browser.folder, dir + "/sub");
    browserTap(60, rowY);
    EXPECT_EQ(RunState, Running) << "one click loads and runs";
    EXPECT_EQ(cartPath, dir + "/sub/c.gba");
    EXPECT_EQ(memFastRead32(0x08000000), 0xC0000000u);
    // The folder to browse next follows the cartridge just loaded.
    EXPECT_EQ(cartBrowserFolder(), dir + "/sub");
}

TEST_F(CartLoading, BackupArraysClearedBetweenTwoCartridges) {
    const std::string first = image("first.gba", 0x1000, 0x10000000);
    const std::string second = image("second.gba", 0x1000, 0x20000000);
    ASSERT_TRUE(loadCartridgeFromPath(first));
    // One byte in each array, since the two are separate parts of the battery file and either
    // could be missed by a clear or a save.
    BackupBuffer[0] = 0x5A;
    EepromBuffer[3] = 0xA5;
    // The second game has no battery file: it starts blank, not with the first one's save.
    ASSERT_TRUE(loadCartridgeFromPath(second));
    EXPECT_EQ(BackupBuffer[0], 0xFF);
    EXPECT_EQ(EepromBuffer[3], 0xFF);
    // Another index than the first game's byte, so a mix of the saves would show: the first has
    // 0x5A at 0 and blank at 1, the second blank at 0 and 0x33 at 1.
    BackupBuffer[1] = 0x33;
    // Back to the first: its own save returns, and the second's file holds only its own.
    ASSERT_TRUE(loadCartridgeFromPath(first));
    EXPECT_EQ(BackupBuffer[0], 0x5A);
    EXPECT_EQ(BackupBuffer[1], 0xFF);
    EXPECT_EQ(EepromBuffer[3], 0xA5);
    const std::vector<uint8_t> secondSave = testReadFile(dir + "/second.crm");
    ASSERT_EQ(secondSave.size(), BatteryFileSize);
    EXPECT_EQ(secondSave[0], 0xFF);
    EXPECT_EQ(secondSave[1], 0x33);
    // The EEPROM part begins at BatteryBackupPart in the file, so this is the place of
    // EepromBuffer[3], where the first game had 0xA5.
    EXPECT_EQ(secondSave[BatteryBackupPart + 3], 0xFF);
}

TEST_F(CartLoading, TheImageChoosesTheFlashChipForEveryReset) {
    std::vector<uint8_t> bytes = imageBytes(0x1000, 0x30000000);
    // This text inside the image selects the 128K chip. The small image loaded further down lacks
    // it and gets the 64K chip.
    const std::string marker = "FLASH1M_V103";
    std::copy(marker.begin(), marker.end(), bytes.begin() + 0x800);
    testWriteFile(dir + "/big.gba", bytes);
    ASSERT_TRUE(loadCartridgeFromPath(dir + "/big.gba"));
    EXPECT_EQ(flashChipSize(), FlashChip128K);
    // 0x1ABCD is 0x10000 + 0xABCD, past the first 64K, so the byte survives only where the larger
    // chip's whole array is saved and read back.
    BackupBuffer[0x1ABCD] = 0x42;  // bank 1
    RunState = Paused;
    resetGame();
    EXPECT_EQ(flashChipSize(), FlashChip128K);
    EXPECT_EQ(BackupBuffer[0x1ABCD], 0x42);
    EXPECT_EQ(testReadFile(dir + "/big.crm").size(), BatteryFlash1MFileSize);
    ASSERT_TRUE(loadCartridgeFromPath(image("small.gba", 0x1000)));
    EXPECT_EQ(flashChipSize(), FlashChip64K);
    // The change to a 64K chip must not cut the earlier game's file: its save is written with its
    // own chip's size.
    EXPECT_EQ(testReadFile(dir + "/big.crm")[0x1ABCD], 0x42);
}

TEST_F(CartLoading, ReloadingTheSameCartridgeKeepsItsUnsavedData) {
    const std::string path = image("same.gba", 0x1000);
    ASSERT_TRUE(loadCartridgeFromPath(path));
    // The byte is in the array only. A load that cleared the arrays or read the battery file
    // before writing the current save would lose it.
    BackupBuffer[7] = 0x42;
    ASSERT_TRUE(loadCartridgeFromPath(path));
    EXPECT_EQ(BackupBuffer[7], 0x42);
}

TEST_F(CartLoading, ABatteryFileThatCannotBeUsedIsLeftAloneAndTheMenuSaysSo) {
    fs::create_directory(dir + "/locked.crm");  // a battery file that cannot be read
    // Trouble with the battery file does not fail the load: the game can be played and the notice
    // tells the user.
    ASSERT_TRUE(loadCartridgeFromPath(image("locked.gba", 0x1000)));
    EXPECT_NE(shellLastNotice.find("cannot read the battery file " + dir + "/locked.crm"), std::string::npos)
        << shellLastNotice;
    EXPECT_NE(log().find(">> Battery file cannot be read, left as it is : " + dir + "/locked.crm"),
              std::string::npos);
    // A reset writes the save of a usable battery file, so this checks that a refused one is left
    // alone on that path too.
    resetGame();
    EXPECT_TRUE(fs::is_directory(dir + "/locked.crm"));
    // A cartridge with a usable battery file shows no notice.
    shellDoubleReset();
    ASSERT_TRUE(loadCartridgeFromPath(image("fine.gba", 0x1000)));
    EXPECT_TRUE(shellLastNotice.empty()) << shellLastNotice;
}

TEST_F(CartLoading, ResetGameKeepsTheSave) {
    ASSERT_TRUE(loadCartridgeFromPath(image("r.gba", 0x1000)));
    RunState = Paused;
    BackupBuffer[9] = 0x99;
    // Moved away from the start, so that the value checked below can only come from the reset.
    CpuState.reg[15] = 0x08000100;
    resetGame();
    EXPECT_EQ(BackupBuffer[9], 0x99);
    EXPECT_EQ(testReadFile(dir + "/r.crm")[9], 0x99);
    EXPECT_EQ(CpuState.reg[15], 0x08000004u);
    // Unlike a load, which ends in Loaded, a reset leaves the run state as it was.
    EXPECT_EQ(RunState, Paused);
}

TEST_F(CartLoading, ZipWithOneCartridge) {
    const std::string zip = dir + "/zipped game.zip";
    // The cartridge is neither the first entry nor in lower case, so the search has to pass over
    // the text file and ignore case.
    writeZip(zip, {{"readme.txt", {'h', 'i'}}, {"Game.GBA", imageBytes(0x3000, 0xD0000000)}});
    ASSERT_TRUE(loadCartridgeFromPath(zip));
    EXPECT_EQ(RunState, Loaded);
    EXPECT_EQ(cartPath, zip);
    EXPECT_EQ(cartSize, 0x3000u);
    // The last word of the image, at 0x3000 - 4 = 0x2FFC, shows that the entry was unpacked to its
    // end.
    EXPECT_EQ(memFastRead32(0x08002FFC), 0xD0002FFCu);
    // 0x3000 is not a power of two, so the mask comes from the next one up: 0x4000 - 1 = 0x3FFF.
    EXPECT_EQ(CpuState.RegionTable[0x08].mask, 0x3FFFu);
    EXPECT_EQ(batteryPath, dir + "/zipped game.crm") << "named from the zip's path";
    BackupBuffer[0] = 0x11;
    // Loading another cartridge writes the zipped game's save, which puts the byte set above on
    // disk.
    ASSERT_TRUE(loadCartridgeFromPath(image("other.gba", 0x100)));
    EXPECT_EQ(testReadFile(dir + "/zipped game.crm")[0], 0x11);
}

TEST_F(CartLoading, ZipWithTwoCartridgesTakesTheFirst) {
    const std::string zip = dir + "/two.zip";
    // The folder entry must be passed over, and the two cartridges differ in size and seed, so
    // either check tells which was taken.
    writeZip(zip, {{"docs/", {}}, {"one.gba", imageBytes(0x100, 0x11110000)}, {"two.gba", imageBytes(0x200, 0x22220000)}});
    ASSERT_TRUE(loadCartridgeFromPath(zip));
    EXPECT_EQ(cartSize, 0x100u);
    EXPECT_EQ(memFastRead32(0x08000000), 0x11110000u);
}

TEST_F(CartLoading, ZipsThatCannotLoad) {
    struct Row {
        const char* name;
        const char* logged;
    };
    // No cartridge inside; not a zip at all; a cartridge larger than the ROM buffer.
    writeZip(dir + "/none.zip", {{"notes.txt", {'x'}}, {"save.sav", {1, 2}}});
    testWriteFile(dir + "/garbage.zip", std::vector<uint8_t>(500, 0x37));
    // The limit applies to the unpacked size: these zero bytes pack into a small archive but are
    // one more than the ROM buffer holds.
    writeZip(dir + "/huge.zip", {{"huge.gba", std::vector<uint8_t>(romCapacity + 1, 0)}});
    const Row rows[] = {
        {"none.zip", ">> No .gba cartridge in the zip archive"},
        {"garbage.zip", ">> Zip archive cannot be opened : "},
        {"huge.zip", ">> Cart.Size mismatch\n"},
        {"absent.zip", ">> Zip archive is not a readable file"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(loadCartridgeFromPath(image("fine.gba", 0x100)));
        // Called for its side effect: from here on lines go to the .more file, which keeps the
        // failure's lines apart from those of the good load.
        log();
        EXPECT_FALSE(loadCartridgeFromPath(dir + "/" + r.name)) << r.name;
        EXPECT_EQ(cartPath, "-File Open Error!!") << r.name;
        EXPECT_EQ(cartSize, 0u) << r.name;
        EXPECT_EQ(RunState, NoCartridge) << r.name;
        debugLogClose();
        const std::vector<uint8_t> more = testReadFile(logPath + ".more");
        EXPECT_NE(std::string(more.begin(), more.end()).find(r.logged), std::string::npos) << r.name;
        // Back to the first log file, which the next round's call of log() expects to close and
        // read.
        ASSERT_TRUE(debugLogOpenAt(logPath));
    }
}

TEST_F(CartLoading, ZipWithADamagedCartridgeIsRefused) {
    const std::string zip = dir + "/damaged.zip";
    // Stored, not compressed, so that the flipped byte is the cartridge's own: only its check sum tells.
    {
        int error = 0;
        zip_t* z = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        // Static, so the bytes are sure to be there when zip_close reads them.
        static std::vector<uint8_t> bytes = imageBytes(0x400, 0xE0000000);
        const zip_int64_t i = zip_file_add(z, "d.gba", zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
        ASSERT_GE(i, 0);
        ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    std::vector<uint8_t> file = testReadFile(zip);
    // The word is 0xE0000000 + 0x100 = 0xE0000100, stored with its lowest byte first.
    const uint8_t marker[4] = {0x00, 0x01, 0x00, 0xE0};  // the word at offset 0x100
    auto at = std::search(file.begin(), file.end(), marker, marker + 4);
    // Must hold before the byte is changed, as the end position cannot be written through.
    ASSERT_NE(at, file.end());
    *at ^= 0xFF;
    testWriteFile(zip, file);
    EXPECT_FALSE(loadCartridgeFromPath(zip));
    EXPECT_EQ(cartPath, "-File Open Error!!");
    EXPECT_NE(log().find(">> Zip entry cannot be read : "), std::string::npos);
}

TEST_F(CartLoading, ExtensionsAreTakenWithoutCase) {
    EXPECT_TRUE(browserHasExtension("a.ZIP", ".zip"));
    EXPECT_TRUE(browserHasExtension("a.Gba", ".gba"));
    // A name that is nothing but the extension does not count: something has to stand before the
    // dot.
    EXPECT_FALSE(browserHasExtension(".gba", ".gba"));
    EXPECT_FALSE(browserHasExtension("agba", ".gba"));
    // The extension must end the name, so further letters after it are refused.
    EXPECT_FALSE(browserHasExtension("a.gbax", ".gba"));
}
