// CpuSet and CpuFastSet: units, steps, fill mode, counts and the source guard.
#include "bios/bios_fixture.h"

namespace {

constexpr uint32_t Src = 0x02000000, Dst = 0x02001000;

void putSourceWords() {
    for (uint32_t i = 0; i < 32; ++i) memWrite32(Src + 4 * i, 0x11000000u + i * 0x00010101u);
}

uint32_t sourceWord(uint32_t i) { return 0x11000000u + i * 0x00010101u; }

}  // namespace

using BiosCopy = BiosTest;

TEST_F(BiosCopy, CpuSetFillsHalfwords) {
    poke16(Src, 0xBEEF);
    poke16(Src + 2, 0x1234);
    fill(Dst, 16, 0xEE);
    call(0x0B, Src, Dst, 0x01000004);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(memRead16(Dst + 2 * i), 0xBEEFu) << i;
    EXPECT_EQ(memRead16(Dst + 8), 0xEEEEu);
    EXPECT_EQ(CpuState.reg[0], Src);  // registers are not advanced
    EXPECT_EQ(CpuState.reg[1], Dst);
    EXPECT_EQ(CpuState.reg[2], 0x01000004u);
}

TEST_F(BiosCopy, CpuSetHalfwordsAtOddAddresses) {
    // A halfword read at an odd address is the aligned halfword rotated right
    // by 8, of which the low 16 bits are kept: 0x1234 gives 0x0012. The
    // write goes to the aligned halfword.
    poke16(Src, 0x1234);
    fill(Dst, 4, 0xEE);
    call(0x0B, Src + 1, Dst + 1, 0x00000001);
    EXPECT_EQ(memRead16(Dst), 0x0012u);
    EXPECT_EQ(memRead16(Dst + 2), 0xEEEEu);
}

TEST_F(BiosCopy, CpuSetCopiesWordsFromAlignedAddresses) {
    putSourceWords();
    fill(Dst, 32, 0xEE);
    call(0x0B, Src + 3, Dst + 2, 0x041F0003);  // bits 20..16 are not part of the count
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(memRead32(Dst + 4 * i), sourceWord(i)) << i;
    EXPECT_EQ(memRead32(Dst + 12), 0xEEEEEEEEu);
}

TEST_F(BiosCopy, CpuSetStepsDownAndStays) {
    putSourceWords();
    fill(Dst, 32, 0xEE);
    // Source going down (bits 24..23 = 1), 16-bit units: the halfwords at
    // Src + 6, 4, 2, 0 are 0x1101, 0x0101, 0x1100, 0x0000.
    call(0x0B, Src + 6, Dst, 0x00800004);
    EXPECT_EQ(peek(Dst, 10), (std::vector<uint8_t>{0x01, 0x11, 0x01, 0x01, 0x00, 0x11, 0x00, 0x00, 0xEE, 0xEE}));
    // Fixed destination (bits 22..21 = 2), words: the last source word stays.
    call(0x0B, Src, Dst + 16, 0x04400005);
    EXPECT_EQ(memRead32(Dst + 16), sourceWord(4));
    EXPECT_EQ(memRead32(Dst + 20), 0xEEEEEEEEu);
    // Destination going down (bits 22..21 = 1), words.
    call(0x0B, Src, Dst + 28, 0x04200002);
    EXPECT_EQ(memRead32(Dst + 28), sourceWord(0));
    EXPECT_EQ(memRead32(Dst + 24), sourceWord(1));
    // Bits 24..23 = 3 go up like 0.
    call(0x0B, Src, Dst, 0x05800002);
    EXPECT_EQ(memRead32(Dst), sourceWord(0));
    EXPECT_EQ(memRead32(Dst + 4), sourceWord(1));
}

TEST_F(BiosCopy, CpuFastSetCopiesWholeBlocksOfEight) {
    putSourceWords();
    struct Case {
        uint32_t count, words;
    };
    const Case cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {0x10000, 0}};
    for (const Case& c : cases) {
        fill(Dst, 128, 0xEE);
        call(0x0C, Src, Dst + 1, c.count);
        for (uint32_t i = 0; i < c.words; ++i) EXPECT_EQ(memRead32(Dst + 4 * i), sourceWord(i)) << c.count << " " << i;
        EXPECT_EQ(memRead32(Dst + 4 * c.words), 0xEEEEEEEEu) << c.count;
    }
}

TEST_F(BiosCopy, CpuFastSetFills) {
    memWrite32(Src, 0xCAFEF00D);
    call(0x0C, Src, 0x06000000, 0x01000003);  // 8 words of fill into VRAM
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memRead32(0x06000000 + 4 * i), 0xCAFEF00Du) << i;
    EXPECT_EQ(memRead32(0x06000020), 0u);
}

TEST_F(BiosCopy, CpuFastSetDestinationSteps) {
    putSourceWords();
    // Fixed destination (bits 22..21 = 2): the eighth word stays.
    fill(Dst, 64, 0xEE);
    call(0x0C, Src, Dst, 0x00400001);
    EXPECT_EQ(memRead32(Dst), sourceWord(7));
    EXPECT_EQ(memRead32(Dst + 4), 0xEEEEEEEEu);
    // Destination going down (bits 22..21 = 1) from Dst + 28 to Dst.
    call(0x0C, Src, Dst + 28, 0x00200001);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(memRead32(Dst + 28 - 4 * i), sourceWord(i)) << i;
    EXPECT_EQ(memRead32(Dst + 32), 0xEEEEEEEEu);
}

TEST_F(BiosCopy, GuardRefusesTheBiosAreaAndRegionOne) {
    struct Case {
        const char* what;
        uint32_t source, control;
    };
    const Case cases[] = {
        {"BIOS area", 0x00000000, 0x04000004},
        {"BIOS area, 16-bit", 0x00000100, 0x00000004},
        {"region 0x01", 0x01000000, 0x04000004},
        {"end wraps to the BIOS area", 0xFFFFFFF0, 0x04000008},
        {"end by bits 18..0 of the control", 0x0FF00000, 0x04070001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(Dst, 64, 0xEE);
        call(0x0B, c.source, Dst, c.control);
        call(0x0C, c.source, Dst, c.control);
        EXPECT_EQ(peek(Dst, 64), std::vector<uint8_t>(64, 0xEE));
    }
    // Control bits 18..16 only widen the guard: one word of zeros from
    // region 0x0F when the end stays out of region 0.
    fill(Dst, 8, 0xEE);
    call(0x0B, 0x0FF00000, Dst, 0x04000001);
    EXPECT_EQ(memRead32(Dst), 0u);
    EXPECT_EQ(memRead32(Dst + 4), 0xEEEEEEEEu);
}
