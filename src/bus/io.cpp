// The I/O register write dispatcher: masks, image and shadow, and the effects
// of each register on the renderer, DMA, timers, interrupts, serial and sound.
#include "bus/io.h"

#include "bus/dma.h"
#include "bus/scanline.h"
#include "bus/timers.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

// Applies halfword stores to the I/O registers. ioWrite16 sends the DMA block to a writer per
// channel and the other registers through a switch, which masks the value, stores it and triggers
// what depends on it. Most registers live twice, in the image and in the shadow that the emulator
// works from; some are kept in the image alone. Values that the registers themselves cannot give
// back, such as timer reloads and the DMA start addresses, are held in the arrays here.
uint32_t dmaSource[4];
uint32_t dmaDest[4];
// timerReloadWrite stores the written value here alone, so ioByteWriteBase and the sound rate must
// take it from here and not from the image.
uint32_t timerReload[4];
uint32_t timerPrescale[4];
uint32_t layerEnable;
// Index 0 is BG2 and 1 is BG3; bit 0 asks for a reload of X and bit 1 of Y.
uint32_t affineReloadRequest[2];

namespace {

CpuStateRecord& S = CpuState;

// A register stored in image and shadow under a mask, with no effect.
template <int Word, uint32_t Mask>
inline void plainWrite(uint32_t value) {
    ioStore(Word, value & Mask);
}

void dispcntWrite(uint32_t value) {
    const uint32_t old = S.IoShadow[Shadow::DISPCNT];
    ioStore(Shadow::DISPCNT, value & 0xFFF7);
    layerEnable = value & 0xFF00;
    windowsOn = (layerEnable & 0x6000) != 0;
    // Leaving forced blank outside the vertical blank starts the line's drawing
    // period afresh, once per line: a further restart would only move the
    // line's end later than where it already is.
    if ((old & 0x80) && !(value & 0x80) && !(S.IoShadow[Shadow::DISPSTAT] & 1) && !lineRestarted) {
        lineRestarted = 1;
        S.lineCycles = 960;
        ioStore(Shadow::DISPSTAT, S.IoShadow[Shadow::DISPSTAT] & ~3u);
        // The match flag is worked out again for the restarted line, which can raise the line
        // interrupt.
        lineMatchCheck();
    }
    selectLineRenderer();
    // Bits 8 to 11 enable the four backgrounds. The XOR finds a switch either way: 0x0100 to
    // 0x0300 gives 0x0200.
    if ((old ^ value) & 0x0F00) clearDisabledBgLines();
}

// BG2/BG3 reference point halves: the renderer reloads its internal point.
template <int Word, uint32_t Mask, int Background, uint32_t Request>
inline void affineRefWrite(uint32_t value) {
    ioStore(Word, value & Mask);
    affineReloadRequest[Background] |= Request;
}

// One of the six registers of DMA channel n; reg 0 SAD_L to 5 CNT_H.
template <int Channel>
void dmaRegisterWrite(uint32_t reg, uint32_t value) {
    constexpr int base = Shadow::DMA0SAD_L + 6 * Channel;
    // Only channel 3 has a 28-bit destination, so only it can write to cartridge regions such as
    // the EEPROM's 0x0D; on the others a high half of 0x0D00 becomes 0x0500.
    constexpr uint32_t sourceHighMask = Channel == 0 ? 0x07FF : 0x0FFF;
    constexpr uint32_t destHighMask = Channel == 3 ? 0x0FFF : 0x07FF;
    constexpr uint32_t countMask = Channel == 3 ? 0xFFFF : 0x3FFF;
    switch (reg) {
    case 0:
        ioStore(base, value);
        // The written address is kept apart from the shadow because a transfer stores its advanced
        // addresses there; reloadVisibleAddresses restores them from this copy. value is ORed in
        // unmasked and must fit 16 bits, which ioWrite16 ensures.
        dmaSource[Channel] = (dmaSource[Channel] & 0xFFFF0000u) | value;
        break;
    case 1:
        ioStore(base + 1, value & sourceHighMask);
        dmaSource[Channel] = (dmaSource[Channel] & 0xFFFFu) | ((value & sourceHighMask) << 16);
        break;
    case 2:
        ioStore(base + 2, value);
        dmaDest[Channel] = (dmaDest[Channel] & 0xFFFF0000u) | value;
        break;
    case 3:
        ioStore(base + 3, value & destHighMask);
        dmaDest[Channel] = (dmaDest[Channel] & 0xFFFFu) | ((value & destHighMask) << 16);
        break;
    case 4:
        // The count is write-only: the image keeps 0.
        S.IoShadow[base + 4] = value & countMask;
        ioImageWrite16(IoShadowOffsets.offset[base + 4], 0);
        break;
    default:
        // An immediate transfer runs inside this call, so the addresses and the count must be
        // stored before it.
        dmaControlWrite(Channel, value);
        break;
    }
}

using DmaRegisterWriter = void (*)(uint32_t, uint32_t);
const DmaRegisterWriter DmaRegisterWriters[4] = {dmaRegisterWrite<0>, dmaRegisterWrite<1>, dmaRegisterWrite<2>,
                                                 dmaRegisterWrite<3>};

// The classic loop player: channel A sent to an output and paced by timer 0
// plays at the rate of timer 0's reload and prescaler.
void classicRateUpdate() {
    if (!soundOn) return;
    const uint32_t soundcntH = ioImageRead16(IoSOUNDCNT_H);
    // Called on a change of the reload or of the control register, so the rate comes out right
    // whichever the game writes last.
    if ((soundcntH & 0x0300) && !(soundcntH & 0x0400))
        setOutputFrequency(timerReload[0], PrescalerTable[S.IoShadow[Shadow::TM0CNT_H] & 3]);
}

void timerReloadWrite(int timer, uint32_t value) {
    timerReload[timer] = value;
    if (timer == 0) classicRateUpdate();
}

void siocntWrite(uint32_t value) {
    if (value & 0x80) {
        // The start bit is never stored, so a game waiting for it to clear goes on at once. 0x4081
        // raises the serial interrupt and is stored as 0x4001.
        value &= ~0x80u;
        // Internal clock with interrupt: the transfer completes at once, with no partner.
        if ((value & 0x0001) && (value & 0x4000)) {
            ioImageWrite16(IoSIODATA8, 0x00FF);
            ioRaiseInterrupt(0x80);
            value &= ~0x8000u;
        }
    }
    ioImageWrite16(IoSIOCNT, static_cast<uint16_t>(value));
}

}  // namespace

