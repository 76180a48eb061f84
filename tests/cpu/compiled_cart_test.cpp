// A compiled cartridge computes what the host computes with the same code.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/cpu_harness.h"

namespace {

using u32 = uint32_t;
using s32 = int32_t;

u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

// The seven cases give the compiled code a dense switch, each with a different operation.
u32 classify(u32 v) {
    switch (v % 7) {
    case 0: return v * 3;
    case 1: return v ^ 0x55;
    case 2: return v >> 3;
    case 3: return v + 1000;
    case 4: return ~v;
    case 5: return v << 5;
    default: return v - 77;
    }
}

}  // namespace

TEST(CpuCompiledCart, MatchesHostResults) {
    const int n = 64;
    u32 data[n], sorted[n];
    u32 x = 12345;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // Dropping the low 8 bits leaves values below 0x1000000, so the signed conversions further
        // down stay positive.
        data[i] = x >> 8;
        sorted[i] = data[i];
    }
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && sorted[j - 1] > sorted[j]; --j) std::swap(sorted[j], sorted[j - 1]);
    u32 check = 0;
    // Multiplying by 31 at each step makes the sum depend on the order, so a wrong sort changes
    // it.
    for (int i = 0; i < n; ++i) check = check * 31 + sorted[i];
    s32 q = 0;
    // The divisor runs from -93 to 173 and is never zero, because 100 is not a multiple of 7. Both
    // signs of dividend and divisor can occur.
    for (int i = 1; i < 40; ++i) q += s32(data[i] - 0x400000) / s32(i * 7 - 100) + s32(data[i] % u32(i + 3));
    unsigned long long p = 1;
    for (int i = 0; i < 20; ++i) p = p * (data[i] | 1) + (p >> 29);
    u32 t = 0;
    for (int i = 0; i < 9; ++i) t += data[i + 3] * u32(i + 1);
    u32 c = 0;
    for (u32 i = 0; i < 50; ++i) c += classify(data[i]);

    ASSERT_TRUE(cpuHarnessLoadCart("cpu_compiled"));
    ASSERT_TRUE(cpuHarnessRunUntilDone());
    EXPECT_EQ(cpuHarnessResult(1), check);
    EXPECT_EQ(cpuHarnessResult(2), fib(15));
    EXPECT_EQ(cpuHarnessResult(3), u32(q));
    // Results are 32-bit words, so the 64-bit product is compared in two halves.
    EXPECT_EQ(cpuHarnessResult(4), u32(p));
    EXPECT_EQ(cpuHarnessResult(5), u32(p >> 32));
    EXPECT_EQ(cpuHarnessResult(6), t);
    EXPECT_EQ(cpuHarnessResult(7), c);
}
