// Shared fixture of the BIOS service tests: a freshly reset machine running
// cartridge code, and helpers that put bytes into emulated memory and read
// them back through the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "bios/swi.h"
#include "bus/memory.h"
#include "support/machine.h"

class BiosTest : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        CpuState.reg[15] = 0x08000108;  // an ARM SWI at 0x08000100 is executing
    }

public:
    // Calls function `number` as a THUMB-style small comment with r0 to r3 set.
    static void call(uint32_t number, uint32_t r0, uint32_t r1 = 0, uint32_t r2 = 0, uint32_t r3 = 0) {
        CpuState.reg[0] = r0;
        CpuState.reg[1] = r1;
        CpuState.reg[2] = r2;
        CpuState.reg[3] = r3;
        swiDispatch(number);
    }

    static void poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) memWrite8(address++, b);
    }
    static void poke(uint32_t address, const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) memWrite8(address++, b);
    }
    static void poke32(uint32_t address, uint32_t value) { memWrite32(address, value); }
    static void poke16(uint32_t address, uint32_t value) { memWrite16(address, value); }
    static void fill(uint32_t address, uint32_t count, uint8_t value) {
        for (uint32_t i = 0; i < count; ++i) memWrite8(address + i, value);
    }
    static std::vector<uint8_t> peek(uint32_t address, uint32_t count) {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(memRead8(address + i)));
        return out;
    }
};
