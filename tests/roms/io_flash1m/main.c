/* A game built on the common 1 Mbit Flash library: its image holds the
   library's text, so it gets the 128 KB chip with two 64 KB banks. It reads
   what the battery file left, then erases, programs and reads back across
   both banks, leaving bank 0 selected.
   Results:
   1  manufacturer | device << 8 (0x09C2)
   2  bank 0 byte 0 | bank 1 byte 0 << 8 as found at the start (0xFFFF blank,
      0xA55A after an earlier run's battery file)
   3  bank 1 byte 0xFFFF as found at the start (0xFF blank, 0x3C after a run)
   4  bank 0 byte 0 | bank 1 byte 0 << 8 | bank 1 byte 0xFFFF << 16 after
      programming (0x3CA55A)
   5  bank 0 byte 0x2000 | bank 1 byte 0x2000 << 8 after erasing sector
      0x2000 of bank 1 only (0x0066)
   6  the first read after that erase (0xFF, the status) */
#include "cart.h"

#define FLASH ((volatile u8*)0x0E000000)

/* The library's version text, as every game built on it carries it. */
__attribute__((used)) const char flashLibraryText[] = "FLASH1M_V103";

static void command(u32 c) {
    FLASH[0x5555] = 0xAA;
    FLASH[0x2AAA] = 0x55;
    FLASH[0x5555] = (u8)c;
}

static void bank(u32 b) {
    command(0xB0);
    FLASH[0] = (u8)b;
}

/* Erases a 4 KB sector; returns the first read, polled until the chip reports 0xFF. */
static u32 eraseSector(u32 offset) {
    command(0x80);
    FLASH[0x5555] = 0xAA;
    FLASH[0x2AAA] = 0x55;
    FLASH[offset] = 0x30;
    const u32 first = FLASH[offset];
    u32 status = first;
    while (status != 0xFF) status = FLASH[offset];
    return first;
}

static void program(u32 offset, u32 value) {
    command(0xA0);
    FLASH[offset] = (u8)value;
    while (FLASH[offset] != (u8)value) {
    }
}

int main(void) {
    command(0x90);
    RESULT[1] = FLASH[0] | FLASH[1] << 8;
    FLASH[0] = 0xF0;

    bank(0);
    u32 found = FLASH[0];
    bank(1);
    found |= FLASH[0] << 8;
    RESULT[2] = found;
    RESULT[3] = FLASH[0xFFFF];

    for (u32 b = 0; b < 2; ++b) {
        bank(b);
        eraseSector(0x0000);
        eraseSector(0x2000);
        eraseSector(0xF000);
    }
    bank(0);
    program(0x0000, 0x5A);
    program(0x2000, 0x66);
    bank(1);
    program(0x0000, 0xA5);
    program(0xFFFF, 0x3C);
    program(0x2000, 0x77);
    RESULT[6] = eraseSector(0x2000);

    bank(0);
    u32 back = FLASH[0];
    u32 sector = FLASH[0x2000];
    bank(1);
    back |= FLASH[0] << 8 | FLASH[0xFFFF] << 16;
    sector |= FLASH[0x2000] << 8;
    RESULT[4] = back;
    RESULT[5] = sector;
    bank(0);
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
