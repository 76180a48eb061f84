// Square root, arctangent, the affine set-up functions with the sine table,
// and MIDI key to frequency. Expected values are worked out by hand or from
// the mathematical definition (e.g. 16384 / sqrt(2) = 11585.24).
#include "bios/bios_math.h"

#include <algorithm>
#include <cmath>

#include "bios/bios_fixture.h"

namespace {

struct UnaryCase {
    uint32_t in, out;
};

// A swap of r1..r3 would show in these; the services change only r0.
void expectOthersKept() {
    EXPECT_EQ(CpuState.reg[1], 0x1111u);
    EXPECT_EQ(CpuState.reg[2], 0x2222u);
    EXPECT_EQ(CpuState.reg[3], 0x3333u);
}

}  // namespace

using BiosMath = BiosTest;

TEST_F(BiosMath, SineTableEntries) {
    EXPECT_EQ(SineTable[0], 0);
    EXPECT_EQ(SineTable[1], 402);  // 16384 sin(2pi/256) = 402.1
    EXPECT_EQ(SineTable[16], 6269);
    EXPECT_EQ(SineTable[32], 11585);
    EXPECT_EQ(SineTable[64], 0x4000);
    EXPECT_EQ(SineTable[96], 11585);
    EXPECT_EQ(SineTable[128], 0);
    EXPECT_EQ(SineTable[192], -0x4000);
    EXPECT_EQ(SineTable[224], -11585);  // truncated toward zero, not down
    EXPECT_EQ(SineTable[255], -402);
}

TEST_F(BiosMath, SqrtTruncates) {
    const UnaryCase cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {99, 9}, {100, 10}, {0x10000, 0x100},
        {0x7FFFFFFF, 46340}, {0xFFFE0001, 0xFFFF},  // 0xFFFF squared
        {0x80000000, 46340}, {0xFFFFFFFF, 0xFFFF},  // taken as unsigned
    };
    for (const UnaryCase& c : cases) {
        call(0x08, c.in, 0x1111, 0x2222, 0x3333);
        EXPECT_EQ(CpuState.reg[0], c.out) << std::hex << c.in;
        expectOthersKept();
    }
}

// ArcTan2 answers as the console's routine: whole registers, (v << 14) / d in
// 32 bits, ArcTan's polynomial, then the quadrant's offset. Inside a quadrant
// the ratio 0.5 gives the polynomial's 0x12E4 (atan 0.5 = 4836.02, see the
// ArcTan table of the BIOS image), so the points at (2, 1) and (1, 2) in
// each quadrant are 0x12E4 or 0x4000 - 0x12E4 = 0x2D1C from an axis.
TEST_F(BiosMath, ArcTan2FollowsTheConsolesRoutine) {
    struct Case {
        uint32_t x, y, angle;
        const char* what;
    };
    const Case cases[] = {
        {1, 0, 0x0000, "positive x axis"},
        {0x7FFFFFFF, 0, 0x0000, "positive x axis, far out"},
        {0xFFFFFFFF, 0, 0x8000, "negative x axis"},
        {0, 1, 0x4000, "positive y axis"},
        {0, 0x80000000, 0xC000, "negative y axis"},
        {0, 0, 0x0000, "the origin counts as the positive x axis"},
        {0x4000, 0x4000, 0x2000, "first diagonal"},
        {0xFFFFC000, 0x4000, 0x6000, "second diagonal"},
        {0xFFFFC000, 0xFFFFC000, 0xA000, "third diagonal"},
        {0x4000, 0xFFFFC000, 0xE000, "fourth diagonal"},
        {1, 1, 0x2000, "first diagonal, small"},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xA000, "third diagonal, small"},
        {0x4000, 0x2000, 0x12E4, "first quadrant, below the diagonal"},
        {0x2000, 0x4000, 0x2D1C, "first quadrant, above the diagonal"},
        {0xFFFFE000, 0x4000, 0x52E4, "second quadrant, above the diagonal"},
        {0xFFFFC000, 0x2000, 0x6D1C, "second quadrant, below the diagonal"},
        {0xFFFFC000, 0xFFFFE000, 0x92E4, "third quadrant, above the diagonal"},
        {0xFFFFE000, 0xFFFFC000, 0xAD1C, "third quadrant, below the diagonal"},
        {0x2000, 0xFFFFC000, 0xD2E4, "fourth quadrant, below the diagonal"},
        {0x4000, 0xFFFFE000, 0xED1C, "fourth quadrant, above the diagonal"},
        {3, 4, 0x25C9, "(3, 4): 9671.4 for the true angle"},
        {100, 0xFFFFFFFF, 0xFF98, "just below the x axis: -104.3"},
        {0x7FFF, 0xFFFFFFFF, 0x0000, "ratio 0 in the fourth quadrant: 0x10000, whose low halfword is 0"},
        // The whole registers count, not their low halfwords.
        {0xFEDCBA98, 0x12345678, 0x3FFF, "x << 14 overflows: 0x2EA60000 / y = 2"},
        {0x10000, 0x10000, 0x2000, "low halfwords 0: a diagonal all the same"},
        {0xFFFF, 0, 0x0000, "0xFFFF is 65535, not -1"},
        {0xFFFF, 0xFFFF, 0x2000, "(65535, 65535): the first diagonal"},
        // The shift's overflow turns the angle round.
        {0x40000, 0x20000, 0xED1C, "y << 14 = 0x80000000 is negative"},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x0000, "y << 14 = -0x4000, / x = 0"},
        {0x80000000, 1, 0x4000, "x = -2^31: x << 14 = 0"},
        {0x80000000, 0x80000000, 0xC000, "-x overflows back to -2^31"},
    };
    for (const Case& c : cases) {
        call(0x0A, c.x, c.y, 0x2222, 0x3333);
        EXPECT_EQ(CpuState.reg[0], c.angle) << std::hex << c.x << " " << c.y << ": " << c.what;
        EXPECT_EQ(CpuState.reg[1], c.y);
        EXPECT_EQ(CpuState.reg[2], 0x2222u);
        EXPECT_EQ(CpuState.reg[3], 0x3333u);
    }
}

