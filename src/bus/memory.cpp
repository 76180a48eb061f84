// Memory map and bus routines.
#include "bus/memory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "bus/backup.h"
#include "bus/debug_print.h"
#include "bus/io.h"
#include "bus/rtc.h"
#include "cpu/cpu_idle.h"
#include "cpu/recompiler/recomp_pages.h"
#include "sound/sound.h"
#include "sound/sound_output.h"

// Routes each CPU load and store by the top byte of its address: to a host buffer, to the I/O,
// sound, clock or backup code, or nowhere. Loads return the aligned data rotated for odd
// addresses; stores to EWRAM, IWRAM and VRAM also tell the recompiler which page changes. The
// buffer pointers and the region table hold the same addresses and must be kept in step.
// memStartup has to succeed before any access, since the bus routines do not test for null
// buffers.
uint8_t* BiosArea;
uint8_t* Ewram;
uint8_t* Iwram;
uint8_t* IoRegisters;
uint8_t* PaletteRam;
uint8_t* Vram;
uint8_t* Oam;
uint8_t* RomBuffer;

uint32_t romCapacity;
uint32_t fillerWord = 0x544B5483;
uint32_t biosLatch = 0xE129F000;
// All zero until resetMachine fills it, so before that ioRead gives 0 for each offset below
// IoSize.
uint8_t IoReadableMap[IoSize];

