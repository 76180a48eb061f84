// The decompression and unpacking services on streams built by hand here.
#include <cstring>

#include "bios/bios_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t Src = 0x02000000, Dst = 0x02010000, VramDst = 0x06000000;

// Header word: size in bits 31..8, kind in bits 7..0.
void putCompressed(uint32_t size, uint32_t kind, const Bytes& stream) {
    memWrite32(Src, size << 8 | kind);
    BiosTest::poke(Src + 4, stream);
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

void prefillVram(uint32_t halfwords, uint16_t value) {
    for (uint32_t i = 0; i < halfwords; ++i) memWrite16(VramDst + 2 * i, value);
}

}  // namespace

using Lz77 = BiosTest;

TEST_F(Lz77, StreamsDecodeInWram) {
    struct Case {
        const char* what;
        uint32_t size;
        Bytes stream;
        const char* out;
    };
    const Case cases[] = {
        {"flag 0: eight literals, size cuts at 5", 5, {0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDE"},
        {"displacement 0 repeats the last byte", 6, {0x40, 'X', 0x20, 0x00}, "XXXXXX"},
        {"overlapping reference", 9, {0x10, 'A', 'B', 'C', 0x30, 0x02}, "ABCABCABC"},
        {"size ends inside a reference", 4, {0x40, 'X', 0x20, 0x00}, "XXXX"},
        {"a second flag byte", 10, {0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x40, 'i', 0x00, 0x07}, "abcdefghib"},
        {"length 18", 19, {0x40, 'z', 0xF0, 0x00}, "zzzzzzzzzzzzzzzzzzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(Dst, 32, '.');
        putCompressed(c.size, 0x10, c.stream);
        call(0x11, Src, Dst);
        Bytes want = text(c.out);
        want.resize(32, '.');
        EXPECT_EQ(peek(Dst, 32), want);
        EXPECT_EQ(CpuState.reg[0], Src);
        EXPECT_EQ(CpuState.reg[1], Dst);
    }
}

TEST_F(Lz77, DisplacementReachesBeforeTheDestination) {
    // Displacement 0x102 reads 0x103 bytes back, from memory the stream never wrote.
    poke(Dst - 0x103, {'Q', 'R', 'S'});
    fill(Dst, 8, '.');
    putCompressed(3, 0x10, {0x80, 0x01, 0x02});
    call(0x11, Src, Dst);
    EXPECT_EQ(peek(Dst, 4), text("QRS."));
}

TEST_F(Lz77, VramWritesWholeHalfwords) {
    prefillVram(4, 0xEEEE);
    putCompressed(3, 0x10, {0x00, 'A', 'B', 'C'});
    call(0x12, Src, VramDst);
    EXPECT_EQ(memRead16(VramDst), 0x4241u);
    EXPECT_EQ(memRead16(VramDst + 2), 0xEEEEu);  // the odd third byte is lost
}

TEST_F(Lz77, VramReferenceSeesOldMemoryForTheHeldByte) {
    // 'A' is still held when the reference reads its position: it copies the
    // old 0x55 there; the next bytes read what is in memory by then.
    prefillVram(4, 0x5555);
    putCompressed(4, 0x10, {0x40, 'A', 0x00, 0x00});
    call(0x12, Src, VramDst);
    EXPECT_EQ(memRead16(VramDst), 0x5541u);
    EXPECT_EQ(memRead16(VramDst + 2), 0x5555u);
    // The same stream in the Wram variant repeats 'A'.
    fill(Dst, 4, 0x55);
    call(0x11, Src, Dst);
    EXPECT_EQ(peek(Dst, 4), text("AAAA"));
}

using RunLength = BiosTest;

TEST_F(RunLength, RunsAndCopies) {
    struct Case {
        const char* what;
        uint32_t size;
        Bytes stream;
        Bytes out;
    };
    const Case cases[] = {
        {"run of 5 then copy of 3", 8, {0x82, 0x41, 0x02, 'x', 'y', 'z'}, text("AAAAAxyz")},
        {"size ends inside a run", 2, {0x82, 0x41}, text("AA")},
        {"size ends inside a copy", 2, {0x02, 'x', 'y', 'z'}, text("xy")},
        {"longest run", 130, {0xFF, 0x07}, Bytes(130, 0x07)},
        {"longest copy", 128, [] { Bytes b{0x7F}; for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i)); return b; }(),
         [] { Bytes b; for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i)); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(Dst, 160, '.');
        putCompressed(c.size, 0x30, c.stream);
        call(0x14, Src, Dst);
        Bytes want = c.out;
        want.resize(160, '.');
        EXPECT_EQ(peek(Dst, 160), want);
    }
}

TEST_F(RunLength, VramPairsBytes) {
    prefillVram(4, 0xEEEE);
    putCompressed(5, 0x30, {0x80, 0x41, 0x01, 'x', 'y'});
    call(0x15, Src, VramDst);
    EXPECT_EQ(memRead16(VramDst), 0x4141u);
    EXPECT_EQ(memRead16(VramDst + 2), 0x7841u);
    EXPECT_EQ(memRead16(VramDst + 4), 0xEEEEu);  // 'y' was the odd fifth byte
}

using Huffman = BiosTest;

namespace {

// Tree of 'A' = 0, 'B' = 10, 'C' = 11: size byte 3 (8 bytes, so that the
// stream words stay aligned), root 0x80 (left child a leaf), leaf 'A', node
// 0xC0 (both children leaves, at root + 3 and + 4), two unused bytes.
const Bytes AbcTree = {0x03, 0x80, 'A', 0xC0, 'B', 'C', 0, 0};

Bytes withStream(Bytes tree, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) tree.push_back(uint8_t(w >> (8 * i)));
    return tree;
}

}  // namespace

