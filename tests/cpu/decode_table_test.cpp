#include <gtest/gtest.h>

#include <set>

#include "cpu/cpu_exec.h"

namespace {

template <size_t N>
size_t distinct(const std::array<CpuHandler, N>& t) {
    return std::set<CpuHandler>(t.begin(), t.end()).size();
}

template <size_t N>
size_t count(const std::array<CpuHandler, N>& t, CpuHandler h) {
    size_t n = 0;
    for (CpuHandler e : t) n += e == h;
    return n;
}

size_t armIndex(uint32_t opcode) { return ((opcode >> 16) & 0xFF0) | ((opcode >> 4) & 0xF); }

}  // namespace

TEST(DecodeTables, ArmTableHasItsHandlerCounts) {
    // 478 of the instruction classes, plus the B of a short jump back, which
    // also looks for an idle loop.
    EXPECT_EQ(distinct(armDecodeTable), 480u);
    EXPECT_EQ(count(armDecodeTable, &cpuArmNoOp), 1149u);
}

TEST(DecodeTables, ThumbTableHasItsHandlerCounts) {
    // 218, plus the B and the 14 conditional branches of a short jump back.
    EXPECT_EQ(distinct(thumbDecodeTable), 233u);
    EXPECT_EQ(count(thumbDecodeTable, &cpuThumbNoOp), 51u);
}

TEST(DecodeTables, ArmEncodingsThatShareOrSeparateHandlers) {
    const auto& t = armDecodeTable;
    // Coprocessor, undefined (011 with bit 4 set) and doubleword encodings do nothing.
    for (uint32_t op : {0xEE010F10u, 0xEC900100u, 0xED900100u, 0xE6000010u, 0xE7F000F0u, 0xE1C000D0u, 0xE1C000F0u})
        EXPECT_EQ(t[armIndex(op)], &cpuArmNoOp) << std::hex << op;
    // Bit 7 belongs to the shift amount of an immediate shift.
    EXPECT_EQ(t[armIndex(0xE1A00000)], t[armIndex(0xE1A00080)]);
    // Post-indexed LDR with W = 1 has its own handler; STR, STRB and LDRB share.
    EXPECT_NE(t[armIndex(0xE4900004)], t[armIndex(0xE4B00004)]);
    EXPECT_EQ(t[armIndex(0xE4800004)], t[armIndex(0xE4A00004)]);
    EXPECT_EQ(t[armIndex(0xE4D00004)], t[armIndex(0xE4F00004)]);
    // Post-indexed halfword transfers share W = 0 and W = 1.
    EXPECT_EQ(t[armIndex(0xE0D000B2)], t[armIndex(0xE0F000B2)]);
    EXPECT_NE(t[armIndex(0xE1D000B2)], t[armIndex(0xE1F000B2)]);
    // The whole B, BL and SWI ranges each use one handler, except the B of a
    // jump back by at most 128 bytes.
    EXPECT_EQ(t[armIndex(0xEA000000)], t[armIndex(0x0AFFFF0F)]);
    EXPECT_EQ(t[armIndex(0xEAFFFFFE)], t[armIndex(0x0AFFFFE0)]);
    EXPECT_NE(t[armIndex(0xEAFFFFFE)], t[armIndex(0xEA000000)]);
    EXPECT_EQ(t[armIndex(0xEB000000)], t[armIndex(0x0BFFFFFF)]);
    EXPECT_EQ(t[armIndex(0xEF000000)], t[armIndex(0x0FFFFFFF)]);
    EXPECT_NE(t[armIndex(0xEA000000)], t[armIndex(0xEB000000)]);
}
