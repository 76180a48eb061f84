// The four DMA channels. A transfer runs whole inside the call that starts it
// and takes no emulated time; every unit goes through the bus routines.
#include "bus/dma.h"

#include "bus/io.h"
#include "bus/memory.h"

uint32_t dmaUnitCount;

namespace {

CpuStateRecord& S = CpuState;

// Channels whose transfer is in progress: a channel that writes its own
// control register while it runs is not restarted inside itself.
uint32_t dmaActive;

constexpr int32_t AddressStep[4] = {4, -4, 0, 4};

int shadowBase(int channel) { return Shadow::DMA0SAD_L + 6 * channel; }

void reloadVisibleAddresses(int channel) {
    const int base = shadowBase(channel);
    ioStore(base, dmaSource[channel] & 0xFFFF);
    ioStore(base + 1, dmaSource[channel] >> 16);
    ioStore(base + 2, dmaDest[channel] & 0xFFFF);
    ioStore(base + 3, dmaDest[channel] >> 16);
}

void dmaRunChannel(int channel) {
    const int base = shadowBase(channel);
    uint32_t* sh = S.IoShadow;
    const uint32_t control = sh[base + 5];
    const uint32_t destControl = (control >> 5) & 3;
    const uint32_t timing = (control >> 12) & 3;
    const int32_t sourceStep = AddressStep[(control >> 7) & 3];
    int32_t destStep = AddressStep[destControl];
    uint32_t source = sh[base] | (sh[base + 1] << 16);
    uint32_t dest = sh[base + 2] | (sh[base + 3] << 16);

    dmaActive |= 1u << channel;
    if (timing == 3) {
        destStep = 0;
        dmaTransfer(source, dest, sourceStep, destStep, 4, true);
    } else {
        uint32_t count = sh[base + 4];
        if (count == 0) count = channel == 3 ? 0x10000 : 0x4000;
        dmaTransfer(source, dest, sourceStep, destStep, count, (control & 0x0400) != 0);
    }
    dmaActive &= ~(1u << channel);

    if (control & 0x4000) ioRaiseInterrupt(0x100u << channel);
    if (destControl != 3 && timing != 3) {
        ioStore(base + 2, dest & 0xFFFF);
        ioStore(base + 3, dest >> 16);
    }
    ioStore(base, source & 0xFFFF);
    ioStore(base + 1, source >> 16);
    if (!(control & 0x0200) || timing == 0) {
        ioStore(base + 5, sh[base + 5] & ~0x8000u);
        reloadVisibleAddresses(channel);
    }
}

}  // namespace

void dmaStartCheck(uint32_t timing, uint32_t channels) {
    channels &= ~dmaActive;
    for (int n = 0; n < 4; ++n) {
        const uint32_t control = S.IoShadow[shadowBase(n) + 5];
        if ((channels & (1u << n)) && (control & 0x8000) && ((control >> 12) & 3) == timing) dmaRunChannel(n);
    }
}

void dmaTransfer(uint32_t& source, uint32_t& dest, int32_t sourceStep, int32_t destStep, uint32_t count,
                 bool words) {
    const uint32_t outerCount = dmaUnitCount;
    dmaUnitCount = count;
    // The BIOS reads as zeros to a transfer started from outside it.
    const bool readable = source >= 0x02000000 || (S.reg[15] >> 24) == 0;
    if (words) {
        source &= ~3u;
        for (uint32_t i = 0; i < count; ++i) {
            memWrite32(dest, readable ? memRead32(source) : 0);
            dest += static_cast<uint32_t>(destStep);
            if (readable) source += static_cast<uint32_t>(sourceStep);
        }
    } else {
        source &= ~1u;
        const uint32_t sourceHalfStep = static_cast<uint32_t>(sourceStep / 2);
        const uint32_t destHalfStep = static_cast<uint32_t>(destStep / 2);
        for (uint32_t i = 0; i < count; ++i) {
            memWrite16(dest, readable ? memRead16(source) & 0xFFFF : 0);
            dest += destHalfStep;
            if (readable) source += sourceHalfStep;
        }
    }
    dmaUnitCount = outerCount;
    S.sliceBreak = 1;
}

void dmaControlWrite(int channel, uint32_t value) {
    const int base = shadowBase(channel);
    const uint32_t c = value & (channel == 3 ? 0xFFE0 : 0xF7E0);
    const uint32_t old = S.IoShadow[base + 5];
    // A repeating triggered channel told to stop repeating runs once more at its next trigger.
    if ((old & 0x8200) == 0x8200 && (c & 0x8200) == 0x8000 && (old & 0x3000) != 0) {
        ioStore(base + 5, c);
        return;
    }
    if ((old & 0x8000) && !(c & 0x8000)) reloadVisibleAddresses(channel);
    ioStore(base + 5, c);
    dmaStartCheck(0, 1u << channel);
}
