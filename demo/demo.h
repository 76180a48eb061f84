// The demo cartridge's shared definitions: console registers, BIOS calls,
// the status block that tools read, and the parts of the program.
#ifndef KORVALINK_DEMO_H
#define KORVALINK_DEMO_H

#include "cart.h"

typedef signed short s16;
typedef signed char s8;


#define BG0CNT REG16(0x04000008)
#define BG1CNT REG16(0x0400000A)
#define BG2CNT REG16(0x0400000C)
#define BG3CNT REG16(0x0400000E)
#define BG0HOFS REG16(0x04000010)
#define BG0VOFS REG16(0x04000012)
#define BG1HOFS REG16(0x04000014)
#define BG1VOFS REG16(0x04000016)
#define BG2HOFS REG16(0x04000018)
#define BG2VOFS REG16(0x0400001A)
#define BG3HOFS REG16(0x0400001C)
#define BG3VOFS REG16(0x0400001E)
#define BG2_AFFINE ((volatile u16*)0x04000020)  // PA, PB, PC, PD, X (word), Y (word)
#define WIN0H REG16(0x04000040)
#define WIN1H REG16(0x04000042)
#define WIN0V REG16(0x04000044)
#define WIN1V REG16(0x04000046)
#define WININ REG16(0x04000048)
#define WINOUT REG16(0x0400004A)
#define BLDCNT REG16(0x04000050)
#define BLDALPHA REG16(0x04000052)
#define BLDY REG16(0x04000054)
#define SOUND1CNT_L REG16(0x04000060)
#define SOUND1CNT_H REG16(0x04000062)
#define SOUND1CNT_X REG16(0x04000064)
#define SOUND3CNT_L REG16(0x04000070)
#define SOUND3CNT_H REG16(0x04000072)
#define SOUND3CNT_X REG16(0x04000074)
#define SOUND4CNT_L REG16(0x04000078)
#define SOUND4CNT_H REG16(0x0400007C)
#define WAVE_RAM ((volatile u16*)0x04000090)
#define SOUNDCNT_L REG16(0x04000080)
#define SOUNDCNT_H REG16(0x04000082)
#define SOUNDCNT_X REG16(0x04000084)
#define FIFO_A_ADDR 0x040000A0u
#define FIFO_B_ADDR 0x040000A4u
#define DMA0SAD REG32(0x040000B0)
#define DMA0DAD REG32(0x040000B4)
#define DMA0CNT REG32(0x040000B8)
#define DMA0CNT_H REG16(0x040000BA)
#define DMA1SAD REG32(0x040000BC)
#define DMA1DAD REG32(0x040000C0)
#define DMA1CNT REG32(0x040000C4)
#define DMA1CNT_H REG16(0x040000C6)
#define DMA2SAD REG32(0x040000C8)
#define DMA2DAD REG32(0x040000CC)
#define DMA2CNT REG32(0x040000D0)
#define DMA2CNT_H REG16(0x040000D2)
#define DMA3SAD REG32(0x040000D4)
#define DMA3DAD REG32(0x040000D8)
#define DMA3CNT REG32(0x040000DC)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define TM1CNT_L REG16(0x04000104)
#define TM1CNT_H REG16(0x04000106)
#define TM2CNT_L REG16(0x04000108)
#define TM2CNT_H REG16(0x0400010A)
#define FIFO_B REG32(0x040000A4)

#define PALETTE ((volatile u16*)0x05000000)
#define OBJ_PALETTE ((volatile u16*)0x05000200)
#define VRAM_ADDR 0x06000000u
#define SCREEN_BLOCK(n) ((volatile u16*)(VRAM_ADDR + (n) * 0x800u))
#define OBJ_TILES_ADDR 0x06014000u  // sprite tile 512, usable in every display mode
#define OAM_ADDR 0x07000000u
#define SRAM ((volatile u8*)0x0E000000)

// Scratch areas in EWRAM.
#define EWRAM_FONT ((u8*)0x02000000)             // the 1-bit font, 512 bytes
#define EWRAM_RAMP ((u16*)0x02000400)            // the plasma colour ramp, twice over
#define EWRAM_FONT2 ((u8*)0x02000800)            // the 2-bit shadowed tile font, 1 KB

#define RGB(r, g, b) ((u16)((r) | ((g) << 5) | ((b) << 10)))

enum {
    KEY_A = 1 << 0, KEY_B = 1 << 1, KEY_SELECT = 1 << 2, KEY_START = 1 << 3,
    KEY_RIGHT = 1 << 4, KEY_LEFT = 1 << 5, KEY_UP = 1 << 6, KEY_DOWN = 1 << 7,
    KEY_R = 1 << 8, KEY_L = 1 << 9,
};

enum { IRQ_VBLANK = 1 << 0, IRQ_VCOUNT = 1 << 2, IRQ_TIMER1 = 1 << 4, IRQ_TIMER2 = 1 << 5 };

