// FIFO A at 100 % on both sides streams a square wave of +-100 (+-400 of the
// 10-bit output) for 30 frames at the usual bias of 0x200, then 30 frames at
// bias 0, which cuts off the wave's lower half at the bottom of the range.
#include "sound_cart.h"

#define STREAM_A ((volatile s8*)0x02000000)

int main(void) {
    fillSquare(STREAM_A, 0x10000, 64, 100);
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_H = 0x0B04;
    streamFifoA((const void*)STREAM_A);
    TM0CNT_L = 0xFC00;
    TM0CNT_H = 0x0080;
    waitFrames(30);
    SOUNDBIAS = 0x0000;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
