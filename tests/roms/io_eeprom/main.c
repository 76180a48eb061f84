// Talks to the EEPROM through DMA channel 3 as games do: writes block 5, waits
// until the EEPROM reports ready, reads blocks 5 and 9 back (block 9 holds
// whatever the battery file or the test put there).
//   RESULT[1]  1 if block 5 reads back as written
//   RESULT[2], RESULT[3]  block 5 as read, first and second four bytes (first byte in the top bits)
//   RESULT[4], RESULT[5]  block 9 as read
//   RESULT[6]  the four bits before the data of the last read (must be 0)
#include "cart.h"

#define EEPROM ((volatile u16*)0x0D000000)

static void dma3(const volatile void* source, volatile void* dest, u32 count) {
    REG32(0x040000D4) = (u32)source;
    REG32(0x040000D8) = (u32)dest;
    REG16(0x040000DC) = (u16)count;
    REG16(0x040000DE) = 0x8000;
}

static u16 bits[81];
static u16 answer[68];

static u32 request(u32 command, u32 block) {
    u32 n = 0;
    bits[n++] = 1;
    bits[n++] = command;
    for (int i = 13; i >= 0; --i) bits[n++] = (block >> i) & 1;
    return n;
}

static void writeBlock(u32 block, u32 high, u32 low) {
    u32 n = request(0, block);
    for (int i = 31; i >= 0; --i) bits[n++] = (high >> i) & 1;
    for (int i = 31; i >= 0; --i) bits[n++] = (low >> i) & 1;
    bits[n++] = 0;
    dma3(bits, EEPROM, n);
    while (!(EEPROM[0] & 1)) {
    }
}

static void readBlock(u32 block, u32* high, u32* low) {
    u32 n = request(1, block);
    bits[n++] = 0;
    dma3(bits, EEPROM, n);
    dma3(EEPROM, answer, 68);
    u32 lead = 0, h = 0, l = 0;
    for (int i = 0; i < 4; ++i) lead = (lead << 1) | (answer[i] & 1);
    for (int i = 4; i < 36; ++i) h = (h << 1) | (answer[i] & 1);
    for (int i = 36; i < 68; ++i) l = (l << 1) | (answer[i] & 1);
    *high = h;
    *low = l;
    RESULT[6] = lead;
}

int main(void) {
    u32 high, low;
    writeBlock(5, 0x8142A55A, 0x0FF01234);
    readBlock(5, &high, &low);
    RESULT[1] = high == 0x8142A55A && low == 0x0FF01234;
    RESULT[2] = high;
    RESULT[3] = low;
    readBlock(9, &high, &low);
    RESULT[4] = high;
    RESULT[5] = low;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
