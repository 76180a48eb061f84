// The sound unit's state section: fixed little-endian words in the order below.
#include "sound/sound_state.h"

#include <cstring>

#include "bus/memory.h"
#include "sound/sound.h"
#include "sound/sound_unit.h"

namespace {

// The first four bytes decide how a section is taken: with this tag it is the full layout below,
// with any other bytes it counts as an older file.
constexpr uint8_t Tag[4] = {'S', 'N', 'D', '1'};
constexpr int32_t Idle = 1 << 30;

// The cursor moves on with each item and knows no end, so the caller's buffer must hold the whole
// section.
struct Writer {
    uint8_t* p;
    void word(uint32_t v) {
        // Low byte first on any host: 0x0102 goes out as 02 01 00 00.
        for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    }
    void bytes(const uint8_t* b, uint32_t n) {
        std::memcpy(p, b, n);
        p += n;
    }
};

struct Reader {
    const uint8_t* p;
    uint32_t word() {
        uint32_t v = 0;
        // The cast comes before the shift because a plain byte would widen to a signed int, and a
        // top byte of 0x80 or more would reach its sign bit.
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
        return v;
    }
    void bytes(uint8_t* b, uint32_t n) {
        std::memcpy(b, p, n);
        p += n;
    }
};

// The layout, shared by the writer and the reader.
template <typename Io, typename Word, typename Bytes>
void walk(Io& io, Word word, Bytes bytes) {
    // The callbacks get references to the live fields: the writer copies out of them, the reader
    // assigns to them. The order of the calls is the file format, so moving, adding or dropping
    // one makes files already written read wrongly.
    SoundUnitRecord& u = SoundUnit;
    for (SoundChannelRecord& ch : u.channel) {
        // Signed fields pass as unsigned references so that one callback serves both directions;
        // the bits stay as they are.
        word(io, reinterpret_cast<uint32_t&>(ch.countdown));
        word(io, ch.position);
        word(io, ch.output);
        word(io, ch.volume);
        word(io, ch.envelopeTimer);
        word(io, ch.length);
        word(io, ch.sweepShadow);
        word(io, ch.sweepTimer);
        word(io, ch.sweepOn);
    }
    bytes(io, u.raw, sizeof u.raw);
    bytes(io, &u.waveRam[0][0], sizeof u.waveRam);
    word(io, u.active);
    word(io, reinterpret_cast<uint32_t&>(u.sequencerCountdown));
    word(io, u.sequencerStep);
    word(io, reinterpret_cast<uint32_t&>(u.fifoSample[0]));
    word(io, reinterpret_cast<uint32_t&>(u.fifoSample[1]));
    word(io, u.frameCycles);
    word(io, reinterpret_cast<uint32_t&>(u.sumLeft));
    word(io, reinterpret_cast<uint32_t&>(u.sumRight));
    word(io, soundPendingCycles);
    for (FifoStateRecord& f : FifoState) {
        // Byte fields travel as whole words through locals, since a word reference cannot bind to
        // them.
        uint32_t enabled = f.enabled, sample = f.currentSample;
        word(io, enabled);
        word(io, f.timer);
        word(io, f.readPosition);
        word(io, f.writePosition);
        word(io, reinterpret_cast<uint32_t&>(f.count));
        word(io, sample);
        bytes(io, f.bytes, sizeof f.bytes);
        // When writing, this puts back the value just taken; when reading, it is where the new
        // value lands, cut to its low byte.
        f.enabled = static_cast<uint8_t>(enabled);
        f.currentSample = static_cast<uint8_t>(sample);
    }
}

bool inRange(uint32_t v, uint32_t low, uint32_t high) { return v >= low && v <= high; }

}  // namespace

void soundStateWrite(uint8_t* out) {
    std::memcpy(out, Tag, 4);
    Writer w{out + 4};
    walk(w, [](Writer& x, uint32_t& v) { x.word(v); }, [](Writer& x, uint8_t* b, uint32_t n) { x.bytes(b, n); });
}