TEST_F(Huffman, EightBitSymbols) {
    // ABCA CBAA: 0 10 11 0 11 10 0 0.
    fill(Dst, 16, '.');
    putCompressed(8, 0x28, withStream(AbcTree, {0x5B800000}));
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 12), text("ABCACBAA...."));
    // The root's offset bits do not move its children.
    Bytes tree = AbcTree;
    tree[1] = 0x80 | 0x15;
    fill(Dst, 16, '.');
    putCompressed(8, 0x28, withStream(tree, {0x5B800000}));
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 12), text("ABCACBAA...."));
}

TEST_F(Huffman, SizeSixWritesTwoWholeWords) {
    fill(Dst, 16, '.');
    putCompressed(6, 0x28, withStream(AbcTree, {0x5B800000}));
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 12), text("ABCACBAA...."));
}

TEST_F(Huffman, StreamContinuesInTheNextWord) {
    // Twenty 'C' are forty 1 bits.
    fill(Dst, 24, '.');
    putCompressed(20, 0x28, withStream(AbcTree, {0xFFFFFFFF, 0xFF000000}));
    call(0x13, Src, Dst);
    Bytes want(20, 'C');
    want.resize(24, '.');
    EXPECT_EQ(peek(Dst, 24), want);
}

TEST_F(Huffman, NodeOffsetsLeadToTheChildPairs) {
    // root 0x00 with two inner nodes: L = 0xC0 (children at root + 3, + 4),
    // R = 0xC1 (children at root + 5, + 6): a 00, b 01, c 10, d 11.
    const Bytes tree = {0x03, 0x00, 0xC0, 0xC1, 'a', 'b', 'c', 'd'};
    fill(Dst, 12, '.');
    putCompressed(8, 0x28, withStream(tree, {0xE41B0000}));  // dcba abcd
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 12), text("dcbaabcd...."));
}

TEST_F(Huffman, OffsetsAddUpAlongThePath) {
    // a 0, b 10, c 110, d 111 over three levels, each inner node with offset 1:
    // root children at root + 1, + 2; the node at + 2 (o = 1) has its pair at
    // o = 1 + 4 = 5; the node at + 6 has its pair at o = 5 + 4 = 9. The bytes
    // x, y, p, q are where offsets counted from the root alone would lead.
    const Bytes tree = {0x05, 0x80, 'a', 0x81, 'x', 'y', 'b', 0xC1, 'p', 'q', 'c', 'd'};
    fill(Dst, 12, '.');
    putCompressed(8, 0x28, withStream(tree, {0xFA2DC000}));  // 111 110 10 0 0 10 110 111
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 12), text("dcbaabcd...."));
}