void lineMatchCheck() {
    uint32_t dispstat = S.IoShadow[Shadow::DISPSTAT];
    if (S.IoShadow[Shadow::VCOUNT] == (dispstat >> 8)) {
        dispstat |= 4;
        if (dispstat & 0x20) ioRaiseInterrupt(0x04);
    } else {
        dispstat &= ~4u;
    }
    ioStore(Shadow::DISPSTAT, dispstat);
}

// Gives the halfword into which a byte store is merged. IF gives 0 because writing a 1 clears a
// request: merging with the current value would clear requests in the other byte too. Timer
// reloads and DMA counts come from their own copies, as the image does not hold what was written.
uint32_t ioByteWriteBase(uint32_t offset) {
    switch (offset) {
    case 0x202: return 0;
    case 0x100: case 0x104: case 0x108: case 0x10C: return timerReload[(offset - 0x100) >> 2];
    case 0x0B8: case 0x0C4: case 0x0D0: case 0x0DC:
        return S.IoShadow[Shadow::DMA0CNT_L + 6 * static_cast<int>((offset - 0x0B8) / 12)];
    default: return ioImageRead16(offset);
    }
}

// Needed after IE and IME writes, since either can let through a request that is already pending.
// An IF write only clears requests and needs no check.
void ioInterruptRequestCheck() {
    if ((S.regIME & 1) && (S.regIF & S.regIE) && S.irqEnabled) S.sliceBreak = 2;
}

