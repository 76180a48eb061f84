// Channel 1 at rate 1792 (512 Hz) on both sides, from volume 15 down one
// step every 2/64 s until it is silent.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x1177;
    SOUNDCNT_H = 0x0002;
    SOUND1CNT_L = 0x0000;
    waitFrames(6);
    SOUND1CNT_H = 0xF280;
    SOUND1CNT_X = 0x8000 | 1792;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