// The status block at the start of IWRAM, for tools and tests that look in
// from outside (the result area of the common linker script).
typedef struct {
    u32 magic;        // DEMO_MAGIC once the demo runs
    u32 vblanks;      // VBlank interrupts taken
    u32 frames;       // frames the main loop has finished
    u32 scene;        // 0 parallax, 1 rotation, 2 bitmap
    u32 shipX, shipY; // the player's ship, top-left corner
    u32 soundBlocks;  // sound buffers started by the timer 1 interrupt
    u32 boots;        // boot count as kept in SRAM
    u32 switches;     // scene switches as kept in SRAM
    u32 vcounts;      // VCount interrupts taken
} DemoStatus;
#define STATUS ((volatile DemoStatus*)0x03000000)
#define DEMO_MAGIC 0x4F4D4544u  // "DEMO"

// Sound stream state shared with the interrupt handler (layout used by irq.s).
typedef struct {
    s8* play;      // buffer that DMA channel 1 streams now
    s8* bufA;
    s8* bufB;
    u32 needMix;   // set by the handler when a buffer has been released
    s8* echo;      // the next 16 samples the handler writes to FIFO B
} SoundStream;
extern volatile SoundStream demoSound;
extern volatile u16 demoTickerHofs;  // BG0HOFS from the VCount line on
#define SAMPLES_PER_FRAME 224         // 280896 cycles / 1254 cycles per sample
#define TIMER0_RELOAD (65536 - 1254)

// Generated data (demo_assets.s).
extern const u8 demoFontLz[], demoFont2Lz[], demoBigFontLz[], demoLandTilesLz[];
extern const u8 demoStarMapRle[], demoMountMapRle[], demoHillMapRle[];
extern const u8 demoObjTilesLz[], demoAffTilesLz[], demoAffMapLz[], demoPlasmaLz[];
extern const s16 demoSine[256];
extern const u32 demoNoteStep[128];
extern const s8 demoNoise[1024];

// The ARM interrupt handler (irq.s).
void demoIrqHandler(void);

// BIOS services.
static inline void biosVBlankIntrWait(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}
#define BIOS_CALL2(num, a, b)                                                  \
    do {                                                                       \
        register u32 r0_ __asm__("r0") = (u32)(a);                             \
        register u32 r1_ __asm__("r1") = (u32)(b);                             \
        __asm__ volatile("swi " #num : "+r"(r0_), "+r"(r1_)::"r2", "r3", "memory"); \
    } while (0)
#define BIOS_CALL3(num, a, b, c)                                               \
    do {                                                                       \
        register u32 r0_ __asm__("r0") = (u32)(a);                             \
        register u32 r1_ __asm__("r1") = (u32)(b);                             \
        register u32 r2_ __asm__("r2") = (u32)(c);                             \
        __asm__ volatile("swi " #num : "+r"(r0_), "+r"(r1_), "+r"(r2_)::"r3", "memory"); \
    } while (0)
#define BIOS_CALL4(num, a, b, c, d)                                            \
    do {                                                                       \
        register u32 r0_ __asm__("r0") = (u32)(a);                             \
        register u32 r1_ __asm__("r1") = (u32)(b);                             \
        register u32 r2_ __asm__("r2") = (u32)(c);                             \
        register u32 r3_ __asm__("r3") = (u32)(d);                             \
        __asm__ volatile("swi " #num : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_)::"memory"); \
    } while (0)
#define biosCpuFastSet(src, dst, ctrl) BIOS_CALL3(0x0C, src, dst, ctrl)
#define biosBgAffineSet(src, dst, n) BIOS_CALL3(0x0E, src, dst, n)
#define biosObjAffineSet(src, dst, n, stride) BIOS_CALL4(0x0F, src, dst, n, stride)
#define biosBitUnPack(src, dst, info) BIOS_CALL3(0x10, src, dst, info)
#define biosLz77Wram(src, dst) BIOS_CALL2(0x11, src, dst)
#define biosLz77Vram(src, dst) BIOS_CALL2(0x12, src, dst)
#define biosRleVram(src, dst) BIOS_CALL2(0x15, src, dst)

// util.c
void* memcpy(void* dst, const void* src, unsigned n);
void* memset(void* dst, int value, unsigned n);
void fillWords(u32 address, u32 value, u32 words);
void textPut(int col, int row, const char* s, int bank);
void textPutNumber(int col, int row, u32 value, int digits, int bank);
void bigTextPut(int col, int row, const char* s);
void bitmapText(int x, int y, const char* s);
int sine(int angle);
int cosine(int angle);

// sprites.c
void spritesInit(void);
void spritesUpdate(u32 t, u16 keys);
void spritesCommit(void);

// sound.c
void soundInit(void);
void soundMix(void);

// scenes.c
void scenesLoadCommon(void);
void sceneEnter(int scene);
void sceneUpdate(int scene, u32 t);
void sceneCommit(int scene);

// main.c
extern u32 demoBoots, demoSwitches;

#endif
