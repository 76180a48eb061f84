// Channel 2 at rate 1792 (512 Hz) with length 32 and its length counter on:
// (64 - 32) / 256 s of sound. RESULT[1]: SOUNDCNT_X just after the restart,
// RESULT[2]: after 30 frames.
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x2277;
    SOUNDCNT_H = 0x0002;
    waitFrames(6);
    SOUND2CNT_L = 0xF0A0;
    SOUND2CNT_H = 0xC000 | 1792;
    RESULT[1] = SOUNDCNT_X;
    waitFrames(30);
    RESULT[2] = SOUNDCNT_X;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
