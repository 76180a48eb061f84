// The three scenes. All share the sprites, the glass panel at the bottom
// (window 0, where the backgrounds are brightened) and the semi-transparent
// bubbles (alpha-blended with whatever lies below them).
//   0 Parallax  mode 0: a text layer with the title and a scrolling ticker,
//               stars, mountains and hills scrolling at three speeds over a
//               sky whose colour changes line by line (HBlank DMA).
//   1 Rotation  mode 1: a tiled floor seen in perspective, turning as the
//               camera flies over it and rises and sinks: every line has its own
//               rotation/scaling parameters (BgAffineSet for 161 lines, fed to
//               the registers by HBlank DMA); window 1 keeps the floor below
//               the horizon, over a sunset sky coloured line by line.
//   2 Bitmap    mode 4: a plasma picture whose palette cycles every frame.
#include "demo.h"

#define DISPCNT_OBJ_1D (1 << 6)
#define DISPCNT_WIN0 (1 << 13)
#define DISPCNT_WIN1 (1 << 14)
#define LAYERS(bits) ((bits) << 8)

static u16 SkyGradient[161];
static u16 SunsetGradient[161];

enum { HORIZON = 52, FLOOR_LINES = 161 };
// BgAffineSet's input for one line, and its output: the line's PA, PB, PC, PD, X, Y.
typedef struct {
    s32 originX, originY;
    s16 centreX, centreY, scaleX, scaleY;
    u16 angle, pad;
} BgAffineSource;
typedef struct {
    s16 pa, pb, pc, pd;
    s32 x, y;
} BgAffineDest;
static BgAffineSource FloorSource[FLOOR_LINES];
static BgAffineDest FloorLines[2][FLOOR_LINES] __attribute__((aligned(4)));
static int floorBack;
static u32 FloorInverse[160];  // 65536 / (line - horizon) below the horizon
static s32 cameraX = 128 << 8, cameraY = 128 << 8;
static const char Ticker[] =
    "     KORVALINK  *  ALL PICTURES, LETTERS AND MUSIC MADE BY THIS CARTRIDGE  *  "
    "D-PAD: MOVE THE SHIP  *  A / B: NEXT / PREVIOUS SCENE  *  THE SWITCH COUNT IS KEPT IN SRAM  *";
static u32 tickerPixel;

// Colour ramp between key colours, `steps` entries per segment.
static void ramp(u16* out, const u8 (*keys)[3], int segments, int steps) {
    for (int s = 0; s < segments; ++s)
        for (int i = 0; i < steps; ++i) {
            const u8* a = keys[s];
            const u8* b = keys[s + 1];
            out[s * steps + i] = RGB(a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps,
                                     a[2] + (b[2] - a[2]) * i / steps);
        }
}

static void textPalettes(void) {
    PALETTE[0 * 16 + 1] = RGB(31, 31, 31);
    PALETTE[1 * 16 + 1] = RGB(31, 28, 12);
    PALETTE[2 * 16 + 1] = RGB(14, 28, 31);
    for (int bank = 0; bank < 3; ++bank) PALETTE[bank * 16 + 2] = RGB(1, 1, 4);
    static const u16 big[9] = {0, RGB(31, 31, 20), RGB(31, 29, 12), RGB(31, 26, 6), RGB(31, 22, 4),
                               RGB(30, 17, 3), RGB(28, 12, 3), RGB(24, 8, 4), RGB(4, 2, 8)};
    for (int i = 1; i < 9; ++i) PALETTE[3 * 16 + i] = big[i];
}

// The data every visit of scenes 0 and 1 needs in the lower VRAM, which the bitmap scene overwrites.
static void loadTextTiles(void) {
    // The shadowed font, unpacked by LZ77 into EWRAM at start-up, widened from 2 to 4 bits a pixel into tiles 0..63.
    static const struct {
        u16 length;
        u8 sourceWidth, destWidth;
        u32 offset;
    } unpack = {1024, 2, 4, 0};
    biosBitUnPack(EWRAM_FONT2, VRAM_ADDR, &unpack);
    biosLz77Vram(demoBigFontLz, VRAM_ADDR + 96 * 32);
    fillWords((u32)SCREEN_BLOCK(31), 0, 512);
    textPalettes();
}

