// The memory map: region table, bus read and write rules, fast path, reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bus/memory.h"
#include "sound/sound_output.h"
#include "support/machine.h"

namespace {

// Runs bus reads as cartridge code would (program counter in ROM).
void runFromCartridge() { CpuState.reg[15] = 0x08000104; }
// With the program counter inside the BIOS, bus reads of that region reach the buffer instead of
// the latch.
void runFromBios() { CpuState.reg[15] = 0x00000104; }

// One bus read of a table row: address, access width in bits, expected value.
struct ReadRow {
    uint32_t address;
    int width;
    uint32_t expected;
};

// Any width other than 32 or 16 is read as a byte. The result is 32 bits wide because a misaligned
// halfword read sets high bits too.
uint32_t busRead(const ReadRow& r) {
    return r.width == 32 ? memRead32(r.address) : r.width == 16 ? memRead16(r.address) : memRead8(r.address);
}

// Each word holds its own offset with the top two bits set, so a value read back names the image
// position it came from: the word at 0x10 is 0xC0000010. size has to be a multiple of 4, or the
// last copy would run past the end.
std::vector<uint8_t> countingImage(uint32_t size) {
    std::vector<uint8_t> image(size);
    for (uint32_t i = 0; i < size; i += 4) {
        const uint32_t word = 0xC0000000u | i;
        std::memcpy(&image[i], &word, 4);
    }
    return image;
}

}  // namespace

TEST(RegionTable, PointsEveryRegionAtItsBufferOrTheFiller) {
    testMachineStart();
    const RegionEntry* t = CpuState.RegionTable;
    struct Row {
        uint32_t region;
        uint8_t* base;
        uint32_t mask;
    };
    // The index is the top byte of the address. A mask is the region's size less one, with two
    // exceptions: VRAM's mask spans 128 KB although 96 KB hold data, and the I/O mask keeps 24
    // bits, so the registers do not repeat.
    const Row rows[] = {
        {0x00, BiosArea, 0x3FFF}, {0x02, Ewram, 0x3FFFF}, {0x03, Iwram, 0x7FFF}, {0x04, IoRegisters, 0xFFFFFF},
        {0x05, PaletteRam, 0x3FF}, {0x06, Vram, 0x1FFFF}, {0x07, Oam, 0x3FF},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(t[r.region].base, r.base) << std::hex << r.region;
        EXPECT_EQ(t[r.region].mask, r.mask) << std::hex << r.region;
    }
    for (uint32_t r = 0x08; r <= 0x0C; ++r) EXPECT_EQ(t[r].base, RomBuffer);
    // These regions point at one shared word, and mask 3 keeps an access inside it, so a table
    // lookup finds a valid base for them too.
    for (uint32_t r : {0x01u, 0x0Du, 0x0Eu, 0x0Fu, 0x10u, 0x80u, 0xFFu}) {
        EXPECT_EQ(t[r].base, reinterpret_cast<uint8_t*>(&fillerWord)) << std::hex << r;
        EXPECT_EQ(t[r].mask, 3u);
    }
    EXPECT_EQ(fillerWord, 0x544B5483u);
}

TEST(RegionTable, RomCapacityIsTheLargestSizeThatCouldBeHad) {
    testMachineStart();
    EXPECT_EQ(romCapacity, 0x2000000u);  // the whole cartridge space
}

// The fast path returns the table's filler, where the bus path gives 0 for the same addresses.
// Rotating 0x544B5483 right by 8 gives 0x83544B54.
TEST(FastPath, UnmappedRegionsFetchTheFillerWord) {
    testMachineStart();
    EXPECT_EQ(memFastRead32(0x01000000), 0x544B5483u);
    EXPECT_EQ(memFastRead32(0x10000004), 0x544B5483u);
    EXPECT_EQ(memFastRead32(0xFFFFFFFC), 0x544B5483u);
    // Misaligned word loads rotate like every other region.
    EXPECT_EQ(memFastRead32(0x01000001), 0x83544B54u);
}

