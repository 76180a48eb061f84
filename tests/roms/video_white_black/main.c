// The console's white and black side by side: a mode 3 bitmap whose columns
// 0-119 are white (0x7FFF) and 120-239 black (0x0000). Waits for two vertical
// blanks after the set-up, then reports done.
#include "cart.h"

#define VRAM16 ((volatile u16*)0x06000000)

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    DISPCNT = 0x0080;
    for (u32 y = 0; y < 160; ++y)
        for (u32 x = 0; x < 240; ++x) VRAM16[y * 240 + x] = x < 120 ? 0x7FFF : 0x0000;
    DISPCNT = 0x0403;  // mode 3, BG2
    waitVblank();
    waitVblank();
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
