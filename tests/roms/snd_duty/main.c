// Channel 2 at rate 1024 (128 Hz) on both sides, its duty 12.5, 25, 50
// and 75 % for 30 frames each, starting at frame 1.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x2277;
    SOUNDCNT_H = 0x0002;
    for (u32 duty = 0; duty < 4; ++duty) {
        SOUND2CNT_L = (u16)(0xF000 | (duty << 6));
        if (duty == 0) SOUND2CNT_H = 0x8000 | 1024;
        waitFrames(30);
    }
    SOUNDCNT_X = 0;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
