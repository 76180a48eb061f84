// Small services of the demo: the memory routines the compiler may call,
// word fills, text on the tiled layer and in the bitmap, and the sine table.
#include "demo.h"

// Kept as plain loops: the optimiser must not turn them into calls to themselves.
#define PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

PLAIN_LOOP void* memcpy(void* dst, const void* src, unsigned n) {
    u8* d = dst;
    const u8* s = src;
    while (n--) *d++ = *s++;
    return dst;
}

PLAIN_LOOP void* memset(void* dst, int value, unsigned n) {
    u8* d = dst;
    while (n--) *d++ = (u8)value;
    return dst;
}

// Fills whole words through the BIOS (CpuFastSet in fill mode; words: multiple of 8).
void fillWords(u32 address, u32 value, u32 words) {
    volatile u32 source = value;
    biosCpuFastSet((u32)&source, address, words | (1u << 24));
}

// Text on BG0's map (screen block 31): font tile = character - 32.
void textPut(int col, int row, const char* s, int bank) {
    volatile u16* map = SCREEN_BLOCK(31) + row * 32;
    for (; *s && col < 32; ++s, ++col) {
        int c = *s;
        if (c >= 'a' && c <= 'z') c -= 32;
        if (c < 32 || c > 95) c = 32;
        map[col] = (u16)((c - 32) | (bank << 12));
    }
}

void textPutNumber(int col, int row, u32 value, int digits, int bank) {
    char buf[11];
    buf[digits] = 0;
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = (char)('0' + value % 10);
        value /= 10;
    }
    textPut(col, row, buf, bank);
}

// Big letters (A-Z and space), two map columns and rows each; tiles from 96 in palette bank 3.
void bigTextPut(int col, int row, const char* s) {
    volatile u16* map = SCREEN_BLOCK(31) + row * 32;
    for (; *s && col < 31; ++s, col += 2) {
        int g = (*s >= 'A' && *s <= 'Z') ? *s - 'A' : 26;
        u16 t = (u16)((96 + g * 4) | (3 << 12));
        map[col] = t;
        map[col + 1] = (u16)(t + 1);
        map[col + 32] = (u16)(t + 2);
        map[col + 33] = (u16)(t + 3);
    }
}

// Pixel of the 256-colour bitmap (mode 4, page 0); VRAM takes halfwords only.
static void bitmapPlot(int x, int y, u8 index) {
    volatile u16* p = (volatile u16*)(VRAM_ADDR + ((y * 240 + x) & ~1));
    u16 v = *p;
    *p = (x & 1) ? (u16)((v & 0x00FF) | (index << 8)) : (u16)((v & 0xFF00) | index);
}

// Text in the bitmap with the unpacked 1-bit font: white (255) over a shadow (254).
void bitmapText(int x, int y, const char* s) {
    for (; *s; ++s, x += 8) {
        int c = *s;
        if (c < 32 || c > 95) c = 32;
        const u8* glyph = EWRAM_FONT + (c - 32) * 8;
        for (int pass = 0; pass < 2; ++pass)
            for (int gy = 0; gy < 8; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if ((glyph[gy] >> gx) & 1) bitmapPlot(x + gx + 1 - pass, y + gy + 1 - pass, (u8)(254 + pass));
    }
}

// Sine and cosine of angle/256 turns, 14 fractional bits.
int sine(int angle) { return demoSine[angle & 255]; }
int cosine(int angle) { return demoSine[(angle + 64) & 255]; }
