// The sound unit's channels, frame sequencer and mix. Stepping walks from
// event to event (a channel's step, a sequencer step, the end of an output
// frame) and sums each side's level times the cycles it lasted, so that every
// output frame is the average of the console's output over its 512 cycles.
#include "sound/sound_unit.h"

#include <cstring>

#include "bus/memory.h"
#include "sound/sound_stream.h"

SoundUnitRecord SoundUnit;
uint32_t soundPendingCycles;

namespace {

SoundUnitRecord& U = SoundUnit;

// Subtracted from a register offset to index U.raw, so 0x084 is raw[0x24].
constexpr uint32_t Base = 0x060;
// Far beyond any stepping: the countdown of a channel that is off.
constexpr int32_t Idle = 1 << 30;

// The square duties as eight steps each (12.5, 25, 50, 75 %).
constexpr uint8_t DutyPattern[4] = {0x01, 0x81, 0x87, 0x7E};

// Reads the value as written, not the register image, so fields that the image shows as 0 still
// work here.
inline uint32_t reg8(uint32_t offset) { return U.raw[offset - Base]; }
inline uint32_t reg16(uint32_t offset) { return reg8(offset) | (reg8(offset + 1) << 8); }
inline void image8(uint32_t offset, uint32_t value) { IoRegisters[offset] = static_cast<uint8_t>(value); }

bool masterOn() { return (reg8(0x084) & 0x80) != 0; }

// Merges the channel flags with the master bit; needed after each change of U.active, since the
// image is a separate copy.
void publishActive() { image8(0x084, (U.active & 0x0F) | (reg8(0x084) & 0x80)); }

// The control bytes of channels 1, 2 and 4: length/duty, envelope, rate or noise, restart.
constexpr uint32_t LengthByte[4] = {0x062, 0x068, 0x072, 0x078};
// The wave channel has no envelope, and its 0 entry would index before the start of U.raw. Callers
// must handle channel index 2 before using this table.
constexpr uint32_t EnvelopeByte[4] = {0x063, 0x069, 0, 0x079};
constexpr uint32_t RateOffset[4] = {0x064, 0x06C, 0x074, 0x07C};

uint32_t rateOf(int c) { return reg16(RateOffset[c]) & 0x7FF; }

// Cycles between two steps of a channel. A square at rate 1024 steps every 16 * 1024 = 16384
// cycles, so its eight-step duty repeats every 131072 cycles, or 128 Hz.
uint32_t periodOf(int c) {
    switch (c) {
    case 0: case 1: return 16 * (2048 - rateOf(c));
    case 2: return 8 * (2048 - rateOf(c));
    default: {
        const uint32_t v = reg8(0x07C);
        const uint32_t r = v & 7;
        // A divisor of 0 counts as one half, hence 16 in place of 32. With v = 0x13 this is 96 <<
        // 2 = 384 cycles; the largest result, 224 << 16, is still far below Idle.
        return (r ? 32 * r : 16) << ((v >> 4) + 1);
    }
    }
}

uint32_t waveLevel() {
    const SoundChannelRecord& ch = U.channel[2];
    const uint32_t control = reg8(0x070);
    const uint32_t playBank = (control >> 6) & 1;
    // With bit 0x20 set, 64 samples play across both banks: positions 0-31 from the selected bank,
    // 32-63 from the other one.
    const uint32_t bank = (control & 0x20) ? playBank ^ ((ch.position >> 5) & 1) : playBank;
    const uint32_t byte = U.waveRam[bank][(ch.position & 31) >> 1];
    // Two samples share a byte, the high half playing first.
    const uint32_t sample = (ch.position & 1) ? byte & 0x0F : byte >> 4;
    const uint32_t volume = reg8(0x073);
    // This bit overrides the two-bit volume code below: a sample of 15 gives 11.
    if (volume & 0x80) return sample * 3 / 4;
    switch ((volume >> 5) & 3) {
    case 0: return 0;
    case 1: return sample;
    case 2: return sample >> 1;
    default: return sample >> 2;
    }
}

// The channel's level from its position (0 while it is off).
uint32_t channelLevel(int c) {
    const SoundChannelRecord& ch = U.channel[c];
    if (!(U.active & (1u << c))) return 0;
    switch (c) {
    // The pattern is read from bit 0 upwards, so 0x87 is high at positions 0, 1, 2 and 7.
    case 0: case 1: return ((DutyPattern[reg8(LengthByte[c]) >> 6] >> ch.position) & 1) ? ch.volume : 0;
    case 2: return waveLevel();
    default: return (ch.position & 1) ? 0 : ch.volume;
    }
}

// A channel that is on but whose level stays 0 until a restart (volume 0
// with no rising envelope, or the wave channel muted): its steps are not
// heard, so they are not walked.
bool silentUntilRestart(int c) {
    // The mask takes in the 3/4 bit as well as the volume code, as either one makes the channel
    // audible.
    if (c == 2) return (reg8(0x073) & 0xE0) == 0;
    const uint32_t envelope = reg8(EnvelopeByte[c]);
    return U.channel[c].volume == 0 && (!(envelope & 7) || !(envelope & 8));
}

// Steps walked again once the level can change.
void channelWake(int c) {
    SoundChannelRecord& ch = U.channel[c];
    if ((U.active & (1u << c)) && ch.countdown >= Idle) ch.countdown = static_cast<int32_t>(ch.period);
}

// Leaves the mixed levels as they were; the caller has to run soundUnitMixChanged afterwards, as
// the register write and the catch-up loop do.
void channelOff(int c) {
    U.active &= ~(1u << c);
    U.channel[c].countdown = Idle;
    U.channel[c].output = 0;
    publishActive();
}

// Whether the channel's DAC is on: channels 1, 2, 4 need an initial volume or
// a rising envelope, channel 3 its on bit.
bool dacOn(int c) { return c == 2 ? (reg8(0x070) & 0x80) != 0 : (reg8(EnvelopeByte[c]) & 0xF8) != 0; }

// Only computes, leaving the overflow test against 2047 to the callers. A shadow of 1024 with
// shift 2 gives 1280 rising or 768 falling. The falling result cannot wrap, because delta is at
// most the shadow.
uint32_t sweepNext() {
    const SoundChannelRecord& ch = U.channel[0];
    const uint32_t control = reg8(0x060);
    const uint32_t delta = ch.sweepShadow >> (control & 7);
    return (control & 8) ? ch.sweepShadow - delta : ch.sweepShadow + delta;
}

// The rate must be at most 2047, since its high bits are ORed in beside the length enable bit. The
// countdown is left alone, so the new period starts with the next step.
void setRate(int c, uint32_t rate) {
    const uint32_t o = RateOffset[c] - Base;
    U.raw[o] = static_cast<uint8_t>(rate);
    U.raw[o + 1] = static_cast<uint8_t>((U.raw[o + 1] & 0xF8) | (rate >> 8));
    U.channel[c].period = periodOf(c);
}

void restart(int c) {
    SoundChannelRecord& ch = U.channel[c];
    if (!dacOn(c)) {
        channelOff(c);
        return;
    }
    U.active |= 1u << c;
    // Only a counter that has run out is refilled; a length still counting carries on through the
    // restart.
    if (ch.length == 0) ch.length = c == 2 ? 256 : 64;
    ch.period = periodOf(c);
    ch.countdown = static_cast<int32_t>(ch.period);
    if (c != 2) {
        const uint32_t envelope = reg8(EnvelopeByte[c]);
        ch.volume = envelope >> 4;
        ch.envelopeTimer = envelope & 7;
    }
    if (c == 2) ch.position = 0;
    if (c == 3) ch.position = 0x7FFF;
    publishActive();
    // Has to follow the volume reload, because the test reads ch.volume.
    if (silentUntilRestart(c)) ch.countdown = Idle;
    if (c == 0) {
        const uint32_t control = reg8(0x060);
        ch.sweepShadow = rateOf(0);
        ch.sweepTimer = (control >> 4) & 7;
        if (ch.sweepTimer == 0) ch.sweepTimer = 8;
        ch.sweepOn = (control & 0x77) != 0;
        // With a non-zero shift the first sweep result is tested at once: rate 1500, rising with
        // shift 1, gives 2250 and silences the note before it sounds.
        if ((control & 7) && sweepNext() > 2047) channelOff(0);
    }
    ch.output = channelLevel(c);
}

// Moves the position only; soundUnitCatchUp then derives the level and compares it with the old
// one.
void stepChannel(int c) {
    SoundChannelRecord& ch = U.channel[c];
    switch (c) {
    case 0: case 1: ch.position = (ch.position + 1) & 7; break;
    case 2: ch.position = (ch.position + 1) & ((reg8(0x070) & 0x20) ? 63 : 31); break;
    default: {
        // The XOR of the two low bits enters at bit 14, so 0x7FFF becomes 0x3FFF. In short mode it
        // also replaces bit 6, which makes the pattern repeat much sooner. A register of 0 would
        // stay 0, which is why restart sets every bit.
        const uint32_t feedback = (ch.position ^ (ch.position >> 1)) & 1;
        ch.position = (ch.position >> 1) | (feedback << 14);
        if (reg8(0x07C) & 0x08) ch.position = (ch.position & ~0x40u) | (feedback << 6);
        break;
    }
    }
}

void clockLength() {
    for (int c = 0; c < 4; ++c) {
        SoundChannelRecord& ch = U.channel[c];
        // Skipping a length of 0 keeps the decrement from wrapping. The count runs even for a
        // channel that is off.
        if (!(reg8(RateOffset[c] + 1) & 0x40) || ch.length == 0) continue;
        if (--ch.length == 0) channelOff(c);
    }
}

void clockSweep() {
    SoundChannelRecord& ch = U.channel[0];
    if (!(U.active & 1) || !ch.sweepOn) return;
    if (ch.sweepTimer > 1) {
        --ch.sweepTimer;
        return;
    }
    const uint32_t control = reg8(0x060);
    const uint32_t time = (control >> 4) & 7;
    // A time of 0 reloads the timer as 8 but leaves the rate unchanged.
    ch.sweepTimer = time ? time : 8;
    if (!time) return;
    const uint32_t next = sweepNext();
    if (next > 2047) {
        channelOff(0);
        return;
    }
    // Shift 0 never writes the rate, yet the overflow test above still applies: rising from 1024
    // gives 2048 and stops the channel.
    if (control & 7) {
        ch.sweepShadow = next;
        setRate(0, next);
        // Tests the following result too. From 1200 with shift 1 the rate becomes 1800, and since
        // 2700 would come next the channel stops right away.
        if (sweepNext() > 2047) channelOff(0);
    }
}

void clockEnvelopes() {
    for (int c : {0, 1, 3}) {
        SoundChannelRecord& ch = U.channel[c];
        const uint32_t envelope = reg8(EnvelopeByte[c]);
        if (!(U.active & (1u << c)) || !(envelope & 7)) continue;
        if (ch.envelopeTimer > 1) {
            --ch.envelopeTimer;
            continue;
        }
        ch.envelopeTimer = envelope & 7;
        if ((envelope & 8) && ch.volume < 15) ++ch.volume;
        if (!(envelope & 8) && ch.volume > 0) --ch.volume;
        // A falling envelope that has reached 0 cannot be heard again without a restart, so its
        // steps stop being walked.
        if (silentUntilRestart(c)) ch.countdown = Idle;
        ch.output = channelLevel(c);
    }
}

// Of the 512 steps a second, lengths take every second one (256 Hz), the sweep two in eight (128
// Hz) and the envelopes one in eight (64 Hz).
void sequencerStep() {
    const uint32_t step = U.sequencerStep;
    if ((step & 1) == 0) clockLength();
    if (step == 2 || step == 6) clockSweep();
    if (step == 7) clockEnvelopes();
    U.sequencerStep = (step + 1) & 7;
}

// Turning the master enable off: channels 1-4 stop and their registers clear.
void masterOff() {
    // The clear ends before 0x082, so the mixing control, bias and wave RAM survive. Channels need
    // Idle set again because a zeroed countdown would count as due.
    for (int c = 0; c < 4; ++c) {
        U.channel[c] = SoundChannelRecord{};
        U.channel[c].countdown = Idle;
    }
    U.active = 0;
    std::memset(U.raw, 0, 0x082 - Base);
    std::memset(IoRegisters + Base, 0, 0x082 - Base);
}

// Dividing by 8 rather than 512 leaves the average times 64. A steady level of 768 sums to 393216;
// less Middle's 262144 and shifted, that is 16384, or 256 * 64.
void emitFrame() {
    // Centred on the middle of the 10-bit range; the stream removes what bias remains.
    constexpr int32_t Middle = 0x200 * static_cast<int32_t>(SoundFrameCycles);
    soundStreamPush((U.sumLeft - Middle) >> 3, (U.sumRight - Middle) >> 3);
    U.sumLeft = 0;
    U.sumRight = 0;
    U.frameCycles = 0;
}

}  // namespace