bool soundStateCheck(const uint8_t* in) {
    // Without the tag there is nothing to check: soundStateRead then builds the state from the
    // register image.
    if (std::memcmp(in, Tag, 4) != 0) return true;
    // Read into copies, checked field by field; nothing live changes.
    const SoundUnitRecord unit = SoundUnit;
    FifoStateRecord fifos[2] = {FifoState[0], FifoState[1]};
    const uint32_t pending = soundPendingCycles;
    Reader r{in + 4};
    // The walk fills the live records themselves; the copies taken above hold the old state
    // meanwhile. Nothing may step the unit until they are put back.
    walk(r, [](Reader& x, uint32_t& v) { v = x.word(); }, [](Reader& x, uint8_t* b, uint32_t n) { x.bytes(b, n); });
    bool ok = true;
    for (int c = 0; c < 4; ++c) {
        const SoundChannelRecord& ch = SoundUnit.channel[c];
        ok = ok && (ch.countdown == Idle || inRange(static_cast<uint32_t>(ch.countdown), 1, 16 * 2048 << 16)) &&
             ch.position <= 0x7FFF && ch.output <= 15 && ch.volume <= 15 && ch.envelopeTimer <= 7 && ch.length <= 256 &&
             ch.sweepShadow <= 2047 && ch.sweepTimer <= 8 && ch.sweepOn <= 1;
    }
    const SoundUnitRecord& u = SoundUnit;
    // Adding 128 moves a signed sample to 0..255: -128 becomes 0, while -129 becomes -1, a huge
    // unsigned value that fails. A negative sum fails the same way.
    ok = ok && u.active <= 15 && inRange(static_cast<uint32_t>(u.sequencerCountdown), 1, SequencerCycles) &&
         u.sequencerStep <= 7 && inRange(static_cast<uint32_t>(u.fifoSample[0] + 128), 0, 255) &&
         inRange(static_cast<uint32_t>(u.fifoSample[1] + 128), 0, 255) && u.frameCycles < SoundFrameCycles &&
         inRange(static_cast<uint32_t>(u.sumLeft), 0, 0x3FF * SoundFrameCycles) &&
         inRange(static_cast<uint32_t>(u.sumRight), 0, 0x3FF * SoundFrameCycles) && soundPendingCycles < 1u << 24;
    for (const FifoStateRecord& f : FifoState)
        ok = ok && f.enabled <= 1 && f.timer <= 1 && f.readPosition <= 31 && f.writePosition <= 31 &&
             inRange(static_cast<uint32_t>(f.count), 0, FifoCapacity);
    // Reached on success and failure alike, so there must be no early return above.
    SoundUnit = unit;
    FifoState[0] = fifos[0];
    FifoState[1] = fifos[1];
    soundPendingCycles = pending;
    return ok;
}

// No range is tested here, so soundStateCheck has to accept the section first.
void soundStateRead(const uint8_t* in) {
    SoundUnitRecord& u = SoundUnit;
    if (std::memcmp(in, Tag, 4) != 0) {
        // An older file: the registers as its image shows them, every channel
        // silent, FIFO B empty, FIFO A's count within the FIFO.
        soundUnitReset();
        // IoRegisters must already hold the loaded image.
        std::memcpy(u.raw, IoRegisters + 0x060, sizeof u.raw);
        // Only the master enable, bit 7, survives; the channel status bits go, as no channel is
        // sounding.
        u.raw[0x084 - 0x060] &= 0x80;
        // Bit 6 selects the bank being played, and the register window shows the other one: with
        // bit 6 clear, the 16 bytes go to bank 1.
        std::memcpy(u.waveRam[((u.raw[0x070 - 0x060] >> 6) & 1) ^ 1], IoRegisters + 0x090, 16);
        // FIFO A keeps its positions and its clamped count, but the bytes it holds become silence.
        FifoStateRecord& a = FifoState[FifoA];
        if (a.count < 0) a.count = 0;
        if (a.count > static_cast<int32_t>(FifoCapacity)) a.count = FifoCapacity;
        std::memset(a.bytes, 0, sizeof a.bytes);
        const uint32_t soundcntH = IoRegisters[0x082] | (IoRegisters[0x083] << 8);
        FifoStateRecord& b = FifoState[FifoB];
        b = FifoStateRecord{};
        // The same bits as in fifoControl: 0x7000 gives enabled 1 and timer 1.
        b.enabled = (soundcntH & 0x3000) ? 1 : 0;
        b.timer = (soundcntH >> 14) & 1;
    } else {
        Reader r{in + 4};
        walk(r, [](Reader& x, uint32_t& v) { v = x.word(); }, [](Reader& x, uint8_t* b, uint32_t n) { x.bytes(b, n); });
    }
    soundUnitRestored();
}
