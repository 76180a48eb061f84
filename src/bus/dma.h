// The four DMA channels.
#pragma once

#include <cstdint>

// timing: 0 immediate, 1 VBlank, 2 HBlank, 3 special; channels: bit n = channel n.
void dmaStartCheck(uint32_t timing, uint32_t channels);
