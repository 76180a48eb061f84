// Save states: a loaded state continues exactly as the first run did; the
// blocks sit at their offsets; damaged, foreign and unreadable files are
// refused or safe, and a failed save keeps the older file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "frontend/cart_reader.h"
#include "frontend/save_state.h"
#include "sound/sound.h"
#include "state/state_support.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

namespace fs = std::filesystem;

// Offsets are plain byte positions in the image, so the word is copied with memcpy instead of read
// through a cast pointer. It comes out in host byte order, and nothing checks the range: offset +
// 4 must not pass the end of the vector.
uint32_t get32(const std::vector<uint8_t>& b, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

// Overwrites four bytes whatever the field's width. A field of one byte has to be set by indexing
// instead, or its three neighbours change with it.
void put32(std::vector<uint8_t>& b, uint32_t offset, uint32_t value) { std::memcpy(b.data() + offset, &value, 4); }

// Takes the state straight from the running machine without touching a file, so a test can damage
// the bytes and hand them to stateLoadImage.
std::vector<uint8_t> currentImage() {
    std::vector<uint8_t> image(StateFileSize);
    stateBuildImage(image.data());
    return image;
}

// The folder is named after the running test, so this may be called only inside a test body:
// outside one, current_test_info() is null. For parameterised tests the name includes the case,
// which keeps their files apart.
std::string scratch() { return testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name()); }

// ---- A loaded state continues as the first run did ----

struct ResumeCase {
    const char* what;
    const char* cart;
    uint32_t keys;         // held in frame 1 (the state_backup cartridge chooses its backup memory by them)
    uint32_t framesBefore;  // frames run before the save
};

// A global because the key callbacks are plain function pointers and cannot carry the case with
// them. It must be set before the frames are run.
uint32_t heldInFirstFrame;
uint32_t resumeKeys(uint32_t frame) {
    // Beyond frame 1 the keys 0x0F0 are held in frames divisible by 7 and none in the others:
    // frame 7 gives 259 % 7 = 0, frame 8 gives 296 % 7 = 2.
    if (frame == 1) return heldInFirstFrame;
    // Later keys change from frame to frame so that the keys word matters too.
    return (frame * 37) % 7 == 0 ? 0x0F0 : 0;
}
// Moves the frame number on by the frames run before the save. With 25 before it, frame 1 after
// the load asks for the keys of frame 26, and frame 3 for those of frame 28, which is a multiple
// of 7. The first-frame keys therefore do not come up again.
uint32_t shiftedBy;
uint32_t resumeKeysAfterLoad(uint32_t frame) { return resumeKeys(frame + shiftedBy); }

const ResumeCase ResumeCases[] = {
    {"sram", "state_backup", 0, 25},
    {"flash", "state_backup", 0x001, 70},  // past the cartridge's first sector erase
    {"eeprom", "state_backup", 0x002, 31},
    {"demo", "demo", 0, 140},
    {"interrupts", "io_irq", 0, 3},
    {"screen", "video_screen", 0, 17},
};

class StateResume : public testing::TestWithParam<ResumeCase> {};

// Saves, runs 40 frames on, disturbs the machine, loads the file and runs the same 40 frames
// again. Both runs go through resumeKeysAfterLoad with the same shiftedBy, so a difference in
// pictures or memories points to something the state did not bring back.
TEST_P(StateResume, SaveRunLoadRunGivesTheSameFramesAndMemories) {
    const ResumeCase& c = GetParam();
    const std::string path = scratch() + "/game.sv0";
    heldInFirstFrame = c.keys;
    stateTestLoadCart(c.cart);
    stateTestRunFrames(c.framesBefore, resumeKeys);
    ASSERT_TRUE(stateSaveFile(path));
    EXPECT_EQ(fs::file_size(path), StateFileSize);

    // Has to be set before the first of the two runs, not just before the load, because both must
    // see the same keys.
    shiftedBy = c.framesBefore;
    std::vector<std::vector<uint16_t>> first, second;
    stateTestRunFrames(40, resumeKeysAfterLoad, &first);
    const MachineSnapshot afterFirst = stateTestSnapshot();

    // A different machine state in between: the load must replace all of it.
    stateTestLoadCart(c.cart);
    stateTestRunFrames(5, resumeKeys);
    ASSERT_TRUE(stateLoadFile(path));
    stateTestRunFrames(40, resumeKeysAfterLoad, &second);
    const MachineSnapshot afterSecond = stateTestSnapshot();

    // The loop below indexes both lists by the length of the first, so the lengths are settled
    // before it. Inside it an ASSERT ends the test at the first frame that differs, since later
    // frames would mostly repeat the same failure.
    ASSERT_EQ(first.size(), 40u);
    ASSERT_EQ(second.size(), 40u);
    for (size_t f = 0; f < first.size(); ++f) ASSERT_TRUE(first[f] == second[f]) << "frame " << f + 1 << " after the load";
    EXPECT_EQ(stateTestDifference(afterFirst, afterSecond), "");
}

INSTANTIATE_TEST_SUITE_P(State, StateResume, testing::ValuesIn(ResumeCases),
                         [](const testing::TestParamInfo<ResumeCase>& info) { return std::string(info.param.what); });

