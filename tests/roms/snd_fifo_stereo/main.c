// FIFO A on the left, paced by timer 0 at 16384 samples a second, streams a
// square wave of 32 samples (512 Hz); FIFO B on the right, paced by timer 1
// at the same rate, one of 20 samples (819.2 Hz). Both at 100 %.
#include "sound_cart.h"

#define STREAM_A ((volatile s8*)0x02000000)
#define STREAM_B ((volatile s8*)0x02010000)

int main(void) {
    fillSquare(STREAM_A, 0x10000, 32, 64);
    fillSquare(STREAM_B, 0x10000, 20, 64);
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_H = 0x9A0C | 0x4000;  // A left, timer 0; B right, timer 1; both 100 %, both reset
    streamFifoA((const void*)STREAM_A);
    streamFifoB((const void*)STREAM_B);
    TM0CNT_L = 0xFC00;
    TM1CNT_L = 0xFC00;
    TM0CNT_H = 0x0080;
    TM1CNT_H = 0x0080;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
