// The code pages of the recompiler: one byte per 256 bytes of every memory
// that translated code can come from, tested by every store into such
// memory so that a write over translated code drops the blocks of its page.
// Without the recompiler (portable build, other hosts) the hooks are empty.
#pragma once

#include <cstdint>

// Page numbers: each memory buffer has its range, by host offset >> 8.
enum : uint32_t {
    RecompPageShift = 8,
    PageBios = 0,         // 16 KB
    PageEwram = 64,       // 256 KB
    PageIwram = 1088,     // 32 KB
    PageVram = 1216,      // 128 KB (host offsets, as reads see them)
    PageRom = 1728,       // 32 MB
    PageTracked = 132800,  // pages below hold code or may
    PageNone = PageTracked,  // every other region: never code, bits stay 0
    PageAll = PageNone + 65536,
};

// Bits of a page byte: bit 0 translated code lies there, bit 1 the lockstep
// check journals every store.
enum : uint8_t { PageHasCode = 1, PageJournal = 2 };

#if KORVALINK_RECOMPILER

extern uint8_t RecompPageBits[PageAll];
// First page of each 16 MB region (PageNone for the regions never cached).
extern uint32_t RecompRegionPage[256];

void recompStoreSlow(uint32_t page, uint8_t* host, uint32_t size);
// A copy of bytes emulated memory from address on, outside the stores
// (DMA, BIOS services): drops the blocks of every page it touches.
void recompWriteRange(uint32_t address, uint32_t bytes);
// Drops every translated block (power-on reset, cartridge load).
void recompFlush();
// A state load keeps the translated blocks: from recompHold on, writes drop
// nothing (the load replaces whole memories) until recompRevalidate, which
// compares every block with the memory it came from and drops the pages
// where any differs (flushing all if a region's host buffer moved).
void recompHold();
void recompRevalidate();
// The same comparison for the RAM pages alone (EWRAM, IWRAM, VRAM), which a
// libretro front end may write between frames.
void recompRevalidateRam();
// Frees the translator's working memory (a libretro core being unloaded):
// made again by the next translation.
void recompRelease();

// Before a store of size bytes at host, which lies in page.
inline void recompNoteStore(uint32_t page, uint8_t* host, uint32_t size) {
    if (RecompPageBits[page]) [[unlikely]]
        recompStoreSlow(page, host, size);
}

// A word store through the region table (the inline block transfers).
inline void recompNoteWordStore(uint32_t address, uint32_t mask, uint8_t* host) {
    recompNoteStore(RecompRegionPage[address >> 24] + ((address & mask) >> RecompPageShift), host, 4);
}

#else

inline void recompNoteStore(uint32_t, uint8_t*, uint32_t) {}
inline void recompNoteWordStore(uint32_t, uint32_t, uint8_t*) {}
inline void recompWriteRange(uint32_t, uint32_t) {}
inline void recompFlush() {}
inline void recompHold() {}
inline void recompRevalidate() {}
inline void recompRevalidateRam() {}
inline void recompRelease() {}

#endif
