// The I/O register write dispatcher and the state derived from register writes.
#pragma once

#include <cstdint>

// offset: even, 0x000 to 0x3FE; value: the written halfword.
void ioWrite16(uint32_t offset, uint32_t value);
void lineMatchCheck();

extern uint32_t dmaSource[4];
extern uint32_t dmaDest[4];
extern uint32_t timerReload[4];
extern uint32_t timerPrescale[4];
extern uint32_t layerEnable;
// Per background (BG2, BG3): bit 0 X reference written, bit 1 Y written.
extern uint32_t affineReloadRequest[2];