TEST(FastPath, IoLoadsReadTheImageAndZeroAboveTheRegisters) {
    testMachineStart();
    ioImageWrite16(0x004, 0xBEEF);
    ioImageWrite16(0x006, 0x1234);
    ioImageWrite16(0x010, 0x00AA);  // unreadable through the bus, not through the fast path
    EXPECT_EQ(memFastRead32(0x04000004), 0x1234BEEFu);
    EXPECT_EQ(memFastRead32(0x04000010), 0x000000AAu);
    EXPECT_EQ(memRead32(0x04000010), 0u);
    // No kilobyte mirrors of the registers above them.
    for (uint32_t a : {0x04000404u, 0x04000C04u, 0x04010004u, 0x04FFFFFCu}) {
        // The first three addresses equal 4 in their low ten bits, so a mirror would return
        // 0x1234BEEF instead of 0.
        EXPECT_EQ(memFastRead32(a), 0u) << std::hex << a;
        EXPECT_EQ(memRead32(a), 0u) << std::hex << a;
    }
}

TEST(FastPath, BiosLoadsIgnoreTheLatch) {
    testMachineStart();
    runFromCartridge();
    EXPECT_EQ(memFastRead32(0x00000000), 0xEA000006u);
    EXPECT_EQ(memRead32(0x00000000), 0xE129F000u);
}

// Bus reads of the BIOS region from outside and inside the BIOS.
TEST(BusRead, BiosLatchAndBuffer) {
    testMachineStart();
    runFromCartridge();
    // From outside, the address just selects bytes of the latch 0xE129F000: offset 2 gives the
    // halfword 0xE129, offset 3 the byte 0xE1, and 0x3FFC the whole word again. A misaligned word
    // load rotates the latch, giving 0x00E129F0 for offset 1. Past the 16 KB the result is 0.
    const ReadRow outside[] = {
        {0x00000000, 32, 0xE129F000}, {0x00000002, 16, 0xE129}, {0x00000000, 16, 0xF000},
        {0x00000003, 8, 0xE1},        {0x00000001, 8, 0xF0},    {0x00004000, 32, 0},
        {0x00003FFC, 32, 0xE129F000}, {0x00FFFFFC, 32, 0},       {0x00000001, 32, 0x00E129F0},
    };
    for (const ReadRow& r : outside) EXPECT_EQ(busRead(r), r.expected) << std::hex << r.address << " width " << std::dec << r.width;
    runFromBios();
    EXPECT_EQ(memRead32(0x00000000), 0xEA000006u);
    EXPECT_EQ(memRead32(0x00004000), 0xEA000006u);  // the buffer mask folds it
    EXPECT_EQ(memRead8(0x00000003), 0xEAu);
}

TEST(BusRead, IoHonoursTheReadableMap) {
    testMachineStart();
    // Tags each halfword with its own offset, so a value names the register it came from and a 0
    // means that the read was refused. The word at 0x048 is 0x804A8048; loading from 0x04A rotates
    // it by 16 to 0x8048804A.
    for (uint32_t o = 0; o < 0x400; o += 2) ioImageWrite16(o, static_cast<uint16_t>(0x8000 | o));
    const ReadRow rows[] = {
        {0x04000000, 32, 0x80028000},  // DISPCNT and the readable word after it
        {0x04000010, 32, 0},           // BG0HOFS
        {0x04000044, 32, 0},           // WIN1V
        {0x0400004A, 32, 0x8048804A},  // aligned down to WININ, then rotated
        {0x04000048, 32, 0x804A8048},  // WININ, WINOUT
        {0x0400004C, 16, 0},           // MOSAIC
        {0x04000050, 32, 0x80528050},  // BLDCNT, BLDALPHA
        {0x04000052, 16, 0x8052},      // BLDALPHA
        {0x04000054, 16, 0},           // BLDY
        {0x040000B8, 32, 0x80BA80B8},  // DMA0 count and control are readable
        {0x040000B0, 16, 0},           // DMA0SAD
        {0x04000130, 16, 0x8130},      // KEYINPUT
        {0x04000131, 8, 0x81},
        {0x04000400, 32, 0},
        {0x04FFFFFC, 32, 0},
        {0x04000302, 16, 0x8302},
        {0x04000304, 16, 0},
    };
    for (const ReadRow& r : rows) EXPECT_EQ(busRead(r), r.expected) << std::hex << r.address;
}

