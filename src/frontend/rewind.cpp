// The rewind ring. The newest image is kept whole in `current`; every older
// frame is an entry holding, LZ4-compressed, the blocks in which it differs
// from the next newer image, each as (offset, length, the two images' bytes
// exclusive-or'ed), so that applying an entry to `current` gives the older
// image. A capture compares the machine's memories with `current` in place,
// block by block, and copies only what changed: the memories are never
// copied whole. Entries lie one after another in a byte ring; the oldest are
// dropped to make room.
#include "frontend/rewind.h"

#include <lz4.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "bus/backup.h"
#include "frontend/save_state.h"

uint32_t rewindSetting = Rewind60s;

namespace {

// Small enough that a few changed bytes cost little, large enough that the
// comparison's calls stay few.
constexpr uint32_t BlockSize = 512;
constexpr uint32_t SpanSize = 16 * BlockSize;
// LZ4's faster setting: the differences are mostly zeros, and it costs a few
// per cent in size for a good part of the compression's time (bench-rewind).
constexpr int Acceleration = 8;
constexpr uint32_t RecordHeader = 6;  // 32-bit offset, 16-bit length
constexpr uint32_t MaxBlocks = (StateFileSize + BlockSize - 1) / BlockSize + 2 * (StateMemoryBlockCount + 2);
constexpr size_t DeltaCapacity = size_t{StateFileSize} + size_t{MaxBlocks} * RecordHeader;

struct Entry {
    uint32_t offset, size;
};

struct Segment {
    uint32_t offset;
    const uint8_t* source;
    uint32_t size;
};

uint32_t frameLimit;  // entries kept at most; 0 off
size_t memoryCap = RewindMemoryCap;
std::unique_ptr<uint8_t[]> current, headImage, delta, packed, data;
std::unique_ptr<Entry[]> entries;
size_t packedCapacity, dataCapacity, fixedBytes;
bool haveImage;
uint32_t first, count;  // oldest entry and number of entries
uint32_t head;          // where the next entry goes in data
size_t liveBytes;
size_t lastBytes;
std::atomic<uint32_t> depthShown{0};
LZ4_stream_t lz4Stream;
// backupChanges when the backup memories were last compared: they change
// only through the game's writes, which count there, so an unchanged count
// spares comparing their 136 KB.
uint32_t backupSeen;

void put32(uint8_t* out, uint32_t value) { std::memcpy(out, &value, 4); }
void put16(uint8_t* out, uint16_t value) { std::memcpy(out, &value, 2); }
uint32_t get32(const uint8_t* in) {
    uint32_t v;
    std::memcpy(&v, in, 4);
    return v;
}
uint16_t get16(const uint8_t* in) {
    uint16_t v;
    std::memcpy(&v, in, 2);
    return v;
}

// out = a ^ b, eight bytes at a time.
void xorInto(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < length; ++i) out[i] = a[i] ^ b[i];
}

void release() {
    current.reset();
    headImage.reset();
    delta.reset();
    packed.reset();
    data.reset();
    entries.reset();
    dataCapacity = 0;
    fixedBytes = 0;
}

void forget() {
    haveImage = false;
    first = count = head = 0;
    liveBytes = lastBytes = 0;
    depthShown.store(0, std::memory_order_relaxed);
}

Entry& entryAt(uint32_t i) { return entries[(first + i) % frameLimit]; }

void dropOldest() {
    liveBytes -= entryAt(0).size;
    first = (first + 1) % frameLimit;
    --count;
    if (count == 0) head = 0;
}

// Where an entry of n bytes (n at least 1) goes, the oldest entries dropped
// until it fits. Entries lie in order from the oldest: either all below head
// (the oldest starts below it), or from the oldest to the end of the ring and
// then from 0 to head (head at or below the oldest).
uint32_t placeEntry(uint32_t n) {
    if (count == frameLimit) dropOldest();
    for (;;) {
        if (count == 0) return n <= dataCapacity - head ? head : 0;
        const uint32_t oldest = entryAt(0).offset;
        if (oldest < head) {
            if (n <= dataCapacity - head) return head;
            if (n <= oldest) return 0;
        } else if (n <= oldest - head) {
            return head;
        }
        dropOldest();
    }
}

void pushEntry(const uint8_t* bytes, uint32_t n) {
    if (n > dataCapacity) {  // cannot be kept at all: the ring starts again from this image
        while (count) dropOldest();
        lastBytes = n;
        depthShown.store(0, std::memory_order_relaxed);
        return;
    }
    const uint32_t at = placeEntry(n);
    std::memcpy(data.get() + at, bytes, n);
    entries[(first + count) % frameLimit] = {at, n};
    ++count;
    head = at + n;
    liveBytes += n;
    lastBytes = n;
    depthShown.store(count, std::memory_order_relaxed);
}

// Applies the newest entry to current and drops it.
bool popNewest() {
    const Entry e = entryAt(count - 1);
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(data.get() + e.offset),
                                      reinterpret_cast<char*>(delta.get()), int(e.size), int(DeltaCapacity));
    --count;
    liveBytes -= e.size;
    head = count ? e.offset : 0;
    depthShown.store(count, std::memory_order_relaxed);
    if (n < 0) return false;
    for (size_t at = 0; at + RecordHeader <= size_t(n);) {
        const uint32_t offset = get32(delta.get() + at), length = get16(delta.get() + at + 4);
        at += RecordHeader;
        if (offset > StateFileSize || length > StateFileSize - offset || length > size_t(n) - at) return false;
        uint8_t* to = current.get() + offset;
        const uint8_t* from = delta.get() + at;
        for (uint32_t i = 0; i < length; ++i) to[i] ^= from[i];
        at += length;
    }
    return true;
}

