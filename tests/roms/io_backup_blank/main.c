/* What a game finds in backup memory that was never written (no battery
   file): every SRAM byte and every EEPROM bit reads 1, as on a blank chip.
   A cartridge without the 1 Mbit library's text gets the 64 KB Flash chip.
   Results:
   1  all 65,536 SRAM bytes ANDed together (0xFF)
   2  all 65,536 SRAM bytes ORed together (0xFF)
   3, 4  EEPROM block 0 as read through DMA, first and second four bytes
      (0xFFFFFFFF each)
   5  Flash manufacturer | device << 8 (0x1B32) */
#include "cart.h"

#define BACKUP ((volatile u8*)0x0E000000)
#define EEPROM ((volatile u16*)0x0D000000)

static void dma3(const volatile void* source, volatile void* dest, u32 count) {
    REG32(0x040000D4) = (u32)source;
    REG32(0x040000D8) = (u32)dest;
    REG16(0x040000DC) = (u16)count;
    REG16(0x040000DE) = 0x8000;
}

static u16 bits[17];
static u16 answer[68];

int main(void) {
    u32 all = 0xFF, any = 0;
    for (u32 i = 0; i < 0x10000; ++i) {
        const u32 b = BACKUP[i];
        all &= b;
        any |= b;
    }
    RESULT[1] = all;
    RESULT[2] = any;

    /* Read request for block 0: 1, 1, six address bits, stop bit. */
    bits[0] = 1;
    bits[1] = 1;
    dma3(bits, EEPROM, 9);
    dma3(EEPROM, answer, 68);
    u32 high = 0, low = 0;
    for (int i = 4; i < 36; ++i) high = (high << 1) | (answer[i] & 1);
    for (int i = 36; i < 68; ++i) low = (low << 1) | (answer[i] & 1);
    RESULT[3] = high;
    RESULT[4] = low;

    BACKUP[0x5555] = 0xAA;
    BACKUP[0x2AAA] = 0x55;
    BACKUP[0x5555] = 0x90;
    RESULT[5] = BACKUP[0] | BACKUP[1] << 8;
    BACKUP[0] = 0xF0;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
