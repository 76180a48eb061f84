/* A game that saves once, half a second after it starts, and then plays on
   for ever without touching its backup memory again: the battery file must
   get the save during play. SRAM holds "KVSAVE01" at 0 and, at 8, how many
   times the game has saved (a blank byte 0xFF counts as none before).
   Results:
   1  the save count written */
#include "cart.h"

#define BACKUP ((volatile u8*)0x0E000000)

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    static const char signature[8] = {'K', 'V', 'S', 'A', 'V', 'E', '0', '1'};
    for (int frame = 0; frame < 30; ++frame) waitVblank();
    const u32 before = BACKUP[8];
    const u32 count = before == 0xFF ? 1 : before + 1;
    for (int i = 0; i < 8; ++i) BACKUP[i] = signature[i];
    BACKUP[8] = count;
    RESULT[1] = count;
    RESULT[0] = CART_DONE;
    for (;;) waitVblank();
}
