// BIOS decompression and unpacking services.
#include "bios/decompress.h"

#include <cstdint>

#include "bios/bios_copy.h"
#include "bios/bios_work.h"
#include "bus/memory.h"

namespace {

// Output of the Wram variants: one byte write per output byte.
struct ByteOutput {
    uint32_t dest;
    explicit ByteOutput(uint32_t d) : dest(d) {}
    uint32_t position() const { return dest; }
    void put(uint32_t b) { memWrite8(dest++, b); }
};

// Output of the Vram variants: bytes collected in pairs, low byte first, each
// pair written as one halfword; a last odd byte is never written.
struct HalfwordOutput {
    uint32_t dest;
    uint32_t pending = 0;
    uint32_t held = 0;
    explicit HalfwordOutput(uint32_t d) : dest(d) {}
    uint32_t position() const { return dest + pending; }
    void put(uint32_t b) {
        if (!pending) {
            held = b & 0xFF;
            pending = 1;
            return;
        }
        memWrite16(dest, held | (b & 0xFF) << 8);
        dest += 2;
        pending = 0;
    }
};

// The header of compressed data: size in bits 31..8, kind in bits 7..0.
struct Compressed {
    uint32_t header;
    uint32_t stream;  // first byte after the header
    int32_t size() const { return static_cast<int32_t>(header >> 8); }
};

// Reads the header at r0; false when the guard refuses the source.
bool openSource(Compressed& c) {
    biosWorkBegin();
    const uint32_t source = CpuState.reg[0];
    c.header = memRead32(source);
    c.stream = source + 4;
    return swiSourceAllowed(c.stream, c.stream + ((c.header >> 8) & 0x1FFFFF));
}

template <class Output>
void lz77UnComp() {
    Compressed c;
    if (!openSource(c)) return;
    Output out(CpuState.reg[1]);
    uint32_t p = c.stream;
    int32_t remaining = c.size();
    while (remaining > 0) {
        const uint32_t flags = memRead8(p++);
        for (uint32_t bit = 0x80; bit && remaining > 0; bit >>= 1) {
            if (!(flags & bit)) {
                if (!biosWorkUnit()) return;
                out.put(memRead8(p++));
                --remaining;
                continue;
            }
            const uint32_t b1 = memRead8(p), b2 = memRead8(p + 1);
            p += 2;
            const uint32_t back = (((b1 & 0x0F) << 8) | b2) + 1;
            for (uint32_t n = (b1 >> 4) + 3; n && remaining > 0; --n, --remaining) {
                if (!biosWorkUnit()) return;
                out.put(memRead8(out.position() - back));
            }
        }
    }
}

template <class Output>
void rlUnComp() {
    Compressed c;
    if (!openSource(c)) return;
    Output out(CpuState.reg[1]);
    uint32_t p = c.stream;
    int32_t remaining = c.size();
    while (remaining > 0) {
        const uint32_t flag = memRead8(p++);
        if (flag & 0x80) {
            const uint32_t b = memRead8(p++);
            for (uint32_t n = (flag & 0x7F) + 3; n && remaining > 0; --n, --remaining) {
                if (!biosWorkUnit()) return;
                out.put(b);
            }
        } else {
            for (uint32_t n = (flag & 0x7F) + 1; n && remaining > 0; --n, --remaining) {
                if (!biosWorkUnit()) return;
                out.put(memRead8(p++));
            }
        }
    }
}

// count output bytes: each the running sum of the data bytes so far.
template <class Output>
void diff8bitUnFilter(const Compressed& c, int32_t count) {
    Output out(CpuState.reg[1]);
    uint32_t sum = 0;
    for (int32_t i = 0; i < count && biosWorkUnit(); ++i) {
        sum = (sum + memRead8(c.stream + static_cast<uint32_t>(i))) & 0xFF;
        out.put(sum);
    }
}

// A path from the root longer than this has left every possible tree (at
// most 512 bytes, each step at least 2 bytes further on): such data never
// reaches a leaf, and decoding stops instead of running on without end.
constexpr int MaxHuffmanPath = 256;

}  // namespace

