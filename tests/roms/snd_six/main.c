// All six sound sources busy for the sound benchmark: both tone channels
// (one sweeping), the wave channel over both banks, the noise channel, and
// FIFO A and B streamed by DMA at 32768 samples a second; each frame restarts
// the tone, wave and noise channels with new rates.
#include "sound_cart.h"

#define STREAM_A ((volatile s8*)0x02000000)
#define STREAM_B ((volatile s8*)0x02020000)

int main(void) {
    fillSquare(STREAM_A, 0x20000, 40, 50);
    fillSquare(STREAM_B, 0x20000, 56, 50);
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0xFF77;
    SOUNDCNT_H = 0xBB0E;  // tone channels 100 %, A left and right on timer 0, B on timer 1
    streamFifoA((const void*)STREAM_A);
    streamFifoB((const void*)STREAM_B);
    TM0CNT_L = 0xFE00;
    TM1CNT_L = 0xFE00;
    TM0CNT_H = 0x0080;
    TM1CNT_H = 0x0080;
    SOUND3CNT_L = 0x0040;
    for (u32 i = 0; i < 8; ++i) WAVE_RAM[i] = (u16)(0x1357 * (i + 1));
    SOUND3CNT_L = 0x0000;
    for (u32 i = 0; i < 8; ++i) WAVE_RAM[i] = (u16)(0x2468 * (i + 1));
    SOUND3CNT_L = 0x00A0;
    SOUND3CNT_H = 0x2000;
    RESULT[0] = CART_DONE;
    for (u32 frame = 0;; ++frame) {
        const u32 k = frame & 31;
        SOUND1CNT_L = 0x0011;
        SOUND1CNT_H = 0xF780;
        SOUND1CNT_X = (u16)(0x8000 | (1500 + 10 * k));
        SOUND2CNT_L = 0xF340;
        SOUND2CNT_H = (u16)(0x8000 | (1700 + 5 * k));
        SOUND3CNT_X = (u16)(0x8000 | (1600 + 8 * k));
        SOUND4CNT_L = 0xF200;
        SOUND4CNT_H = (u16)(0x8000 | (k & 0x0F) << 4 | 1);
        waitFrames(1);
    }
}