void scenesLoadCommon(void) {
    biosLz77Wram(demoFontLz, EWRAM_FONT);
    biosLz77Wram(demoFont2Lz, EWRAM_FONT2);
    static const u8 sky[][3] = {{1, 1, 6}, {4, 2, 11}, {9, 3, 15}, {19, 7, 15}, {29, 14, 10}, {31, 24, 12}, {31, 29, 18}};
    static const int at[] = {0, 30, 60, 88, 108, 124, 161};
    for (int s = 0; s < 6; ++s) {
        u16 seg[40];
        int n = at[s + 1] - at[s];
        ramp(seg, &sky[s], 1, n);
        for (int i = 0; i < n; ++i) SkyGradient[at[s] + i] = seg[i];
    }
    static const u8 sunset[][3] = {{5, 1, 5}, {14, 3, 8}, {26, 8, 8}, {31, 17, 7}, {31, 26, 12}, {31, 26, 12}};
    static const int sunsetAt[] = {0, 18, 36, 46, HORIZON + 1, 160, 161};
    for (int s = 0; s < 5; ++s) {
        u16 seg[110];
        int n = sunsetAt[s + 1] - sunsetAt[s];
        ramp(seg, &sunset[s], 1, n);
        for (int i = 0; i < n; ++i) SunsetGradient[sunsetAt[s] + i] = seg[i];
    }
    SunsetGradient[160] = SunsetGradient[159];
    for (int y = HORIZON + 1; y < 160; ++y) FloorInverse[y] = 65536u / (u32)(y - HORIZON);
    static const u8 plasma[][3] = {{0, 8, 4}, {2, 20, 6}, {10, 31, 8}, {24, 31, 10}, {6, 24, 20}, {0, 12, 14}, {0, 8, 4}};
    ramp(EWRAM_RAMP, plasma, 6, 37);
    for (int i = 0; i < 222; ++i) EWRAM_RAMP[222 + i] = EWRAM_RAMP[i];
}

static void panelText(int scene) {
    static const char* const names[3] = {"1/3 PARALLAX", "2/3 ROTATION", "3/3 BITMAP"};
    textPut(1, 17, "BOOTS", 2);
    textPutNumber(7, 17, demoBoots, 4, 0);
    textPut(13, 17, "SWITCHES", 2);
    textPutNumber(22, 17, demoSwitches, 5, 0);
    textPut(1, 18, "SCENE", 2);
    textPut(7, 18, names[scene], 1);
}

static void commonEffects(u16 firstTargets) {
    WIN0H = 240;                         // columns 0..239
    WIN0V = (134 << 8) | 160;            // the panel: lines 134..159
    WININ = 0x3F;                        // inside: everything, with effects
    WINOUT = 0x1F;                       // outside: everything, no effects
    BLDCNT = (u16)(0x2F00 | 0x80 | firstTargets);  // brighten; bubbles blend with BG0-3 and the backdrop
    BLDALPHA = (10 << 8) | 8;
    BLDY = 6;
}

static void resetAffine(void) {
    BG2_AFFINE[0] = 0x100;
    BG2_AFFINE[1] = 0;
    BG2_AFFINE[2] = 0;
    BG2_AFFINE[3] = 0x100;
    REG32(0x04000028) = 0;
    REG32(0x0400002C) = 0;
}