void swiBitUnPack() {
    const uint32_t* r = CpuState.reg;
    const uint32_t record = r[2];
    const uint32_t length = memRead16(record) & 0xFFFF;
    const uint32_t width = memRead8(record + 2), destWidth = memRead8(record + 3);
    const uint32_t offsetWord = memRead32(record + 4);
    // Other source widths never finish on the console; they do nothing here.
    if (width != 1 && width != 2 && width != 4 && width != 8) return;
    const bool zeroFlag = offsetWord >> 31;
    const uint32_t offset = offsetWord & 0x7FFFFFFF;
    uint32_t source = r[0], dest = r[1];
    uint32_t acc = 0, t = 0;
    for (uint32_t i = 0; i < length && biosWorkUnit(); ++i) {
        const uint32_t byte = memRead8(source + i);
        uint32_t mask = 0xFFu >> (8 - width);
        for (uint32_t b = 0; b < 8; b += width, mask <<= width) {
            uint32_t v = (byte & mask) >> b;
            if (v == 0 && zeroFlag) v = offset;
            acc |= v << t;
            t += destWidth;
            if (t >= 32) {
                memWrite32(dest, acc);
                dest += 4;
                acc = 0;
                t = 0;
            }
        }
    }
}

void swiLz77UnCompWram() { lz77UnComp<ByteOutput>(); }
void swiLz77UnCompVram() { lz77UnComp<HalfwordOutput>(); }
void swiRlUnCompWram() { rlUnComp<ByteOutput>(); }
void swiRlUnCompVram() { rlUnComp<HalfwordOutput>(); }

void swiHuffUnComp() {
    Compressed c;
    if (!openSource(c)) return;
    const bool byteSymbols = (c.header & 0x0F) == 8;
    const uint32_t root = c.stream + 1;
    uint32_t stream = c.stream + 2 + 2 * memRead8(c.stream);
    uint32_t word = memRead32(stream);
    stream += 4;
    uint32_t mask = 0x80000000u;
    const uint32_t rootNode = memRead8(root);
    uint32_t node = rootNode, o = 0;
    int path = 0;
    uint32_t out = 0, outBits = 0, firstNibble = 0;
    bool haveNibble = false;
    uint32_t dest = CpuState.reg[1];
    int32_t remaining = c.size();
    while (remaining > 0) {
        o = o ? o + ((node & 0x3F) + 1) * 2 : 1;
        const bool one = word & mask;
        const uint32_t child = memRead8(root + o + (one ? 1 : 0));
        if (node & (one ? 0x40 : 0x80)) {
            node = rootNode;
            o = 0;
            path = 0;
            uint32_t emitted = child;
            bool complete = true;
            if (!byteSymbols) {
                complete = haveNibble;
                if (haveNibble) emitted = firstNibble | child << 4;
                else firstNibble = child;
                haveNibble = !haveNibble;
            }
            if (complete) {
                out |= emitted << outBits;
                outBits += 8;
                if (outBits == 32) {
                    if (!biosWorkUnit()) return;
                    memWrite32(dest, out);
                    dest += 4;
                    remaining -= 4;
                    out = 0;
                    outBits = 0;
                }
            }
        } else {
            node = child;
            if (++path > MaxHuffmanPath) return;
        }
        mask >>= 1;
        if (!mask) {
            word = memRead32(stream);
            stream += 4;
            mask = 0x80000000u;
        }
    }
}

void swiDiff8bitUnFilterWram() {
    Compressed c;
    if (openSource(c)) diff8bitUnFilter<ByteOutput>(c, c.size());
}

// The console writes whole halfwords only: a last odd byte is dropped.
void swiDiff8bitUnFilterVram() {
    Compressed c;
    if (openSource(c)) diff8bitUnFilter<HalfwordOutput>(c, c.size() & ~1);
}

void swiDiff16bitUnFilter() {
    Compressed c;
    if (!openSource(c)) return;
    const uint32_t dest = CpuState.reg[1];
    uint32_t sum = memRead16(c.stream) & 0xFFFF;
    memWrite16(dest, sum);
    const int32_t more = c.size() >= 4 ? (c.size() - 2) / 2 : 0;
    for (int32_t i = 1; i <= more && biosWorkUnit(); ++i) {
        const uint32_t k = 2 * static_cast<uint32_t>(i);
        sum = (sum + memRead16(c.stream + k)) & 0xFFFF;
        memWrite16(dest + k, sum);
    }
}