namespace {

// The mix's settings, taken from the registers when they change, so that a
// new level (at every channel step and FIFO sample) is a few sums.
struct MixSettings {
    int32_t psgRight[4], psgLeft[4];    // channel c's factor per side: 0 or the side's volume + 1
    int32_t psgShift;
    int32_t fifoRight[2], fifoLeft[2];  // 0, 2 (50 %) or 4 (100 %)
    int32_t bias;
    uint32_t resolution;
    bool master;
};
MixSettings Mix;

// Must run after U.raw changes and before soundUnitMixChanged, which reads only these cached
// values.
void mixSettingsUpdate() {
    const uint32_t control = reg16(0x080);
    const uint32_t mixing = reg16(0x082);
    // Volumes 0-7 become factors 1-8, so volume 0 is quiet but not silent.
    const int32_t right = static_cast<int32_t>((control & 7) + 1), left = static_cast<int32_t>(((control >> 4) & 7) + 1);
    for (int c = 0; c < 4; ++c) {
        Mix.psgRight[c] = (control & (0x100u << c)) ? right : 0;
        Mix.psgLeft[c] = (control & (0x1000u << c)) ? left : 0;
    }
    constexpr int32_t PsgShift[4] = {2, 1, 0, 0};
    // Codes 0 to 2 give a quarter, a half and the full level; code 3 is treated as full.
    Mix.psgShift = PsgShift[mixing & 3];
    const int32_t a = (mixing & 4) ? 4 : 2, b = (mixing & 8) ? 4 : 2;
    Mix.fifoRight[0] = (mixing & 0x0100) ? a : 0;
    Mix.fifoLeft[0] = (mixing & 0x0200) ? a : 0;
    Mix.fifoRight[1] = (mixing & 0x1000) ? b : 0;
    Mix.fifoLeft[1] = (mixing & 0x2000) ? b : 0;
    Mix.bias = static_cast<int32_t>(reg16(0x088) & 0x3FE);
    // Clears one to four low bits of the output, leaving 9 to 6 significant bits.
    Mix.resolution = ~((2u << (reg8(0x089) >> 6)) - 1);
    Mix.master = masterOn();
}

// The bias goes in before the clamp, so it decides where clipping starts: a mix of 600 on a bias
// of 512 is held at 1023, then masked to 1022 at the finest resolution.
inline int32_t clampLevel(int32_t v) {
    v += Mix.bias;
    v = v < 0 ? 0 : v > 0x3FF ? 0x3FF : v;
    return static_cast<int32_t>(static_cast<uint32_t>(v) & Mix.resolution);
}

}  // namespace

