/* Prints through the debug-print port as homebrew games do, with the VBlank
   interrupt running and a VCount request pending but not enabled, then waits
   in the BIOS: the text and the print request must reach neither IE, IF nor
   IME, or the waits never end.
   Printed, in order: "Hello from the cartridge" at level 3 (byte stores),
   "two" and "lines" at level 2 (one text with a line break, halfword
   stores). Not printed: a request without bit 8, and text and a request
   while the port is off.
   Results:
   1  the port's answer before it is turned on (0)
   2  VBlank interrupts counted by the handler
   3  the answer once 0xC0DE is stored (0x1DEA)
   4  IE after the stores (1)
   5  IF bit 2 (VCount) after the stores (4: still pending)
   6  IME after the stores (1)
   7  the first text word loaded back after the prints (0: cleared)
   8  VBlank waits that returned (3)
   9  the answer after the port is turned off (0) */
#include "cart.h"

#define PORT_ANSWER REG16(0x04FFF780)
#define PORT_REQUEST REG16(0x04FFF700)
#define PORT_TEXT8 ((volatile u8*)0x04FFF600)
#define PORT_TEXT16 ((volatile u16*)0x04FFF600)

extern void countingIrqHandler(void);

static void vblankIntrWait(void) { __asm__ volatile("swi 5" ::: "r0", "r1", "r2", "r3", "memory", "cc"); }

static void textBytes(const char* s) {
    u32 i = 0;
    for (; s[i]; ++i) PORT_TEXT8[i] = (u8)s[i];
    PORT_TEXT8[i] = 0;
}

int main(void) {
    IRQ_HANDLER = (u32)countingIrqHandler;
    /* VBlank interrupt enabled; the VCount request of line 10 is raised but
       not enabled in IE, so it stays pending in IF. */
    DISPSTAT = (1u << 3) | (1u << 5) | (10u << 8);
    IE = 1;
    IME = 1;
    while (VCOUNT != 20) {
    }

    RESULT[1] = PORT_ANSWER;
    PORT_ANSWER = 0xC0DE;
    RESULT[3] = PORT_ANSWER;

    textBytes("Hello from the cartridge");
    PORT_REQUEST = 0x0103;
    /* "two\nlines", two characters per store */
    static const u16 halves[] = {'t' | 'w' << 8, 'o' | '\n' << 8, 'l' | 'i' << 8, 'n' | 'e' << 8, 's'};
    for (u32 i = 0; i < sizeof halves / sizeof halves[0]; ++i) PORT_TEXT16[i] = halves[i];
    PORT_REQUEST = 0x0002; /* bit 8 clear: no print */
    PORT_REQUEST = 0x0102;

    RESULT[4] = IE;
    RESULT[5] = IF & 4;
    RESULT[6] = IME;
    RESULT[7] = REG32(0x04FFF600);

    for (int i = 0; i < 3; ++i) {
        vblankIntrWait();
        RESULT[8] = RESULT[8] + 1;
    }

    PORT_ANSWER = 0;
    RESULT[9] = PORT_ANSWER;
    textBytes("never printed");
    PORT_REQUEST = 0x0103;
    RESULT[0] = CART_DONE;
    for (;;) {
    }
}
