// Backup memories: SRAM or Flash chosen by the first write, the Flash
// command machine, and the EEPROM serial protocol driven by DMA.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "support/machine.h"

namespace {

// The full unlock sequence. As the first write after a machine start it also chooses Flash,
// because it begins at 0x0E005555; once SRAM is chosen, the same three writes are plain stores.
void flashCommand(uint32_t command) {
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAA, 0x55);
    memWrite8(0x0E005555, command);
}

// The backup arrays and the chip choice are globals shared by all tests here, so SetUp puts them
// in a known state each time.
class BackupMemory : public testing::Test {
protected:
    void SetUp() override {
        flashSelectChip(FlashChip64K);
        testMachineStart();
        // 0x5A differs from both the 0 of an erased byte and the 0xFF of the status read, so
        // untouched memory can be told from either.
        std::memset(BackupBuffer, 0x5A, sizeof BackupBuffer);
        std::memset(EepromBuffer, 0, sizeof EepromBuffer);
    }
};

TEST_F(BackupMemory, AFirstWriteElsewhereChoosesSram) {
    EXPECT_EQ(backupKind, 0u);
    memWrite8(0x0E000000, 0x11);
    EXPECT_EQ(backupKind, 1u);
    EXPECT_EQ(backupWriteHandler, sramWrite);
    flashCommand(0x90);  // stored as plain bytes
    EXPECT_EQ(memRead8(0x0E000000), 0x11u);
    EXPECT_EQ(memRead8(0x0E005555), 0x90u);
    EXPECT_EQ(memRead8(0x0E002AAA), 0x55u);
    // 64 KB mirrors; halfword and word accesses see the byte.
    memWrite16(0x0E010003, 0xBEEF);
    // Offset 0x10003 wraps to 0x0003, and only the low byte of 0xBEEF is stored.
    EXPECT_EQ(BackupBuffer[0x0003], 0xEFu);
    // A wide read gives the one byte extended with zeros, not repeated in each byte lane, and the
    // fast path has to agree.
    EXPECT_EQ(memRead32(0x0E000003), 0xEFu);
    EXPECT_EQ(memFastRead32(0x0E000003), 0xEFu);
}

TEST_F(BackupMemory, AFirstWriteToTheCommandAddressChoosesFlash) {
    flashCommand(0x90);
    EXPECT_EQ(backupKind, 2u);
    EXPECT_EQ(backupWriteHandler, flashWrite);
    // Identification mode replaces the array with two chip codes at offsets 0 and 1. Offset 2
    // reads 0, and offset 0x100 repeats the first code.
    EXPECT_EQ(memRead8(0x0E000000), 0x32u);
    EXPECT_EQ(memRead8(0x0E000001), 0x1Bu);
    EXPECT_EQ(memRead8(0x0E000002), 0u);
    EXPECT_EQ(memRead8(0x0E000100), 0x32u);
    // A single 0xF0 at an ordinary address ends identification mode; no unlock is needed.
    memWrite8(0x0E001234, 0xF0);
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
    // A reset forgets the choice.
    testMachineStart();
    EXPECT_EQ(backupKind, 0u);
    EXPECT_EQ(backupWriteHandler, backupDetectWrite);
}

TEST_F(BackupMemory, IdentificationModeLeftByAFullResetCommand) {
    flashCommand(0x90);
    // A new unlock in identification mode keeps the identification reads until its command.
    memWrite8(0x0E005555, 0xAA);
    EXPECT_EQ(memRead8(0x0E000000), 0x32u);
    memWrite8(0x0E002AAA, 0x55);
    EXPECT_EQ(memRead8(0x0E000001), 0x1Bu);
    // The full three-write form of the reset also works. The two unlock writes before it advance
    // the command sequence without leaving identification mode.
    memWrite8(0x0E005555, 0xF0);
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
}