namespace {

uint8_t* fillerHost() { return reinterpret_cast<uint8_t*>(&fillerWord); }

// memHostAddress adds (address AND mask) to the base, so the mask must be a power of two minus one
// and must not reach past the buffer.
void setRegion(uint32_t region, uint8_t* base, uint32_t mask) {
    CpuState.RegionTable[region].base = base;
    CpuState.RegionTable[region].mask = mask;
}

uint32_t romMask() { return CpuState.RegionTable[0x08].mask; }

// Zero bits is handled apart because a shift by 32 is undefined in C++. Rotating 0x44332211 by 8
// gives 0x11443322.
uint32_t rotateRight(uint32_t v, uint32_t bits) { return bits ? (v >> bits) | (v << (32 - bits)) : v; }

// A nonzero top byte of the program counter means that the running code lies outside region 0x00.
bool outsideBios() { return (CpuState.reg[15] & 0xFF000000u) != 0; }

// Host address of an aligned bus access in the plain RAM-like regions, or
// null for the regions with rules of their own.
uint8_t* plainReadAddress(uint32_t address) {
    // The callers deal with the regions that give null before they come here, so they use the
    // result without a test. A new region with its own rules needs a case in all three read
    // routines.
    switch (address >> 24) {
    case 0x02: return Ewram + (address & 0x3FFFF);
    case 0x03: return Iwram + (address & 0x7FFF);
    case 0x05: return PaletteRam + (address & 0x3FF);
    case 0x06: return Vram + (address & 0x1FFFF);
    case 0x07: return Oam + (address & 0x3FF);
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        // The last mask drops the region bits, so two regions form one 32 MB window: under the
        // full mask 0x09000000 gives offset 0x1000000, and 0x0A000000 gives 0 again.
        return RomBuffer + (address & romMask() & 0x1FFFFFF);
    default: return nullptr;
    }
}

uint32_t vramWriteOffset(uint32_t address, uint32_t alignMask) {
    // With bit 16 set, bit 15 is cleared, which folds the top 32 KB onto the 32 KB below: a store
    // to 0x0601A000 lands at offset 0x12000.
    return (address & 0x10000) ? (address & 0x17FFF & alignMask) : (address & 0x1FFFF & alignMask);
}

// The sound registers take bytes themselves (a byte to a FIFO is one sample).
bool isByteWrittenSoundRegister(uint32_t o) { return o >= 0x60 && o < 0xA8; }

uint32_t loadSized(const uint8_t* p, uint32_t size) {
    if (size == 4) return memLoadHost32(p);
    if (size == 2) return memLoadHost16(p);
    return *p;
}

void storeSized(uint8_t* p, uint32_t value, uint32_t size) {
    if (size == 4)
        memStoreHost32(p, value);
    else if (size == 2)
        memStoreHost16(p, static_cast<uint16_t>(value));
    else
        *p = static_cast<uint8_t>(value);
}

// Host address of a store into a memory that may hold translated code.
inline uint8_t* noteStore(uint32_t firstPage, uint8_t* buffer, uint32_t offset, uint32_t size) {
    // The recompiler is told before the bytes change, as the caller stores through the returned
    // pointer afterwards. The offset must already be masked and aligned, because it also selects
    // the page.
    uint8_t* p = buffer + offset;
    recompNoteStore(firstPage + (offset >> RecompPageShift), p, size);
    return p;
}

// Reads of the BIOS and I/O regions, aligned to the access size (size 4, 2 or 1).
uint32_t biosRead(uint32_t address, uint32_t size) {
    // Code outside the BIOS does not see its contents, only biosLatch, cut to the lane that the
    // address selects. With 0xE129F000 latched, a byte read at address 2 gives 0x29.
    if (outsideBios()) {
        if ((address & 0x00FFFFFF) >= 0x4000) return 0;
        if (size == 4) return biosLatch;
        if (size == 2) return (address & 2) ? biosLatch >> 16 : biosLatch & 0xFFFF;
        return (biosLatch >> (8 * (address & 3))) & 0xFF;
    }
    return loadSized(BiosArea + (address & 0x3FFF & ~(size - 1)), size);
}

uint32_t ioRead(uint32_t address, uint32_t size) {
    // Only the low address bits of the access size are cleared, so the registers do not repeat
    // through the region: 0x04000400 is no mirror of 0x04000000.
    const uint32_t o = address & 0xFFFFFF & ~(size - 1);
    // Above the registers the buffer holds 0 except where ioHighWrite keeps a store.
    if (o >= IoSize) return loadSized(IoRegisters + o, size);
    if (!IoReadableMap[o]) return 0;
    // The upper half is tested by itself, so an unreadable one reads as zeros above a readable
    // lower half.
    if (size == 4) return IoReadableMap[o + 2] ? memLoadHost32(IoRegisters + o) : memLoadHost16(IoRegisters + o);
    if (size == 2) return memLoadHost16(IoRegisters + o);
    return IoRegisters[o];
}

// Region-0x04 stores at offsets of 0x400 or more (offset aligned to the
// size): the memory control word keeps what is written, the debug-print
// port takes its own offsets, and everything else is dropped, so that no
// such store reaches a register.
void ioHighWrite(uint32_t offset, uint32_t value, uint32_t size) {
    // The debug port is asked only when the offset is not the control word, and its result decides
    // whether the value is kept in the buffer.
    if ((offset & ~3u) == IoMemcntOffset || debugPrintWrite(offset, value, size))
        storeSized(IoRegisters + offset, value, size);
}

// The whole region, untouched pages costing no memory.
uint8_t* ioRegionAllocate() {
    void* block = mmap(nullptr, IoRegionSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Failure becomes null, so memAllocate can test this buffer like those from calloc. Anonymous
    // pages start as zeros, so no clearing is needed.
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

}  // namespace

bool memAllocate() {
    // Each region starts on the filler with mask 3, so a table read of a region that is not set
    // below finds fillerWord instead of following a null base.
    for (uint32_t r = 0; r < 256; ++r) setRegion(r, fillerHost(), 3);
    BiosArea = static_cast<uint8_t*>(std::calloc(BiosSize, 1));
    Ewram = static_cast<uint8_t*>(std::calloc(EwramSize, 1));
    Iwram = static_cast<uint8_t*>(std::calloc(IwramSize, 1));
    IoRegisters = ioRegionAllocate();
    PaletteRam = static_cast<uint8_t*>(std::calloc(PaletteSize, 1));
    Vram = static_cast<uint8_t*>(std::calloc(VramSize, 1));
    Oam = static_cast<uint8_t*>(std::calloc(OamSize, 1));
    setRegion(0x00, BiosArea, 0x3FFF);
    setRegion(0x02, Ewram, 0x3FFFF);
    setRegion(0x03, Iwram, 0x7FFF);
    setRegion(0x04, IoRegisters, IoRegionSize - 1);
    setRegion(0x05, PaletteRam, 0x3FF);
    setRegion(0x06, Vram, 0x1FFFF);
    setRegion(0x07, Oam, 0x3FF);
    // On a first start RomBuffer is still null here. What counts is the mask, which romAllocate
    // keeps when it fills in the base.
    for (uint32_t r = 0x08; r <= 0x0C; ++r) setRegion(r, RomBuffer, 0x1FFFFFF);
    backupClearArrays();
    return BiosArea && Ewram && Iwram && IoRegisters && PaletteRam && Vram && Oam;
}

bool romAllocate(uint32_t size) {
    if (size > RomReserve) return false;
    void* block = mmap(nullptr, RomReserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) return false;
    // The address range is reserved first and opened second. If the host refuses to open it, the
    // reservation is given back and RomBuffer stays as it was.
    if (mprotect(block, RomReserve, PROT_READ | PROT_WRITE) != 0) {
        munmap(block, RomReserve);
        return false;
    }
    RomBuffer = static_cast<uint8_t*>(block);
    for (uint32_t r = 0x08; r <= 0x0C; ++r) setRegion(r, RomBuffer, CpuState.RegionTable[r].mask);
    return true;
}

bool memStartup() {
    // Must come before romAllocate, which takes over the ROM masks set here; otherwise they would
    // not be the ROM's.
    if (!memAllocate()) return false;
    // The console's whole cartridge space first: 32 MB images exist.
    static const uint32_t sizes[] = {0x2000000, 0x1800000, 0x1000000, 0x800000, 0x400000};
    for (uint32_t size : sizes) {
        if (romAllocate(size)) {
            romCapacity = size;
            return true;
        }
    }
    return false;
}

void memRelease() {
    // These six came from calloc. The I/O and ROM buffers came from mmap and need munmap with
    // their full sizes. Null pointers are passed over, so this also works after a start-up that
    // failed halfway.
    for (uint8_t** buffer : {&BiosArea, &Ewram, &Iwram, &PaletteRam, &Vram, &Oam}) {
        std::free(*buffer);
        *buffer = nullptr;
    }
    if (IoRegisters) munmap(IoRegisters, IoRegionSize);
    if (RomBuffer) munmap(RomBuffer, RomReserve);
    IoRegisters = RomBuffer = nullptr;
    romCapacity = 0;
    // The table would otherwise still hold the freed addresses.
    for (uint32_t r = 0; r < 256; ++r) setRegion(r, fillerHost(), 3);
}

void memRecordBuffers() {
    // The table is the source here, and region 0x08 stands for all the ROM regions.
    const RegionEntry* t = CpuState.RegionTable;
    BiosArea = t[0x00].base;
    Ewram = t[0x02].base;
    Iwram = t[0x03].base;
    IoRegisters = t[0x04].base;
    PaletteRam = t[0x05].base;
    Vram = t[0x06].base;
    Oam = t[0x07].base;
    RomBuffer = t[0x08].base;
}

uint32_t memRead32(uint32_t address) {
    const uint32_t region = address >> 24;
    // A misaligned load reads the aligned word and rotates it: with bytes 11 22 33 44 in memory,
    // address + 1 gives 0x11443322.
    const uint32_t rotate = 8 * (address & 3);
    if (region > 0x0E) return 0;
    switch (region) {
    case 0x00: return rotateRight(biosRead(address, 4), rotate);
    case 0x01: return 0;
    case 0x04: return rotateRight(ioRead(address, 4), rotate);
    // Reads of the two backup regions count as effects, as stores do, and return the device's
    // value without rotation.
    case 0x0D: ++cpuEffectCount; return eepromRead();
    case 0x0E: ++cpuEffectCount; return backupRead(address) & 0xFF;
    default: return rotateRight(memLoadHost32(plainReadAddress(address & ~3u)), rotate);
    }
}

uint32_t memRead16(uint32_t address) {
    const uint32_t region = address >> 24;
    if (region > 0x0E) return 0;
    uint32_t h;
    switch (region) {
    case 0x00: h = biosRead(address, 2); break;
    case 0x01: return 0;
    case 0x04: h = ioRead(address, 2); break;
    case 0x0D: ++cpuEffectCount; return eepromRead();
    case 0x0E: ++cpuEffectCount; return backupRead(address) & 0xFF;
    default: h = memLoadHost16(plainReadAddress(address & ~1u)); break;
    }
    // An odd address rotates the halfword as a 32-bit value: 0x2211 becomes 0x11000022.
    return (address & 1) ? (h >> 8) | ((h & 0xFF) << 24) : h;
}

uint32_t memRead8(uint32_t address) {
    const uint32_t region = address >> 24;
    if (region > 0x0E) return 0;
    switch (region) {
    case 0x00: return biosRead(address, 1);
    case 0x01: return 0;
    case 0x04: return ioRead(address, 1);
    case 0x0D: ++cpuEffectCount; return eepromRead();
    case 0x0E: ++cpuEffectCount; return backupRead(address) & 0xFF;
    default: return *plainReadAddress(address);
    }
}

void memWrite32(uint32_t address, uint32_t value) {
    // Counted before the region is known, so even a store that is dropped counts.
    ++cpuEffectCount;
    switch (address >> 24) {
    case 0x02: memStoreHost32(noteStore(PageEwram, Ewram, address & 0x3FFFC, 4), value); break;
    case 0x03: memStoreHost32(noteStore(PageIwram, Iwram, address & 0x7FFC, 4), value); break;
    case 0x04: {
        const uint32_t o = address & 0xFFFFFC;
        if (o >= IoSize) {
            ioHighWrite(o, value, 4);
            break;
        }
        // Low half first: a word store to a timer at 0x100 sets the reload before the control
        // halfword at 0x102 takes effect.
        ioWrite16(o, value & 0xFFFF);
        ioWrite16(o + 2, value >> 16);
        break;
    }
    case 0x05: memStoreHost32(PaletteRam + (address & 0x3FC), value); break;
    case 0x06: memStoreHost32(noteStore(PageVram, Vram, vramWriteOffset(address, ~3u), 4), value); break;
    case 0x07: memStoreHost32(Oam + (address & 0x3FC), value); break;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        // Without a clock chip, stores to ROM are dropped.
        if (rtcPresent) rtcPortWrite(address, value, 4);
        break;
    case 0x0D: eepromWrite(address, value & 0xFF); break;
    case 0x0E: backupWriteHandler(address, value & 0xFF); break;
    default: break;
    }
}

void memWrite16(uint32_t address, uint32_t value) {
    ++cpuEffectCount;
    const uint16_t h = static_cast<uint16_t>(value);
    switch (address >> 24) {
    case 0x02: memStoreHost16(noteStore(PageEwram, Ewram, address & 0x3FFFE, 2), h); break;
    case 0x03: memStoreHost16(noteStore(PageIwram, Iwram, address & 0x7FFE, 2), h); break;
    case 0x04: {
        const uint32_t o = address & 0xFFFFFE;
        if (o >= IoSize)
            ioHighWrite(o, h, 2);
        else
            ioWrite16(o, h);
        break;
    }
    case 0x05: memStoreHost16(PaletteRam + (address & 0x3FE), h); break;
    case 0x06: memStoreHost16(noteStore(PageVram, Vram, vramWriteOffset(address, ~1u), 2), h); break;
    case 0x07: memStoreHost16(Oam + (address & 0x3FE), h); break;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        if (rtcPresent) rtcPortWrite(address, value, 2);
        break;
    case 0x0D: eepromWrite(address, value & 0xFF); break;
    case 0x0E: backupWriteHandler(address, value & 0xFF); break;
    default: break;
    }
}

void memWrite8(uint32_t address, uint32_t value) {
    ++cpuEffectCount;
    const uint8_t b = static_cast<uint8_t>(value);
    // Palette, VRAM and OAM receive the byte in both halves of the aligned halfword: 0x5A to
    // 0x05000003 stores 0x5A5A at offset 2.
    const uint16_t doubled = static_cast<uint16_t>(b * 0x0101);
    switch (address >> 24) {
    case 0x02: *noteStore(PageEwram, Ewram, address & 0x3FFFF, 1) = b; break;
    case 0x03: *noteStore(PageIwram, Iwram, address & 0x7FFF, 1) = b; break;
    case 0x04: {
        const uint32_t o = address & 0xFFFFFF;
        if (o >= IoSize) {
            ioHighWrite(o, b, 1);
        } else if (isByteWrittenSoundRegister(o)) {
            soundByteWrite(o, b);
        } else if (o == 0x301) {
            // Handled before the general case, which would merge the byte into a register
            // halfword. Any value halts; exactly 0x80 also stops.
            CpuState.halted = 1;
            if (b == 0x80) CpuState.stopped = 1;
        } else {
            const uint32_t even = o & 0x3FE;
            // Registers are written as halfwords, so the other byte has to be supplied: with base
            // 0x3456, storing 0x12 gives 0x1256 at an odd offset and 0x3412 at an even one.
            const uint32_t h = ioByteWriteBase(even);
            ioWrite16(even, (o & 1) ? (h & 0x00FF) | (uint32_t(b) << 8) : (h & 0xFF00) | b);
        }
        break;
    }
    case 0x05: memStoreHost16(PaletteRam + (address & 0x3FE), doubled); break;
    case 0x06: memStoreHost16(noteStore(PageVram, Vram, vramWriteOffset(address, ~1u), 2), doubled); break;
    case 0x07: memStoreHost16(Oam + (address & 0x3FE), doubled); break;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
        if (rtcPresent) rtcPortWrite(address, value, 1);
        break;
    case 0x0D: eepromWrite(address, b); break;
    case 0x0E: backupWriteHandler(address, b); break;
    default: break;
    }
}

uint32_t memFastRead32(uint32_t address) {
    const uint32_t region = address >> 24;
    // The backup regions have no buffer in the table and must be taken out first. All else skips
    // the rules of memRead32: no BIOS latch, no readability test, and a region left on the filler
    // gives fillerWord instead of 0.
    if (region == 0x0D || region == 0x0E) ++cpuEffectCount;
    if (region == 0x0D) return eepromRead();
    if (region == 0x0E) return backupRead(address);
    const uint32_t word = memLoadHost32(memHostAddress(address & ~3u));
    return rotateRight(word, 8 * (address & 3));
}
