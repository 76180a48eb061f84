// The sound registers and the direct-sound FIFOs. Every write that changes
// what the unit plays first steps the unit up to now, so that the change is
// heard from its moment on.
#include "sound/sound.h"

#include <cstring>

#include "bus/dma.h"
#include "bus/memory.h"
#include "sound/sound_output.h"
#include "sound/sound_stream.h"
#include "sound/sound_unit.h"

FifoStateRecord FifoState[2];
uint8_t WaveBuffer[WaveBufferCapacity];
uint32_t waveFill;

namespace {

void fifoReset(FifoStateRecord& f) {
    f.readPosition = 0;
    f.writePosition = 0;
    f.count = 0;
    f.currentSample = 0;
    std::memset(f.bytes, 0, sizeof f.bytes);
}

void fifoControl(uint32_t v) {
    FifoStateRecord& a = FifoState[FifoA];
    FifoStateRecord& b = FifoState[FifoB];
    if (v & 0x0800) {
        fifoReset(a);
        // waveFill stays: the next push carries zeros up to the old fill.
        std::memset(WaveBuffer, 0, sizeof WaveBuffer);
        soundUnitFifoSample(FifoA, 0);
    }
    a.enabled = (v & 0x0300) ? 1 : 0;
    a.timer = (v >> 10) & 1;
    if (v & 0x8000) {
        fifoReset(b);
        soundUnitFifoSample(FifoB, 0);
    }
    b.enabled = (v & 0x3000) ? 1 : 0;
    b.timer = (v >> 14) & 1;
}

// A byte into a FIFO; a full FIFO drops it. Channel A's bytes also go to the WaveBuffer.
void fifoByte(int channel, uint32_t v) {
    FifoStateRecord& f = FifoState[channel];
    if (f.count < static_cast<int32_t>(FifoCapacity)) {
        f.bytes[f.writePosition] = static_cast<uint8_t>(v);
        f.writePosition = (f.writePosition + 1) & 31;
        ++f.count;
    }
    if (channel == FifoA && waveFill < WaveBufferCapacity) WaveBuffer[waveFill++] = static_cast<uint8_t>(v);
}

// After a write to FIFO A: a full block goes to the loop player. Compared
// with >=: a wave buffer made smaller since the fill began still pushes.
void waveBlockCheck() {
    if (waveFill >= soundBlockSize()) {
        pushWaveBlock(WaveBuffer);
        waveFill = 0;
    }
}

bool fifoOffset(uint32_t o) { return o >= 0x0A0 && o < 0x0A8; }

// Registers of channels 1-4, SOUNDCNT_L and SOUNDCNT_X: dropped while sound is off.
bool liveOnlyWithSound(uint32_t o) { return o < 0x082 || o == 0x084 || o == 0x085; }

}  // namespace

void soundByteWrite(uint32_t o, uint32_t v) {
    v &= 0xFF;
    if (fifoOffset(o)) {
        if (soundOn) {
            fifoByte(o < 0x0A4 ? FifoA : FifoB, v);
            waveBlockCheck();
        }
        IoRegisters[o] = static_cast<uint8_t>(v);
        return;
    }
    if (!soundOn && liveOnlyWithSound(o)) return;
    soundUnitCatchUp();
    if (o == 0x082) fifoControl((IoRegisters[0x083] << 8) | v);
    if (o == 0x083) fifoControl((v << 8) | IoRegisters[0x082]);
    soundUnitWrite8(o, v);
}

void soundHalfWrite(uint32_t o, uint32_t v) {
    v &= 0xFFFF;
    if (fifoOffset(o)) {
        if (soundOn) {
            fifoByte(o < 0x0A4 ? FifoA : FifoB, v & 0xFF);
            fifoByte(o < 0x0A4 ? FifoA : FifoB, v >> 8);
            waveBlockCheck();
        }
        ioImageWrite16(o, static_cast<uint16_t>(v));
        return;
    }
    if (!soundOn && liveOnlyWithSound(o)) return;
    soundUnitCatchUp();
    if (o == 0x082) fifoControl(v);
    soundUnitWrite8(o, v & 0xFF);
    soundUnitWrite8(o + 1, v >> 8);
}

void fifoTimerHook(int timer) {
    if (!soundOn || !(IoRegisters[0x084] & 0x80)) return;
    const uint32_t n = static_cast<uint32_t>(timer);
    const bool a = FifoState[FifoA].enabled && FifoState[FifoA].timer == n;
    const bool b = FifoState[FifoB].enabled && FifoState[FifoB].timer == n;
    if (!a && !b) return;
    soundUnitCatchUp();
    if (a) fifoStep(FifoA);
    if (b) fifoStep(FifoB);
}

void fifoStep(int channel) {
    FifoStateRecord& f = FifoState[channel];
    if (!f.enabled) {
        f.currentSample = 0;
        return;
    }
    if (f.count > 0) {
        f.currentSample = f.bytes[f.readPosition];
        f.readPosition = (f.readPosition + 1) & 31;
        --f.count;
        soundUnitFifoSample(channel, static_cast<int8_t>(f.currentSample));
    }
    if (f.count <= 16) dmaStartCheck(3, channel == FifoA ? 1u << 1 : 1u << 2);
    if (f.count <= 16 && soundMixer == SoundMixerClassic) {
        // The loop player's stream goes on with sixteen bytes of silence.
        for (int i = 0; i < 16; ++i) fifoByte(channel, 0);
        waveBlockCheck();
    }
}

void soundReset() {
    // The FIFOs keep their set-up but not the bytes of the game before.
    for (FifoStateRecord& f : FifoState) fifoReset(f);
    soundUnitReset();
    soundStreamClear();
    for (int bank = 0; bank < 2; ++bank)
        for (uint32_t i = 0; i < 16; i += 2) {
            SoundUnit.waveRam[bank][i] = 0x00;
            SoundUnit.waveRam[bank][i + 1] = 0xFF;
        }
    soundUnitRebuildImage();
}