TEST_F(BackupMemory, AWriteBeforeTheStatusReadIsANewEraseCommandByte) {
    // Unlike eraseCommand further down, this leaves the status read pending, which is the state
    // the test is about.
    const auto eraseSector = [](uint32_t address) {
        flashCommand(0x80);
        memWrite8(0x0E005555, 0xAA);
        memWrite8(0x0E002AAA, 0x55);
        memWrite8(address, 0x30);
    };
    // 0x30 again erases another sector; the status read still comes once.
    eraseSector(0x0E001000);
    // No unlock comes before this write: while the status read is pending, 0x30 alone erases the
    // sector at its address, here 0x7000 to 0x7FFF.
    memWrite8(0x0E007000, 0x30);
    EXPECT_EQ(BackupBuffer[0x1FFF], 0u);
    EXPECT_EQ(BackupBuffer[0x7000], 0u);
    EXPECT_EQ(BackupBuffer[0x8000], 0x5Au);
    // Two erases still give one status value. The second read reaches the array, where offset 0
    // was in neither sector.
    EXPECT_EQ(memRead8(0x0E000000), 0xFFu);
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
    // Any other byte ends the erase: no status, array reads, and the byte is not stored.
    eraseSector(0x0E002000);
    memWrite8(0x0E000000, 0x77);
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
    EXPECT_EQ(memRead8(0x0E002000), 0u);
    flashCommand(0xA0);  // the command machine is idle again
    memWrite8(0x0E000004, 0x44);
    // The programmed byte replaces the old one: combining 0x44 with 0x5A by AND, as if bits could
    // only be cleared, would give 0x40.
    EXPECT_EQ(BackupBuffer[0x0004], 0x44u);
}

TEST_F(BackupMemory, ByteProgram) {
    flashCommand(0xA0);
    memWrite8(0x0E001234, 0x12);
    EXPECT_EQ(BackupBuffer[0x1234], 0x12u);
    // Only one byte per command.
    memWrite8(0x0E001235, 0x34);
    // Programming one byte returns the command machine to idle, where a plain write to Flash is
    // dropped.
    EXPECT_EQ(BackupBuffer[0x1235], 0x5Au);
}

TEST_F(BackupMemory, SectorEraseThenStatusRead) {
    flashCommand(0x80);
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAA, 0x55);
    // Any address inside the sector selects it: 0x3456 erases 0x3000 to 0x3FFF, and the low 12
    // bits do not matter.
    memWrite8(0x0E003456, 0x30);
    for (uint32_t o = 0x3000; o < 0x4000; ++o) ASSERT_EQ(BackupBuffer[o], 0u) << o;
    EXPECT_EQ(BackupBuffer[0x2FFF], 0x5Au);
    EXPECT_EQ(BackupBuffer[0x4000], 0x5Au);
    // The status comes back whatever address is read, here one outside the erased sector. It comes
    // once, so the next read sees the erased 0.
    EXPECT_EQ(memRead8(0x0E00F000), 0xFFu);
    EXPECT_EQ(memRead8(0x0E003000), 0u);
    EXPECT_EQ(memRead8(0x0E002FFF), 0x5Au);
}

TEST_F(BackupMemory, ChipErase) {
    flashCommand(0x80);
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAA, 0x55);
    // Chip erase has its command byte 0x10 at the command address, whereas a sector erase sends
    // 0x30 to the sector itself.
    memWrite8(0x0E005555, 0x10);
    for (uint32_t o = 0; o < 0x10000; ++o) ASSERT_EQ(BackupBuffer[o], 0u) << o;
    EXPECT_EQ(BackupBuffer[0x10000], 0x5Au);  // the second half is never addressed
    EXPECT_EQ(memRead8(0x0E000000), 0xFFu);
    EXPECT_EQ(memRead8(0x0E000000), 0u);
}

TEST_F(BackupMemory, BrokenCommandSequencesDoNothing) {
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAB, 0x55);  // wrong address: back to idle
    // The sequence was broken one write earlier, so 0xA0 arrives in the idle state and arms
    // nothing; the 0x77 that follows is dropped.
    memWrite8(0x0E005555, 0xA0);
    memWrite8(0x0E000010, 0x77);
    EXPECT_EQ(BackupBuffer[0x0010], 0x5Au);
    flashCommand(0x80);
    // The wrong byte in the second unlock cancels the erase that 0x80 prepared, so the later 0x10
    // is not taken as a chip erase.
    memWrite8(0x0E005555, 0xAB);  // not the erase unlock
    memWrite8(0x0E002AAA, 0x55);
    memWrite8(0x0E005555, 0x10);
    EXPECT_EQ(BackupBuffer[0x0000], 0x5Au);
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
}

