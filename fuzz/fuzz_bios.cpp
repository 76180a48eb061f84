// Fuzz target: one BIOS call. The input gives the function number, the four
// argument registers (raw, or pointing into the data) and the bytes placed in
// EWRAM and IWRAM for the call to read. Calls with any count must end.
#include <cstring>

#include "bios/swi.h"
#include "bus/memory.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzMachineStart();
    FuzzInput in{data, size};
    const uint32_t number = in.byte() & 0x1F;
    const uint32_t pointers = in.byte();
    uint32_t regs[4];
    for (uint32_t& r : regs) r = in.word();
    // Registers flagged as pointers address the data copied to EWRAM and IWRAM.
    for (int i = 0; i < 4; ++i)
        if (pointers & (1u << i)) regs[i] = (pointers & (0x10u << i) ? 0x03000000u : 0x02000000u) + (regs[i] & 0x3FFF);
    const size_t rest = size - in.pos;
    std::memcpy(Ewram, data + in.pos, rest < size_t(EwramSize) ? rest : size_t(EwramSize));
    std::memcpy(Iwram, data + in.pos, rest < size_t(0x7E00) ? rest : size_t(0x7E00));
    for (int i = 0; i < 4; ++i) CpuState.reg[i] = regs[i];
    CpuState.reg[15] = 0x08000008;
    swiDispatch(number);
    return 0;
}