// The image in file order: the head's parts from headImage, the memories from the machine.
int segments(Segment (&out)[StateMemoryBlockCount + 2]) {
    StateMemoryBlock blocks[StateMemoryBlockCount];
    stateMemoryBlocks(blocks);
    int n = 0;
    out[n++] = {0, headImage.get(), StateCpuSize};
    for (const StateMemoryBlock& b : blocks) out[n++] = {b.offset, b.memory, b.size};
    out[n++] = {StateTimersOffset, headImage.get() + StateTimersOffset, StateFileSize - StateTimersOffset};
    return n;
}

}  // namespace

const char* rewindSettingName(uint32_t setting) {
    static const char* const Names[RewindSettings] = {"Off", "30 s", "60 s", "3 min"};
    return setting < RewindSettings ? Names[setting] : "Off";
}

uint32_t rewindFramesFor(uint32_t setting) {
    static const uint32_t Seconds[RewindSettings] = {0, 30, 60, 180};
    if (setting >= RewindSettings) return 0;
    // Whole frames at 16,777,216 / 280,896 frames a second, rounded up.
    return uint32_t((uint64_t(Seconds[setting]) * 16777216 + 280895) / 280896);
}

void rewindConfigure(uint32_t frames, size_t capBytes) {
    release();
    forget();
    frameLimit = 0;
    memoryCap = capBytes;
    if (frames == 0) return;
    packedCapacity = size_t(LZ4_compressBound(int(DeltaCapacity)));
    fixedBytes = 2 * size_t{StateFileSize} + DeltaCapacity + packedCapacity + size_t{frames} * sizeof(Entry);
    // Room for at least one entry of the largest size, else the ring is of no use.
    if (capBytes < fixedBytes + packedCapacity) return;
    dataCapacity = capBytes - fixedBytes;
    if (dataCapacity > 0xFFFFFFFFu) dataCapacity = 0xFFFFFFFFu;
    // Left uninitialised: pages of the ring are only taken as they are written.
    current.reset(new uint8_t[StateFileSize]);
    headImage.reset(new uint8_t[StateFileSize]);
    delta.reset(new uint8_t[DeltaCapacity]);
    packed.reset(new uint8_t[packedCapacity]);
    data.reset(new uint8_t[dataCapacity]);
    entries.reset(new Entry[frames]);
    frameLimit = frames;
    LZ4_initStream(&lz4Stream, sizeof lz4Stream);
}

void rewindApplySetting() { rewindConfigure(rewindFramesFor(rewindSetting)); }

bool rewindOn() { return frameLimit != 0; }

void rewindDrop() { forget(); }

void rewindCapture() {
    if (frameLimit == 0) return;
    stateBuildImageHead(headImage.get());
    Segment parts[StateMemoryBlockCount + 2];
    const int n = segments(parts);
    if (!haveImage) {
        for (int i = 0; i < n; ++i) std::memcpy(current.get() + parts[i].offset, parts[i].source, parts[i].size);
        haveImage = true;
        lastBytes = 0;
        backupSeen = backupChanges;
        return;
    }
    const bool backupSame = backupChanges == backupSeen;
    backupSeen = backupChanges;
    uint8_t* out = delta.get();
    for (int i = 0; i < n; ++i) {
        const Segment& s = parts[i];
        if (backupSame && (s.offset == StateBackupOffset || s.offset == StateEepromOffset)) continue;
        // Most of the image is as it was: spans of many blocks are compared
        // first, and only a span that differs block by block.
        for (uint32_t span = 0; span < s.size; span += SpanSize) {
            const uint32_t spanLength = s.size - span < SpanSize ? s.size - span : SpanSize;
            if (std::memcmp(s.source + span, current.get() + s.offset + span, spanLength) == 0) continue;
            for (uint32_t off = span; off < span + spanLength; off += BlockSize) {
                const uint32_t length = span + spanLength - off < BlockSize ? span + spanLength - off : BlockSize;
                const uint8_t* from = s.source + off;
                uint8_t* to = current.get() + s.offset + off;
                if (std::memcmp(from, to, length) == 0) continue;
                put32(out, s.offset + off);
                put16(out + 4, uint16_t(length));
                out += RecordHeader;
                xorInto(out, from, to, length);
                std::memcpy(to, from, length);
                out += length;
            }
        }
    }
    // A fast reset makes each entry a block of its own without clearing the
    // stream's table every time.
    LZ4_resetStream_fast(&lz4Stream);
    const int size = LZ4_compress_fast_continue(&lz4Stream, reinterpret_cast<const char*>(delta.get()),
                                                reinterpret_cast<char*>(packed.get()), int(out - delta.get()),
                                                int(packedCapacity), Acceleration);
    if (size <= 0) {  // cannot happen with the bound's room; start again from this image
        while (count) dropOldest();
        depthShown.store(0, std::memory_order_relaxed);
        return;
    }
    pushEntry(packed.get(), uint32_t(size));
}

bool rewindBack(uint32_t frames) {
    if (!haveImage || frames > count) return false;
    for (uint32_t i = 0; i < frames; ++i)
        if (!popNewest()) {
            forget();
            return false;
        }
    if (!stateRestoreImage(current.get(), StateFileSize)) {
        forget();
        return false;
    }
    return true;
}

uint32_t rewindDepth() { return depthShown.load(std::memory_order_relaxed); }

size_t rewindMemoryUsed() { return frameLimit ? fixedBytes + liveBytes : 0; }

size_t rewindLastSnapshotBytes() { return lastBytes; }

const uint8_t* rewindNewestImage() { return haveImage ? current.get() : nullptr; }