// The write handler is a function pointer, while the image holds a number for the kind. The load
// has to derive the handler from that number, so both are checked for each of the three kinds.
TEST(State, TheBackupMemoryKindComesBackWithItsWriteHandler) {
    struct KindCase {
        uint32_t keys, kind;
        void (*handler)(uint32_t, uint32_t);
    };
    // The first column is the keys held in frame 1, by which the cartridge picks its backup
    // memory. Kind 0 keeps backupDetectWrite as its handler, and the EEPROM choice 0x002 ends
    // there.
    const KindCase cases[] = {{0, 1, sramWrite}, {0x001, 2, flashWrite}, {0x002, 0, backupDetectWrite}};
    for (const KindCase& k : cases) {
        heldInFirstFrame = k.keys;
        stateTestLoadCart("state_backup");
        stateTestRunFrames(4, resumeKeys);
        ASSERT_EQ(backupKind, k.kind);
        const std::vector<uint8_t> image = currentImage();
        EXPECT_EQ(get32(image, StateBackupKindOffset), k.kind);
        // No frame is run between this and the state load, so the cartridge has no chance to
        // choose its backup memory again and the kind has to come from the image.
        stateTestLoadCart("state_backup");
        ASSERT_TRUE(stateLoadImage(image.data(), image.size()));
        EXPECT_EQ(backupKind, k.kind);
        EXPECT_EQ(backupWriteHandler, k.handler);
    }
}

TEST(State, TheFlashBankComesBackWithTheLargeChipOnly) {
    stateTestLoadCart("smoke");
    flashSelectChip(FlashChip128K);
    flashSetBank(1);
    const std::vector<uint8_t> image = currentImage();
    EXPECT_EQ(get32(image, StateFlashBankOffset), 1u);
    // Moves away from the saved bank, so that reading 1 after the load can come only from the
    // image.
    flashSetBank(0);
    ASSERT_TRUE(stateLoadImage(image.data(), image.size()));
    EXPECT_EQ(flashBank(), 1u);
    // The same image, still naming bank 1, is loaded once more. The chip selected in the running
    // machine decides whether that bank is taken, and with the 64 KB chip it falls back to 0
    // without the state being refused.
    flashSelectChip(FlashChip64K);
    ASSERT_TRUE(stateLoadImage(image.data(), image.size()));
    EXPECT_EQ(flashBank(), 0u) << "the 64 KB chip has no second bank";
}

TEST(State, AFlashByteProgramAndAnEepromReadGoOnAcrossASaveAndLoad) {
    stateTestLoadCart("smoke");
    // Flash: the three command writes of a byte program, then the state.
    memWrite8(0x0E005555, 0xAA);
    memWrite8(0x0E002AAA, 0x55);
    memWrite8(0x0E005555, 0xA0);
    ASSERT_EQ(backupKind, 2u);
    // EEPROM: a read request accepted, its four dummy bits not yet read.
    BackupProtocol p = backupProtocolGet();
    // Block 9 starts at byte 72 of EepromBuffer, eight bytes to a block. Its first byte is set to
    // 0x80 below, so the first data bit after the four dummy bits is a 1 and stands out from them.
    p.eepromState = 2, p.eepromBlock = 9, p.eepromShift[3] = 0x5C;
    backupProtocolSet(p);
    EepromBuffer[8 * 9] = 0x80;
    const std::vector<uint8_t> image = currentImage();
    EXPECT_EQ(get32(image, StateFlashCommandOffset), 8u);
    EXPECT_EQ(get32(image, StateEepromStateOffset), 2u);
    EXPECT_EQ(get32(image, StateEepromBlockOffset), 9u);
    EXPECT_EQ(image[StateEepromShiftOffset + 3], 0x5C);

    stateTestLoadCart("smoke");
    ASSERT_TRUE(stateLoadImage(image.data(), image.size()));
    // A lone write with no command sequence before it. It lands in Flash only if the pending byte
    // program, begun before the save, came back with the state.
    memWrite8(0x0E001234, 0x77);
    EXPECT_EQ(memRead8(0x0E001234), 0x77u) << "the programmed byte was dropped";
    // Each eepromRead takes one bit and moves the transfer on, so the number and order of these
    // calls matter: four zeros first, then the block's top bit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(eepromRead(), 0u) << "dummy bit " << i;
    EXPECT_EQ(eepromRead(), 1u) << "the block's first bit";
    EXPECT_EQ(backupProtocolGet().eepromShift[3], 0x5C);
}

TEST(State, LoadKeepsTheFrameSkipAndRunsTheFileFromItsSavedMoment) {
    stateTestLoadCart("state_backup");
    CpuState.frameSkip = 3;
    stateTestRunFrames(10);
    const std::vector<uint8_t> image = currentImage();
    EXPECT_EQ(get32(image, StateFrameSkipOffset), 3u);
    CpuState.frameSkip = 1;
    // Ten further frames move the cartridge's counter past the saved moment. Finding 8 again
    // afterwards shows that memory really went back, while frameSkip keeps the value 1 set just
    // above instead of the image's 3.
    stateTestRunFrames(10);
    ASSERT_TRUE(stateLoadImage(image.data(), image.size()));
    EXPECT_EQ(CpuState.frameSkip, 1u);
    EXPECT_EQ(memRead32(0x03000004), 8u);  // frames the cartridge had done at the save (it starts at the second)
}