void soundUnitMixChanged() {
    if (!Mix.master) {
        U.levelLeft = U.levelRight = clampLevel(0);
        return;
    }
    int32_t right = 0, left = 0;
    for (int c = 0; c < 4; ++c) {
        const int32_t level = static_cast<int32_t>(U.channel[c].output);
        right += level * Mix.psgRight[c];
        left += level * Mix.psgLeft[c];
    }
    // Shifted before the FIFO samples are added, so that this ratio scales only the four channels.
    right >>= Mix.psgShift;
    left >>= Mix.psgShift;
    right += U.fifoSample[0] * Mix.fifoRight[0] + U.fifoSample[1] * Mix.fifoRight[1];
    left += U.fifoSample[0] * Mix.fifoLeft[0] + U.fifoSample[1] * Mix.fifoLeft[1];
    U.levelLeft = clampLevel(left);
    U.levelRight = clampLevel(right);
}

void soundUnitCatchUp() {
    uint32_t cycles = soundPendingCycles;
    soundPendingCycles = 0;
    // Can be read once, since nothing in the loop changes the master bit. With it off the
    // sequencer stands still.
    const bool sequencing = masterOn();
    while (cycles) {
        // The span ends at the nearest event and never crosses an output frame, so the levels hold
        // throughout and a frame closes at exactly 512 cycles.
        int32_t span = static_cast<int32_t>(SoundFrameCycles - U.frameCycles);
        if (static_cast<uint32_t>(span) > cycles) span = static_cast<int32_t>(cycles);
        for (const SoundChannelRecord& ch : U.channel)
            if (ch.countdown < span) span = ch.countdown;
        if (sequencing && U.sequencerCountdown < span) span = U.sequencerCountdown;
        // Guarantees progress if a countdown is already 0 or negative.
        if (span < 1) span = 1;
        U.sumLeft += U.levelLeft * span;
        U.sumRight += U.levelRight * span;
        U.frameCycles += static_cast<uint32_t>(span);
        cycles -= static_cast<uint32_t>(span);
        bool changed = false;
        for (int c = 0; c < 4; ++c) {
            SoundChannelRecord& ch = U.channel[c];
            // Parked channels are not counted down, so they stay at Idle however long they wait.
            if (ch.countdown >= Idle) continue;
            ch.countdown -= span;
            if (ch.countdown > 0) continue;
            ch.countdown += static_cast<int32_t>(ch.period);
            stepChannel(c);
            const uint32_t level = channelLevel(c);
            if (level != ch.output) {
                ch.output = level;
                changed = true;
            }
        }
        if (sequencing) {
            U.sequencerCountdown -= span;
            if (U.sequencerCountdown <= 0) {
                U.sequencerCountdown += SequencerCycles;
                sequencerStep();
                // Set without comparing, as a sequencer step may have changed or cleared outputs
                // itself.
                changed = true;
            }
        }
        // The span was summed before this, so new levels count only from the next span.
        if (changed) soundUnitMixChanged();
        if (U.frameCycles >= SoundFrameCycles) emitFrame();
    }
}