// The bank number is a fourth write after the command and counts only at 0x0E000000.
void selectBank(uint32_t bank) {
    flashCommand(0xB0);
    memWrite8(0x0E000000, bank);
}

// Serves both erases: 0x30 with a sector address, or 0x10 with 0x0E005555. It consumes the status
// read, so callers see array data at once.
void eraseCommand(uint32_t address, uint32_t command) {
    flashCommand(0x80);
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAA, 0x55);
    memWrite8(address, command);
    EXPECT_EQ(memRead8(0x0E000000), 0xFFu);  // the status read ends the erase
}

// `address` is within the 64 KB window, so on the larger chip the byte lands in whichever bank is
// selected.
void programByte(uint32_t address, uint32_t value) {
    flashCommand(0xA0);
    memWrite8(address, value);
}

class Flash1M : public BackupMemory {
protected:
    // This replaces the base SetUp without calling it. The chip is selected before the machine
    // start, so the choice has to outlive that start.
    void SetUp() override {
        flashSelectChip(FlashChip128K);
        testMachineStart();
        // i >> 16 is the bank, so the lower half holds 0xB0 and the upper 0xB1, and any read tells
        // which bank it came from.
        for (uint32_t i = 0; i < BackupBufferSize; ++i) BackupBuffer[i] = static_cast<uint8_t>(i >> 16 ? 0xB1 : 0xB0);
    }
    // The chip choice is global and would otherwise carry over into later tests.
    void TearDown() override { flashSelectChip(FlashChip64K); }
};

TEST_F(Flash1M, IdentifiesAsThe1MbitChip) {
    EXPECT_EQ(flashChipSize(), FlashChip128K);
    flashCommand(0x90);
    EXPECT_EQ(memRead8(0x0E000000), 0xC2u);
    EXPECT_EQ(memRead8(0x0E000001), 0x09u);
    memWrite8(0x0E000000, 0xF0);
    EXPECT_EQ(memRead8(0x0E000000), 0xB0u);
    // The codes follow the newly selected chip without a machine start in between.
    flashSelectChip(FlashChip64K);
    flashCommand(0x90);
    EXPECT_EQ(memRead8(0x0E000000), 0x32u);
    EXPECT_EQ(memRead8(0x0E000001), 0x1Bu);
}

TEST_F(Flash1M, TheBankCommandSwitchesTheUpper64K) {
    EXPECT_EQ(memRead8(0x0E001234), 0xB0u);
    selectBank(1);
    EXPECT_EQ(memRead8(0x0E001234), 0xB1u);
    // The fast read path must apply the bank as well.
    EXPECT_EQ(memFastRead32(0x0E00FFFF), 0xB1u);
    programByte(0x0E00FFFF, 0x11);
    // Bank 1 adds 0x10000, so offset 0xFFFF is byte 0x1FFFF of the buffer; the same offset in bank
    // 0 stays untouched.
    EXPECT_EQ(BackupBuffer[0x1FFFF], 0x11u);
    EXPECT_EQ(BackupBuffer[0x0FFFF], 0xB0u);
    selectBank(0);
    EXPECT_EQ(memRead8(0x0E00FFFF), 0xB0u);
    programByte(0x0E000000, 0x22);
    EXPECT_EQ(BackupBuffer[0x00000], 0x22u);
    EXPECT_EQ(BackupBuffer[0x10000], 0xB1u);
    // Only bit 0 of the bank number counts; a number written elsewhere selects nothing.
    selectBank(3);
    // 3 & 1 is 1, so this is the upper bank.
    EXPECT_EQ(memRead8(0x0E000000), 0xB1u);
    flashCommand(0xB0);
    // The 0 would select the lower bank if the address did not matter; the next read still finds
    // bank 1.
    memWrite8(0x0E000001, 0);
    EXPECT_EQ(memRead8(0x0E000000), 0xB1u);
    // A machine reset selects bank 0 again.
    testMachineStart();
    // 0x22 was programmed into bank 0 above, so this also shows that a machine start keeps the
    // contents.
    EXPECT_EQ(memRead8(0x0E000000), 0x22u);
}

