// What a broken game might do to the sound unit, all at once: timer 0
// overflowing at every cycle paces FIFO A, whose DMA reads the BIOS; FIFO B's
// DMA reads the I/O area; the CPU writes FIFO B directly; wave RAM is written
// while it plays; the master enable goes off and on at every line.
//   RESULT[1] lines done
#include "sound_cart.h"

int main(void) {
    SOUNDCNT_X = 0x0080;
    SOUNDCNT_L = 0xFF77;
    SOUNDCNT_H = 0xBB0E;
    DMA1SAD = 0x00000000;
    DMA1DAD = 0x040000A0;
    DMA1CNT = DMA_SOUND_STREAM | 4;
    DMA2SAD = 0x04000000;
    DMA2DAD = 0x040000A4;
    DMA2CNT = DMA_SOUND_STREAM | 4;
    TM0CNT_L = 0xFFFF;
    TM0CNT_H = 0x0080;
    u32 lines = 0, last = VCOUNT;
    for (;;) {
        SOUND3CNT_L = 0x0080;
        SOUND3CNT_X = 0x8000 | 2047;
        SOUND1CNT_H = 0xF080;
        SOUND1CNT_X = 0x8000 | 2047;
        SOUND4CNT_L = 0xF000;
        SOUND4CNT_H = 0x8000;
        for (u32 i = 0; i < 8; ++i) WAVE_RAM[i] = (u16)(lines * 0x1111 + i);
        FIFO_B = lines * 0x01010101u;
        const u32 line = VCOUNT;
        if (line != last) {
            last = line;
            ++lines;
            SOUNDCNT_X = 0x0000;
            SOUNDCNT_X = 0x0080;
            SOUNDCNT_L = 0xFF77;
            RESULT[1] = lines;
        }
    }
}