TEST(BusRead, MisalignedReadsRotate) {
    testMachineStart();
    memWrite32(0x02000100, 0x44332211);
    EXPECT_EQ(memRead32(0x02000101), 0x11443322u);
    EXPECT_EQ(memRead32(0x02000102), 0x22114433u);
    EXPECT_EQ(memRead32(0x02000103), 0x33221144u);
    EXPECT_EQ(memRead16(0x02000100), 0x2211u);
    EXPECT_EQ(memRead16(0x02000101), 0x11000022u);
    EXPECT_EQ(memRead16(0x02000103), 0x33000044u);
    EXPECT_EQ(memRead8(0x02000102), 0x33u);
}

TEST(BusRead, UnmappedRegionsReadZero) {
    testMachineStart();
    for (uint32_t a : {0x01000000u, 0x0F000000u, 0x10000000u, 0xFFFFFFFCu}) {
        EXPECT_EQ(memRead32(a), 0u) << std::hex << a;
        EXPECT_EQ(memRead16(a), 0u);
        EXPECT_EQ(memRead8(a), 0u);
    }
}

TEST(BusRead, RamMirrorsFollowTheBusMasks) {
    testMachineStart();
    memWrite32(0x02000000, 0x11111111);
    memWrite32(0x03000000, 0x22222222);
    memWrite32(0x05000000, 0x33333333);
    memWrite32(0x07000000, 0x44444444);
    // The regions repeat every 256 KB, 32 KB, 1 KB and 1 KB, so 0x02040000 and 0x02FC0000 both
    // fold to offset 0. A different value per region exposes a mirror that lands in the wrong
    // memory.
    EXPECT_EQ(memRead32(0x02040000), 0x11111111u);
    EXPECT_EQ(memRead32(0x02FC0000), 0x11111111u);
    EXPECT_EQ(memRead32(0x03008000), 0x22222222u);
    EXPECT_EQ(memRead32(0x03FF8000), 0x22222222u);
    EXPECT_EQ(memRead32(0x05000400), 0x33333333u);
    EXPECT_EQ(memRead32(0x07000C00), 0x44444444u);
}

TEST(BusWrite, VramUpperPartFoldsForWritesOnly) {
    testMachineStart();
    // Writes fold to 128 KB first and then move offsets from 0x18000 up down by 0x8000; reads skip
    // the second step and see the zeroed upper buffer. So 0x0601FFFC lands at 0x17FFC, and
    // 0x06038000 becomes 0x18000 and then 0x10000.
    memWrite16(0x06018000, 0xABCD);
    EXPECT_EQ(memRead16(0x06010000), 0xABCDu);
    EXPECT_EQ(memRead16(0x06018000), 0u);  // the upper 32 KB of the buffer is never written
    memWrite32(0x0601FFFC, 0x12345678);
    EXPECT_EQ(memRead32(0x06017FFC), 0x12345678u);
    memWrite32(0x06020010, 0xCAFEF00D);  // the 96 KB repeat every 128 KB
    EXPECT_EQ(memRead32(0x06000010), 0xCAFEF00Du);
    memWrite16(0x06038000, 0x5555);
    EXPECT_EQ(memRead16(0x06010000), 0x5555u);
}

TEST(BusWrite, BytesToVideoMemoriesFillTheHalfword) {
    testMachineStart();
    memWrite8(0x05000003, 0x12);
    EXPECT_EQ(memRead16(0x05000002), 0x1212u);
    memWrite8(0x06014001, 0x34);  // the sprite part of VRAM has no exception
    EXPECT_EQ(memRead16(0x06014000), 0x3434u);
    memWrite8(0x06018005, 0x56);
    EXPECT_EQ(memRead16(0x06010004), 0x5656u);
    memWrite8(0x07000010, 0x78);
    EXPECT_EQ(memRead16(0x07000010), 0x7878u);
    memWrite8(0x02000001, 0x9A);  // work RAM stores the byte alone
    EXPECT_EQ(memRead16(0x02000000), 0x9A00u);
}

TEST(BusWrite, AlignedDownToTheAccessSize) {
    testMachineStart();
    // Writes drop the low address bits and store the value as it is, without the rotation that
    // misaligned reads have: offset 7 writes the word at 4.
    memWrite32(0x02000007, 0xAABBCCDD);
    EXPECT_EQ(memRead32(0x02000004), 0xAABBCCDDu);
    memWrite16(0x03000003, 0x1122);
    EXPECT_EQ(memRead16(0x03000002), 0x1122u);
}

