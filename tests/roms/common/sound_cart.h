// Shared definitions of the sound test cartridges: the sound registers, the
// timers and DMA channels the FIFOs use, waiting whole frames, and filling a
// stream buffer with a square wave.
#ifndef KORVALINK_SOUND_CART_H
#define KORVALINK_SOUND_CART_H

#include "cart.h"

typedef signed char s8;

#define SOUND1CNT_L REG16(0x04000060)
#define SOUND1CNT_H REG16(0x04000062)
#define SOUND1CNT_X REG16(0x04000064)
#define SOUND2CNT_L REG16(0x04000068)
#define SOUND2CNT_H REG16(0x0400006C)
#define SOUND3CNT_L REG16(0x04000070)
#define SOUND3CNT_H REG16(0x04000072)
#define SOUND3CNT_X REG16(0x04000074)
#define SOUND4CNT_L REG16(0x04000078)
#define SOUND4CNT_H REG16(0x0400007C)
#define SOUNDCNT_L REG16(0x04000080)
#define SOUNDCNT_H REG16(0x04000082)
#define SOUNDCNT_X REG16(0x04000084)
#define SOUNDBIAS REG16(0x04000088)
#define WAVE_RAM ((volatile u16*)0x04000090)
#define FIFO_A REG32(0x040000A0)
#define FIFO_B REG32(0x040000A4)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define TM1CNT_L REG16(0x04000104)
#define TM1CNT_H REG16(0x04000106)
#define DMA1SAD REG32(0x040000BC)
#define DMA1DAD REG32(0x040000C0)
#define DMA1CNT REG32(0x040000C4)
#define DMA2SAD REG32(0x040000C8)
#define DMA2DAD REG32(0x040000CC)
#define DMA2CNT REG32(0x040000D0)

// Special timing, repeat, 32-bit units, fixed destination: a FIFO's stream.
#define DMA_SOUND_STREAM 0xB6400000u

// Waits for the start of the next vertical blank, count times.
static inline void waitFrames(u32 count) {
    while (count--) {
        while (VCOUNT >= 160) {}
        while (VCOUNT < 160) {}
    }
}

// length signed bytes of a square wave of period samples (half high) at +-amplitude.
static inline void fillSquare(volatile s8* buffer, u32 length, u32 period, s32 amplitude) {
    u32 phase = 0;
    for (u32 i = 0; i < length; ++i) {
        buffer[i] = (s8)(phase < period / 2 ? amplitude : -amplitude);
        if (++phase == period) phase = 0;
    }
}

// FIFO A (DMA 1) and FIFO B (DMA 2) streaming from their buffers.
static inline void streamFifoA(const void* buffer) {
    DMA1SAD = (u32)buffer;
    DMA1DAD = 0x040000A0;
    DMA1CNT = DMA_SOUND_STREAM | 4;
}
static inline void streamFifoB(const void* buffer) {
    DMA2SAD = (u32)buffer;
    DMA2DAD = 0x040000A4;
    DMA2CNT = DMA_SOUND_STREAM | 4;
}

#endif
