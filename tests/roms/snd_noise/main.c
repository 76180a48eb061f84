// Channel 4 clocked every 1024 cycles (r = 2, s = 3), volume 15, on both
// sides: 30 frames in 7-bit mode, then 30 frames in 15-bit mode.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x8877;
    SOUNDCNT_H = 0x0002;
    SOUND4CNT_L = 0xF000;
    SOUND4CNT_H = 0x8000 | 0x0038 | 2;
    waitFrames(30);
    SOUND4CNT_H = 0x8000 | 0x0030 | 2;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