// ---- The blocks at their offsets ----

TEST(State, BlocksAndRecordFieldsAtTheirOffsets) {
    stateTestLoadCart("smoke");
    CpuStateRecord& s = CpuState;
    // Nearly every field gets a value of its own, so that two fields swapped in the image show up
    // as wrong words and not as a match by chance.
    for (int i = 0; i < 16; ++i) s.reg[i] = 0x1000 + i;
    s.cpsrImage = 0x40;
    s.spsr = 0x2001;
    s.r13Irq = 0x3001, s.r14Irq = 0x3002, s.spsrIrq = 0x3003;
    s.r13Usr = 0x3101, s.r14Usr = 0x3102;
    s.r13Svc = 0x3201, s.r14Svc = 0x3202, s.spsrSvc = 0x3203;
    s.r13Abt = 0x3301, s.r14Abt = 0x3302, s.spsrAbt = 0x3303;
    s.r13Und = 0x3401, s.r14Und = 0x3402, s.spsrUnd = 0x3403;
    for (int i = 0; i < 5; ++i) s.fiqBank[i] = 0x3500 + i;
    s.r13Fiq = 0x3601, s.r14Fiq = 0x3602, s.spsrFiq = 0x3603;
    s.flags = 0xA0000000;
    s.mode = ModeIrq;
    s.sliceBreak = 1;
    // These four flags are stored as single bytes from offset 192 on. In order they are 0, 1, 1,
    // 0, which reads back as the word 0x00010100. In the same way timerRunning[2] alone gives
    // 0x00010000 at 196.
    s.armState = 0, s.irqEnabled = 1, s.halted = 1, s.stopped = 0;
    s.timerRunning[2] = 1;
    s.sliceCycles = 77, s.lineCycles = -5;
    for (int n = 0; n < 4; ++n) s.timerCycles[n] = 500 + n;
    s.IoShadow[Shadow::BG1HOFS] = 0x123;
    s.regIE = 0x2001, s.regIF = 0x0004, s.regIME = 1;
    s.frameSkip = 2, s.frameSkipCount = 1, s.pressedKeys = 0x0209;
    s.stopRequest = 2;
    Ewram[0] = 0xE1, Ewram[EwramSize - 1] = 0xE2;
    Iwram[0] = 0xA1, Iwram[IwramSize - 1] = 0xA2;
    IoRegisters[0x3FF] = 0x10;
    PaletteRam[0] = 0xB1, Vram[VramSize - 1] = 0xB2, Oam[OamSize - 1] = 0xB3;
    BackupBuffer[BackupBufferSize - 1] = 0xC1, EepromBuffer[0] = 0xC2;
    timerReload[3] = 0xFF00, timerPrescale[3] = 1024, timerRemainder[1] = 17;
    dmaSource[2] = 0x08001234, dmaDest[3] = 0x06000010;
    backupKind = 2;
    // The image orders these fields differently from the struct: read position 5 at 571284, count
    // -3 at 571288 as 0xFFFFFFFD, write position 30 at 571292. The last two bytes of the file hold
    // the enabled flag and 0x7F.
    FifoState[FifoA] = {1, 1, 5, 30, -3, 0x7F, {}};

    const std::vector<uint8_t> f = currentImage();
    // Written as a number on purpose, like the offsets below: a changed constant in the header
    // would otherwise move the file layout and the expectation together.
    ASSERT_EQ(f.size(), 571302u);
    struct Word {
        uint32_t offset, value;
    };
    // Timers and DMA channels take eight bytes each, as pairs. Timer 3 is at 571216 + 3 * 8 =
    // 571240, its reload first and its prescale four bytes later; DMA 2's source is at 571248 + 16
    // and DMA 3's destination at 571248 + 24 + 4.
    const Word words[] = {
        {0, 0x1000}, {60, 0x100F}, {64, 0x40}, {68, 0x2001}, {72, 0x3001}, {76, 0x3002}, {80, 0x3003},
        {104, 0x3101}, {108, 0x3102}, {112, 0x3201}, {120, 0x3203}, {124, 0x3301}, {132, 0x3303},
        {136, 0x3401}, {144, 0x3403}, {148, 0x3500}, {164, 0x3504}, {168, 0x3601}, {176, 0x3603},
        {180, 0xA0000000}, {184, ModeIrq}, {188, 1}, {192, 0x00010100}, {196, 0x00010000}, {200, 77},
        {204, 0xFFFFFFFB}, {208, 500}, {220, 503}, {224 + 4 * Shadow::BG1HOFS, 0x123}, {520, 0x2001},
        {524, 4}, {528, 1}, {536, 2}, {540, 1}, {544, 0x209}, {548, 2},
        {571216 + 24, 0xFF00}, {571216 + 28, 1024}, {571248 + 16, 0x08001234}, {571248 + 28, 0x06000010},
        {571280, 2}, {571284, 5}, {571288, 0xFFFFFFFD}, {571292, 30}, {571296, 1},
        // The timers' prescaler remainders and the Flash bank in the first reserved words; the others 0.
        {88, 17}, {100, 0}, {532, 0}, {552, 0}, {560, 0}, {584, 0},
    };
    for (const Word& w : words) EXPECT_EQ(get32(f, w.offset), w.value) << "offset " << w.offset;
    // Only the low 32 bits of the host address fit in the word, so on a 64-bit host this value
    // could not be turned back into a pointer.
    EXPECT_EQ(get32(f, 556), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.irqVectorHost)));
    // The condition table and the region table, written but ignored by every
    // loader, give way to the sound unit's section at 600..1599 and the
    // cartridge clock's at 1600..1663.
    EXPECT_EQ(std::memcmp(f.data() + 592, s.condTable, 8), 0);
    EXPECT_EQ(std::string(f.begin() + 600, f.begin() + 604), "SND1");
    // Entry r sits at 848 + 8 * r, so the loop starts with entry 94 at 1600, the first one past
    // the sound section. Entries 94 to 101 fall in the clock's section and are skipped. Entries
    // 102 to 255 are compared, and the last ends at 2896, where the first memory block begins.
    for (uint32_t r = (1600 - 848) / 8; r < 256; ++r) {
        if (848 + 8 * r >= 1600 && 848 + 8 * r < 1664) continue;  // the cartridge clock's section
        EXPECT_EQ(get32(f, 848 + 8 * r), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.RegionTable[r].base)));
        EXPECT_EQ(get32(f, 852 + 8 * r), s.RegionTable[r].mask);
    }
    EXPECT_EQ(std::string(f.begin() + 1600, f.begin() + 1604), "RTC1");
    struct Byte {
        uint32_t offset;
        uint8_t value;
    };
    // First and last bytes of the memory blocks, which follow each other without gaps. For
    // example, EWRAM's 262,144 bytes from 2896 end at 265039, and IWRAM begins at 265040. A block
    // of the wrong size would shift all those behind it.
    const Byte bytes[] = {{2896, 0xE1}, {265039, 0xE2}, {265040, 0xA1}, {297807, 0xA2}, {298831, 0x10},
                          {298832, 0xB1}, {430927, 0xB2}, {431951, 0xB3}, {563023, 0xC1}, {563024, 0xC2},
                          {571300, 1},    {571301, 0x7F}};
    for (const Byte& b : bytes) EXPECT_EQ(f[b.offset], b.value) << "offset " << b.offset;
    // CpuState outlives the test, so the stop request set above is withdrawn before another test
    // runs the machine.
    s.stopRequest = 0;
}

