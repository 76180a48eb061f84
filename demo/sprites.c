// The sprites: the player's ship (moved with the D-pad), two chains of 32
// orbs on Lissajous paths, eight rotating and scaling sparkles, and eight
// semi-transparent bubbles drifting upwards. They are built in a shadow OAM
// that is copied to OAM by DMA at every VBlank.
#include "demo.h"

enum {
    SHIP = 0, ORBS = 1, ORB_COUNT = 64, SPARKLES = ORBS + ORB_COUNT, SPARKLE_COUNT = 8,
    BUBBLES = SPARKLES + SPARKLE_COUNT, BUBBLE_COUNT = 8,
    TILE_SHIP = 512, TILE_ORB = 516, TILE_SPARKLE = 520, TILE_BUBBLE = 524,
    SHIP_START_X = 112, SHIP_START_Y = 100, SHIP_SPEED = 2,
};

typedef struct {
    u16 attr0, attr1, attr2, affine;
} OamEntry;

static OamEntry ShadowOam[128] __attribute__((aligned(4)));
static int shipX = SHIP_START_X, shipY = SHIP_START_Y;

// One entry of the BIOS's ObjAffineSet input: scale X, scale Y (8.8), angle.
typedef struct {
    s16 sx, sy;
    u16 angle, pad;
} AffineSource;
static AffineSource SparkleAffine[4];

// Colour ramp of an orb palette bank: dark rim, body rising to the colour, then to white.
static void orbPalette(int bank, int r, int g, int b) {
    volatile u16* p = OBJ_PALETTE + bank * 16;
    p[1] = RGB(r / 5, g / 5, b / 5);
    for (int i = 2; i < 16; ++i) {
        int k = i - 2;  // 0..13
        int rr, gg, bb;
        if (k < 9) {
            rr = r * (k + 3) / 12; gg = g * (k + 3) / 12; bb = b * (k + 3) / 12;
        } else {
            int w = k - 8;  // 1..5
            rr = r + (31 - r) * w / 6; gg = g + (31 - g) * w / 6; bb = b + (31 - b) * w / 6;
        }
        p[i] = RGB(rr, gg, bb);
    }
}

void spritesInit(void) {
    biosLz77Vram(demoObjTilesLz, OBJ_TILES_ADDR);

    volatile u16* p = OBJ_PALETTE;
    p[1] = RGB(31, 31, 0);   // ship body: the one pure yellow on screen
    p[2] = RGB(31, 18, 0);
    p[3] = RGB(31, 31, 31);
    p[4] = RGB(8, 24, 31);
    p[5] = RGB(31, 6, 2);
    p[6] = RGB(6, 4, 2);
    orbPalette(1, 31, 8, 6);
    orbPalette(2, 6, 28, 10);
    orbPalette(3, 8, 14, 31);
    orbPalette(4, 28, 10, 30);
    p[5 * 16 + 1] = RGB(12, 20, 31);
    p[5 * 16 + 2] = RGB(22, 28, 31);
    p[5 * 16 + 3] = RGB(31, 31, 31);
    p[6 * 16 + 1] = RGB(10, 16, 28);
    p[6 * 16 + 2] = RGB(16, 24, 31);
    p[6 * 16 + 3] = RGB(26, 30, 31);
    p[6 * 16 + 4] = RGB(31, 31, 31);

    for (int i = 0; i < 128; ++i) {
        ShadowOam[i].attr0 = 1 << 9;  // hidden
        ShadowOam[i].attr1 = 0;
        ShadowOam[i].attr2 = 0;
    }
    STATUS->shipX = (u32)shipX;
    STATUS->shipY = (u32)shipY;
}

void spritesUpdate(u32 t, u16 keys) {
    if (keys & KEY_LEFT) shipX -= SHIP_SPEED;
    if (keys & KEY_RIGHT) shipX += SHIP_SPEED;
    if (keys & KEY_UP) shipY -= SHIP_SPEED;
    if (keys & KEY_DOWN) shipY += SHIP_SPEED;
    if (shipX < 0) shipX = 0;
    if (shipX > 224) shipX = 224;
    if (shipY < 0) shipY = 0;
    if (shipY > 144) shipY = 144;
    STATUS->shipX = (u32)shipX;
    STATUS->shipY = (u32)shipY;

    OamEntry* e = ShadowOam;
    // Ship: 16x16, priority 0, in front of everything.
    e[SHIP].attr0 = (u16)(shipY & 0xFF);
    e[SHIP].attr1 = (u16)((shipX & 0x1FF) | (1 << 14));
    e[SHIP].attr2 = TILE_SHIP;

    // Orbs: two chains on Lissajous figures (3:2 and 4:5), four colours.
    for (int i = 0; i < ORB_COUNT; ++i) {
        int k = i & 31, x, y;
        if (i < 32) {
            x = 104 + ((sine((int)(t * 3) / 2 + k * 7) * 100) >> 14);
            y = 64 + ((sine((int)t + k * 7 + 64) * 58) >> 14);
        } else {
            x = 104 + ((sine((int)(t * 2) + k * 8 + 40) * 90) >> 14);
            y = 64 + ((sine((int)(t * 5) / 2 + k * 8) * 50) >> 14);
        }
        OamEntry* o = &e[ORBS + i];
        o->attr0 = (u16)(y & 0xFF);
        o->attr1 = (u16)((x & 0x1FF) | (1 << 14));
        o->attr2 = (u16)(TILE_ORB | (1 << 10) | ((1 + (i & 3)) << 12));
    }

    // Sparkles: a ring turning around the middle, double-size boxes with
    // four rotation/scaling groups computed by the BIOS.
    for (int g = 0; g < 4; ++g) {
        int s = 0x100 + ((sine((int)t * 2 + g * 64) * 0x70) >> 14);
        SparkleAffine[g].sx = (s16)s;
        SparkleAffine[g].sy = (s16)s;
        SparkleAffine[g].angle = (u16)((t * 512 + (u32)g * 0x4000) * (g & 1 ? 1u : 0xFFFFFFFFu));
    }
    biosObjAffineSet(SparkleAffine, &e[0].affine, 4, 8);
    for (int i = 0; i < SPARKLE_COUNT; ++i) {
        int a = (int)t + i * 32;
        int x = 120 + ((cosine(a) * 92) >> 14) - 16;
        int y = 76 + ((sine(a) * 52) >> 14) - 16;
        OamEntry* o = &e[SPARKLES + i];
        o->attr0 = (u16)((y & 0xFF) | (1 << 8) | (1 << 9));
        o->attr1 = (u16)((x & 0x1FF) | ((i & 3) << 9) | (1 << 14));
        o->attr2 = (u16)(TILE_SPARKLE | (1 << 10) | (5 << 12));
    }

    // Bubbles: 32x32, semi-transparent, rising and wobbling.
    for (int i = 0; i < BUBBLE_COUNT; ++i) {
        int y = 200 - (int)((t / 2 + (u32)i * 27) % 232);
        int x = 10 + i * 28 + ((sine((int)t * 2 + i * 40) * 10) >> 14);
        OamEntry* o = &e[BUBBLES + i];
        o->attr0 = (u16)((y & 0xFF) | (1 << 10));
        o->attr1 = (u16)((x & 0x1FF) | (2 << 14));
        o->attr2 = (u16)(TILE_BUBBLE | (1 << 10) | (6 << 12));
    }
}

// Called at VBlank: the whole shadow OAM to OAM in one 32-bit DMA.
void spritesCommit(void) {
    DMA3SAD = (u32)ShadowOam;
    DMA3DAD = OAM_ADDR;
    DMA3CNT = 256u | (0x8400u << 16);
}
