// The wave channel at rate 1792 (8192 samples a second): bank 0 holds one
// square cycle in its 32 samples, bank 1 two. 30 frames of bank 0 alone,
// 30 of bank 1 alone, then both banks as one 64-sample wave. Each bank is
// written while the other is selected for play.
//   RESULT[1] the first wave RAM halfword read while bank 0 plays (bank 1's)
//   RESULT[2] the same while bank 1 plays (bank 0's)
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0x4477;
    SOUNDCNT_H = 0x0002;
    SOUND3CNT_L = 0x0040;  // bank 1 selected: the CPU reaches bank 0
    for (u32 i = 0; i < 8; ++i) WAVE_RAM[i] = i < 4 ? 0xFFFF : 0x0000;
    SOUND3CNT_L = 0x0000;  // bank 0 selected: the CPU reaches bank 1
    for (u32 i = 0; i < 8; ++i) WAVE_RAM[i] = (i & 2) ? 0x0000 : 0xFFFF;
    SOUND3CNT_L = 0x0080;  // bank 0 plays
    SOUND3CNT_H = 0x2000;  // 100 %
    SOUND3CNT_X = 0x8000 | 1792;
    RESULT[1] = WAVE_RAM[2];
    waitFrames(30);
    SOUND3CNT_L = 0x00C0;  // bank 1 plays
    RESULT[2] = WAVE_RAM[2];
    waitFrames(30);
    SOUND3CNT_L = 0x00A0;  // both banks, bank 0 first
    SOUND3CNT_X = 0x8000 | 1792;
    RESULT[0] = CART_DONE;
    for (;;) {}
}
