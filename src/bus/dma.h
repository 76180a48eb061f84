// The four DMA channels: start checks, the copy loop and the control register.
#pragma once

#include <cstdint>

// timing: 0 immediate, 1 VBlank, 2 HBlank, 3 special; channels: bit n = channel n.
void dmaStartCheck(uint32_t timing, uint32_t channels);
// Copies count units through the bus; steps are in bytes of a word unit
// (+4, -4 or 0) and halved for halfword units. Leaves the advanced addresses.
void dmaTransfer(uint32_t& source, uint32_t& dest, int32_t sourceStep, int32_t destStep, uint32_t count,
                 bool words);
// The DMAnCNT_H write.
void dmaControlWrite(int channel, uint32_t value);

// Units moved by the direct copy between plain memories (for tests and benchmarks).
extern uint64_t dmaPlainUnits;
// Units of the transfer in progress, 0 when none (the EEPROM protocol reads it).
extern uint32_t dmaUnitCount;