TEST_F(Flash1M, SectorEraseStaysInTheSelectedBankAndChipEraseClearsBoth) {
    selectBank(1);
    // With bank 1 selected, sector 0x3000 is 0x10000 + 0x3000 = 0x13000 in the buffer.
    eraseCommand(0x0E003000, 0x30);
    for (uint32_t o = 0x13000; o < 0x14000; ++o) ASSERT_EQ(BackupBuffer[o], 0u) << std::hex << o;
    EXPECT_EQ(BackupBuffer[0x12FFF], 0xB1u);
    EXPECT_EQ(BackupBuffer[0x14000], 0xB1u);
    EXPECT_EQ(BackupBuffer[0x03000], 0xB0u);
    eraseCommand(0x0E005555, 0x10);
    for (uint32_t o = 0; o < BackupBufferSize; ++o) ASSERT_EQ(BackupBuffer[o], 0u) << std::hex << o;
}

TEST_F(BackupMemory, The64KChipHasNoBankCommand) {
    // SetUp filled both halves alike; a different upper half makes a bank switch visible.
    for (uint32_t i = 0x10000; i < BackupBufferSize; ++i) BackupBuffer[i] = 0xB1;
    selectBank(1);  // 0xB0 is no command of this chip: the sequence ends, the number is dropped
    EXPECT_EQ(memRead8(0x0E000000), 0x5Au);
    // This works only if the rejected bank command left the machine idle.
    programByte(0x0E000010, 0x33);
    EXPECT_EQ(BackupBuffer[0x00010], 0x33u);
    EXPECT_EQ(BackupBuffer[0x10010], 0xB1u);
    eraseCommand(0x0E005555, 0x10);
    EXPECT_EQ(BackupBuffer[0x0FFFF], 0u);
    EXPECT_EQ(BackupBuffer[0x10000], 0xB1u);
}

TEST(FlashChipChoice, TheLibraryTextChoosesThe1MbitChip) {
    struct Case {
        std::string image;
        uint32_t chip;
    };
    // The padding puts the text away from the start of the image and behind zero bytes, so a
    // search that stopped at the first zero would miss it.
    const std::string padding(300, '\0');
    const Case cases[] = {
        {padding + "FLASH1M_V103" + padding, FlashChip128K},
        {"FLASH1M_V", FlashChip128K},
        {padding + "FLASH1M_", FlashChip64K},            // cut short by the image's end
        {padding + "FLASH512_V131" + padding, FlashChip64K},
        {padding + "FLASH_V126" + padding, FlashChip64K},
        {padding + "SRAM_V113" + padding, FlashChip64K},
        {"", FlashChip64K},
    };
    for (const Case& c : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.image.data());
        // The length bounds the search, not a terminator. The nine-character text alone must match
        // at the very end, while eight characters or an empty image must not.
        EXPECT_EQ(flashChipSizeFor(bytes, static_cast<uint32_t>(c.image.size())), c.chip) << c.image.size();
    }
}

