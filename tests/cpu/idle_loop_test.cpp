// Idle-loop skipping: small programs run with the fast paths on and off must
// end in the same state (registers, status, slice and timer clocks, IWRAM)
// after the same number of cycles; only the loops that wait with nothing to
// do between passes are skipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ostream>
#include <vector>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_idle.h"
#include "cpu/cpu_run.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

constexpr uint32_t Code = 0x03002000;
constexpr uint32_t Handler = 0x03003000;
constexpr uint32_t Counter = 0x03004000;

CpuStateRecord& s = CpuState;

// What a loop test starts from: code, registers, and what the machine is set to.
struct IdleCase {
    const char* what;
    bool thumb;
    std::vector<uint32_t> code;  // words; THUMB code packs two halfwords a word
    std::vector<uint32_t> regs;  // r0, r1, ...
    void (*prepare)();           // after the code is in place, before the run (may be null)
    bool skips;                  // whether anything may be skipped
};

// Timer 0 overflows every 300 cycles with its interrupt enabled; the handler
// counts in Counter and acknowledges.
void timerInterrupts() {
    cpuHarnessPoke32(Handler, {0xE5941000, 0xE2811001, 0xE5841000, 0xE3A01301, 0xE2811C02, 0xE3A02008,
                               0xE1C120B2, 0xE12FFF1E});
    cpuHarnessPoke32(0x03007FFC, {Handler});
    s.reg[4] = Counter;
    memWrite16(0x04000100, 0x10000 - 300);
    memWrite16(0x04000102, 0xC0);
    memWrite16(0x04000200, 8);
    memWrite16(0x04000208, 1);
}

// The EEPROM answers a read request for an empty block: four and sixty-four
// zero bits, each read once, then ready (1).
void eepromReadPending() {
    std::memset(EepromBuffer, 0, sizeof EepromBuffer);
    const uint32_t bits[17] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    for (uint32_t i = 0; i < 17; ++i) memWrite16(0x02001000 + 2 * i, bits[i]);
    memWrite32(0x040000D4, 0x02001000);
    memWrite32(0x040000D8, 0x0D000000);
    memWrite16(0x040000DC, 17);
    memWrite16(0x040000DE, 0x8000);
}

const IdleCase IdleCases[] = {
    {"b . (ARM)", false, {0xEAFFFFFE}, {}, nullptr, true},
    {"b . (THUMB)", true, {0xE7FEE7FE}, {}, nullptr, true},
    {"VCOUNT poll (ARM)", false, {0xE1D010B6, 0xE3510064, 0x1AFFFFFC, 0xE3A02007, 0xEAFFFFFE}, {0x04000000}, nullptr, true},
    {"VCOUNT poll (THUMB)", true, {0x296488C1, 0x2207D1FC, 0xE7FEE7FE}, {0x04000000}, nullptr, true},
    {"poll through a call", false, {0xEB000002, 0xE3510064, 0x1AFFFFFC, 0xEAFFFFFE, 0xE1D010B6, 0xE12FFF1E},
     {0x04000000}, nullptr, true},
    {"b . between timer interrupts", false, {0xEAFFFFFE}, {}, timerInterrupts, true},
    {"a store each pass", false, {0xE5821000, 0xEAFFFFFD}, {0, 5, 0x03005000}, nullptr, false},
    {"a count down", false, {0xE2500001, 0x1AFFFFFD}, {0x7FFFFFFF}, nullptr, false},
    {"a mode change each pass", false, {0xE321F01F, 0xEAFFFFFD}, {}, nullptr, false},
    // Then counts in r3 from the pass that found the EEPROM ready.
    {"EEPROM bits read until ready", false, {0xE1D010B0, 0xE3110001, 0x0AFFFFFC, 0xE3A02007, 0xE2833001, 0xEAFFFFFD},
     {0x0D000000}, eepromReadPending, false},
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.what; }

struct Outcome {
    std::vector<uint8_t> state, iwram;
    uint64_t skipped;
};

// The record from the registers through the interrupt words, as a saved state keeps it.
std::vector<uint8_t> stateBytes() {
    const auto* p = reinterpret_cast<const uint8_t*>(&CpuState);
    return std::vector<uint8_t>(p, p + offsetof(CpuStateRecord, regIME) + sizeof CpuState.regIME);
}

Outcome run(const IdleCase& c, bool fast, uint64_t cycles) {
    testMachineStart();
    cpuHarnessPoke32(Code, c.code);
    for (size_t i = 0; i < c.regs.size(); ++i) s.reg[i] = c.regs[i];
    if (c.prepare) c.prepare();
    cpuHarnessStartAt(Code, c.thumb);
    cpuFastPaths = fast;
    const uint64_t before = idleCyclesSkipped;
    cpuHarnessRunCycles(cycles);
    cpuFastPaths = 1;
    return {stateBytes(), std::vector<uint8_t>(Iwram, Iwram + IwramSize), idleCyclesSkipped - before};
}

class IdleLoops : public testing::TestWithParam<IdleCase> {};

TEST_P(IdleLoops, SameStateWithAndWithoutSkippingAndSkipsOnlyTrueWaits) {
    const IdleCase& c = GetParam();
    for (uint64_t cycles : {1000ull, 3ull * CyclesPerFrame + 777}) {
        const Outcome slow = run(c, false, cycles);
        const Outcome fast = run(c, true, cycles);
        EXPECT_EQ(slow.skipped, 0u);
        EXPECT_EQ(fast.state, slow.state) << c.what << " after " << cycles << " cycles";
        EXPECT_EQ(fast.iwram, slow.iwram) << c.what;
        if (cycles > 1000) {
            EXPECT_EQ(fast.skipped > 0, c.skips) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cpu, IdleLoops, testing::ValuesIn(IdleCases),
                         [](const testing::TestParamInfo<IdleCase>& info) { return "Case" + std::to_string(info.index); });

TEST(IdleLoopsEnd, WaitEndsOnTheSameLineAndTheTimerInterruptsCount) {
    // The VCOUNT poll leaves its loop at line 100 and sets r2; the interrupts
    // of the timer case arrive at the same count either way.
    const Outcome poll = run(IdleCases[2], true, CyclesPerFrame);
    uint32_t r2;
    std::memcpy(&r2, poll.state.data() + 2 * 4, 4);
    EXPECT_EQ(r2, 7u);
    const Outcome timer = run(IdleCases[5], true, CyclesPerFrame);
    uint32_t count;
    std::memcpy(&count, timer.iwram.data() + (Counter - 0x03000000), 4);
    EXPECT_GE(count, uint32_t(CyclesPerFrame / 300 - 2));
}

}  // namespace