void sceneEnter(int scene) {
    DMA0CNT_H = 0;
    DMA2CNT_H = 0;
    DISPSTAT = 1 << 3;  // VBlank interrupt only
    BG0HOFS = 0;
    demoTickerHofs = 0;
    if (scene == 0) {
        loadTextTiles();
        biosLz77Vram(demoLandTilesLz, VRAM_ADDR + 256 * 32);
        biosRleVram(demoHillMapRle, SCREEN_BLOCK(30));
        biosRleVram(demoMountMapRle, SCREEN_BLOCK(29));
        biosRleVram(demoStarMapRle, SCREEN_BLOCK(28));
        static const u16 land[3][8] = {
            {0, RGB(10, 10, 16), RGB(18, 18, 24), RGB(31, 31, 31)},
            {0, RGB(6, 4, 14), RGB(8, 6, 17), RGB(10, 8, 20), RGB(16, 14, 26), RGB(26, 26, 31)},
            {0, RGB(1, 6, 8), RGB(2, 9, 10), RGB(3, 12, 11), RGB(4, 15, 12), RGB(8, 20, 12), RGB(14, 26, 14), RGB(1, 7, 6)},
        };
        for (int b = 0; b < 3; ++b)
            for (int i = 1; i < 8; ++i) PALETTE[(4 + b) * 16 + i] = land[b][i];
        BG0CNT = 0x1F00;
        BG1CNT = 0x1E01;
        BG2CNT = 0x1D02;
        BG3CNT = 0x1C03;
        bigTextPut(7, 1, "KORVALINK");
        textPut(6, 4, "- PARALLAX SCROLLING -", 1);
        for (int c = 0; c < 32; ++c) textPut(c, 19, " ", 0);
        tickerPixel = 0;
        panelText(0);
        commonEffects(0x2E);
        DISPSTAT = (152 << 8) | (1 << 5) | (1 << 3);  // the ticker row starts at line 152
        DISPCNT = 0 | DISPCNT_OBJ_1D | DISPCNT_WIN0 | LAYERS(0x1F);
    } else if (scene == 1) {
        loadTextTiles();
        biosLz77Vram(demoAffTilesLz, VRAM_ADDR + 0x8000);
        biosLz77Vram(demoAffMapLz, SCREEN_BLOCK(24));
        static const u16 warm[32] = {
            0, RGB(10, 2, 2), RGB(16, 4, 3), RGB(6, 1, 1), 0, 0, 0, 0,
            0, RGB(22, 7, 3), RGB(26, 10, 3), RGB(17, 5, 2), 0, 0, 0, 0,
            0, 0, RGB(31, 24, 10), 0, RGB(31, 28, 18), 0, 0, RGB(31, 31, 28),
            0, 0, RGB(24, 2, 10), RGB(28, 6, 14), RGB(31, 12, 18), RGB(31, 20, 24), RGB(31, 28, 30), 0,
        };
        for (int i = 1; i < 32; ++i) PALETTE[224 + i] = warm[i];
        PALETTE[0] = RGB(8, 1, 2);
        BG0CNT = 0x1F00;
        BG2CNT = 0x780A;  // priority 2, tiles at 32 KB, map block 24, wrap, 256x256
        bigTextPut(8, 1, "ROTATION");
        textPut(8, 4, "- AND SCALING -", 1);
        panelText(1);
        commonEffects(0x24);
        WIN1H = 240;                                  // the floor: every column
        WIN1V = ((HORIZON + 1) << 8) | 160;           // of the lines below the horizon
        WININ = 0x3F | (0x1F << 8);
        WINOUT = 0x1B;                                // the sky: no BG2
        DISPCNT = 1 | DISPCNT_OBJ_1D | DISPCNT_WIN0 | DISPCNT_WIN1 | LAYERS(0x15);
    } else {
        biosLz77Vram(demoPlasmaLz, VRAM_ADDR);
        PALETTE[0] = 0;
        PALETTE[254] = RGB(2, 3, 4);
        PALETTE[255] = RGB(31, 31, 31);
        resetAffine();
        BG2CNT = 0x0002;
        char line[32] = "BOOTS 0000  SWITCHES 00000";
        u32 v = demoBoots;
        for (int i = 9; i >= 6; --i, v /= 10) line[i] = (char)('0' + v % 10);
        v = demoSwitches;
        for (int i = 25; i >= 21; --i, v /= 10) line[i] = (char)('0' + v % 10);
        bitmapText(16, 138, line);
        bitmapText(16, 148, "SCENE 3/3 PALETTE CYCLING");
        commonEffects(0x24);
        DISPCNT = 4 | DISPCNT_OBJ_1D | DISPCNT_WIN0 | LAYERS(0x14);
    }
}

