// Keeps changing every memory a state file carries, once per frame, so that a
// state loaded back must restore all of them to give the same frames: a
// pseudo-random walk written to EWRAM, IWRAM, the mode 3 picture, palette,
// OAM and the backup memory, mixed with the keys and with two prescaled
// timers. The keys held in frame 1 choose the backup memory: A Flash, B
// EEPROM, neither SRAM.
//   RESULT[1]  frames done
//   RESULT[2]  the walk's state
//   RESULT[3]  backup memory: 1 SRAM, 2 Flash, 3 EEPROM
//   RESULT[4]  the last byte or EEPROM block word read back from the backup memory
#include "cart.h"

#define TM2CNT_L REG16(0x04000108)
#define TM2CNT_H REG16(0x0400010A)
#define TM3CNT_L REG16(0x0400010C)
#define TM3CNT_H REG16(0x0400010E)
#define BACKUP ((volatile u8*)0x0E000000)
#define EEPROM ((volatile u16*)0x0D000000)
#define EWRAM ((volatile u32*)0x02000000)
#define VRAM ((volatile u16*)0x06000000)
#define PALETTE ((volatile u16*)0x05000000)
#define OAM ((volatile u16*)0x07000000)

enum { UseSram = 1, UseFlash = 2, UseEeprom = 3 };

static u32 walk = 12345;
static u16 bits[81];
static u16 answer[68];

static u32 next(void) {
    walk = walk * 1664525u + 1013904223u;
    return walk;
}

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

static void dma3(const volatile void* source, volatile void* dest, u32 count) {
    REG32(0x040000D4) = (u32)source;
    REG32(0x040000D8) = (u32)dest;
    REG16(0x040000DC) = (u16)count;
    REG16(0x040000DE) = 0x8000;
}

static void flashCommand(u32 command) {
    BACKUP[0x5555] = 0xAA;
    BACKUP[0x2AAA] = 0x55;
    BACKUP[0x5555] = (u8)command;
}

// One 6-bit-address EEPROM block written, then read back.
static u32 eepromWriteRead(u32 block, u32 high, u32 low) {
    u32 n = 0;
    bits[n++] = 1;
    bits[n++] = 0;
    for (int i = 5; i >= 0; --i) bits[n++] = (block >> i) & 1;
    for (int i = 31; i >= 0; --i) bits[n++] = (high >> i) & 1;
    for (int i = 31; i >= 0; --i) bits[n++] = (low >> i) & 1;
    bits[n++] = 0;
    dma3(bits, EEPROM, n);
    while (!(EEPROM[0] & 1)) {
    }
    n = 0;
    bits[n++] = 1;
    bits[n++] = 1;
    for (int i = 5; i >= 0; --i) bits[n++] = (block >> i) & 1;
    bits[n++] = 0;
    dma3(bits, EEPROM, n);
    dma3(EEPROM, answer, 68);
    u32 h = 0;
    for (int i = 4; i < 36; ++i) h = (h << 1) | (answer[i] & 1);
    return h;
}

int main(void) {
    waitVblank();
    const u32 keys = ~KEYINPUT & 0x3FF;
    const u32 kind = (keys & 1) ? UseFlash : (keys & 2) ? UseEeprom : UseSram;
    RESULT[3] = kind;
    DISPCNT = 0x0403;
    TM2CNT_L = 0x1234;
    TM2CNT_H = 0x0081;  // prescaler 64
    TM3CNT_L = 0x0100;
    TM3CNT_H = 0x0083;  // prescaler 1024
    for (u32 frame = 1;; ++frame) {
        waitVblank();
        const u32 x = next() ^ ((u32)TM2CNT_L << 16) ^ TM3CNT_L ^ ((u32)KEYINPUT << 5);
        EWRAM[x & 0xFFFF] = x;
        RESULT[16 + (frame & 1023)] = x;
        VRAM[(x >> 7) % (240 * 160)] = (u16)x;
        for (u32 i = 0; i < 240; ++i) VRAM[(frame % 160) * 240 + i] = (u16)(x + i * 33);
        PALETTE[x & 0x1FF] = (u16)(x >> 9);
        OAM[(x >> 3) & 0x1FF] = (u16)(x >> 13);
        dma3(&EWRAM[(x >> 20) & 0xFFF], &VRAM[240 * (x % 150)], 120);
        const u32 at = (x >> 11) & 0xFFFF;
        if (kind == UseSram) {
            BACKUP[at] = (u8)x;
            RESULT[4] = BACKUP[(at + 1) & 0xFFFF];
        } else if (kind == UseFlash) {
            if ((frame & 63) == 0) {
                flashCommand(0x80);
                BACKUP[0x5555] = 0xAA;
                BACKUP[0x2AAA] = 0x55;
                BACKUP[at & 0xF000] = 0x30;
                (void)BACKUP[0];
            }
            flashCommand(0xA0);
            BACKUP[at] = (u8)x;
            RESULT[4] = BACKUP[(at + 7) & 0xFFFF];
        } else {
            RESULT[4] = eepromWriteRead(frame & 63, x, frame);
        }
        RESULT[2] = walk;
        RESULT[1] = frame;
        RESULT[0] = CART_DONE;
    }
}