TEST_F(Huffman, FourBitSymbolsPairIntoBytes) {
    const Bytes tree = {0x03, 0x80, 0x01, 0xC0, 0x02, 0x03, 0, 0};
    fill(Dst, 8, '.');
    putCompressed(4, 0x24, withStream(tree, {0x5B800000}));  // 1 2 3 1 3 2 1 1
    call(0x13, Src, Dst);
    EXPECT_EQ(memRead32(Dst), 0x11231321u);
    EXPECT_EQ(memRead32(Dst + 4), 0x2E2E2E2Eu);
    // Symbols wider than 4 bits are not cut: 'A' | 'B' << 4 = 0x461 spills.
    // Any symbol size but 8 means 4-bit symbols.
    for (uint32_t kind : {0x20u, 0x2Cu, 0x2Fu}) {
        putCompressed(4, kind, withStream(AbcTree, {0x5B800000}));
        call(0x13, Src, Dst);
        EXPECT_EQ(memRead32(Dst), 0x55675761u) << kind;
    }
}

TEST_F(Huffman, LongestPathOfTheLargestTree) {
    // Tree size byte 255: a chain of 255 inner nodes 0x80 whose left child
    // is a leaf and whose right child is the next node (offset 0: the pair
    // right after); the last node 0xC0 ends in the leaves 0x5A and 0x77.
    // 255 one bits reach 0x77; four of them fill 1020 of 32 stream words.
    Bytes tree = {0xFF};
    for (int node = 0; node < 254; ++node) {
        tree.push_back(0x80);
        tree.push_back(uint8_t(node));
    }
    tree.insert(tree.end(), {0xC0, 0x5A, 0x77});
    ASSERT_EQ(tree.size(), 512u);
    putCompressed(4, 0x28, tree);
    fill(Src + 4 + 512, 32 * 4, 0xFF);
    fill(Dst, 8, '.');
    call(0x13, Src, Dst);
    EXPECT_EQ(memRead32(Dst), 0x77777777u);
    EXPECT_EQ(memRead32(Dst + 4), 0x2E2E2E2Eu);
}

TEST_F(Huffman, TreeWithoutLeavesFinishes) {
    // All zero bytes: no node marks a child as a leaf, so no symbol ever ends.
    fill(Src + 4, 0x400, 0);
    memWrite32(Src, 16 << 8 | 0x28);
    fill(Dst, 16, '.');
    call(0x13, Src, Dst);
    EXPECT_EQ(peek(Dst, 16), Bytes(16, '.'));
}

using DiffFilter = BiosTest;

TEST_F(DiffFilter, EightBitSums) {
    fill(Dst, 8, '.');
    putCompressed(5, 0x81, {1, 1, 1, 0xFE, 0x10, 0x77});
    call(0x16, Src, Dst);
    EXPECT_EQ(peek(Dst, 6), (Bytes{1, 2, 3, 1, 0x11, '.'}));  // 3 + 0xFE wraps to 1
}

TEST_F(DiffFilter, EightBitVramDropsTheOddLastByte) {
    struct Case {
        uint32_t size;
        uint32_t h0, h1, h2;
    };
    const Case cases[] = {{5, 0x0201, 0x0403, 0xEEEE}, {4, 0x0201, 0x0403, 0xEEEE}, {1, 0xEEEE, 0xEEEE, 0xEEEE}};
    for (const Case& c : cases) {
        prefillVram(4, 0xEEEE);
        putCompressed(c.size, 0x81, {1, 1, 1, 1, 1, 1});
        call(0x17, Src, VramDst);
        EXPECT_EQ(memRead16(VramDst), c.h0) << c.size;
        EXPECT_EQ(memRead16(VramDst + 2), c.h1) << c.size;
        EXPECT_EQ(memRead16(VramDst + 4), c.h2) << c.size;
    }
}

TEST_F(DiffFilter, SixteenBitSums) {
    struct Case {
        uint32_t size, halfwords;
    };
    // Outputs for data 0x0001, 0xFFFF, 0x0003, 0x1000: 0x0001, 0x0000, 0x0003, 0x1003.
    const uint32_t out[] = {0x0001, 0x0000, 0x0003, 0x1003};
    const Case cases[] = {{8, 4}, {7, 3}, {6, 3}, {4, 2}, {3, 1}, {2, 1}};
    for (const Case& c : cases) {
        fill(Dst, 10, 0xEE);
        putCompressed(c.size, 0x82, {0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x10});
        call(0x18, Src, Dst);
        for (uint32_t i = 0; i < 5; ++i)
            EXPECT_EQ(memRead16(Dst + 2 * i), i < c.halfwords ? out[i] : 0xEEEEu) << c.size << " " << i;
    }
}

