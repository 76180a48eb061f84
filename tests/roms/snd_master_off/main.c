// Channel 2 (512 Hz) and FIFO A (a 256 Hz square) on both sides for 30
// frames; then the master enable off, and channel 2 written and restarted
// again, which the console ignores while the unit is off.
//   RESULT[1] SOUND2CNT_L after the master enable went off
//   RESULT[2] SOUNDCNT_L after the master enable went off
#include "sound_cart.h"

#define STREAM_A ((volatile s8*)0x02000000)

int main(void) {
    fillSquare(STREAM_A, 0x8000, 64, 48);
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x2277;
    SOUNDCNT_H = 0x0B06;
    streamFifoA((const void*)STREAM_A);
    TM0CNT_L = 0xFC00;
    TM0CNT_H = 0x0080;
    SOUND2CNT_L = 0xF080;
    SOUND2CNT_H = 0x8000 | 1792;
    waitFrames(30);
    SOUNDCNT_X = 0x0000;
    RESULT[1] = SOUND2CNT_L;
    RESULT[2] = SOUNDCNT_L;
    waitFrames(10);
    SOUNDCNT_L = 0x2277;
    SOUND2CNT_L = 0xF080;
    SOUND2CNT_H = 0x8000 | 1792;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