TEST(BackupArrays, ClearingMakesThemBlank) {
    // Neither fill value is the blank 0xFF, so each array shows by itself whether it was cleared.
    std::memset(BackupBuffer, 0x12, sizeof BackupBuffer);
    std::memset(EepromBuffer, 0x34, sizeof EepromBuffer);
    backupClearArrays();
    EXPECT_EQ(std::vector<uint8_t>(BackupBuffer, BackupBuffer + BackupBufferSize), std::vector<uint8_t>(BackupBufferSize, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(EepromBuffer, EepromBuffer + EepromBufferSize), std::vector<uint8_t>(EepromBufferSize, 0xFF));
}

// EEPROM requests, built bit by bit in EWRAM as halfwords, sent with DMA channel 3.
std::vector<uint32_t> requestBits(uint32_t command, uint32_t address, int addressBits) {
    // The request opens with a 1 and then 1 for a read or 0 for a write: command 3 gives 1, 1 and
    // command 2 gives 1, 0. The address follows, highest bit first. The caller appends any data
    // and the stop bit.
    std::vector<uint32_t> bits = {command >> 1, command & 1};
    for (int i = addressBits - 1; i >= 0; --i) bits.push_back((address >> i) & 1);
    return bits;
}

// Each bit travels in bit 0 of its own halfword, so the unit count equals the number of bits. The
// tests select no address width; only the form of the request differs.
void dmaToEeprom(const std::vector<uint32_t>& bits) {
    for (size_t i = 0; i < bits.size(); ++i) memWrite16(0x02001000 + 2 * static_cast<uint32_t>(i), bits[i]);
    memWrite32(0x040000D4, 0x02001000);
    memWrite32(0x040000D8, 0x0D000000);
    memWrite16(0x040000DC, static_cast<uint32_t>(bits.size()));
    // The control register goes last, because setting its enable bit 15 starts the transfer with
    // the source, destination and count already written.
    memWrite16(0x040000DE, 0x8000);
}

// Call this after a read request has been sent. The answer lands at 0x02002000, clear of the
// request area, which needs at most 81 halfwords from 0x02001000.
std::vector<uint32_t> dmaFromEeprom(uint32_t units) {
    memWrite32(0x040000D4, 0x0D000000);
    memWrite32(0x040000D8, 0x02002000);
    memWrite16(0x040000DC, units);
    memWrite16(0x040000DE, 0x8000);
    std::vector<uint32_t> bits;
    for (uint32_t i = 0; i < units; ++i) bits.push_back(memRead16(0x02002000 + 2 * i));
    return bits;
}

// Bytes go in ascending order and each byte from its highest bit, giving 64 bits in the order the
// EEPROM takes and returns them.
std::vector<uint32_t> blockBits(const uint8_t* bytes) {
    std::vector<uint32_t> bits;
    for (int i = 0; i < 8; ++i)
        for (int b = 7; b >= 0; --b) bits.push_back((bytes[i] >> b) & 1);
    return bits;
}

// The last four bytes change when their bits are reversed (0xF0 becomes 0x0F, 0xAA becomes 0x55),
// so a wrong bit order fails the comparison.
const uint8_t Pattern[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};

TEST_F(BackupMemory, EepromReadRequestThenSixtyEightBits) {
    // A block is 8 bytes, so the block number times 8 is the byte offset.
    std::memcpy(EepromBuffer + 8 * 0x2A5, Pattern, 8);
    std::vector<uint32_t> request = requestBits(3, 0x2A5, 14);
    request.push_back(0);  // stop bit
    ASSERT_EQ(request.size(), 17u);
    dmaToEeprom(request);
    const std::vector<uint32_t> answer = dmaFromEeprom(68);
    // Four dummy zeros come before the 64 data bits, which makes the 68 units read.
    std::vector<uint32_t> expected = {0, 0, 0, 0};
    for (uint32_t bit : blockBits(Pattern)) expected.push_back(bit);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(eepromRead(), 1u);  // idle again
}

TEST_F(BackupMemory, EepromWriteThroughDmaThenReadBack) {
    std::vector<uint32_t> request = requestBits(2, 0x123, 14);
    for (uint32_t bit : blockBits(Pattern)) request.push_back(bit);
    request.push_back(0);
    // 2 command bits, 14 address bits, 64 data bits and 1 stop bit.
    ASSERT_EQ(request.size(), 81u);
    dmaToEeprom(request);
    EXPECT_EQ(std::memcmp(EepromBuffer + 8 * 0x123, Pattern, 8), 0);
    EXPECT_EQ(eepromRead(), 1u);  // write finished: ready

    std::vector<uint32_t> read = requestBits(3, 0x123, 14);
    read.push_back(0);
    dmaToEeprom(read);
    const std::vector<uint32_t> answer = dmaFromEeprom(68);
    // The first four units are dummy bits and are skipped.
    EXPECT_EQ(std::vector<uint32_t>(answer.begin() + 4, answer.end()), blockBits(Pattern));
}

TEST_F(BackupMemory, ShortRequestsAddressTheFirstSixtyFourBlocks) {
    // A 73-unit write with a 6-bit address, then a 9-unit read.
    std::vector<uint32_t> request = requestBits(2, 0x3F, 6);
    for (uint32_t bit : blockBits(Pattern)) request.push_back(bit);
    request.push_back(0);
    // 2 + 6 + 64 + 1. The address 0x3F is the highest that six bits can hold.
    ASSERT_EQ(request.size(), 73u);
    dmaToEeprom(request);
    EXPECT_EQ(std::memcmp(EepromBuffer + 8 * 0x3F, Pattern, 8), 0);
    std::vector<uint32_t> read = requestBits(3, 0x3F, 6);
    read.push_back(0);
    dmaToEeprom(read);
    const std::vector<uint32_t> answer = dmaFromEeprom(68);
    EXPECT_EQ(std::vector<uint32_t>(answer.begin() + 4, answer.end()), blockBits(Pattern));
}

TEST_F(BackupMemory, EepromAddressesAboveTheBufferUseTheirLowTenBits) {
    std::vector<uint32_t> request = requestBits(2, 0x3C05, 14);
    for (uint32_t bit : blockBits(Pattern)) request.push_back(bit);
    request.push_back(0);
    dmaToEeprom(request);
    // 0x3C05 & 0x3FF is 5, so the block wraps into the 1024 that the buffer holds.
    EXPECT_EQ(std::memcmp(EepromBuffer + 8 * 0x005, Pattern, 8), 0);
}

TEST_F(BackupMemory, EepromReadsWithPlainLoadsAndAWriteAbandonsTheRead) {
    std::memcpy(EepromBuffer + 8 * 7, Pattern, 8);
    std::vector<uint32_t> request = requestBits(3, 7, 14);
    request.push_back(0);
    // Abandoned after 2 of the dummy bits, after all 4, and after 3 data bits (0x81: 1, 0, 0).
    for (int loads : {2, 4, 7}) {
        // The single bit sent at the end of the pass before must not become part of this request.
        eepromReset();
        dmaToEeprom(request);
        for (int i = 0; i < loads; ++i)
            EXPECT_EQ(memRead16(0x0D000000), i < 4 ? 0u : (i == 4 ? 1u : 0u)) << loads << " " << i;
        // One written unit is enough to end the answer, wherever it stands.
        dmaToEeprom({1});
        EXPECT_EQ(memRead16(0x0D000000), 1u) << loads;  // idle: ready
        // The second read matters after 4 loads: the next data bit of 0x81 is itself a 1, and only
        // the one after it would be 0 if the read were still running.
        EXPECT_EQ(memRead16(0x0D000000), 1u) << loads;
    }
    // A read that is not abandoned runs to its end with plain loads as well.
    dmaToEeprom(request);
    // No reset comes before this last request, so it has to decode even though a lone bit was sent
    // just before.
    std::vector<uint32_t> answer;
    for (int i = 0; i < 68; ++i) answer.push_back(memRead16(0x0D000000));
    EXPECT_EQ(std::vector<uint32_t>(answer.begin() + 4, answer.end()), blockBits(Pattern));
    EXPECT_EQ(memRead16(0x0D000000), 1u);
}

TEST_F(BackupMemory, EepromIgnoresPlainStores) {
    EXPECT_EQ(memRead16(0x0D000000), 1u);
    // These bits form a complete read request. Had plain stores counted, the next load would
    // return a dummy 0 instead of the ready value 1.
    for (uint32_t bit : requestBits(3, 0x10, 14)) memWrite16(0x0D000000, bit);
    memWrite16(0x0D000000, 0);
    EXPECT_EQ(memRead16(0x0D000000), 1u);
    EXPECT_EQ(memFastRead32(0x0D000000), 1u);
}

TEST_F(BackupMemory, ARequestThatNeverDecodesIsDropped) {
    // Bits sent by transfers of a different length each never reach a decode point.
    for (int i = 0; i < 40; ++i) {
        // Two 1 bits are also how a read request begins. The total grows by two up to 80, so it
        // never equals the complete lengths 9, 17, 73 or 81.
        memWrite16(0x02001000, 1);
        memWrite16(0x02001002, 1);
        memWrite32(0x040000D4, 0x02001000);
        memWrite32(0x040000D8, 0x0D000000);
        memWrite16(0x040000DC, 2);
        memWrite16(0x040000DE, 0x8000);
    }
    EXPECT_EQ(eepromRead(), 1u);
    // A proper request still works afterwards.
    std::memcpy(EepromBuffer + 8 * 7, Pattern, 8);
    std::vector<uint32_t> read = requestBits(3, 7, 14);
    read.push_back(0);
    // This discards whatever the forty short transfers left behind before the proper request is
    // sent.
    eepromReset();
    dmaToEeprom(read);
    const std::vector<uint32_t> answer = dmaFromEeprom(68);
    EXPECT_EQ(std::vector<uint32_t>(answer.begin() + 4, answer.end()), blockBits(Pattern));
}

}  // namespace