using BitUnPack = BiosTest;

namespace {

void putRecord(uint32_t at, uint16_t length, uint8_t width, uint8_t destWidth, uint32_t offset) {
    memWrite16(at, length);
    memWrite8(at + 2, width);
    memWrite8(at + 3, destWidth);
    memWrite32(at + 4, offset);
}

}  // namespace

TEST_F(BitUnPack, FieldsGoLowFirst) {
    struct Case {
        const char* what;
        Bytes source;
        uint8_t width, destWidth;
        uint32_t offset;
        uint32_t out;
    };
    const Case cases[] = {
        {"2 to 8 bits", {0x1B}, 2, 8, 0, 0x00010203},
        {"zero fields become the offset", {0x1B}, 2, 8, 0x80000005, 0x05010203},
        {"offset without the zero flag is not added", {0x1B}, 2, 8, 0x00000005, 0x00010203},
        {"1 to 4 bits", {0xA5}, 1, 4, 0, 0x10100101},
        {"4 to 8 bits", {0x3C, 0x21}, 4, 8, 0, 0x0201030C},
        {"8 to 8 bits", {0x01, 0x02, 0x03, 0x04}, 8, 8, 0, 0x04030201},
        {"a wide offset spills into the next field", {0, 0, 0, 0}, 8, 8, 0x80000140, 0x41414140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(Dst, 8, 0xEE);
        poke(Src, c.source);
        putRecord(Src + 0x100, static_cast<uint16_t>(c.source.size()), c.width, c.destWidth, c.offset);
        call(0x10, Src, Dst, Src + 0x100);
        EXPECT_EQ(memRead32(Dst), c.out);
        EXPECT_EQ(memRead32(Dst + 4), 0xEEEEEEEEu);
    }
}

TEST_F(BitUnPack, PartialWordsAndOddWidthsWriteNothing) {
    struct Case {
        const char* what;
        uint16_t length;
        uint8_t width, destWidth;
    };
    const Case cases[] = {
        {"one byte of 4-bit fields into 8 bits: half a word", 1, 4, 8},
        {"width 0", 4, 0, 8},
        {"width 3", 4, 3, 8},
        {"width 16", 4, 16, 8},
        {"destination width 0", 4, 8, 0},
    };
    poke(Src, {0x12, 0x34, 0x56, 0x78});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(Dst, 8, 0xEE);
        putRecord(Src + 0x100, c.length, c.width, c.destWidth, 0);
        call(0x10, Src, Dst, Src + 0x100);
        EXPECT_EQ(memRead32(Dst), 0xEEEEEEEEu);
    }
}

TEST_F(BitUnPack, HasNoSourceGuard) {
    // From cartridge code the BIOS area reads as the latch 0xE129F000.
    fill(Dst, 8, 0xEE);
    putRecord(Src + 0x100, 4, 8, 8, 0);
    call(0x10, 0x00000000, Dst, Src + 0x100);
    EXPECT_EQ(memRead32(Dst), 0xE129F000u);
}

TEST(DecompressGuard, SourcesInTheBiosAreaAndRegionOneAreRefused) {
    testMachineStart();
    CpuState.reg[15] = 0x00000108;  // inside the BIOS a read sees the BIOS itself
    for (uint32_t source : {0x00000100u, 0x00000000u, 0x01000000u}) {
        // Give each function a plausible header in the BIOS buffer.
        memStoreHost32(BiosArea + (source & 0x3FFF), 64 << 8 | 0x10);
        for (uint32_t number = 0x11; number <= 0x18; ++number) {
            SCOPED_TRACE(number);
            for (uint32_t i = 0; i < 16; ++i) memWrite32(Dst + 4 * i, 0xEEEEEEEE);
            CpuState.reg[0] = source;
            CpuState.reg[1] = Dst;
            swiDispatch(number);
            for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(memRead32(Dst + 4 * i), 0xEEEEEEEEu) << source;
        }
    }
}
