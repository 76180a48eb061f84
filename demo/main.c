// Korvalink's demo cartridge: start-up, the SRAM record, and the frame loop
// (wait for VBlank, commit the frame's registers, read the keys, prepare
// the next frame, mix the next sound buffer).
//
// Holding L at start-up begins in the rotation scene, R in the bitmap scene.
#include "demo.h"

u32 demoBoots, demoSwitches;
volatile u16 demoTickerHofs;

// The SRAM record: "KVL1", boot count, switch count (little-endian words),
// and a check byte. SRAM is reached a byte at a time.
enum { SRAM_RECORD = 13 };

static u32 sramWord(int at) {
    return SRAM[at] | (SRAM[at + 1] << 8) | (SRAM[at + 2] << 16) | ((u32)SRAM[at + 3] << 24);
}

static u8 sramCheck(const volatile u8* bytes) {
    u32 sum = 0;
    for (int i = 0; i < 12; ++i) sum += bytes[i];
    return (u8)(sum ^ 0xA5);
}

static void sramLoad(void) {
    if (SRAM[0] == 'K' && SRAM[1] == 'V' && SRAM[2] == 'L' && SRAM[3] == '1' && SRAM[12] == sramCheck(SRAM)) {
        demoBoots = sramWord(4);
        demoSwitches = sramWord(8);
    } else {
        demoBoots = 0;
        demoSwitches = 0;
    }
}

static void sramSave(void) {
    u8 rec[SRAM_RECORD] = {'K', 'V', 'L', '1'};
    for (int i = 0; i < 4; ++i) {
        rec[4 + i] = (u8)(demoBoots >> (8 * i));
        rec[8 + i] = (u8)(demoSwitches >> (8 * i));
    }
    rec[12] = sramCheck(rec);
    for (int i = 0; i < SRAM_RECORD; ++i) SRAM[i] = rec[i];
    STATUS->boots = demoBoots;
    STATUS->switches = demoSwitches;
}

static int scene;

static void enterScene(int next) {
    scene = next;
    STATUS->scene = (u32)scene;
    sceneEnter(scene);
}

int main(void) {
    volatile DemoStatus* st = STATUS;
    st->vblanks = st->frames = st->soundBlocks = st->vcounts = 0;
    st->scene = 0;
    st->magic = DEMO_MAGIC;

    IME = 0;
    IRQ_HANDLER = (u32)demoIrqHandler;
    IRQ_CHECK_FLAGS = 0;

    sramLoad();
    ++demoBoots;
    sramSave();

    scenesLoadCommon();
    spritesInit();
    DISPSTAT = 1 << 3;
    IE = IRQ_VBLANK | IRQ_VCOUNT | IRQ_TIMER1 | IRQ_TIMER2;
    IF = 0xFFFF;
    IME = 1;
    soundInit();

    biosVBlankIntrWait();
    u16 keys = (u16)(~KEYINPUT & 0x3FF);
    enterScene((keys & KEY_L) ? 1 : (keys & KEY_R) ? 2 : 0);
    u16 held = keys;
    u32 t = 0;
    sceneUpdate(scene, t);
    spritesUpdate(t, 0);

    for (;;) {
        biosVBlankIntrWait();
        // In the vertical blank: what was prepared becomes visible.
        spritesCommit();
        sceneCommit(scene);

        keys = (u16)(~KEYINPUT & 0x3FF);
        u16 pressed = keys & (u16)~held;
        held = keys;
        if (pressed & (KEY_A | KEY_B)) {
            ++demoSwitches;
            sramSave();
            enterScene((pressed & KEY_A) ? (scene + 1) % 3 : (scene + 2) % 3);
            sceneUpdate(scene, t);
            sceneCommit(scene);
        }

        ++t;
        spritesUpdate(t, keys);
        sceneUpdate(scene, t);
        if (demoSound.needMix) soundMix();
        ++st->frames;
    }
}