TEST(BusWrite, ReadOnlyAndUnmappedRegionsIgnoreWrites) {
    testMachineStart();
    const std::vector<uint8_t> image = countingImage(0x400);
    testLoadImage(image);
    memWrite32(0x08000000, 0xFFFFFFFF);
    memWrite8(0x0C000001, 0xFF);
    EXPECT_EQ(memFastRead32(0x08000000), 0xC0000000u);
    // Run from the BIOS so that the check reads the buffer; from outside, the latch would come
    // back and hide a changed word.
    runFromBios();
    memWrite32(0x00000000, 0);
    EXPECT_EQ(memRead32(0x00000000), 0xEA000006u);
    // The filler word is shared by the unmapped regions, so one store getting through would change
    // what the fast path returns for the others as well.
    memWrite32(0x01000000, 0x1234);
    memWrite32(0x0F000000, 0x1234);
    EXPECT_EQ(fillerWord, 0x544B5483u);
}

namespace {

struct HighStore {
    uint32_t address;
    int width;
};

// Above the registers: every former mirror of DISPCNT, IE, IF and IME, the
// debug-print text and request while the port is off, and the region's end.
const HighStore HighStores[] = {
    {0x04000400, 32}, {0x04000400, 16}, {0x04000400, 8},  {0x04000600, 32}, {0x04000602, 16}, {0x04000608, 16},
    {0x04000C00, 32}, {0x04010800, 32}, {0x04FFF600, 32}, {0x04FFF600, 8},  {0x04FFF700, 16}, {0x04FFF7FE, 16},
    {0x04FFFFFC, 32}, {0x04FFFFFF, 8},  {0x04000804, 32}, {0x040007FC, 32},
};

// Lets a table row choose the access width; widths other than 32 and 16 store a byte.
void busWrite(uint32_t address, int width, uint32_t value) {
    if (width == 32)
        memWrite32(address, value);
    else if (width == 16)
        memWrite16(address, value);
    else
        memWrite8(address, value);
}

}  // namespace

TEST(BusWrite, IoStoresAboveTheRegistersAreDropped) {
    for (const HighStore& w : HighStores) {
        SCOPED_TRACE(testing::Message() << std::hex << w.address << " width " << std::dec << w.width);
        testMachineStart();
        // The interrupt registers are preset to values that a stray write of ones would change: a
        // mirrored IE would grow from 0x0001, and a mirrored IF would acknowledge 0x0005 down to
        // 0.
        memWrite16(0x04000200, 0x0001);  // IE
        memWrite16(0x04000208, 0x0001);  // IME
        CpuState.regIF = 0x0005;
        ioImageWrite16(0x202, 0x0005);
        const std::vector<uint8_t> image(IoRegisters, IoRegisters + IoSize);
        // A copy of the record taken before the store, to compare the shadow words with. halted is
        // checked as well because a mirror of offset 0x301 could halt the CPU on a byte store.
        const CpuStateRecord before = CpuState;
        busWrite(w.address, w.width, 0xFFFFFFFF);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), IoRegisters));
        EXPECT_EQ(std::memcmp(before.IoShadow, CpuState.IoShadow, sizeof before.IoShadow), 0);
        EXPECT_EQ(CpuState.halted, 0);
        EXPECT_EQ(memRead32(w.address & ~3u), 0u);
        EXPECT_EQ(memFastRead32(w.address & ~3u), 0u);
    }
}

TEST(BusWrite, TheMemoryControlWordKeepsWhatIsWritten) {
    testMachineStart();
    EXPECT_EQ(memRead32(0x04000800), 0u);
    memWrite32(0x04000800, 0x0E000020);
    EXPECT_EQ(memRead32(0x04000800), 0x0E000020u);
    EXPECT_EQ(memFastRead32(0x04000800), 0x0E000020u);
    EXPECT_EQ(memRead16(0x04000802), 0x0E00u);
    EXPECT_EQ(ioImageRead16(0x000), 0x0080u);  // DISPCNT as the reset left it
    EXPECT_EQ(ioImageRead16(0x002), 0u);
    // Narrow stores change just their own bytes: the halfword makes 0x0D000020, and the byte at
    // 0x801 then makes 0x0D001220.
    memWrite16(0x04000802, 0x0D00);
    memWrite8(0x04000801, 0x12);
    EXPECT_EQ(memRead32(0x04000800), 0x0D001220u);
    EXPECT_EQ(memRead8(0x04000803), 0x0Du);
    EXPECT_EQ(memRead32(0x04000804), 0u);
    // Not mirrored elsewhere in the region.
    EXPECT_EQ(memRead32(0x04010800), 0u);
    resetMachine();
    EXPECT_EQ(memRead32(0x04000800), 0u);
}