// Each answer against the true angle wherever the ratio does not overflow:
// the polynomial keeps within a few units of a full turn's 65536.
TEST_F(BiosMath, ArcTan2StaysNearTheTrueAngle) {
    const double pi = std::acos(-1.0);
    for (int32_t y = -0x5000; y <= 0x5000; y += 0x9F3)
        for (int32_t x = -0x5000; x <= 0x5000; x += 0x7E1) {
            if (x == 0 && y == 0) continue;
            call(0x0A, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0x2222, 0x3333);
            double want = std::atan2(y, x) / (2 * pi) * 65536.0;
            if (want < 0) want += 65536.0;
            double diff = std::fabs(CpuState.reg[0] - want);
            diff = std::min(diff, 65536.0 - diff);
            ASSERT_LE(diff, 4.0) << x << " " << y << ": " << std::hex << CpuState.reg[0];
        }
}

TEST_F(BiosMath, ArcTanIsNotPerformed) {
    call(0x09, 0x1234, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(CpuState.reg[0], 0x1234u);
    expectOthersKept();
}

TEST_F(BiosMath, MidiKey2FreqHalvesPerOctave) {
    struct Case {
        uint32_t frequency, key, fine, out;
    };
    const Case cases[] = {
        {16777216, 180, 0, 16777216},
        {16777216, 168, 0, 8388608},       // an octave down
        {16777216, 174, 0, 11863283},      // half an octave: 2^24 / sqrt(2) = 11863283.2
        {16777216, 180, 3072, 33554432},   // fine adjust of 12 keys, signed
        {16777216, 180, 0xFFFFF400, 8388608},  // fine adjust of -12 keys
        {0xFFFFFF01, 180, 0, 0xFFFFFF01},  // a single would round it to 0xFFFFFF00
        {16777216, 192, 0, 33554432},
        {0x80000000, 168, 0, 0x40000000},
        {0x80000000, 192, 0, 0xFFFFFFFF},  // too large: saturates
        {1000, 0x80000000, 0, 0},          // key far below: the factor is infinite
        {0, 0x7FFFFFFF, 0, 0},             // 0 / 0: no frequency
        {5, 0x7FFFFFFF, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        poke32(0x02001004, c.frequency);
        call(0x1F, 0x02001000, c.key, c.fine, 0x3333);
        EXPECT_EQ(CpuState.reg[0], c.out) << c.frequency << " " << c.key << " " << c.fine;
        EXPECT_EQ(CpuState.reg[1], c.key);
    }
}

namespace {

// One BgAffineSet source entry.
void putBgEntry(uint32_t a, uint32_t ox, uint32_t oy, uint16_t cx, uint16_t cy, uint16_t sx, uint16_t sy,
                uint16_t angle) {
    memWrite32(a, ox);
    memWrite32(a + 4, oy);
    memWrite16(a + 8, cx);
    memWrite16(a + 10, cy);
    memWrite16(a + 12, sx);
    memWrite16(a + 14, sy);
    memWrite16(a + 16, angle);
}

struct BgResult {
    uint32_t pa, pb, pc, pd, x, y;
};

BgResult readBg(uint32_t a) {
    return {memRead16(a), memRead16(a + 2), memRead16(a + 4), memRead16(a + 6), memRead32(a + 8), memRead32(a + 12)};
}

void expectBg(const BgResult& got, const BgResult& want) {
    EXPECT_EQ(got.pa, want.pa);
    EXPECT_EQ(got.pb, want.pb);
    EXPECT_EQ(got.pc, want.pc);
    EXPECT_EQ(got.pd, want.pd);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
}

}  // namespace

TEST_F(BiosMath, BgAffineSetEntries) {
    const uint32_t src = 0x02000000, dst = 0x02000100;
    putBgEntry(src, 0x1000, 0x2000, 10, 20, 0x0100, 0x0100, 0x0000);
    // Quarter turn: sin = 1, cos = 0; centre (-3, 2); origin Y negative.
    putBgEntry(src + 20, 0x500, 0xFFFFFF00, 0xFFFD, 2, 0x0100, 0x0200, 0x4000);
    // Eighth turn backwards at scale 2 and 1: sin = -11585, cos = 11585;
    // (256 x -11585) >> 14 = -181.02 shifts down to -182.
    putBgEntry(src + 40, 0, 0, 1, 1, 0x0200, 0x0100, 0xE0FF);
    call(0x0E, src, dst, 3);
    expectBg(readBg(dst), {0x0100, 0, 0, 0x0100, 0x1000 - 0x100 * 10, 0x2000 - 0x100 * 20});
    // A = 0, B = 0x100, C = 0x200, D = 0: X = 0x500 + 0x100 x 2, Y = -0x100 - 0x200 x -3.
    expectBg(readBg(dst + 16), {0, 0xFF00, 0x0200, 0, 0x700, 0x500});
    // A = 362 (0x16A), B = -363, C = -182, D = 181: X = -362 - 363, Y = 182 - 181.
    expectBg(readBg(dst + 32), {0x016A, 0x016B, 0xFF4A, 0x00B5, static_cast<uint32_t>(-725), 1});
}

TEST_F(BiosMath, AffineSetWithoutEntriesWritesNothing) {
    putBgEntry(0x02000000, 0x1000, 0x2000, 10, 20, 0x0100, 0x0100, 0);
    fill(0x02000100, 64, 0xEE);
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        call(0x0E, 0x02000000, 0x02000100, count);
        call(0x0F, 0x02000000, 0x02000100, count, 2);
        EXPECT_EQ(peek(0x02000100, 64), std::vector<uint8_t>(64, 0xEE)) << count;
    }
}

TEST_F(BiosMath, ObjAffineSetIntoOamSlots) {
    const uint32_t src = 0x02000000;
    poke16(src, 0x0100);
    poke16(src + 2, 0x0080);
    poke16(src + 4, 0x4000);  // quarter turn: A = 0, B = 0x100, C = 0x80, D = 0
    poke16(src + 8, 0xFF00);  // scale -1, angle 0
    poke16(src + 10, 0x0200);
    poke16(src + 12, 0x00FF);  // bits 7..0 of the angle are not used
    call(0x0F, src, 0x07000006, 2, 8);
    const uint32_t slots[] = {0x07000006, 0x0700000E, 0x07000016, 0x0700001E,
                              0x07000026, 0x0700002E, 0x07000036, 0x0700003E};
    const uint32_t want[] = {0, 0xFF00, 0x0080, 0, 0xFF00, 0, 0, 0x0200};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(memRead16(slots[i]), want[i]) << i;
    EXPECT_EQ(memRead16(0x07000000), 0u);  // the sprite attributes around stay
    EXPECT_EQ(memRead16(0x07000008), 0u);

    call(0x0F, src, 0x02000100, 1, 2);  // packed
    EXPECT_EQ(peek(0x02000100, 8), (std::vector<uint8_t>{0, 0, 0x00, 0xFF, 0x80, 0, 0, 0}));
}
