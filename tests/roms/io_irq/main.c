// Interrupts taken through the BIOS vector: waits for the vertical blank by
// halting until its interrupt handler has run, with VCount, timer and DMA
// interrupts on the way.
//   RESULT[1]  VBlank interrupts counted by the handler
//   RESULT[2]  VCount interrupts
//   RESULT[3]  timer 0 interrupts
//   RESULT[4]  timer 1 (counting timer 0's overflows) minus its reload
//   RESULT[5]  VCOUNT in the last VBlank handler call
//   RESULT[6]  VCOUNT in the last VCount handler call
//   RESULT[7]  DMA 3 interrupts
//   RESULT[8]  1 if the interrupt made acceptable by an IME store was taken before the next instruction
//   RESULT[9]  halts done while waiting
//   RESULT[10] VBlank interrupts during four waits in the BIOS VBlankIntrWait
//   RESULT[11] VCOUNT after the last of those waits
#include "cart.h"

#define HALTCNT (*(volatile u8*)0x04000301)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define TM1CNT_L REG16(0x04000104)
#define TM1CNT_H REG16(0x04000106)

enum { Frames = 8, VCountLine = 80, Timer1Reload = 0x1000 };

void irqEntry(void);

static volatile u32 vblanks, vcounts, timers, dmas, vblankLine, vcountLine;

void irqService(u32 flags) {
    IRQ_CHECK_FLAGS |= (u16)flags;
    if (flags & 0x0001) {
        ++vblanks;
        vblankLine = VCOUNT;
    }
    if (flags & 0x0004) {
        ++vcounts;
        vcountLine = VCOUNT;
    }
    if (flags & 0x0008) ++timers;
    if (flags & 0x0800) ++dmas;
}

int main(void) {
    IRQ_HANDLER = (u32)irqEntry;

    // A pending VBlank request, then IME set: the interrupt comes right after the store.
    DISPSTAT = 0x0008;
    IE = 0x0001;
    while (!(IF & 1)) {
    }
    IME = 1;
    const u32 takenAtOnce = vblanks;
    IME = 0;
    RESULT[8] = takenAtOnce == 1;
    vblanks = 0;

    DISPSTAT = 0x0008 | 0x0020 | (VCountLine << 8);
    TM0CNT_L = (u16)(0x10000 - 35112);  // eight overflows per frame
    TM1CNT_L = Timer1Reload;
    TM1CNT_H = 0x0084;
    TM0CNT_H = 0x00C0;
    IE = 0x0001 | 0x0004 | 0x0008 | 0x0800;
    IF = 0xFFFF;
    IME = 1;

    static u32 words[4] = {1, 2, 3, 4};
    static u32 copy[4];
    REG32(0x040000D4) = (u32)words;
    REG32(0x040000D8) = (u32)copy;
    REG16(0x040000DC) = 4;
    REG16(0x040000DE) = 0xC400;  // immediate, words, interrupt at the end

    u32 halts = 0;
    while (vblanks < Frames) {
        HALTCNT = 0;
        ++halts;
    }
    IME = 0;
    TM0CNT_H = 0;
    RESULT[1] = vblanks;
    RESULT[2] = vcounts;
    RESULT[3] = timers;
    RESULT[4] = TM1CNT_L - Timer1Reload;
    RESULT[5] = vblankLine;
    RESULT[6] = vcountLine;
    RESULT[7] = dmas;
    RESULT[9] = halts;

    // The BIOS wait: halts until the handler reports a VBlank in the check flags.
    vblanks = 0;
    IE = 0x0001;
    IME = 1;
    for (int i = 0; i < 4; ++i) __asm__ volatile("swi 5" ::: "r0", "r1", "r2", "r3", "memory");
    RESULT[11] = VCOUNT;
    IME = 0;
    RESULT[10] = vblanks;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
