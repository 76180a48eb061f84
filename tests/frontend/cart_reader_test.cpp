// The cartridge image reader: sizes and masks, refusals and their log lines,
// the game-code fixes, and the per-cartridge file names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "support/machine.h"

namespace {

// Gives a test a freshly started machine and a scratch folder named after it. The debug log is
// opened there before the test body runs, so what a load logs lands in that folder's gbaDebug.txt.
class CartReader : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        dir = testScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        logPath = dir + "/gbaDebug.txt";
        ASSERT_TRUE(debugLogOpenAt(logPath));
    }
    void TearDown() override { debugLogClose(); }

    // Closes the log before reading it back, so a test calls this last, after its loads. TearDown
    // then closes the log a second time.
    std::string log() {
        debugLogClose();
        const std::vector<uint8_t> bytes = testReadFile(logPath);
        return std::string(bytes.begin(), bytes.end());
    }

    // Writes an image of the given size: word i holds 0xA0000000 + 4i, game code at 0xAC.
    std::string image(const std::string& name, uint32_t size, uint32_t gameCode = 0) {
        std::vector<uint8_t> bytes(size);
        // Stops at the last whole word. A size of 3 gets no pattern at all, and the odd byte of
        // 0x1000001 stays zero.
        for (uint32_t i = 0; i + 4 <= size; i += 4) {
            // The value holds its own offset, so a word read back shows where in the image it came
            // from.
            const uint32_t w = 0xA0000000u + i;
            std::memcpy(&bytes[i], &w, 4);
        }
        // Replaces the pattern word at 0xAC even when the code is 0. Images shorter than 0xB0
        // bytes have no room for it and carry no code.
        if (size >= 0xB0) std::memcpy(&bytes[0xAC], &gameCode, 4);
        const std::string path = dir + "/" + name;
        testWriteFile(path, bytes);
        return path;
    }

    // The table is indexed by the top byte of an address, so 0x08 covers 0x08000000 onwards.
    uint32_t romMask() const { return CpuState.RegionTable[0x08].mask; }

    std::string dir, logPath;
};

}  // namespace

TEST_F(CartReader, LoadsAnImageAndLogsItsSize) {
    ASSERT_TRUE(emulLoadCart(image("game.gba", 0x8000)));
    EXPECT_EQ(cartSize, 0x8000u);
    // The five regions share one mask, 0x8000 - 1 = 0x7FFF.
    for (uint32_t r = 0x08; r <= 0x0C; ++r) EXPECT_EQ(CpuState.RegionTable[r].mask, 0x7FFFu);
    EXPECT_EQ(memFastRead32(0x08000010), 0xA0000010u);
    // 0x8010 & 0x7FFF is 0x10, so this address past the end reads the same word as the line above.
    EXPECT_EQ(memFastRead32(0x08008010), 0xA0000010u);
    EXPECT_EQ(log(), ">> Cart size : 0x8000\n>> Load cart. OK!\n");
}

TEST_F(CartReader, MasksFollowTheSize) {
    struct Row {
        uint32_t size, mask;
    };
    // The mask is the next power of two at or above the size, less one. 0x600000 rounds up to
    // 0x800000, giving 0x7FFFFF, and 3 rounds up to 4, giving 3.
    const Row rows[] = {
        {0x1000000, 0xFFFFFF},   // 16 MB
        {0x1000001, 0x1FFFFFF},  // one byte more
        {0x1800000, 0x1FFFFFF},  // 24 MB
        {0x2000000, 0x1FFFFFF},  // 32 MB, romCapacity itself, is accepted
        {0x600000, 0x7FFFFF},    // not a power of two: the next power of two
        {0x100, 0xFF},
        {3, 3},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(emulLoadCart(image("sized.gba", r.size))) << std::hex << r.size;
        EXPECT_EQ(romMask(), r.mask) << std::hex << r.size;
        // The size is kept as it is in the file, not rounded up like the mask.
        EXPECT_EQ(cartSize, r.size);
    }
    std::filesystem::remove(dir + "/sized.gba");
}

TEST_F(CartReader, ImagesThatAreNotPowersOfTwoReadTheirOwnBytes) {
    ASSERT_TRUE(emulLoadCart(image("odd.gba", 0x600000)));
    // A mask rounded down to 0x3FFFFF would fold this address onto offset 0x100000 and return
    // 0xA0100000.
    EXPECT_EQ(memFastRead32(0x08500000), 0xA0500000u);
    EXPECT_EQ(memRead32(0x085FFFFC), 0xA05FFFFCu);
    std::filesystem::remove(dir + "/odd.gba");
}

TEST_F(CartReader, RefusesTooLargeEmptyAndMissingImages) {
    // Starts from a good load, so the zero size after the next one shows that a refusal also
    // clears what an earlier cartridge left.
    ASSERT_TRUE(emulLoadCart(image("good.gba", 0x400)));
    // One byte over the 0x2000000 that MasksFollowTheSize expects to load.
    EXPECT_FALSE(emulLoadCart(image("big.gba", 0x2000001)));
    EXPECT_EQ(cartSize, 0u);
    std::filesystem::remove(dir + "/big.gba");
    EXPECT_FALSE(emulLoadCart(image("empty.gba", 0)));
    EXPECT_EQ(cartSize, 0u);
    EXPECT_FALSE(emulLoadCart(dir + "/missing.gba"));
    EXPECT_EQ(cartSize, 0u);
    // A wrong size is logged before it is refused. The missing file has no size line because it
    // could not be opened.
    EXPECT_EQ(log(),
              ">> Cart size : 0x400\n>> Load cart. OK!\n"
              ">> Cart size : 0x2000001\n>> Cart.Size mismatch\n"
              ">> Cart size : 0x0\n>> Cart.Size mismatch\n"
              ">> 'fopen' error in emulLoadCart\n");
}

