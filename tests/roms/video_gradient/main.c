// A backdrop that changes on every line: HBlank DMA (channel 3, repeating,
// one halfword, fixed destination) writes palette entry 0 from a table at
// the start of each horizontal blank, so line L shows table[L]. Each vertical
// blank restarts the transfer at table[1] with table[0] written directly.
// Reports done after three frames and goes on restarting it.
#include "cart.h"

#define PALETTE ((volatile u16*)0x05000000)
#define DMA3SAD REG32(0x040000D4)
#define DMA3DAD REG32(0x040000D8)
#define DMA3CNT_L REG16(0x040000DC)
#define DMA3CNT_H REG16(0x040000DE)

static u16 gradient[161];

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    for (u32 y = 0; y <= 160; ++y) gradient[y] = (u16)((y & 31) | (((y >> 5) & 31) << 5) | ((31 - (y & 31)) << 10));
    DISPCNT = 0x0000;  // every layer off: the screen is the backdrop
    for (u32 frame = 1;; ++frame) {
        waitVblank();
        DMA3CNT_H = 0;
        PALETTE[0] = gradient[0];
        DMA3SAD = (u32)&gradient[1];
        DMA3DAD = 0x05000000;
        DMA3CNT_L = 1;
        DMA3CNT_H = 0xA240;  // enable, HBlank, repeat, fixed destination, halfwords
        if (frame == 3) RESULT[0] = CART_DONE;
    }
}
