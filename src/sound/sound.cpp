// The sound registers and the direct-sound stream. Of the six sound sources
// only channel A is heard; the other registers are kept in the image with the
// console's masks so that a game reads back what it wrote.
#include "sound/sound.h"

#include <cstring>

#include "bus/dma.h"
#include "bus/memory.h"
#include "sound/sound_output.h"

FifoStateRecord FifoState[2];
uint8_t WaveBuffer[WaveBufferCapacity];
uint32_t waveFill;

namespace {

// SOUNDCNT_X low byte: the four channel-on flags.
constexpr uint32_t SoundcntX = 0x084;

void setChannelOn(uint32_t bit) { IoRegisters[SoundcntX] |= static_cast<uint8_t>(bit); }

void fifoReset(FifoStateRecord& f) {
    f.readPosition = 0;
    f.writePosition = 0;
    f.count = 0;
    f.currentSample = 0;
}

void soundcntHWrite(uint32_t v) {
    FifoStateRecord& a = FifoState[FifoA];
    FifoStateRecord& b = FifoState[FifoB];
    if (v & 0x0800) {
        fifoReset(a);
        // waveFill stays: the next push carries zeros up to the old fill.
        std::memset(WaveBuffer, 0, sizeof WaveBuffer);
    }
    a.enabled = (v & 0x0300) ? 1 : 0;
    a.timer = (v >> 10) & 1;
    if (v & 0x8000) fifoReset(b);
    b.enabled = (v & 0x3000) ? 1 : 0;
    b.timer = (v >> 14) & 1;
    // The two FIFO reset bits are write-only: a game that reads SOUNDCNT_H back
    // and writes it again must not reset its FIFOs each time.
    ioImageWrite16(0x082, static_cast<uint16_t>(v & 0x770F));
}

void fifoAWrite(uint32_t v) {
    FifoStateRecord& a = FifoState[FifoA];
    WaveBuffer[waveFill] = static_cast<uint8_t>(v);
    WaveBuffer[waveFill + 1] = static_cast<uint8_t>(v >> 8);
    waveFill += 2;
    // Compared with >=: a wave buffer made smaller since the fill began still pushes.
    const uint32_t block = soundBlockSize();
    if (waveFill >= block) {
        pushWaveBlock(WaveBuffer);
        waveFill = 0;
    }
    a.count += 2;
    a.writePosition = (a.writePosition + 2) & 31;
}

void fifoBWrite() {
    FifoStateRecord& b = FifoState[FifoB];
    b.count += 2;
    b.writePosition = (b.writePosition + 2) & 31;
}

}  // namespace

void soundByteWrite(uint32_t o, uint32_t v) {
    v &= 0xFF;
    uint8_t* io = IoRegisters;
    switch (o) {
    case 0x060: io[o] = static_cast<uint8_t>(v & 0x7F); break;
    case 0x062: case 0x063: case 0x064:
    case 0x068: case 0x069: case 0x06C:
    case 0x072: case 0x074:
    case 0x079: case 0x07C:
    case 0x081:
        io[o] = static_cast<uint8_t>(v);
        break;
    case 0x065:
        io[o] = static_cast<uint8_t>(v & 0xC7);
        if (v & 0x80) setChannelOn(1);
        break;
    case 0x06D:
        io[o] = static_cast<uint8_t>(v & 0xC7);
        if (v & 0x80) setChannelOn(2);
        break;
    case 0x070:
        io[o] = static_cast<uint8_t>(v & 0xE0);
        if (!(v & 0x80)) io[SoundcntX] &= static_cast<uint8_t>(~4u);
        break;
    case 0x073: io[o] = static_cast<uint8_t>(v & 0xE0); break;
    case 0x075:
        io[o] = static_cast<uint8_t>(v & 0xC7);
        if ((v & 0x80) && (io[0x070] & 0x80)) setChannelOn(4);
        break;
    case 0x078: io[o] = static_cast<uint8_t>(v & 0x3F); break;
    case 0x07D:
        io[o] = static_cast<uint8_t>(v & 0xC0);
        if (v & 0x80) setChannelOn(8);
        break;
    case 0x080: io[o] = static_cast<uint8_t>(v & 0x77); break;
    case SoundcntX:
        // No sound ever ends here, so the channel-on flags only ever get set.
        io[o] = static_cast<uint8_t>((io[o] & 0x0F) | (v & 0x80));
        break;
    default:
        // Unused bytes, SOUNDCNT_H (halfword only) and wave RAM: a byte write never reaches them.
        break;
    }
}

void soundHalfWrite(uint32_t o, uint32_t v) {
    v &= 0xFFFF;
    switch (o) {
    case 0x082: soundcntHWrite(v); return;
    case 0x088: ioImageWrite16(0x088, static_cast<uint16_t>(v & 0xC3FF)); return;
    case 0x090: case 0x092: case 0x094: case 0x096: case 0x098: case 0x09A: case 0x09C: case 0x09E:
        ioImageWrite16(o, static_cast<uint16_t>(v));
        return;
    case 0x0A0: case 0x0A2:
        if (soundOn) fifoAWrite(v);
        ioImageWrite16(o, static_cast<uint16_t>(v));
        return;
    case 0x0A4: case 0x0A6:
        if (soundOn) fifoBWrite();
        ioImageWrite16(o, static_cast<uint16_t>(v));
        return;
    default: return;
    }
}

void fifoTimerHook(int timer) {
    if (!soundOn) return;
    const uint32_t n = static_cast<uint32_t>(timer);
    if (FifoState[FifoA].enabled && FifoState[FifoA].timer == n) fifoStep(FifoA);
    if (FifoState[FifoB].enabled && FifoState[FifoB].timer == n) fifoStep(FifoB);
}

void fifoStep(int channel) {
    FifoStateRecord& f = FifoState[channel];
    if (!f.enabled) {
        f.currentSample = 0;
        return;
    }
    const uint32_t first = channel == FifoA ? 0x0A0 : 0x0A4;
    if (f.count <= 16) dmaStartCheck(3, channel == FifoA ? 1u << 1 : 1u << 2);
    if (f.count <= 16) {
        // Nothing came: sixteen bytes of silence keep the stream (and channel A's blocks) going.
        for (int i = 0; i < 4; ++i) {
            soundHalfWrite(first, 0);
            soundHalfWrite(first + 2, 0);
        }
    }
    f.currentSample = 0;
    f.readPosition = (f.readPosition + 1) & 31;
    f.count -= 1;
}

void soundReset() {
    for (uint32_t o = 0x090; o < 0x0A0; o += 2) {
        IoRegisters[o] = 0x00;
        IoRegisters[o + 1] = 0xFF;
    }
}
