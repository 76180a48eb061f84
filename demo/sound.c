// The demo's music: a four-bar loop in A minor (lead, bass, arpeggio and
// drums) synthesised on the cartridge, SAMPLES_PER_FRAME signed 8-bit
// samples a frame, into two buffers that DMA channel 1 streams to FIFO_A in
// special timing. Timer 0 paces the samples; timer 1 counts them and
// interrupts when a buffer is used up (irq.s switches the buffers).
#include "demo.h"

static s8 BufferA[SAMPLES_PER_FRAME] __attribute__((aligned(4)));
static s8 BufferB[SAMPLES_PER_FRAME] __attribute__((aligned(4)));
volatile SoundStream demoSound;

enum { STEP_FRAMES = 7, STEPS = 64, HOLD = 1 };

// Lead melody, one MIDI note per sixteenth (0 rest, 1 hold).
static const u8 Lead[STEPS] = {
    69, 1, 72, 1, 76, 1, 74, 72, 71, 1, 72, 1, 69, 1, 1, 0,
    65, 1, 69, 1, 72, 1, 69, 1, 72, 1, 74, 1, 72, 1, 1, 0,
    76, 1, 79, 1, 76, 1, 74, 72, 74, 1, 76, 1, 67, 1, 1, 0,
    71, 1, 74, 1, 79, 1, 77, 76, 74, 1, 71, 1, 67, 1, 69, 1,
};
// Chord of each bar: root (bass), then the arpeggio's three notes.
static const u8 Chords[4][4] = {
    {45, 69, 72, 76},  // Am
    {41, 65, 69, 72},  // F
    {48, 67, 72, 76},  // C
    {43, 67, 71, 74},  // G
};
// Drums per sixteenth: bit 0 kick, bit 1 snare, bit 2 hat.
static const u8 Drums[16] = {1, 0, 4, 0, 3, 0, 4, 0, 1, 0, 4, 1, 3, 0, 4, 4};

static u32 leadPhase, leadStep, bassPhase, bassStep, arpPhase, kickPhase, kickStep;
static int leadVol, bassVol, kickVol, noiseVol, noiseDecay;
static u32 noisePos, frameInStep, step;

void soundInit(void) {
    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) BufferA[i] = BufferB[i] = 0;
    demoSound.bufA = BufferA;
    demoSound.bufB = BufferB;
    demoSound.play = BufferA;
    demoSound.needMix = 1;

    SOUNDCNT_X = 0x0080;                  // sound on
    SOUNDCNT_H = 0x0B04 | 0x0002;         // channel A full volume, left and right, timer 0, FIFO reset; tone channels at full
    DMA1DAD = FIFO_A_ADDR;
    DMA1SAD = (u32)BufferA;
    DMA1CNT = 4u | (0xB640u << 16);

    // Start the clocks mid-frame, so that the buffer switch (timer 1) never
    // meets the mixing, which runs in the vertical blank.
    while (VCOUNT != 80) {}
    TM1CNT_H = 0;
    TM0CNT_H = 0;
    TM1CNT_L = (u16)(65536 - SAMPLES_PER_FRAME);
    TM0CNT_L = (u16)TIMER0_RELOAD;
    TM1CNT_H = 0x00C4;                    // count-up, interrupt, on
    TM0CNT_H = 0x0080;                    // prescaler 1, on
}

// Advances the song by one frame: note starts and envelopes.
static void songTick(void) {
    if (frameInStep == 0) {
        u32 s = step % STEPS;
        u8 n = Lead[s];
        if (n > HOLD) {
            leadStep = demoNoteStep[n];
            leadVol = 34;
        } else if (n == 0) {
            leadVol = 0;
        }
        const u8* chord = Chords[s / 16];
        if ((s & 1) == 0) {
            bassStep = demoNoteStep[chord[0] + ((s & 2) ? 12 : 0)];
            bassVol = 40;
        }
        u8 d = Drums[s & 15];
        if (d & 1) {
            kickStep = demoNoteStep[52];
            kickPhase = 0;
            kickVol = 44;
        }
        if (d & 2) {
            noiseVol = 34;
            noiseDecay = 5;
        } else if (d & 4) {
            noiseVol = 16;
            noiseDecay = 8;
        }
    }
    if (++frameInStep == STEP_FRAMES) {
        frameInStep = 0;
        ++step;
    }
    // Envelopes, once a frame.
    if (leadVol > 18) leadVol -= 2;
    if (bassVol > 24) bassVol -= 1;
    kickVol = kickVol * 13 / 16;
    kickStep -= kickStep >> 3;
    noiseVol = noiseVol * (16 - noiseDecay) / 16;
}

void soundMix(void) {
    demoSound.needMix = 0;
    s8* out = demoSound.play == BufferA ? BufferB : BufferA;
    songTick();

    const u8* chord = Chords[(step % STEPS) / 16];
    u32 arpStep = demoNoteStep[chord[1 + (step * STEP_FRAMES + frameInStep) % 3] + 12];
    const int lv = leadVol, bv = bassVol, av = 7, kv = kickVol, nv = noiseVol;
    u32 lp = leadPhase, ls = leadStep, bp = bassPhase, bs = bassStep;
    u32 ap = arpPhase, kp = kickPhase, ks = kickStep, np = noisePos;

    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        lp += ls;
        int s = lp < 0x40000000u ? lv + (lv >> 1) : -(lv >> 1);  // pulse, 25% duty, no DC
        bp += bs;
        int t = (int)(bp >> 24);
        s += ((t < 128 ? t - 64 : 191 - t) * bv) >> 6;  // triangle
        ap += arpStep;
        s += (int)(ap >> 31) ? av : -av;            // square
        kp += ks;
        s += (demoSine[kp >> 24] * kv) >> 14;       // falling sine: the kick
        np = (np + 1) & 1023;
        s += (demoNoise[np] * nv) >> 6;
        if (s > 127) s = 127;
        if (s < -128) s = -128;
        out[i] = (s8)s;
    }
    leadPhase = lp;
    bassPhase = bp;
    arpPhase = ap;
    kickPhase = kp;
    noisePos = np;
}
