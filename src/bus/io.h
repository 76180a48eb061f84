// The I/O register write dispatcher, the VCount match, the interrupt request
// check, and the state derived from register writes.
#pragma once

#include <cstdint>

#include "bus/memory.h"

// offset: even, 0x000 to 0x3FE; value: the written halfword.
void ioWrite16(uint32_t offset, uint32_t value);
// The halfword that a byte write to the even offset completes with its byte:
// the image, except where the image does not hold what was written (IF
// acknowledges its one bits, the timer reloads, the DMA unit counts).
uint32_t ioByteWriteBase(uint32_t offset);
// Compares VCOUNT with DISPSTAT's VCount setting: match flag, VCount interrupt.
void lineMatchCheck();
// After IE and IME writes: an acceptable interrupt ends the slice (sliceBreak = 2).
void ioInterruptRequestCheck();

// Internal DMA addresses as last written (halves replaced by the SAD/DAD writes).
extern uint32_t dmaSource[4];
extern uint32_t dmaDest[4];
extern uint32_t timerReload[4];
extern uint32_t timerPrescale[4];
// DISPCNT AND 0xFF00: the layer and window enable bits as the renderer reads them.
extern uint32_t layerEnable;
// Per background (BG2, BG3): bit 0 X reference written, bit 1 Y written.
extern uint32_t affineReloadRequest[2];

// I/O register offsets used by more than one device.
enum : uint32_t {
    IoDISPCNT = 0x000, IoDISPSTAT = 0x004, IoVCOUNT = 0x006,
    IoSOUNDCNT_H = 0x082, IoKEYINPUT = 0x130, IoKEYCNT = 0x132, IoSIOCNT = 0x128, IoSIODATA8 = 0x12A,
    IoIE = 0x200, IoIF = 0x202, IoIME = 0x208,
};

// Image offset of an I/O shadow word (the inverse of the register table's order).
constexpr uint32_t ioShadowOffsetOf(int word) {
    if (word == Shadow::DISPCNT) return IoDISPCNT;
    if (word <= Shadow::MOSAIC) return static_cast<uint32_t>(word + 1) * 2;
    if (word <= Shadow::BLDY) return static_cast<uint32_t>(word + 2) * 2;
    if (word <= Shadow::DMA3CNT_H) return 0x0B0 + static_cast<uint32_t>(word - Shadow::DMA0SAD_L) * 2;
    if (word <= Shadow::TM3CNT_H) return 0x100 + static_cast<uint32_t>(word - Shadow::TM0COUNT) * 2;
    if (word == Shadow::KEYINPUT) return IoKEYINPUT;
    return word == Shadow::IE ? IoIE : word == Shadow::IF ? IoIF : IoIME;
}

struct IoShadowOffsetTable {
    uint16_t offset[Shadow::Count];
    constexpr IoShadowOffsetTable() : offset() {
        for (int w = 0; w < Shadow::Count; ++w) offset[w] = static_cast<uint16_t>(ioShadowOffsetOf(w));
    }
};
inline constexpr IoShadowOffsetTable IoShadowOffsets;

// Stores a register value in its shadow word and in the image.
inline void ioStore(int word, uint32_t value) {
    CpuState.IoShadow[word] = value;
    ioImageWrite16(IoShadowOffsets.offset[word], static_cast<uint16_t>(value));
}

// An interrupt source: sets IF bits, nothing more (the CPU tests at slice ends).
inline void ioRaiseInterrupt(uint32_t bits) {
    CpuState.regIF |= bits;
    ioImageWrite16(IoIF, static_cast<uint16_t>(CpuState.regIF));
}
