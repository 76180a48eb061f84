// The demo's music: a four-bar loop in A minor on every one of the
// console's six sound sources. The lead plays on tone channel 1, the bass on
// the wave channel, snare and hats on the noise channel; the arpeggio and the
// kick are synthesised on the cartridge, SAMPLES_PER_FRAME signed 8-bit
// samples a frame, for FIFO A on the left, and FIFO B on the right answers
// the arpeggio three frames later (a ping-pong echo). Each of the two
// buffers holds a frame of A and then a frame of B: DMA channel 1 streams
// A's half in special timing, and the interrupt handler writes B's half to
// its FIFO sixteen samples at a time (DMA channel 2 serves the scenes).
// Timer 0 paces both FIFOs; timer 1 counts the samples and interrupts when a
// buffer is used up, timer 2 every sixteen samples (irq.s).
#include "demo.h"

static s8 BufferA[2 * SAMPLES_PER_FRAME] __attribute__((aligned(4)));
static s8 BufferB[2 * SAMPLES_PER_FRAME] __attribute__((aligned(4)));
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

enum { ECHO_FRAMES = 3 };

static u32 arpPhase, echoPhase, kickPhase, kickStep;
static u32 arpSteps[ECHO_FRAMES + 1];  // the arpeggio's note of this frame and the frames before
static int kickVol;
static u32 frameInStep, step;

// The wave channel's sample: a triangle over 32 four-bit steps.
static const u16 BassWave[8] = {0x2301, 0x6745, 0xAB89, 0xEFCD, 0xDCFE, 0x98BA, 0x5476, 0x1032};

// Tone and wave channel rates of a MIDI note, from its phase step at the
// stream's rate (16777216 / 1254 samples a second): the tone channel plays
// 131072 / (2048 - n) Hz, the wave channel's 32 samples 65536 / (2048 - n).
static u16 toneRate(u32 note) { return (u16)(2048 - (u32)((1254ull << 25) / demoNoteStep[note])); }
static u16 waveRate(u32 note) { return (u16)(2048 - (u32)((1254ull << 24) / demoNoteStep[note])); }

void soundInit(void) {
    for (int i = 0; i < 2 * SAMPLES_PER_FRAME; ++i) BufferA[i] = BufferB[i] = 0;
    demoSound.bufA = BufferA;
    demoSound.bufB = BufferB;
    demoSound.play = BufferA;
    demoSound.needMix = 1;

    SOUNDCNT_X = 0x0080;                  // sound on
    // Channels 1, 3 and 4 on both sides at full volume; the tone channels at
    // 100 %, A and B at 100 %, A on the left and B on the right, both paced
    // by timer 0, both FIFOs reset.
    SOUNDCNT_L = 0xDD77;
    SOUNDCNT_H = 0x9A0E;
    SOUND3CNT_L = 0x0040;                 // bank 1 selected: the CPU writes bank 0
    for (int i = 0; i < 8; ++i) WAVE_RAM[i] = BassWave[i];
    SOUND3CNT_L = 0x0080;                 // bank 0 plays
    SOUND3CNT_H = 0x4000;                 // at 50 %
    SOUND1CNT_L = 0x0000;                 // no sweep
    DMA1DAD = FIFO_A_ADDR;
    DMA1SAD = (u32)BufferA;
    DMA1CNT = 4u | (0xB640u << 16);
    demoSound.echo = BufferA + SAMPLES_PER_FRAME;
    for (int i = 0; i < 4; ++i) FIFO_B = 0;  // sixteen samples ahead of the handler

    // Start the clocks mid-frame, so that the buffer switch (timer 1) never
    // meets the mixing, which runs in the vertical blank.
    while (VCOUNT != 80) {}
    TM1CNT_H = 0;
    TM0CNT_H = 0;
    TM1CNT_L = (u16)(65536 - SAMPLES_PER_FRAME);
    TM0CNT_L = (u16)TIMER0_RELOAD;
    TM2CNT_H = 0;
    TM2CNT_L = (u16)(65536 - 16);
    TM1CNT_H = 0x00C4;                    // count-up, interrupt, on
    TM2CNT_H = 0x00C4;
    TM0CNT_H = 0x0080;                    // prescaler 1, on
}

// Advances the song by one frame: note starts on the tone, wave and noise
// channels, and the kick's envelope.
static void songTick(void) {
    if (frameInStep == 0) {
        u32 s = step % STEPS;
        u8 n = Lead[s];
        if (n > HOLD) {
            SOUND1CNT_H = 0xC340;         // volume 12 falling every 3/64 s, 25 % duty
            SOUND1CNT_X = (u16)(0x8000 | toneRate(n));
        } else if (n == 0) {
            SOUND1CNT_H = 0x0000;         // a rest: the channel's output off
        }
        const u8* chord = Chords[s / 16];
        if ((s & 1) == 0) SOUND3CNT_X = (u16)(0x8000 | waveRate(chord[0] + ((s & 2) ? 12 : 0)));
        u8 d = Drums[s & 15];
        if (d & 1) {
            kickStep = demoNoteStep[52];
            kickPhase = 0;
            kickVol = 60;
        }
        if (d & 2) {
            SOUND4CNT_L = 0xB100;         // snare: volume 11, falling every 1/64 s
            SOUND4CNT_H = 0x8000 | 0x0011;
        } else if (d & 4) {
            SOUND4CNT_L = 0x5100;         // hat: quieter, the short 7-bit pattern, higher
            SOUND4CNT_H = 0x8000 | 0x0028;
        }
    }
    if (++frameInStep == STEP_FRAMES) {
        frameInStep = 0;
        ++step;
    }
    kickVol = kickVol * 13 / 16;
    kickStep -= kickStep >> 3;
}

void soundMix(void) {
    demoSound.needMix = 0;
    s8* out = demoSound.play == BufferA ? BufferB : BufferA;
    songTick();

    const u8* chord = Chords[(step % STEPS) / 16];
    for (int f = ECHO_FRAMES; f > 0; --f) arpSteps[f] = arpSteps[f - 1];
    arpSteps[0] = demoNoteStep[chord[1 + step % 3] + 12];  // a note a sixteenth
    const u32 arpStep = arpSteps[0], echoStep = arpSteps[ECHO_FRAMES];
    const int av = 14, ev = 10, kv = kickVol;
    u32 ap = arpPhase, ep = echoPhase, kp = kickPhase, ks = kickStep;

    for (int i = 0; i < SAMPLES_PER_FRAME; ++i) {
        kp += ks;
        const int kick = (demoSine[kp >> 24] * kv) >> 14;  // falling sine: the kick
        ap += arpStep;
        ep += echoStep;
        int a = kick + ((ap >> 31) ? av : -av);
        int b = kick + ((ep >> 31) ? ev : -ev);
        out[i] = (s8)(a > 127 ? 127 : a < -128 ? -128 : a);
        out[SAMPLES_PER_FRAME + i] = (s8)(b > 127 ? 127 : b < -128 ? -128 : b);
    }
    arpPhase = ap;
    echoPhase = ep;
    kickPhase = kp;
}
