// The four DMA channels. A transfer runs whole inside the call that starts it
// and takes no emulated time. A transfer wholly in plain memory (EWRAM, IWRAM,
// palette, VRAM, OAM, and ROM as its source) copies through host pointers in
// one loop, with the bus routines' masks and mirrors; every other unit goes
// through the bus routines.
#include "bus/dma.h"

#include <algorithm>
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_idle.h"
#include "cpu/recompiler/recomp_pages.h"

uint32_t dmaUnitCount;
uint64_t dmaPlainUnits;

namespace {

CpuStateRecord& S = CpuState;

// Channels whose transfer is in progress: a channel that writes its own
// control register while it runs is not restarted inside itself.
uint32_t dmaActive;

constexpr int32_t AddressStep[4] = {4, -4, 0, 4};

int shadowBase(int channel) { return Shadow::DMA0SAD_L + 6 * channel; }

// A plain memory as the bus routines map it: host base and offset mask.
struct PlainMemory {
    uint8_t* base;
    uint32_t mask;
};

// Regions that DMA reads as plain memory (null base: not one of them).
PlainMemory plainSource(uint32_t region) {
    switch (region) {
    case 0x02: return {Ewram, 0x3FFFF};
    case 0x03: return {Iwram, 0x7FFF};
    case 0x05: return {PaletteRam, 0x3FF};
    case 0x06: return {Vram, 0x1FFFF};
    case 0x07: return {Oam, 0x3FF};
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        return {RomBuffer, S.RegionTable[0x08].mask & 0x1FFFFFF};
    default: return {nullptr, 0};
    }
}

// Regions that DMA writes as plain memory; VRAM has its own write rule.
PlainMemory plainDest(uint32_t region) {
    switch (region) {
    case 0x02: return {Ewram, 0x3FFFF};
    case 0x03: return {Iwram, 0x7FFF};
    case 0x05: return {PaletteRam, 0x3FF};
    case 0x07: return {Oam, 0x3FF};
    default: return {nullptr, 0};
    }
}

// Offset of a VRAM write: the upper 32 KB of the 96 KB mirror onto the 32 KB below them.
inline uint32_t vramWriteOffset(uint32_t address) {
    const uint32_t o = address & 0x1FFFF;
    return o & (0x17FFF | ((~o & 0x10000) >> 1));
}

template <bool Words, bool VramDest>
void plainCopy(PlainMemory from, PlainMemory to, uint32_t& source, uint32_t& dest, uint32_t sourceStep,
               uint32_t destStep, uint32_t count) {
    constexpr uint32_t unit = Words ? 4 : 2;
    constexpr uint32_t align = ~(unit - 1);
    const uint32_t fromMask = from.mask & align, toMask = to.mask & align;
    uint32_t s = source, d = dest;
    if (sourceStep == unit && destStep == unit) {
        // Rising addresses: runs up to the next wrap of either side's offsets
        // (the VRAM write rule also jumps at 0x18000) move as one block.
        while (count) {
            const uint32_t sOff = s & fromMask;
            const uint32_t rawOff = d & toMask;
            const uint32_t dOff = VramDest ? vramWriteOffset(d) & align : rawOff;
            const uint32_t dEnd = VramDest ? (rawOff < 0x18000 ? 0x18000 : 0x20000) : to.mask + 1;
            uint32_t n = std::min({count, (from.mask + 1 - sOff) / unit, (dEnd - rawOff) / unit});
            const uint8_t* in = from.base + sOff;
            uint8_t* out = to.base + dOff;
            // A destination just above an overlapping source repeats what
            // the copy has written, as unit-by-unit copying does.
            if (out > in && out < in + n * unit) {
                for (uint32_t i = 0; i < n; ++i) std::memcpy(out + i * unit, in + i * unit, unit);
            } else {
                std::memmove(out, in, n * unit);
            }
            s += n * unit;
            d += n * unit;
            count -= n;
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* out = VramDest ? Vram + (vramWriteOffset(d) & align) : to.base + (d & toMask);
            const uint8_t* in = from.base + (s & fromMask);
            if constexpr (Words)
                memStoreHost32(out, memLoadHost32(in));
            else
                memStoreHost16(out, memLoadHost16(in));
            s += sourceStep;
            d += destStep;
        }
    }
    source = s;
    dest = d;
}

// Whole transfers between plain memories: true if done here.
bool dmaPlainTransfer(uint32_t& source, uint32_t& dest, uint32_t sourceStep, uint32_t destStep, uint32_t count,
                      bool words) {
    if (count == 0) return false;
    const uint32_t lastSource = source + sourceStep * (count - 1), lastDest = dest + destStep * (count - 1);
    if ((source >> 24) != (lastSource >> 24) || (dest >> 24) != (lastDest >> 24)) return false;
    const PlainMemory from = plainSource(source >> 24);
    const bool vramDest = (dest >> 24) == 0x06;
    const PlainMemory to = vramDest ? PlainMemory{Vram, 0x1FFFF} : plainDest(dest >> 24);
    if (!from.base || !to.base) return false;
    dmaPlainUnits += count;
    const uint32_t unit = words ? 4 : 2;
    recompWriteRange(std::min(dest, lastDest), (std::max(dest, lastDest) - std::min(dest, lastDest)) + unit);
    if (words) {
        if (vramDest) plainCopy<true, true>(from, to, source, dest, sourceStep, destStep, count);
        else plainCopy<true, false>(from, to, source, dest, sourceStep, destStep, count);
    } else {
        if (vramDest) plainCopy<false, true>(from, to, source, dest, sourceStep, destStep, count);
        else plainCopy<false, false>(from, to, source, dest, sourceStep, destStep, count);
    }
    return true;
}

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

// Unit by unit through the bus routines.
void busCopy(uint32_t& source, uint32_t& dest, uint32_t sourceStep, uint32_t destStep, uint32_t count, bool words,
             bool readable) {
    for (uint32_t i = 0; i < count; ++i) {
        if (words)
            memWrite32(dest, readable ? memRead32(source) : 0);
        else
            memWrite16(dest, readable ? memRead16(source) & 0xFFFF : 0);
        dest += destStep;
        if (readable) source += sourceStep;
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
    const uint32_t unitSourceStep = static_cast<uint32_t>(words ? sourceStep : sourceStep / 2);
    const uint32_t unitDestStep = static_cast<uint32_t>(words ? destStep : destStep / 2);
    source &= words ? ~3u : ~1u;
    if (!cpuFastPaths || !readable || !dmaPlainTransfer(source, dest, unitSourceStep, unitDestStep, count, words))
        busCopy(source, dest, unitSourceStep, unitDestStep, count, words, readable);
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
