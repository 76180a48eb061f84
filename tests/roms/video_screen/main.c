// A still picture for the screenshot tests: backdrop dark blue, a red 8 x 8
// tile of BG0 at columns 16-23 of lines 8-15, and a green 16 x 16 sprite at
// X = 500 whose last four columns wrap to columns 0-3 of lines 100-115.
// Waits for two vertical blanks after the set-up, then reports done.
#include "cart.h"

#define PALETTE ((volatile u16*)0x05000000)
#define VRAM16 ((volatile u16*)0x06000000)
#define VRAM32 ((volatile u32*)0x06000000)
#define OAM16 ((volatile u16*)0x07000000)
#define BG0CNT REG16(0x04000008)

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    DISPCNT = 0x0080;
    PALETTE[0] = 0x2800;        // backdrop: blue 10
    PALETTE[16 + 1] = 0x001F;   // BG palette bank 1, index 1: red
    PALETTE[256 + 2] = 0x03E0;  // sprite palette bank 0, index 2: green

    for (u32 row = 0; row < 8; ++row) VRAM32[8 + row] = 0x11111111u;  // tile 1, index 1
    VRAM16[0x800 / 2 + 1 * 32 + 2] = (1u << 12) | 1;                  // screen block 1, map (2, 1)
    BG0CNT = 1u << 8;

    for (u32 i = 0; i < 4 * 8; ++i) VRAM32[0x10000 / 4 + i] = 0x22222222u;  // sprite tiles 0-3, index 2
    for (u32 i = 0; i < 128; ++i) OAM16[i * 4] = 0x0200;                    // all hidden
    OAM16[0] = 100;                  // Y = 100, square
    OAM16[1] = (1u << 14) | 500;     // 16 x 16, X = 500
    OAM16[2] = 0;                    // tile 0, priority 0

    DISPCNT = 0x1140;  // mode 0, BG0, OBJ, one-dimensional mapping
    waitVblank();
    waitVblank();
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