// Scroll positions and parameters of the next frame, set at VBlank by sceneCommit.
static u16 hofs[4];
static u32 cyclePhase;

void sceneUpdate(int scene, u32 t) {
    if (scene == 0) {
        hofs[1] = (u16)t;
        hofs[2] = (u16)(t / 3);
        hofs[3] = (u16)(t / 8);
        // Ticker: one pixel a frame; the map column that is about to appear gets its letter.
        ++tickerPixel;
        if ((tickerPixel & 7) == 0) {
            u32 letter = (tickerPixel >> 3) - 1;
            char c[2] = {Ticker[letter % (sizeof Ticker - 1)], 0};
            textPut((int)((letter + 31) & 31), 19, c, 0);
        }
        demoTickerHofs = (u16)(tickerPixel & 255);
    } else if (scene == 1) {
        // The camera turns slowly, flies forward and bobs between heights 22 and 42.
        u16 angle = (u16)(t * 96);
        int a = angle >> 8, sa = sine(a), ca = cosine(a);
        cameraX += (sa * 3) >> 8;
        cameraY -= (ca * 3) >> 8;
        int height = 32 + ((sine((int)t * 2) * 10) >> 14);
        for (int y = 0; y < FLOOR_LINES; ++y) {
            BgAffineSource* src = &FloorSource[y];
            src->centreX = 120;
            src->centreY = 0;
            src->angle = angle;
            int line = y < 160 ? y : 159;
            if (line <= HORIZON) {
                src->originX = cameraX;
                src->originY = cameraY;
                src->scaleX = src->scaleY = 0x100;
                continue;
            }
            u32 inv = FloorInverse[line];
            s32 scale = (s32)(((u32)height * inv) >> 8);       // texels per pixel, 8.8
            s32 distance = (s32)(((u32)height * 120u * inv) >> 8);  // to the line's middle, 8.8
            src->scaleX = src->scaleY = (s16)scale;
            src->originX = cameraX + ((distance >> 6) * sa >> 8);
            src->originY = cameraY - ((distance >> 6) * ca >> 8);
        }
        floorBack ^= 1;
        biosBgAffineSet(FloorSource, FloorLines[floorBack], FLOOR_LINES);
    } else {
        if (++cyclePhase == 222) cyclePhase = 0;
    }
}

// Register updates at VBlank.
void sceneCommit(int scene) {
    if (scene == 0) {
        BG0HOFS = 0;
        BG1HOFS = hofs[1];
        BG2HOFS = hofs[2];
        BG3HOFS = hofs[3];
        // Sky: line 0's colour now, the others by HBlank DMA into the backdrop colour.
        DMA0CNT_H = 0;
        PALETTE[0] = SkyGradient[0];
        DMA0SAD = (u32)&SkyGradient[1];
        DMA0DAD = 0x05000000u;
        DMA0CNT = 1u | (0xA240u << 16);  // enabled, HBlank, repeat, halfwords, fixed destination
    } else if (scene == 1) {
        // Line 0's parameters now, the others by HBlank DMA (four words a line, the destination reloaded).
        const BgAffineDest* lines = FloorLines[floorBack];
        DMA2CNT_H = 0;
        const u32* first = (const u32*)&lines[0];
        for (int i = 0; i < 4; ++i) REG32(0x04000020 + 4 * i) = first[i];
        DMA2SAD = (u32)&lines[1];
        DMA2DAD = 0x04000020u;
        DMA2CNT = 4u | (0xA660u << 16);  // enabled, HBlank, repeat, words, destination reloaded
        DMA0CNT_H = 0;
        PALETTE[0] = SunsetGradient[0];
        DMA0SAD = (u32)&SunsetGradient[1];
        DMA0DAD = 0x05000000u;
        DMA0CNT = 1u | (0xA240u << 16);
    } else {
        DMA3SAD = (u32)(EWRAM_RAMP + cyclePhase);
        DMA3DAD = 0x05000002u;
        DMA3CNT = 222u | (0x8000u << 16);
    }
}