void ioWrite16(uint32_t offset, uint32_t value) {
    // Folds the offset to an even one within 1 KB. For the DMA block 0x0DE then gives index 23,
    // channel 3 and register 5, the last entry.
    offset &= 0x3FE;
    value &= 0xFFFF;
    if (offset >= 0x0B0 && offset < 0x0E0) {
        const uint32_t index = (offset - 0x0B0) >> 1;
        DmaRegisterWriters[index / 6](index % 6, value);
        return;
    }
    switch (offset) {
    case 0x000: dispcntWrite(value); return;
    case 0x004:
        ioStore(Shadow::DISPSTAT, (value & 0xFF38) | (S.IoShadow[Shadow::DISPSTAT] & 0x0007));
        return;
    case 0x006: return;
    case 0x008: plainWrite<Shadow::BG0CNT, 0xDFCF>(value); return;
    case 0x00A: plainWrite<Shadow::BG1CNT, 0xDFCF>(value); return;
    case 0x00C: plainWrite<Shadow::BG2CNT, 0xFFCF>(value); return;
    case 0x00E: plainWrite<Shadow::BG3CNT, 0xFFCF>(value); return;
    case 0x010: case 0x012: case 0x014: case 0x016:
    case 0x018: case 0x01A: case 0x01C: case 0x01E:
        ioStore(Shadow::BG0HOFS + static_cast<int>((offset - 0x010) >> 1), value & 0x01FF);
        return;
    case 0x020: case 0x022: case 0x024: case 0x026:
        ioStore(Shadow::BG2PA + static_cast<int>((offset - 0x020) >> 1), value);
        return;
    case 0x028: affineRefWrite<Shadow::BG2X_L, 0xFFFF, 0, 1>(value); return;
    case 0x02A: affineRefWrite<Shadow::BG2X_H, 0x0FFF, 0, 1>(value); return;
    case 0x02C: affineRefWrite<Shadow::BG2Y_L, 0xFFFF, 0, 2>(value); return;
    case 0x02E: affineRefWrite<Shadow::BG2Y_H, 0x0FFF, 0, 2>(value); return;
    case 0x030: case 0x032: case 0x034: case 0x036:
        ioStore(Shadow::BG3PA + static_cast<int>((offset - 0x030) >> 1), value);
        return;
    case 0x038: affineRefWrite<Shadow::BG3X_L, 0xFFFF, 1, 1>(value); return;
    case 0x03A: affineRefWrite<Shadow::BG3X_H, 0x0FFF, 1, 1>(value); return;
    case 0x03C: affineRefWrite<Shadow::BG3Y_L, 0xFFFF, 1, 2>(value); return;
    case 0x03E: affineRefWrite<Shadow::BG3Y_H, 0x0FFF, 1, 2>(value); return;
    // buildWindowSpan receives only the window's number, so the new edges are stored first.
    case 0x040: ioStore(Shadow::WIN0H, value); buildWindowSpan(0); return;
    case 0x042: ioStore(Shadow::WIN1H, value); buildWindowSpan(1); return;
    case 0x044: plainWrite<Shadow::WIN0V, 0xFFFF>(value); return;
    case 0x046: plainWrite<Shadow::WIN1V, 0xFFFF>(value); return;
    case 0x048: plainWrite<Shadow::WININ, 0x3F3F>(value); return;
    case 0x04A: plainWrite<Shadow::WINOUT, 0x3F3F>(value); return;
    case 0x04C: plainWrite<Shadow::MOSAIC, 0xFFFF>(value); return;
    case 0x050:
        ioStore(Shadow::BLDCNT, value & 0x3FFF);
        effectsOn = (value & 0x00C0) != 0;
        selectLineRenderer();
        return;
    case 0x052: plainWrite<Shadow::BLDALPHA, 0x1F1F>(value); return;
    case 0x054: plainWrite<Shadow::BLDY, 0x001F>(value); return;
    case 0x060: case 0x062: case 0x064: case 0x066: case 0x068: case 0x06A: case 0x06C: case 0x06E:
    case 0x070: case 0x072: case 0x074: case 0x076: case 0x078: case 0x07A: case 0x07C: case 0x07E:
    case 0x080: case 0x082: case 0x084: case 0x086: case 0x088: case 0x08A: case 0x08C: case 0x08E:
    case 0x090: case 0x092: case 0x094: case 0x096: case 0x098: case 0x09A: case 0x09C: case 0x09E:
    case 0x0A0: case 0x0A2: case 0x0A4: case 0x0A6:
        soundHalfWrite(offset, value);
        return;
    case 0x100: timerReloadWrite(0, value); return;
    case 0x104: timerReloadWrite(1, value); return;
    case 0x108: timerReloadWrite(2, value); return;
    case 0x10C: timerReloadWrite(3, value); return;
    case 0x102:
        timerControlWrite(0, value);
        // Comes after timerControlWrite because the prescaler is read from the shadow, not from
        // value.
        classicRateUpdate();
        return;
    case 0x106: timerControlWrite(1, value); return;
    case 0x10A: timerControlWrite(2, value); return;
    case 0x10E: timerControlWrite(3, value); return;
    case 0x128: siocntWrite(value); return;
    case 0x130:
        // A write can only set bits (release keys); the next vertical blank rewrites it.
        ioStore(Shadow::KEYINPUT, S.IoShadow[Shadow::KEYINPUT] | (value & 0x03FF));
        return;
    case 0x132: ioImageWrite16(IoKEYCNT, static_cast<uint16_t>(value & 0xC3FF)); return;
    case 0x200:
        ioStore(Shadow::IE, value & 0x3FFF);
        ioInterruptRequestCheck();
        return;
    // Each 1 written clears that request: 0x0005 pending and 0x0001 written leaves 0x0004.
    case 0x202: ioStore(Shadow::IF, S.regIF & ~value); return;
    case 0x208:
        ioStore(Shadow::IME, value & 0x0001);
        ioInterruptRequestCheck();
        return;
    case 0x300: ioImageWrite16(0x300, static_cast<uint16_t>(value & 0xFFFE)); return;
    // Registers with no case above keep the value in the image, so loads see it, but nothing else
    // happens.
    default: ioImageWrite16(offset, static_cast<uint16_t>(value)); return;
    }
}
