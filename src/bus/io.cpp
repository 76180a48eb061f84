// Placeholder dispatcher until the I/O register table lands: stores the image only.
#include "bus/io.h"

#include "bus/memory.h"

uint32_t dmaSource[4];
uint32_t dmaDest[4];
uint32_t timerReload[4];
uint32_t timerPrescale[4];
uint32_t layerEnable;
uint32_t affineReloadRequest[2];

void ioWrite16(uint32_t offset, uint32_t value) { ioImageWrite16(offset & 0x3FE, static_cast<uint16_t>(value)); }

void lineMatchCheck() {}
