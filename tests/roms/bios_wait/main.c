/* VBlankIntrWait and IntrWait through the built-in BIOS under a real
   interrupt handler, with VBlank and VCount (line 100) interrupts enabled.
   Results: see the host test; every wait records the line it returned on
   and how many interrupts of each kind it saw. */
#include "cart.h"

#define IRQ_VBLANK 1u
#define IRQ_VCOUNT 4u
#define MATCH_LINE 100u

extern void irqHandler(void);
volatile u32 irqCounts[2]; /* VBlank, VCount */

static void vblankIntrWait(void) { __asm__ volatile("swi 5" ::: "r0", "r1", "r2", "r3", "memory", "cc"); }

static void intrWait(u32 discardOld, u32 flags) {
    register u32 r0 __asm__("r0") = discardOld;
    register u32 r1 __asm__("r1") = flags;
    __asm__ volatile("swi 4" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory", "cc");
}

static u32 slot = 1;

/* Line and interrupt counts since `before` of the wait just finished. */
static void record(const u32 before[2]) {
    RESULT[slot++] = VCOUNT;
    RESULT[slot++] = irqCounts[0] - before[0];
    RESULT[slot++] = irqCounts[1] - before[1];
}

int main(void) {
    u32 before[2];
    IRQ_HANDLER = (u32)irqHandler;
    DISPSTAT = (1u << 3) | (1u << 5) | (MATCH_LINE << 8);
    IE = IRQ_VBLANK | IRQ_VCOUNT;
    IME = 1;

    /* 1: four VBlank waits; each returns on line 160 after one VBlank and
       one VCount interrupt (except perhaps the first). */
    for (int i = 0; i < 4; ++i) {
        before[0] = irqCounts[0];
        before[1] = irqCounts[1];
        vblankIntrWait();
        record(before);
    }

    /* 2: VBlankIntrWait drops a stale VBlank flag too: it waits for the next VBlank. */
    IRQ_CHECK_FLAGS |= IRQ_VBLANK;
    before[0] = irqCounts[0];
    before[1] = irqCounts[1];
    vblankIntrWait();
    record(before);

    /* 3: a stale VBlank flag, dropped first (r0 = 1): waits for the next VBlank. */
    IRQ_CHECK_FLAGS |= IRQ_VBLANK;
    before[0] = irqCounts[0];
    before[1] = irqCounts[1];
    intrWait(1, IRQ_VBLANK);
    record(before);

    /* 4: a stale VBlank flag kept (r0 = 0): returns after the next interrupt
       of any kind, the VCount one on line 100. */
    IRQ_CHECK_FLAGS |= IRQ_VBLANK;
    before[0] = irqCounts[0];
    before[1] = irqCounts[1];
    intrWait(0, IRQ_VBLANK);
    record(before);
    const u32 flagsAfterStale = IRQ_CHECK_FLAGS; /* VBlank's flag taken, VCount's left */

    /* 5: waiting for VCount only, from line 100: a whole frame. */
    before[0] = irqCounts[0];
    before[1] = irqCounts[1];
    intrWait(1, IRQ_VCOUNT);
    record(before);

    /* 6: either flag: the VBlank comes first. */
    before[0] = irqCounts[0];
    before[1] = irqCounts[1];
    intrWait(1, IRQ_VBLANK | IRQ_VCOUNT);
    record(before);

    /* 7: r4 to r7 survive a wait (compiled callers keep values there). */
    u32 kept;
    __asm__ volatile(
        ".syntax unified\n"
        "movs r4, #0x44\n"
        "movs r5, #0x55\n"
        "movs r6, #0x66\n"
        "movs r7, #0x77\n"
        "swi 5\n"
        "adds r4, r4, r5\n"
        "adds r4, r4, r6\n"
        "adds r4, r4, r7\n"
        "mov %0, r4\n"
        ".syntax divided\n"
        : "=r"(kept)
        :
        : "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "memory", "cc");
    RESULT[slot++] = flagsAfterStale;
    RESULT[slot++] = kept;
    RESULT[slot++] = IME;

    RESULT[0] = CART_DONE;
    return 0;
}
