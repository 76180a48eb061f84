// The halted-heavy benchmark cartridge: a static tiled screen and one
// sprite; each frame the program wakes at VBlank, moves the sprite and
// counts the frame, and waits halted in VBlankIntrWait for the rest of it,
// as most games spend most of their time.
// RESULT[1] counts the frames, RESULT[2] the VBlank interrupts.
#include "cart.h"

void countingIrqHandler(void);

#define BG0CNT REG16(0x04000008)
#define PALETTE ((volatile u16*)0x05000000)
#define VRAM ((volatile u32*)0x06000000)
#define OAM ((volatile u16*)0x07000000)

int main(void) {
    RESULT[1] = 0;
    RESULT[2] = 0;
    // Tile 1: a diagonal stripe; tile 2: a sprite block. The map alternates tiles 0 and 1.
    for (int row = 0; row < 8; ++row) {
        VRAM[8 + row] = 0x11111111u << (4 * (row & 3)) | 0x22000000u >> (4 * (row & 3));
        VRAM[0x4000 + 8 + row] = 0x33333333u;
    }
    volatile u16* map = (volatile u16*)0x0600F800;
    for (int i = 0; i < 32 * 32; ++i) map[i] = (u16)((i + (i >> 5)) & 1);
    PALETTE[0] = 0x2108;
    PALETTE[1] = 0x7E10;
    PALETTE[2] = 0x03FF;
    PALETTE[256 + 3] = 0x7FFF;
    for (int i = 0; i < 128; ++i) OAM[i * 4] = 1 << 9;
    BG0CNT = 31 << 8;
    REG16(0x04000000) = (1 << 8) | (1 << 12) | (1 << 6);

    IRQ_HANDLER = (u32)countingIrqHandler;
    DISPSTAT = 1 << 3;
    IE = 1;
    IME = 1;
    for (u32 frame = 0;; ++frame) {
        __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
        OAM[0] = (u16)(72 + (frame & 15));
        OAM[1] = (u16)(frame & 0xFF);
        OAM[2] = 1;
        RESULT[1] = frame + 1;
    }
}
