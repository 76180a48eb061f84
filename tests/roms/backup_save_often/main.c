/* A game that writes its save in every frame, as some keep a play clock in
   SRAM: the battery file must not be written at every frame. SRAM holds
   "KVSAVE02" at 0 and the frame number at 8 (32 bits, little-endian).
   Results:
   1  the frames saved */
#include "cart.h"

#define BACKUP ((volatile u8*)0x0E000000)

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    static const char signature[8] = {'K', 'V', 'S', 'A', 'V', 'E', '0', '2'};
    RESULT[0] = CART_DONE;
    for (u32 frame = 1;; ++frame) {
        waitVblank();
        for (int i = 0; i < 8; ++i) BACKUP[i] = signature[i];
        for (int i = 0; i < 4; ++i) BACKUP[8 + i] = (u8)(frame >> (8 * i));
        RESULT[1] = frame;
    }
}