TEST(State, LoadTakesEveryFieldButTheHostAddressesAndTheTable) {
    stateTestLoadCart("smoke");
    std::vector<uint8_t> f = currentImage();
    put32(f, 0, 0x0ABC);                         // r0
    put32(f, 60, 0x08000104);                    // r15
    // A remainder must stay below its timer's prescaler, and 33 does so because the control word
    // 0x82 selects 256. The prescaler 7 stored in the device words would make it too large, but
    // the load works the prescaler out from the control word.
    put32(f, 88, 33);                            // timer 1's remainder...
    put32(f, 224 + 4 * Shadow::TM1CNT_H, 0x82);  // ...under its prescaler 256
    put32(f, 571216 + 12, 7);                    // timer 1's prescaler as stored: not used
    put32(f, 544, 0x001);                        // a key held when the state was saved
    put32(f, 548, 1);                            // stopRequest: the running program's stays
    put32(f, 536, 4);                            // frameSkip: the running one stays
    put32(f, StateFifoReadOffset, 9);
    put32(f, StateFifoCountOffset, static_cast<uint32_t>(-20));
    f[StateFifoEnabledOffset] = 1;
    put32(f, 556, 0xDEADBEEF);
    put32(f, 588, 0xDEADBEEF);
    f[592] = 0x77;
    // Breaks the first letter of the SND1 tag, so the load no longer recognises the section and
    // falls back to the FIFO words set above. That is how the count of -20 comes to be read, and
    // it ends as 0.
    f[600] = 0;  // no sound section (an older file): FIFO A comes from its own fields
    // Starts at entry 94 and skips nothing, so the clock's section at 1600 to 1663 is overwritten
    // too, its tag included. The load must still succeed and keep the running machine's region
    // table, as the comparison with the copy shows.
    for (uint32_t r = (1600 - 848) / 8; r < 256; ++r) {
        put32(f, 848 + 8 * r, 0x11111111);
        put32(f, 852 + 8 * r, 0xFFFFFFFF);  // a mask far outside every buffer
    }
    const CpuStateRecord before = CpuState;
    // Set after the copy was taken and different from the 1 in the image, so the check for 2 below
    // tells the running value from the loaded one.
    CpuState.stopRequest = 2;
    ASSERT_TRUE(stateLoadImage(f.data(), f.size()));
    EXPECT_EQ(CpuState.reg[0], 0x0ABCu);
    EXPECT_EQ(CpuState.reg[15], 0x08000104u);
    EXPECT_EQ(timerRemainder[1], 33u);
    EXPECT_EQ(timerPrescale[1], 256u);
    EXPECT_EQ(CpuState.pressedKeys, 1u);
    EXPECT_EQ(CpuState.stopRequest, 2u);
    EXPECT_EQ(FifoState[FifoA].readPosition, 9u);
    // As in an older file, FIFO A's count is kept within the FIFO's 32 bytes.
    EXPECT_EQ(FifoState[FifoA].count, 0);
    EXPECT_EQ(FifoState[FifoA].enabled, 1u);
    EXPECT_EQ(CpuState.frameSkip, before.frameSkip);
    EXPECT_EQ(CpuState.irqVectorHost, before.irqVectorHost);
    EXPECT_EQ(std::memcmp(CpuState.condTable, before.condTable, 256), 0);
    EXPECT_EQ(std::memcmp(CpuState.RegionTable, before.RegionTable, sizeof before.RegionTable), 0);
    CpuState.stopRequest = 0;
}

