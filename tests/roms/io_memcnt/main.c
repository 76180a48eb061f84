/* Start-up code as many games have it: the memory control word at
   0x04000800 is set while the display is on. It must read back and leave
   DISPCNT (and the register after it) alone, and stores elsewhere above the
   registers must reach nothing.
   Results:
   1  the memory control word after the reset (0)
   2  the word as loaded back after storing 0x0E000020
   3  DISPCNT | (green swap << 16) after that store (0x00000403)
   4  DISPCNT | (green swap << 16) after stores to 0x04000400 and 0x04010000 (0x00000403)
   5  a load of 0x04000400 (0: no mirror of DISPCNT)
   6  the low halfword of the control word after a halfword store of 0x0D20 */
#include "cart.h"

#define MEMCNT REG32(0x04000800)

int main(void) {
    DISPCNT = 0x0403; /* mode 3, BG2 on */
    RESULT[1] = MEMCNT;
    MEMCNT = 0x0E000020;
    RESULT[2] = MEMCNT;
    RESULT[3] = REG32(0x04000000);
    REG32(0x04000400) = 0x12345678;
    REG32(0x04010000) = 0x00800080;
    RESULT[4] = REG32(0x04000000);
    RESULT[5] = REG32(0x04000400);
    REG16(0x04000800) = 0x0D20;
    RESULT[6] = REG16(0x04000800);
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
