// FIFO A on the left, paced by timer 0 at prescaler 64 with 32 ticks a
// period (8192 samples a second), streams a square wave of 16 samples; FIFO B
// on the right, paced by timer 1 counting two of timer 0's overflows (4096
// samples a second), one of 8 samples: both 512 Hz.
#include "sound_cart.h"

#define STREAM_A ((volatile s8*)0x02000000)
#define STREAM_B ((volatile s8*)0x02010000)

int main(void) {
    fillSquare(STREAM_A, 0x8000, 16, 64);
    fillSquare(STREAM_B, 0x8000, 8, 64);
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_H = 0x9A0C | 0x4000;
    streamFifoA((const void*)STREAM_A);
    streamFifoB((const void*)STREAM_B);
    TM1CNT_L = 0xFFFE;
    TM1CNT_H = 0x0084;  // count-up
    TM0CNT_L = 0xFFE0;
    TM0CNT_H = 0x0081;  // prescaler 64
    RESULT[0] = CART_DONE;
    for (;;) {}
}