TEST(State, ReplayRebuildsTheRenderStateButKeepsTheLineTiming) {
    stateTestLoadCart("smoke");
    std::vector<uint8_t> f = currentImage();
    // Saved in the middle of a visible line, forced blank off, windows and effects on.
    put32(f, 224 + 4 * Shadow::DISPCNT, 0x6303);
    put32(f, 224 + 4 * Shadow::DISPSTAT, 0x0A20);  // VCount match at line 10, interrupt on
    put32(f, 224 + 4 * Shadow::VCOUNT, 10);
    put32(f, 224 + 4 * Shadow::BLDCNT, 0x00C4);
    // A value in the middle of a line. Replaying the registers must leave it alone, or the rest of
    // the line would be timed from a fresh start.
    put32(f, 204, 333);
    put32(f, 524, 0);
    stateTestLoadCart("smoke");
    ASSERT_TRUE(stateLoadImage(f.data(), f.size()));
    // 0x6303 holds mode 3 in its low bits and both window enables in 0x6000, hence the windowed
    // renderer of that mode. layerEnable keeps the upper byte only, which leaves 0x6300.
    EXPECT_EQ(renderLine, renderMode3Windowed);
    EXPECT_EQ(layerEnable, 0x6300u);
    EXPECT_TRUE(windowsOn);
    EXPECT_TRUE(effectsOn);
    EXPECT_EQ(CpuState.lineCycles, 333);
    EXPECT_EQ(CpuState.IoShadow[Shadow::DISPSTAT], 0x0A20u);
    EXPECT_EQ(CpuState.regIF, 0u);
    EXPECT_EQ(ioImageRead16(IoDISPCNT), 0x6303u);
}

// ---- Damaged and foreign files ----

struct DamageCase {
    const char* what;
    uint32_t offset;
    uint32_t value;
    // Needed for flags of one byte. Writing a word there would damage the neighbouring fields as
    // well, and at the FIFO's enabled flag, two bytes before the end, it would run past the image.
    bool byte;  // a single byte instead of a word
    // Text that must occur in the logged refusal, so that a case cannot pass because some other
    // check happened to refuse it.
    const char* reason;
};

// Turns a register's word number into its place in the image, four bytes to a word. IE is word 74,
// and 224 + 4 * 74 = 520, the offset at which the layout test finds it.
constexpr uint32_t shadow(int word) { return StateShadowOffset + 4 * static_cast<uint32_t>(word); }