TEST_F(CartReader, RefusesAFolderAFifoAndADevice) {
    // On Linux fopen can open a folder for reading, so a failed open is not enough to catch this
    // case.
    EXPECT_FALSE(emulLoadCart(dir));
    EXPECT_EQ(cartSize, 0u);
    ASSERT_EQ(::mkfifo((dir + "/fifo.gba").c_str(), 0600), 0);
    ::alarm(10);  // a FIFO with no writer must not block the load
    // If the open waited for a writer, the alarm signal would end the process instead of leaving
    // the run hanging.
    EXPECT_FALSE(emulLoadCart(dir + "/fifo.gba"));
    // This device supplies zero bytes without end, so reading it to the end of the file would not
    // finish.
    EXPECT_FALSE(emulLoadCart("/dev/zero"));
    ::alarm(0);
    EXPECT_EQ(cartSize, 0u);
    std::filesystem::remove(dir + "/fifo.gba");
}

TEST_F(CartReader, ACompanionFileThatIsTheCartridgeIsRefused) {
    std::string path, error;
    // The companion path is built from cartPath alone, so the test sets it directly and loads
    // nothing.
    cartPath = image("game.gba", 0x100);
    ASSERT_TRUE(cartCompanionPath("crm", path, error));
    EXPECT_EQ(path, dir + "/game.crm");
    cartPath = image("game.crm", 0x100);
    // Swapping the extension of game.crm for crm gives the cartridge's own path, which a companion
    // file would overwrite.
    EXPECT_FALSE(cartCompanionPath("crm", path, error));
    EXPECT_NE(error.find("game.crm"), std::string::npos) << error;
    // The same file under another name.
    std::filesystem::create_symlink(dir + "/game.gba", dir + "/linked.sv0");
    // linked.gba is a hard link to game.gba and linked.sv0 a symbolic link to it. The names differ
    // but lead to one file, so comparing path text would miss the clash.
    cartPath = dir + "/linked.gba";
    std::filesystem::create_hard_link(dir + "/game.gba", cartPath);
    // Emptied because the refusal above filled it, which would let the later check pass by itself.
    error.clear();
    EXPECT_FALSE(cartCompanionPath("sv0", path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(cartCompanionPath("sv1", path, error));
    cartPath.clear();
    for (const char* name : {"/game.gba", "/game.crm", "/linked.sv0", "/linked.gba"}) std::filesystem::remove(dir + name);
}

TEST_F(CartReader, GameCodeFixes) {
    // By size alone 0x800000 bytes would get the mask 0x7FFFFF. This game code widens it to
    // 0x1FFFFFF.
    ASSERT_TRUE(emulLoadCart(image("a3gj.gba", 0x800000, 0x4A473341)));
    EXPECT_EQ(romMask(), 0x1FFFFFFu);
    std::filesystem::remove(dir + "/a3gj.gba");

    // This code leaves the mask to the size but replaces the first word, which the file holds as
    // 0xA0000000.
    ASSERT_TRUE(emulLoadCart(image("b2rj.gba", 0x1000, 0x4A523242)));
    EXPECT_EQ(romMask(), 0xFFFu);
    EXPECT_EQ(memFastRead32(0x08000000), 0xEA00002Eu);
    resetMachine();  // a reset never undoes it
    EXPECT_EQ(memFastRead32(0x08000000), 0xEA00002Eu);

    // A code without a fix keeps the file's first word, and the replacement made for the previous
    // cartridge does not carry over.
    ASSERT_TRUE(emulLoadCart(image("plain.gba", 0x1000, 0x45555541)));
    EXPECT_EQ(memFastRead32(0x08000000), 0xA0000000u);
}

TEST_F(CartReader, ALongerImageLeavesItsTailBehindAShorterOne) {
    ASSERT_TRUE(emulLoadCart(image("long.gba", 0x2000)));
    std::vector<uint8_t> shortImage(0x1000, 0x11);
    testWriteFile(dir + "/short.gba", shortImage);
    ASSERT_TRUE(emulLoadCart(dir + "/short.gba"));
    EXPECT_EQ(memRead32(0x08000000), 0x11111111u);
    EXPECT_EQ(memRead32(0x08001000), 0x11111111u);  // the mask repeats the short image
    // Reads the buffer directly, past the mask. The second load wrote 0x1000 bytes and left the
    // long image's word at that offset.
    EXPECT_EQ(memLoadHost32(RomBuffer + 0x1000), 0xA0001000u);
}

TEST(ReplaceExtension, ReplacesOnlyTheFileNamesExtension) {
    struct Row {
        const char* path;
        const char* letters;
        const char* expected;
    };
    // The extension starts at the last dot after the last slash, unless that dot begins the file
    // name. With no such dot, the new extension is appended.
    const Row rows[] = {
        {"/games/game.gba", "crm", "/games/game.crm"},
        {"/games/game.v1.gba", "sv0", "/games/game.v1.sv0"},
        {"/games/my.folder/game", "sv1", "/games/my.folder/game.sv1"},  // the folder's dot is no extension
        {"roms.new/othergame", "crm", "roms.new/othergame.crm"},
        {"game", "crm", "game.crm"},
        {"/games/game.", "crm", "/games/game.crm"},
        {"/games/.gba", "crm", "/games/.gba.crm"},  // a hidden name, not an extension
        {"./game.gba", "crm", "./game.crm"},
    };
    for (const Row& r : rows) {
        cartPath = r.path;
        EXPECT_EQ(replaceExtension(r.letters), r.expected) << r.path;
    }
    // cartPath is shared by the whole program, so it is emptied for the tests that follow.
    cartPath.clear();
}