TEST(BusWrite, IoByteWritesMergeIntoTheHalfword) {
    testMachineStart();
    ioImageWrite16(0x002, 0x1234);
    memWrite8(0x04000003, 0xAB);
    EXPECT_EQ(ioImageRead16(0x002), 0xAB34u);
    memWrite8(0x04000002, 0xCD);
    EXPECT_EQ(ioImageRead16(0x002), 0xABCDu);
}

TEST(BusWrite, HaltcntByteHaltsAndStops) {
    testMachineStart();
    // A halfword write does not halt, even with 0x80 landing in the byte at 0x301. A byte write
    // there does: bit 7 clear halts, and bit 7 set also stops. The byte is not kept in the image.
    memWrite16(0x04000300, 0x8000);
    EXPECT_EQ(CpuState.halted, 0);
    memWrite8(0x04000301, 0x00);
    EXPECT_EQ(CpuState.halted, 1);
    EXPECT_EQ(CpuState.stopped, 0);
    testMachineStart();
    memWrite8(0x04000301, 0x80);
    EXPECT_EQ(CpuState.halted, 1);
    EXPECT_EQ(CpuState.stopped, 1);
    EXPECT_EQ(IoRegisters[0x301], 0);
}

TEST(BusWrite, ByteWrittenSoundRegistersAreDroppedWhileSoundIsOff) {
    testMachineStart();
    soundOn = 0;
    for (uint32_t o : {0x062u, 0x065u, 0x080u, 0x085u}) {
        memWrite8(0x04000000 | o, 0x5A);
        EXPECT_EQ(IoRegisters[o], 0) << std::hex << o;
    }
}

TEST(RomMask, PowerOfTwoImagesRepeat) {
    testLoadImage(countingImage(0x400000));
    // The 4 MB image gives a 22-bit mask, so 0x08400000 folds to offset 0 and 0x0B400010 to 0x10.
    EXPECT_EQ(memRead32(0x08400000), memRead32(0x08000000));
    EXPECT_EQ(memRead32(0x0A000000), 0xC0000000u);
    EXPECT_EQ(memRead32(0x0C000000), 0xC0000000u);
    EXPECT_EQ(memFastRead32(0x0B400010), 0xC0000010u);
    EXPECT_EQ(memRead32(0x08000001), 0x00C00000u);  // rotated right by 8
    EXPECT_EQ(memRead16(0x083FFFFE), 0xC03Fu);
}

TEST(RomMask, EveryReadStaysInTheBufferWithTheWidestMask) {
    testMachineStart();
    // Forces the mask to 32 MB less one, so 0x09FFFFFC reaches the last word of the buffer, offset
    // 0x1FFFFFC. A read there works only if the whole 32 MB is backed, whatever the size of the
    // image.
    for (uint32_t r = 0x08; r <= 0x0C; ++r) CpuState.RegionTable[r].mask = 0x1FFFFFF;
    // The end of the 32 MB buffer is reserved and zero until an image fills it.
    EXPECT_EQ(memRead32(0x09FFFFFC), 0u);
    EXPECT_EQ(memFastRead32(0x09FFFFFC), 0u);
    EXPECT_EQ(memRead8(0x0DFFFFFF), 1u);  // the EEPROM region, not ROM
}