// Several rows sit one step outside a limit whose last good value is accepted further down: line
// cycles 961 against 960 and -1233 against -1232, timer cycles 0x4000001 against 0x4000000. Change
// both tables together when a limit moves. The reasons for register words end in a space so that
// "register word 2 " does not also match word 20.
const DamageCase DamageCases[] = {
    {"mode_outside_its_five_bits", StateModeOffset, 0x20, false, "processor mode"},
    {"arm_state_not_a_flag", StateStatusBytesOffset, 2, true, "status byte 0"},
    {"halted_not_a_flag", StateStatusBytesOffset + 2, 0xFF, true, "status byte 2"},
    {"timer_running_not_a_flag", StateTimerRunningOffset + 3, 2, true, "timer 3 running"},
    {"slice_break", StateSliceBreakOffset, 3, false, "slice break"},
    // The time-slice counters: one slice of 0x7FFFFFFF cycles ignores stop
    // requests for seconds, 0x80000000 made the loop's arithmetic overflow.
    {"line_cycles_largest", StateLineCyclesOffset, 0x7FFFFFFF, false, "line cycle counter 2147483647"},
    {"line_cycles_smallest", StateLineCyclesOffset, 0x80000000, false, "line cycle counter -2147483648"},
    {"line_cycles_past_a_drawing_period", StateLineCyclesOffset, 961, false, "line cycle counter 961"},
    {"line_cycles_a_line_behind", StateLineCyclesOffset, uint32_t(-1233), false, "line cycle counter -1233"},
    {"slice_cycles_largest", StateSliceCyclesOffset, 0x7FFFFFFF, false, "slice cycle counter"},
    {"slice_cycles_smallest", StateSliceCyclesOffset, 0x80000000, false, "slice cycle counter"},
    {"timer_cycles_negative", StateTimerCyclesOffset + 8, 0xFFFFFFFF, false, "timer 2 cycle counter -1"},
    {"timer_cycles_past_the_longest_period", StateTimerCyclesOffset, 0x4000001, false, "timer 0 cycle counter"},
    {"dispcnt_bit_3", shadow(Shadow::DISPCNT), 0x0008, false, "register word 0 "},
    {"vcount_past_the_frame", shadow(Shadow::VCOUNT), 228, false, "register word 2 "},
    {"bg0cnt_masked_bit", shadow(Shadow::BG0CNT), 0x2000, false, "register word 3 "},
    {"bg3hofs", shadow(Shadow::BG3HOFS), 0x0200, false, "register word 13 "},
    {"bg2x_high", shadow(Shadow::BG2X_H), 0x1000, false, "register word 20 "},
    {"winin", shadow(Shadow::WININ), 0x4000, false, "register word 35 "},
    {"bldy", shadow(Shadow::BLDY), 0x20, false, "register word 40 "},
    {"dma0_count", shadow(Shadow::DMA0CNT_L), 0x4000, false, "register word 45 "},
    {"dma3_control", shadow(Shadow::DMA3CNT_H), 0x0010, false, "register word 64 "},
    {"timer_control", shadow(Shadow::TM2CNT_H), 0x0100, false, "register word 70 "},
    {"timer_counter_wider_than_16_bits", shadow(Shadow::TM0COUNT), 0x10000, false, "register word 65 "},
    {"keyinput", shadow(Shadow::KEYINPUT), 0x0400, false, "register word 73 "},
    {"ie", shadow(Shadow::IE), 0x4000, false, "register word 74 "},
    {"ime", shadow(Shadow::IME), 2, false, "register word 76 "},
    {"pressed_keys", StatePressedKeysOffset, 0x400, false, "pressed keys"},
    {"timer_reload", StateTimersOffset + 8, 0x10000, false, "timer 1 reload"},
    {"timer_remainder_not_below_its_prescaler", StateTimerRemainderOffset, 1, false, "timer 0 prescaler"},
    {"backup_kind", StateBackupKindOffset, 3, false, "backup kind"},
    {"flash_bank", StateFlashBankOffset, 2, false, "Flash bank 2"},
    {"flash_command", StateFlashCommandOffset, 7, false, "Flash or EEPROM command state"},
    {"flash_read_mode", StateFlashCommandOffset, 0x0100, false, "Flash or EEPROM command state"},
    {"eeprom_protocol_state", StateEepromStateOffset, 5, false, "Flash or EEPROM command state"},
    {"eeprom_bit_count", StateEepromStateOffset, 66 << 8, false, "Flash or EEPROM command state"},
    {"eeprom_top_byte", StateEepromStateOffset, 1u << 24, false, "Flash or EEPROM command state"},
    {"eeprom_block", StateEepromBlockOffset, 1024, false, "Flash or EEPROM command state"},
    {"fifo_read_position", StateFifoReadOffset, 32, false, "FIFO positions"},
    {"fifo_write_position", StateFifoWriteOffset, 0xFFFFFFFF, false, "FIFO positions"},
    {"fifo_timer", StateFifoTimerOffset, 2, false, "FIFO timer"},
    {"fifo_enabled", StateFifoEnabledOffset, 2, true, "FIFO enabled"},
};

class StateDamage : public testing::TestWithParam<DamageCase> {};

