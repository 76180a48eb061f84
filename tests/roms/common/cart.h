// Shared definitions of the C test cartridges: register addresses and the
// result area that the tests read back after a run.
#ifndef KORVALINK_CART_H
#define KORVALINK_CART_H

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef signed int s32;

#define REG16(a) (*(volatile u16*)(a))
#define REG32(a) (*(volatile u32*)(a))

#define DISPCNT REG16(0x04000000)
#define DISPSTAT REG16(0x04000004)
#define VCOUNT REG16(0x04000006)
#define KEYINPUT REG16(0x04000130)
#define IE REG16(0x04000200)
#define IF REG16(0x04000202)
#define IME REG16(0x04000208)
#define IRQ_HANDLER REG32(0x03007FFC)
#define IRQ_CHECK_FLAGS REG16(0x03007FF8)

// Results: word i of the result area at 0x03000000.
#define RESULT ((volatile u32*)0x03000000)
// RESULT[0] is set to CART_DONE when a cartridge has finished its work.
#define CART_DONE 0x600DC0DEu

#endif
