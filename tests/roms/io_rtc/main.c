/* A game built on the clock library: its image holds the library's text, so
   the cartridge has the real-time clock behind the port at 0x080000C4. It
   talks to the clock as the library does: chip select and clock lines
   driven by the console, command bytes most significant bit first, data
   bytes least significant bit first, the data line turned to an input for
   reads. A clock that reports lost power (or 12-hour mode) is reset, put in
   24-hour mode and set to 2024-02-29, a Thursday, 23:59:58; a clock that
   kept its time is only read.
   Results:
   1  the port's data halfword before the port is made readable (the ROM's)
   2  the control and direction registers read back: control | direction << 8 (0x0501)
   3  the status register as found (0x80 on a fresh chip, 0x40 after a run)
   4  1 if the clock was set
   5  the status register after that (0x40)
   6  year | month << 8 | day << 16 | weekday << 24, read at once
   7  hour | minute << 8 | second << 16, read at once
   8, 9  the same after 180 frames
   10 the time (3 bytes as 7) after 12-hour mode was set and 11:30:00 PM written
   11 the time read again in 24-hour mode
   12 the port's data halfword after the port is made unreadable again */
#include "cart.h"

#define PORT_DATA REG16(0x080000C4)
#define PORT_DIRECTION REG16(0x080000C6)
#define PORT_CONTROL REG16(0x080000C8)

enum { SCK = 1, SIO = 2, CS = 4 };
enum { RESET = 0x60, STATUS = 0x62, DATETIME = 0x64, TIME = 0x66, READ = 1 };
enum { POWER = 0x80, HOUR24 = 0x40 };

/* The library's version text, as every game built on it carries it. */
__attribute__((used)) const char rtcLibraryText[] = "SIIRTC_V001";

static void begin(void) {
    PORT_DATA = SCK;
    PORT_DATA = SCK | CS;
    PORT_DIRECTION = SCK | SIO | CS;
}

static void end(void) {
    PORT_DATA = SCK;
    PORT_DATA = SCK;
}

static void writeCommand(u32 command) {
    for (u32 i = 0; i < 8; ++i) {
        const u32 bit = (command >> (7 - i)) & 1;
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS | SCK);
    }
}

static void writeData(u32 value) {
    for (u32 i = 0; i < 8; ++i) {
        const u32 bit = (value >> i) & 1;
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS);
        PORT_DATA = (u16)(bit << 1 | CS | SCK);
    }
}

static u32 readData(void) {
    u32 value = 0;
    for (u32 i = 0; i < 8; ++i) {
        PORT_DATA = CS;
        PORT_DATA = CS;
        PORT_DATA = CS;
        PORT_DATA = CS;
        PORT_DATA = CS;
        PORT_DATA = CS | SCK;
        const u32 bit = (PORT_DATA & SIO) >> 1;
        value = (bit << 7) | (value >> 1);
    }
    return value;
}

static void writeBytes(u32 command, const u8* bytes, u32 n) {
    begin();
    writeCommand(command);
    for (u32 i = 0; i < n; ++i) writeData(bytes[i]);
    end();
}

/* Up to 7 bytes, packed least significant first into two words. */
static void readBytes(u32 command, u32 n, u32* low, u32* high) {
    begin();
    writeCommand(command | READ);
    PORT_DIRECTION = SCK | CS;
    *low = 0;
    *high = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 b = readData();
        if (i < 4)
            *low |= b << (8 * i);
        else
            *high |= b << (8 * (i - 4));
    }
    end();
}

static u32 readStatus(void) {
    u32 status, unused;
    readBytes(STATUS, 1, &status, &unused);
    return status;
}

static void writeStatus(u32 status) {
    const u8 b = (u8)status;
    writeBytes(STATUS, &b, 1);
}

static void waitVblank(void) {
    while (DISPSTAT & 1) {
    }
    while (!(DISPSTAT & 1)) {
    }
}

int main(void) {
    RESULT[1] = PORT_DATA;
    PORT_CONTROL = 1;
    PORT_DIRECTION = SCK | CS;
    RESULT[2] = PORT_CONTROL | PORT_DIRECTION << 8;

    const u32 status = readStatus();
    RESULT[3] = status;
    if ((status & POWER) || !(status & HOUR24)) {
        begin();
        writeCommand(RESET);
        end();
        writeStatus(HOUR24);
        static const u8 date[7] = {0x24, 0x02, 0x29, 4, 0x23, 0x59, 0x58};
        writeBytes(DATETIME, date, 7);
        RESULT[4] = 1;
    }
    RESULT[5] = readStatus();
    u32 low, high;
    readBytes(DATETIME, 7, &low, &high);
    RESULT[6] = low;
    RESULT[7] = high;

    for (u32 i = 0; i < 180; ++i) waitVblank();
    readBytes(DATETIME, 7, &low, &high);
    RESULT[8] = low;
    RESULT[9] = high;

    writeStatus(0);
    static const u8 evening[3] = {0x80 | 0x11, 0x30, 0x00};
    writeBytes(TIME, evening, 3);
    readBytes(TIME, 3, &low, &high);
    RESULT[10] = low;
    writeStatus(HOUR24);
    readBytes(TIME, 3, &low, &high);
    RESULT[11] = low;

    PORT_CONTROL = 0;
    RESULT[12] = PORT_DATA;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