// Loads an image that is valid but for one field and expects three things: a refusal, the matching
// reason in the log, and a machine identical to the one before the attempt. The last requires
// every check to come before the first change.
TEST_P(StateDamage, RefusedWithItsReasonAndNothingChanged) {
    const DamageCase& c = GetParam();
    const std::string dir = scratch();
    stateTestLoadCart("state_backup");
    stateTestRunFrames(12);
    std::vector<uint8_t> f = currentImage();
    if (c.byte)
        f[c.offset] = static_cast<uint8_t>(c.value);
    else
        put32(f, c.offset, c.value);
    // Moves the machine on from the moment of the image. Without this, a load that copied part of
    // the image before refusing it could leave the snapshots equal.
    stateTestRunFrames(3);
    const MachineSnapshot before = stateTestSnapshot();
    stateTestOpenLog(dir + "/gbaDebug.txt");
    EXPECT_FALSE(stateLoadImage(f.data(), f.size()));
    const std::string log = stateTestLog();
    // rfind with position 0 matches at the very start only, so the refusal must be the first thing
    // in the log.
    EXPECT_EQ(log.rfind(">> Load state file refused: ", 0), 0u) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find("OK"), std::string::npos) << log;
    EXPECT_EQ(stateTestDifference(before, stateTestSnapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(State, StateDamage, testing::ValuesIn(DamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.what); });

// The counterpart of the damage cases: values at the edge of what is allowed, which a check made
// too strict would refuse although a running game can produce them.
TEST(State, ValuesTheMachineReachesItselfAreTaken) {
    stateTestLoadCart("smoke");
    const std::vector<uint8_t> valid = currentImage();
    struct Case {
        uint32_t offset, value;
    };
    // The timer limit is the longest period, 65,536 * 1,024 = 67,108,864 cycles, or 0x4000000. The
    // cycle counters may be a whole line of 1,232 behind.
    const Case cases[] = {
        {StateModeOffset, 0x00},                   // a mode number that MSR can write
        {shadow(Shadow::DMA1SAD_H), 0xFFFF},       // a running source address that went below 0
        {shadow(Shadow::DMA0DAD_H), 0x0800},       // a running destination past its write mask
        {shadow(Shadow::DISPSTAT), 0xFF3F},        // every setting and status flag
        {shadow(Shadow::VCOUNT), 227},             // the last line
        {StateFifoCountOffset, 0x80000000},        // the FIFO count may fall below 0
        {StateTimerRemainderOffset + 12, 1023},    // under the prescaler 1024 set below
        {StateLineCyclesOffset, 960},              // a drawing period just begun
        {StateLineCyclesOffset, uint32_t(-1232)},  // a line behind, the most an overshoot could leave
        {StateSliceCyclesOffset, uint32_t(-1232)},
        {StateSliceCyclesOffset, 1232},
        {StateTimerCyclesOffset + 12, 0x4000000},  // 65,536 ticks of 1,024 cycles
        {StateTimerCyclesOffset + 4, 0},           // as the reset leaves it
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = valid;
        put32(f, c.offset, c.value);
        // Applied to every row, though only the remainder 1023 depends on it: that value is valid
        // just under the prescaler 1024. No row changes this word, so the order of the two writes
        // does not matter.
        put32(f, shadow(Shadow::TM3CNT_H), 0x03);
        stateTestLoadCart("smoke");
        EXPECT_TRUE(stateLoadImage(f.data(), f.size())) << "offset " << c.offset << ": " << stateRefusalReason();
        // Being accepted is not enough; the machine also has to run on from the value.
        stateTestRunFrames(2);
    }
}

TEST(State, UnreadableFilesAreRefusedWithTheirReason) {
    const std::string dir = scratch();
    stateTestLoadCart("state_backup");
    stateTestRunFrames(6);
    const std::vector<uint8_t> valid = currentImage();
    std::vector<uint8_t> random(StateFileSize);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> longer = valid;
    longer.push_back(0);
    testWriteFile(dir + "/empty.sv0", {});
    // One byte short and, in the next file, one byte too long: the size must match exactly. The
    // short file is reported with its real size, the long one just as longer than a state.
    testWriteFile(dir + "/short.sv0", std::vector<uint8_t>(valid.begin(), valid.end() - 1));
    testWriteFile(dir + "/long.sv0", longer);
    testWriteFile(dir + "/random.sv0", random);
    fs::create_directory(dir + "/folder.sv0");
    struct FileCase {
        std::string file, reason;
    };
    const FileCase cases[] = {
        {"missing.sv0", "no such file"},         {"folder.sv0", "not a regular file"},
        {"empty.sv0", "0 bytes, not 571302"},    {"short.sv0", "571301 bytes, not 571302"},
        {"long.sv0", "longer than 571302 bytes"}, {"random.sv0", ""},
    };
    for (const FileCase& c : cases) {
        // Taken anew for each file, so a change is blamed on the file that caused it.
        const MachineSnapshot before = stateTestSnapshot();
        stateTestOpenLog(dir + "/gbaDebug.txt");
        EXPECT_FALSE(stateLoadFile(dir + "/" + c.file)) << c.file;
        const std::string log = stateTestLog();
        EXPECT_EQ(log.rfind(">> Load state file refused: " + c.reason, 0), 0u) << log;
        EXPECT_EQ(stateTestDifference(before, stateTestSnapshot()), "") << c.file;
    }
}

TEST(State, RandomFilesNeverCrashTheLoaderOrTheMachineAfterIt) {
    stateTestLoadCart("state_backup");
    stateTestRunFrames(8);
    const std::vector<uint8_t> valid = currentImage();
    std::mt19937 rng(20261218);
    int taken = 0;
    // Every tenth round is pure noise; the others start from a valid image and change one to six
    // words. The machine is not reset between rounds, so a state that was taken is the starting
    // point for the next load.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> f = valid;
        if (round % 10 == 0) {
            for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
        } else {
            // Damage a few words, most of them in the processor record and the device words.
            const int hits = 1 + static_cast<int>(rng() % 6);
            for (int h = 0; h < hits; ++h) {
                // Half the hits fall on a word of the processor record, the other half on one of
                // 21 words from the timers on, which reach from 571216 to 571299 and so cover the
                // DMA, backup and FIFO words.
                const uint32_t offset = (rng() % 2) ? (rng() % (StateCpuSize / 4)) * 4
                                                    : StateTimersOffset + (rng() % 21) * 4;
                // The random shift of 0 to 31 bits spreads the values over all sizes. Small ones
                // are more likely to pass the range checks, and without them few damaged states
                // would ever get as far as running.
                put32(f, std::min<uint32_t>(offset, StateFileSize - 4), static_cast<uint32_t>(rng()) >> (rng() % 32));
            }
        }
        // Rounds 3, 10, 17 and so on pass a shorter size. The remainder is always below
        // StateFileSize, so these images are incomplete.
        const size_t size = (round % 7 == 3) ? rng() % StateFileSize : size_t{StateFileSize};
        if (stateLoadImage(f.data(), size)) {
            ++taken;
            if (round % 5 == 0) stateTestRunFrames(1);
        }
        // Checked whether or not the load was taken: the cartridge region must go on pointing at
        // the real ROM buffer, since a host address from the image would be meaningless here.
        EXPECT_EQ(CpuState.RegionTable[0x08].base, RomBuffer);
    }
    EXPECT_GT(taken, 20);  // enough loads got past the checks to exercise the machine after them
}

