// The render-bound benchmark cartridge: mode 0 with four scrolling text
// backgrounds, all 128 sprites (16 rotating and scaling, 16 semi-transparent),
// two windows and alpha blending, while the program itself only scrolls and
// waits halted in VBlankIntrWait. RESULT[1] counts the frames.
#include "cart.h"

void countingIrqHandler(void);

#define VRAM16 ((volatile u16*)0x06000000)
#define VRAM32 ((volatile u32*)0x06000000)
#define PALETTE ((volatile u16*)0x05000000)
#define OAM ((volatile u16*)0x07000000)

int main(void) {
    u32 seed = 99;
    // 16 background tiles of mixed pixels (index 0 now and then), 4 sprite tiles.
    for (int i = 0; i < 16 * 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        VRAM32[8 + i] = seed | 0x11111111u;
        if ((i & 7) == 3) VRAM32[8 + i] &= 0xF0F0F0F0u;
    }
    for (int i = 0; i < 4 * 8; ++i) VRAM32[0x4000 + i] = 0x12344321u + (u32)i * 0x01010101u;
    for (int bg = 0; bg < 4; ++bg)
        for (int i = 0; i < 32 * 32; ++i) {
            seed = seed * 1103515245u + 12345u;
            VRAM16[(0xC000 + bg * 0x800) / 2 + i] = (u16)((1 + ((seed >> 16) & 15)) | (bg << 12));
        }
    for (int i = 1; i < 256; ++i) PALETTE[i] = (u16)(i * 0x0421u + i * 7);
    for (int i = 0; i < 256; ++i) PALETTE[256 + i] = (u16)(0x7FFF - i * 0x0421u);
    for (int i = 0; i < 128; ++i) {
        u16 a0 = (u16)((i * 37) & 0x7F);
        u16 a1 = (u16)(((i * 53) & 0xFF) | (1 << 14));
        if (i >= 96 && i < 112) a0 |= 1 << 10;                                 // semi-transparent
        if (i >= 112) { a0 |= (1 << 8) | (1 << 9); a1 |= (u16)((i & 3) << 9); } // rotation/scaling, double size
        OAM[i * 4] = a0;
        OAM[i * 4 + 1] = a1;
        OAM[i * 4 + 2] = (u16)((i & 3) << 10);
    }
    for (int g = 0; g < 4; ++g) {
        OAM[g * 16 + 3] = 0xC0;
        OAM[g * 16 + 7] = (u16)(0x40 * g);
        OAM[g * 16 + 11] = (u16)(-0x40 * g);
        OAM[g * 16 + 15] = 0xC0;
    }
    for (int bg = 0; bg < 4; ++bg) REG16(0x04000008 + bg * 2) = (u16)(bg | ((24 + bg) << 8));
    REG16(0x04000040) = (20 << 8) | 120;   // WIN0H
    REG16(0x04000044) = (10 << 8) | 90;    // WIN0V
    REG16(0x04000042) = (100 << 8) | 220;  // WIN1H
    REG16(0x04000046) = (70 << 8) | 150;   // WIN1V
    REG16(0x04000048) = 0x1F3F;            // WININ
    REG16(0x0400004A) = 0x3D;              // WINOUT
    REG16(0x04000050) = 0x0E41;            // BLDCNT: alpha, BG0 over BG1-3
    REG16(0x04000052) = 0x0A06;
    REG16(0x04000000) = (1 << 6) | (0x1F << 8) | (1 << 13) | (1 << 14);

    IRQ_HANDLER = (u32)countingIrqHandler;
    DISPSTAT = 1 << 3;
    IE = 1;
    IME = 1;
    for (u32 frame = 0;; ++frame) {
        __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
        for (int bg = 0; bg < 4; ++bg) {
            REG16(0x04000010 + bg * 4) = (u16)(frame * (u32)(bg + 1));
            REG16(0x04000012 + bg * 4) = (u16)(frame / 2);
        }
        RESULT[1] = frame + 1;
    }
}