TEST(Reset, StartState) {
    testMachineStart();
    const CpuStateRecord& s = CpuState;
    EXPECT_EQ(s.reg[15], 0x08000004u);
    EXPECT_EQ(s.reg[13], 0x03007F00u);
    EXPECT_EQ(s.r13Irq, 0x03007FA0u);
    EXPECT_EQ(s.r13Svc, 0x03007FE0u);
    EXPECT_EQ(s.mode, 0x1Fu);
    // Mode 0x1F with bit 6 set; bit 7 is clear, which means that interrupts are on and agrees with
    // irqEnabled.
    EXPECT_EQ(s.cpsrImage, 0x5Fu);
    EXPECT_EQ(s.armState, 1);
    EXPECT_EQ(s.irqEnabled, 1);
    EXPECT_EQ(s.lineCycles, 960);
    EXPECT_EQ(s.irqVectorHost, BiosArea + 0x18);
    EXPECT_EQ(s.IoShadow[Shadow::DISPCNT], 0x80u);
    // 0x100 is 1.0 in 8.8 fixed point, so the affine layers start unscaled.
    EXPECT_EQ(s.IoShadow[Shadow::BG2PA], 0x100u);
    EXPECT_EQ(s.IoShadow[Shadow::BG3PD], 0x100u);
    EXPECT_EQ(s.IoShadow[Shadow::KEYINPUT], 0x3FFu);
    EXPECT_EQ(ioImageRead16(0x000), 0x0080u);
    EXPECT_EQ(ioImageRead16(0x020), 0x0100u);
    EXPECT_EQ(ioImageRead16(0x026), 0x0100u);
    EXPECT_EQ(ioImageRead16(0x130), 0x03FFu);
    EXPECT_EQ(ioImageRead16(0x088), 0x0200u);
    EXPECT_EQ(biosLatch, 0xE129F000u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(regCountTable[i], __builtin_popcount(i));
}

TEST(Reset, ClearsTheMemoriesButNotTheRom) {
    testLoadImage(countingImage(0x1000));
    memWrite32(0x02000010, 1);
    memWrite32(0x03000010, 2);
    memWrite32(0x05000010, 3);
    memWrite32(0x06000010, 4);
    memWrite32(0x07000010, 5);
    resetMachine();
    for (uint32_t a : {0x02000010u, 0x03000010u, 0x05000010u, 0x06000010u, 0x07000010u})
        EXPECT_EQ(memRead32(a), 0u) << std::hex << a;
    EXPECT_EQ(memFastRead32(0x08000010), 0xC0000010u);
}

TEST(Reset, PatchCartEntryRewritesTheFirstRomWord) {
    testLoadImage(countingImage(0x1000));
    patchCartEntry = 1;
    resetMachine();
    // An ARM branch: 0x2E words are 0xB8 bytes, and the 8 bytes of pipeline offset bring the
    // target to 0x080000C0.
    EXPECT_EQ(memFastRead32(0x08000000), 0xEA00002Eu);
    // The flag is a global that outlasts the reset; left set, it would patch the ROM in later
    // tests too.
    patchCartEntry = 0;
}

TEST(Reset, ReadableMapRanges) {
    testMachineStart();
    struct Row {
        uint32_t offset;
        uint8_t readable;
    };
    // The map has one entry per byte. Many rows sit on the two sides of a range's edge, such as
    // 0x00F readable and 0x010 not, so a bound that is off by one shows.
    const Row rows[] = {
        {0x000, 1}, {0x00F, 1}, {0x010, 0}, {0x047, 0}, {0x048, 1}, {0x04B, 1}, {0x04C, 0}, {0x04F, 0},
        {0x050, 1}, {0x053, 1}, {0x054, 0}, {0x05F, 0}, {0x060, 1}, {0x08B, 1}, {0x08C, 0}, {0x090, 1},
        {0x09F, 1}, {0x0A0, 0}, {0x0B7, 0}, {0x0B8, 1}, {0x0BB, 1}, {0x0BC, 0}, {0x0C3, 0}, {0x0C4, 1},
        {0x0C8, 0}, {0x0D0, 1}, {0x0D4, 0}, {0x0DB, 0}, {0x0DC, 1}, {0x0DF, 1}, {0x0E0, 0}, {0x0FF, 0},
        {0x100, 1}, {0x10F, 1}, {0x110, 0}, {0x11F, 0}, {0x120, 1}, {0x12C, 0}, {0x130, 1}, {0x137, 1},
        {0x138, 0}, {0x140, 1}, {0x144, 0}, {0x150, 1}, {0x15B, 1}, {0x15C, 0}, {0x1FF, 0}, {0x200, 1},
        {0x20B, 1}, {0x20C, 0}, {0x2FF, 0}, {0x300, 1}, {0x303, 1}, {0x304, 0}, {0x3FF, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(IoReadableMap[r.offset], r.readable) << std::hex << r.offset;
}