TEST(State, AStateOfAnotherCartridgeRunsSafelyUnderThisOnesMasks) {
    stateTestLoadCart("demo");
    stateTestRunFrames(30);
    const std::vector<uint8_t> demoState = currentImage();
    stateTestLoadCart("smoke");
    const uint32_t smokeMask = CpuState.RegionTable[0x08].mask;
    ASSERT_LT(smokeMask, get32(demoState, 852 + 8 * 0x08));
    ASSERT_TRUE(stateLoadImage(demoState.data(), demoState.size()));
    // The cartridge region's mask belongs to the cartridge now loaded, not to the one the state
    // came from. It keeps the foreign program's reads inside this ROM, and it must still hold
    // after the frames run below.
    EXPECT_EQ(CpuState.RegionTable[0x08].mask, smokeMask);
    stateTestRunFrames(20);
    EXPECT_EQ(CpuState.RegionTable[0x08].mask, smokeMask);
}

// ---- Saving never loses the older file ----

TEST(State, AFailedSaveKeepsTheOlderFileWhole) {
    const std::string dir = scratch();
    stateTestLoadCart("state_backup");
    stateTestRunFrames(5);
    const std::string path = dir + "/game.sv1";
    ASSERT_TRUE(stateSaveFile(path));
    const std::vector<uint8_t> old = testReadFile(path);
    // The machine moves on, so a save that got through by mistake would write different bytes and
    // show up in the comparison with the old file.
    stateTestRunFrames(5);

    // A folder in the file's place: nothing written, the folder stays.
    fs::create_directory(dir + "/folder.sv1");
    EXPECT_FALSE(stateSaveFile(dir + "/folder.sv1"));
    EXPECT_TRUE(fs::is_directory(dir + "/folder.sv1"));
    EXPECT_FALSE(stateSaveFile(dir + "/no/such/folder/game.sv1"));

    // A read-only folder (root may write anyway; then the save simply succeeds).
    if (::geteuid() != 0) {
        // Without write permission on the folder no name can be created in it, though an existing
        // file could still be rewritten in place. The refusal expected here therefore depends on
        // the save writing a new file first.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(stateSaveFile(path));
        // Given back before the next step, which must fail for lack of space and not for lack of
        // permission.
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(testReadFile(path), old);
    }

    // A full disk: a child process limited to 100,000 bytes per file.
    const pid_t child = ::fork();
    // The size limit is set in a child because it applies to a whole process and would hinder the
    // tests that follow. The child leaves through _exit, so it neither runs further tests nor
    // flushes output buffers it shares with its parent.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that writes past its file size limit. Ignored, it
        // lets the write fail with an error, which the save has to notice.
        std::signal(SIGXFSZ, SIG_IGN);
        // Well below the 571,302 bytes of a state, so the write breaks off part way through.
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(stateSaveFile(path) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Separates a child that ended by itself from one killed by a signal, whose exit status would
    // mean nothing. Status 0 stands for a save that reported failure.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success on a full disk";
    EXPECT_EQ(testReadFile(path), old);
    // A half-written file must be cleared away as well: only the old state and the folder made
    // above may remain.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "game.sv1" || entry.path().filename() == "folder.sv1")
            << "left behind: " << entry.path();
}

TEST(State, ACartridgeNamedLikeItsStateFileIsNeverOverwritten) {
    const std::string dir = scratch();
    const std::vector<uint8_t> image(256, 0x5A);
    testWriteFile(dir + "/game.sv0", image);
    testMachineStart();
    cartPath = dir + "/game.sv0";
    ASSERT_TRUE(emulLoadCart(cartPath));
    resetMachine();
    // Confirms the clash the test is about: the cartridge already ends in .sv0, so the path of
    // slot 0 is the cartridge itself.
    ASSERT_EQ(stateFilePath(0), cartPath);
    EXPECT_FALSE(stateSave(0));
    // The same file spelled differently. Comparing the path strings would miss it, so the save has
    // to recognise the file and not its name.
    EXPECT_FALSE(stateSaveFile(dir + "/./game.sv0"));
    EXPECT_EQ(testReadFile(cartPath), image);
    // Slot 1 leads to game.sv1, which is another file, so the refusal must not extend to it.
    EXPECT_TRUE(stateSave(1));
}

TEST(State, SlotsAreTheCartridgesSv0AndSv1Files) {
    const std::string dir = scratch();
    testWriteFile(dir + "/game.gba", std::vector<uint8_t>(256, 0));
    testMachineStart();
    cartPath = dir + "/game.gba";
    ASSERT_TRUE(emulLoadCart(cartPath));
    resetMachine();
    EXPECT_EQ(stateFilePath(0), dir + "/game.sv0");
    EXPECT_EQ(stateFilePath(1), dir + "/game.sv1");
    ASSERT_TRUE(stateSave(1));
    EXPECT_TRUE(fs::exists(dir + "/game.sv1"));
    EXPECT_FALSE(fs::exists(dir + "/game.sv0"));
    // Slot 0 was never saved. The load must fail and not fall back to the file of slot 1.
    EXPECT_FALSE(stateLoad(0));
    EXPECT_TRUE(stateLoad(1));
}

}  // namespace