// Stores the raw byte before the switch because the helpers called there read U.raw. The image
// gets only the bits each case lets through, so write-only fields read as 0.
void soundUnitWrite8(uint32_t o, uint32_t v) {
    v &= 0xFF;
    // While the master enable is off, the channel and volume registers below 0x082 ignore writes.
    if (o < 0x082 && !masterOn()) return;
    const uint32_t old = reg8(o);
    U.raw[o - Base] = static_cast<uint8_t>(v);
    switch (o) {
    case 0x060: image8(o, v & 0x7F); break;
    case 0x062: case 0x068:
        // Stored as clocks remaining: a field of 0 gives 64 and 63 gives 1.
        U.channel[o == 0x062 ? 0 : 1].length = 64 - (v & 63);
        image8(o, v & 0xC0);
        break;
    case 0x078:
        U.channel[3].length = 64 - (v & 63);
        image8(o, 0);
        break;
    case 0x063: case 0x069: case 0x079:
        image8(o, v);
        if ((v & 0xF8) == 0) channelOff(o == 0x063 ? 0 : o == 0x069 ? 1 : 3);
        break;
    case 0x064: case 0x06C: case 0x074:
        image8(o, 0);
        // Registers of neighbouring channels lie 8 bytes apart, so 0x06C gives index 1 and 0x074
        // index 2.
        U.channel[(o - 0x064) >> 3].period = periodOf(static_cast<int>((o - 0x064) >> 3));
        break;
    case 0x065: case 0x06D: case 0x075: case 0x07D: {
        const int c = static_cast<int>((o - 0x065) >> 3);
        image8(o, v & 0x40);
        // The restart bit is a trigger and is not kept. The period is refreshed before restart
        // runs.
        U.raw[o - Base] = static_cast<uint8_t>(v & 0x7F);
        U.channel[c].period = periodOf(c);
        if (v & 0x80) restart(c);
        break;
    }
    case 0x070:
        image8(o, v & 0xE0);
        if (!(v & 0x80)) channelOff(2);
        // Switching the play bank also switches the bank the CPU sees, so its image has to be
        // copied again.
        if ((old ^ v) & 0x40) soundUnitRebuildImage();
        break;
    case 0x072:
        U.channel[2].length = 256 - v;
        image8(o, 0);
        break;
    case 0x073:
        image8(o, v & 0xE0);
        if (v & 0xE0) channelWake(2);
        break;
    case 0x07C:
        image8(o, v);
        U.channel[3].period = periodOf(3);
        break;
    case 0x080: image8(o, v & 0x77); break;
    case 0x081: image8(o, v); break;
    case 0x082: image8(o, v & 0x0F); break;
    case 0x083:
        U.raw[o - Base] = static_cast<uint8_t>(v & 0x77);
        image8(o, v & 0x77);
        break;
    case 0x084:
        U.raw[o - Base] = static_cast<uint8_t>(v & 0x80);
        if ((old & 0x80) && !(v & 0x80)) masterOff();
        if (!(old & 0x80) && (v & 0x80)) {
            // Enabling starts the sequence afresh, with its first step a full SequencerCycles
            // away.
            U.sequencerStep = 0;
            U.sequencerCountdown = SequencerCycles;
        }
        publishActive();
        break;
    case 0x088: image8(o, v & 0xFE); break;
    case 0x089: image8(o, v & 0xC3); break;
    default:
        if (o >= 0x090 && o < 0x0A0) {
            // The CPU reaches the bank not selected for play.
            U.waveRam[((reg8(0x070) >> 6) & 1) ^ 1][o - 0x090] = static_cast<uint8_t>(v);
            image8(o, v);
        } else {
            image8(o, 0);
        }
        break;
    }
    // Recomputed for every register, since duty, wave control and volume writes can change a level
    // without a channel step.
    for (int c = 0; c < 4; ++c) U.channel[c].output = channelLevel(c);
    mixSettingsUpdate();
    soundUnitMixChanged();
}

