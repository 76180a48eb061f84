// Channel 1 from rate 1024 with its sweep rising, shift 2, every 7/128 s:
// rates 1024, 1280, 1600, and then 2000, whose next step (2500) lies above
// 2047 and stops the channel. RESULT[1]: SOUNDCNT_X after 30 frames.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x1177;
    SOUNDCNT_H = 0x0002;
    waitFrames(6);
    SOUND1CNT_L = 0x0072;
    SOUND1CNT_H = 0xF080;
    SOUND1CNT_X = 0x8000 | 1024;
    waitFrames(30);
    RESULT[1] = SOUNDCNT_X;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
