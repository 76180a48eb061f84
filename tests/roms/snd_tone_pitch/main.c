// Channel 1 at rate 1750 (131072 / 298 Hz) on the left and channel 2 at
// rate 1899 (131072 / 149 Hz) on the right, 50 % duty, volume 15, for as long
// as the run lasts.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x1277;  // full volume both sides; channel 1 left, channel 2 right
    SOUNDCNT_H = 0x0002;  // tone channels at 100 %
    SOUND1CNT_L = 0x0000;
    SOUND1CNT_H = 0xF080;
    SOUND1CNT_X = 0x8000 | 1750;
    SOUND2CNT_L = 0xF080;
    SOUND2CNT_H = 0x8000 | 1899;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