// The sample is held in the mix until the next one replaces it.
void soundUnitFifoSample(int fifo, int32_t sample) {
    U.fifoSample[fifo] = sample;
    soundUnitMixChanged();
}

void soundUnitReset() {
    U = SoundUnitRecord{};
    // A zeroed countdown would make silent channels look due at every span.
    for (SoundChannelRecord& ch : U.channel) ch.countdown = Idle;
    U.sequencerCountdown = SequencerCycles;
    // SOUNDBIAS starts at the middle of the output range.
    U.raw[0x089 - Base] = 0x02;
    soundPendingCycles = 0;
    mixSettingsUpdate();
    soundUnitMixChanged();
}

void soundUnitRebuildImage() {
    const uint8_t* bank = U.waveRam[((reg8(0x070) >> 6) & 1) ^ 1];
    std::memcpy(IoRegisters + 0x090, bank, 16);
}

void soundUnitRestored() {
    for (int c = 0; c < 4; ++c) {
        SoundChannelRecord& ch = U.channel[c];
        ch.period = periodOf(c);
        // Also overrides whatever countdown was loaded for a channel that is off.
        if (!(U.active & (1u << c))) ch.countdown = Idle;
        ch.output = channelLevel(c);
    }
    publishActive();
    soundUnitRebuildImage();
    mixSettingsUpdate();
    soundUnitMixChanged();
}
