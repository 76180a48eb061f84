// Placeholder DMA until the real one lands.
#include "bus/dma.h"

void dmaStartCheck(uint32_t, uint32_t) {}
