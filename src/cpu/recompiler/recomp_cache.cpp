// The block cache: the code buffer (a shared memory object mapped twice,
// once writable and once executable, so that no page is both), the table of
// blocks by guest address and state, the code pages with their versions, the
// drops that stores, copies and resets cause, and the comparison of every
// block with its memory after a state load or a front end's writes.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>

#include "bus/memory.h"
#include "cpu/recompiler/recomp.h"
#include "cpu/recompiler/recomp_internal.h"

// Code is written through the writable view, which a tool that translates
// the program (callgrind, measuring the benchmarks) does not watch: it is
// told where code changed.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define VALGRIND_DISCARD_TRANSLATIONS(start, size)
#endif

namespace {

// Guest addresses resolve to translated blocks through a direct-mapped table; a miss in
// recompLookup translates into the next free Blocks entry and code space, then files the block
// under each page it touches. Stores come in through recompStoreSlow and bulk copies through
// recompWriteRange, and both lead to notePageWrite, which drops the page's blocks or queues the
// drop while recompDeferDrops is set. A drop leaves the table alone and bumps the page version, so
// stale entries fail the version test at the next look-up. Block entries and code space are
// reclaimed only by recompFlush, which restarts both from zero.
constexpr uint32_t PageNoneFirst = PageNone;

constexpr uint32_t regionPage(uint32_t region) {
    switch (region) {
    case 0x00: return PageBios;
    case 0x02: return PageEwram;
    case 0x03: return PageIwram;
    case 0x06: return PageVram;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: return PageRom;
    default: return PageNoneFirst;
    }
}

struct RegionPages {
    uint32_t first[256];
    constexpr RegionPages() : first() {
        for (uint32_t r = 0; r < 256; ++r) first[r] = regionPage(r);
    }
};

// A page whose blocks were dropped this often since the last flush holds
// code and data together; it is run without translation from then on.
constexpr uint8_t DropLimit = 32;

constexpr uint32_t BlockCapacity = 1u << 16;

RecompBlock Blocks[BlockCapacity];
uint32_t blocksUsed;
uint8_t PageDrops[PageTracked];
// Index + 1 into Blocks of the newest block on each page, 0 for none; the lists continue through
// nextOnPage.
uint32_t PageHead[PageTracked];

uint8_t* codeWritable;
uint8_t* codeExecutable;
uint32_t codeUsed;
bool codeTried, codeReady;

// Stays set once journaling was first turned on, so that a flush restores the journal bit of the
// pages; journaling says whether stores are recorded right now.
bool journalPages;
bool journaling;
uint32_t Deferred[RecompJournalCapacity];
uint32_t deferredCount;

// Every page that gained translated code since the last flush, once each,
// so that a revalidation walks the code and not the whole table.
uint32_t CodePages[PageTracked];
uint32_t codePageCount;
uint8_t PageListed[PageTracked];
// A state load is copying memories in: writes drop nothing until the revalidation.
bool holding;

// The regions the blocks were translated against: their host addresses are
// baked into the code.
constexpr uint32_t CodeRegionList[] = {0x00, 0x02, 0x03, 0x06, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
RegionEntry CodeRegions[sizeof CodeRegionList / sizeof CodeRegionList[0]];
bool codeRegionsTaken;

// Opens the buffer on first use and remembers the outcome: after a failure, later calls return
// false without trying again.
bool codeBufferOpen() {
    if (codeTried) return codeReady;
    codeTried = true;
    const int fd = memfd_create("korvalink-code", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, RecompCodeBufferSize) != 0) {
        close(fd);
        return false;
    }
    void* w = mmap(nullptr, RecompCodeBufferSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    void* x = mmap(nullptr, RecompCodeBufferSize, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    // The mappings keep the memory object alive, so the descriptor is not needed past this point.
    close(fd);
    if (w == MAP_FAILED || x == MAP_FAILED) {
        if (w != MAP_FAILED) munmap(w, RecompCodeBufferSize);
        if (x != MAP_FAILED) munmap(x, RecompCodeBufferSize);
        return false;
    }
    codeWritable = static_cast<uint8_t*>(w);
    codeExecutable = static_cast<uint8_t*>(x);
    codeReady = true;
    return true;
}

// Blocks chained to a dropped block jump to its bailout from then on. A
// counted drop was the program's own write and counts towards DropLimit.
void dropPage(uint32_t page, bool counted = true) {
    for (uint32_t i = PageHead[page]; i;) {
        RecompBlock& b = Blocks[i - 1];
        std::memcpy(b.chainPatch, b.patch, sizeof b.patch);
        VALGRIND_DISCARD_TRANSLATIONS(b.chainEntry, sizeof b.patch);
        i = b.nextOnPage[b.page0 == page ? 0 : 1];
    }
    PageHead[page] = 0;
    PageCodeWords[page] = 0;
    ++RecompPageVersion[page];
    RecompPageBits[page] &= uint8_t(~PageHasCode);
    if (counted && PageDrops[page] < DropLimit) ++PageDrops[page];
    ++recompStats.invalidations;
}

void notePageWrite(uint32_t page) {
    if (!(RecompPageBits[page] & PageHasCode) || holding) return;
    RecompCodeHit = 1;
    if (recompDeferDrops) {
        if (deferredCount < RecompJournalCapacity) Deferred[deferredCount++] = page;
        return;
    }
    dropPage(page);
}

uint32_t hashKey(uint32_t key) { return recompHashKey(key); }

}  // namespace

uint8_t RecompPageBits[PageAll];
uint64_t PageCodeWords[PageTracked];
RecompBlock* RecompTable[1u << RecompTableBits];
bool recompChaining = true;

void recompSetChaining(bool on) {
    // recompRunSlices calls this on every run, so an unchanged setting must not cost a flush.
    if (on == recompChaining) return;
    recompChaining = on;
    recompFlush();
}
constinit const RegionPages RegionPageTable;
uint32_t RecompRegionPage[256];
uint32_t RecompPageVersion[PageTracked];
RecompExitRecord RecompExit;
uint8_t RecompCodeHit;
RecompStats recompStats;
bool recompDeferDrops;
RecompJournalEntry RecompJournal[RecompJournalCapacity];
uint32_t recompJournalLength;
bool recompJournalOverflow;

namespace {
// The region table of the pages, filled before main.
struct RegionPageInit {
    // The source is constinit, hence complete before any constructor runs.
    RegionPageInit() { std::memcpy(RecompRegionPage, RegionPageTable.first, sizeof RecompRegionPage); }
} regionPageInit;
}  // namespace

namespace {

// Host address of a page's first byte.
const uint8_t* pageStart(uint32_t page) {
    const RegionEntry* t = CpuState.RegionTable;
    if (page < PageEwram) return t[0x00].base + ((page - PageBios) << RecompPageShift);
    if (page < PageIwram) return t[0x02].base + ((page - PageEwram) << RecompPageShift);
    if (page < PageVram) return t[0x03].base + ((page - PageIwram) << RecompPageShift);
    if (page < PageRom) return t[0x06].base + ((page - PageVram) << RecompPageShift);
    return t[0x08].base + ((page - PageRom) << RecompPageShift);
}

// Whether a store of size bytes at host overlaps a word of translated
// code: data next to code leaves the blocks alone.
bool storeHitsCode(uint32_t page, const uint8_t* host, uint32_t size) {
    const uint32_t offset = uint32_t(host - pageStart(page));
    // The host address is not within this page, so the word bits cannot answer; counts as a hit.
    if (offset >= (1u << RecompPageShift)) return true;
    const uint32_t first = offset >> 2, last = (offset + size - 1) >> 2;
    // Bits first to last. A 4-byte store at offset 0x10 gives first = last = 4 and the mask 31 &
    // ~15 = 0x10. With last = 63 the shift yields 0, and 0 - 1 sets all bits; a store running past
    // the page takes every bit from first up.
    const uint64_t words = last >= 64 ? ~0ull << first : ((2ull << last) - 1) & (~0ull << first);
    return (PageCodeWords[page] & words) != 0;
}

void listPage(uint32_t page) {
    if (PageListed[page]) return;
    PageListed[page] = 1;
    CodePages[codePageCount++] = page;
}

void takeCodeRegions() {
    for (uint32_t i = 0; i < std::size(CodeRegionList); ++i) CodeRegions[i] = CpuState.RegionTable[CodeRegionList[i]];
    codeRegionsTaken = true;
}

bool codeRegionsMoved() {
    if (!codeRegionsTaken) return false;
    for (uint32_t i = 0; i < std::size(CodeRegionList); ++i) {
        const RegionEntry& now = CpuState.RegionTable[CodeRegionList[i]];
        if (now.base != CodeRegions[i].base || now.mask != CodeRegions[i].mask) return true;
    }
    return false;
}

// Whether no drop of its pages ended a block.
bool blockLive(const RecompBlock& b) {
    return b.version0 == RecompPageVersion[b.page0] && b.version1 == RecompPageVersion[b.page1];
}

// Whether a block's instructions are still the words at its host address.
bool blockSourceSame(const RecompBlock& b) {
    if (b.arm) {
        for (uint32_t i = 0; i < b.count; ++i)
            if (memLoadHost32(b.hostStart + 4 * i) != b.ops[i]) return false;
    } else {
        for (uint32_t i = 0; i < b.count; ++i)
            if (memLoadHost16(b.hostStart + 2 * i) != b.ops[i]) return false;
    }
    return true;
}

// Whether every live block of a page came from what memory holds now; the
// page lists still hold the blocks that a drop of their other page ended.
bool pageSourceSame(uint32_t page) {
    for (uint32_t i = PageHead[page]; i;) {
        const RecompBlock& b = Blocks[i - 1];
        if (blockLive(b) && !blockSourceSame(b)) return false;
        i = b.nextOnPage[b.page0 == page ? 0 : 1];
    }
    return true;
}

// Compares the code pages in [first, end) and forgets the pages without code.
void revalidatePages(uint32_t first, uint32_t end) {
    holding = false;
    if (codeRegionsMoved()) {
        recompFlush();
        return;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < codePageCount; ++i) {
        const uint32_t page = CodePages[i];
        if (RecompPageBits[page] & PageHasCode) {
            if (page < first || page >= end || pageSourceSame(page)) {
                CodePages[kept++] = page;
                continue;
            }
            dropPage(page, false);
        }
        PageListed[page] = 0;
    }
    codePageCount = kept;
}

}  // namespace

// Runs before the store is made, so host still holds the old bytes the journal needs. While
// journaling, size must not exceed the 4 bytes of old.
void recompStoreSlow(uint32_t page, uint8_t* host, uint32_t size) {
    if (journaling) {
        if (recompJournalLength < RecompJournalCapacity) {
            RecompJournalEntry& e = RecompJournal[recompJournalLength++];
            e.host = host;
            e.size = size;
            std::memcpy(e.old, host, size);
        } else {
            recompJournalOverflow = true;
        }
    }
    if (page < PageTracked && storeHitsCode(page, host, size)) notePageWrite(page);
}

void recompWriteRange(uint32_t address, uint32_t bytes) {
    if (bytes == 0) return;
    const uint32_t first = RecompRegionPage[address >> 24];
    if (first == PageNone) return;
    const uint32_t mask = CpuState.RegionTable[address >> 24].mask;
    // A copy longer than the region wraps around in it, so one pass over the region covers every
    // page.
    const uint32_t span = bytes - 1 > mask ? mask : bytes - 1;
    const bool vram = (address >> 24) == 0x06;
    for (uint32_t o = 0;; o += 1u << RecompPageShift) {
        // Clamping to the last byte catches a final page that whole steps would miss: 0x20 bytes
        // from offset 0xF0 visit 0xF0, then 0x10F on the next page.
        if (o > span) o = span;
        const uint32_t offset = (address + o) & mask;
        notePageWrite(first + (offset >> RecompPageShift));
        // VRAM stores fold the top 32 KB onto the 32 KB below.
        if (vram && offset >= 0x10000) notePageWrite(first + ((offset ^ 0x8000) >> RecompPageShift));
        if (o == span) break;
    }
}

// A page may be queued several times; the first drop clears its code bit, so the repeats are
// skipped and count once towards DropLimit.
void recompApplyDeferredDrops() {
    for (uint32_t i = 0; i < deferredCount; ++i)
        if (RecompPageBits[Deferred[i]] & PageHasCode) dropPage(Deferred[i]);
    deferredCount = 0;
}

void recompJournalOn(bool on) {
    journaling = on;
    recompJournalLength = 0;
    recompJournalOverflow = false;
    if (on && !journalPages) {
        journalPages = true;
        for (uint32_t p = 0; p < PageTracked; ++p) RecompPageBits[p] |= PageJournal;
    }
}

void recompFlush() {
    for (uint32_t i = 0; i < codePageCount; ++i) PageListed[CodePages[i]] = 0;
    codePageCount = 0;
    codeRegionsTaken = false;
    holding = false;
    std::memset(RecompTable, 0, sizeof RecompTable);
    blocksUsed = 0;
    codeUsed = 0;
    deferredCount = 0;
    RecompCodeHit = 0;
    std::memset(RecompPageBits, journalPages ? PageJournal : 0, PageTracked);
    std::memset(PageDrops, 0, sizeof PageDrops);
    std::memset(PageHead, 0, sizeof PageHead);
    std::memset(PageCodeWords, 0, sizeof PageCodeWords);
    ++recompStats.flushes;
    recompStats.codeBytes = 0;
}

void recompHold() { holding = true; }

void recompRevalidate() { revalidatePages(0, PageTracked); }

void recompRevalidateRam() { revalidatePages(PageEwram, PageRom); }

uint8_t* recompCodeNext(uint8_t** writable) {
    // Rounds up to 16 bytes: 37 used gives 48. recompCodeCommit computes the same start, so no
    // other commit may come between the two calls.
    const uint32_t start = (codeUsed + 15) & ~15u;
    *writable = codeWritable + start;
    return codeExecutable + start;
}

uint8_t* recompWritableOf(const uint8_t* executable) { return codeWritable + (executable - codeExecutable); }

bool recompCodeCommit(const uint8_t* code, uint32_t size) {
    const uint32_t start = (codeUsed + 15) & ~15u;
    if (start + size > RecompCodeBufferSize) return false;
    std::memcpy(codeWritable + start, code, size);
    VALGRIND_DISCARD_TRANSLATIONS(codeExecutable + start, size);
    codeUsed = start + size;
    recompStats.codeBytes = codeUsed;
    return true;
}

RecompBlock* recompLookup(uint32_t address, bool arm) {
    const uint32_t key = address | (arm ? 0u : 1u);
    RecompBlock*& slot = RecompTable[hashKey(key)];
    RecompBlock* b = slot;
    if (b && b->key == key && b->version0 == RecompPageVersion[b->page0] && b->version1 == RecompPageVersion[b->page1])
        [[likely]]
        return b;
    const uint32_t first = RecompRegionPage[address >> 24];
    if (first == PageNone || !codeBufferOpen()) return nullptr;
    const uint32_t page = first + ((address & CpuState.RegionTable[address >> 24].mask) >> RecompPageShift);
    // The block may still be on its page, its table slot taken by another.
    for (uint32_t i = PageHead[page]; i;) {
        RecompBlock& kept = Blocks[i - 1];
        if (kept.key == key && kept.page0 == page && blockLive(kept)) {
            slot = &kept;
            return &kept;
        }
        i = kept.nextOnPage[kept.page0 == page ? 0 : 1];
    }
    if (PageDrops[page] >= DropLimit) return nullptr;
    const auto start = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (blocksUsed == BlockCapacity) recompFlush();
        b = &Blocks[blocksUsed];
        if (recompTranslate(*b, address, arm)) break;
        if (b->count == 0) return nullptr;  // nothing to translate here
        recompFlush();                      // the code buffer is full
        b = nullptr;
    }
    if (!b) return nullptr;
    ++blocksUsed;
    b->key = key;
    b->version0 = RecompPageVersion[b->page0];
    b->version1 = RecompPageVersion[b->page1];
    RecompPageBits[b->page0] |= PageHasCode;
    RecompPageBits[b->page1] |= PageHasCode;
    listPage(b->page0);
    listPage(b->page1);
    if (!codeRegionsTaken) takeCodeRegions();
    const uint32_t isz = arm ? 4 : 2;
    const uint32_t offset = address & CpuState.RegionTable[address >> 24].mask;
    for (uint32_t i = 0; i < b->count; ++i) {
        const uint32_t o = offset + i * isz;
        PageCodeWords[first + (o >> RecompPageShift)] |= 1ull << ((o & ((1u << RecompPageShift) - 1)) >> 2);
    }
    b->nextOnPage[0] = PageHead[b->page0];
    PageHead[b->page0] = blocksUsed;
    if (b->page1 != b->page0) {
        b->nextOnPage[1] = PageHead[b->page1];
        PageHead[b->page1] = blocksUsed;
    }
    RecompTable[hashKey(key)] = b;
    ++recompStats.blocksTranslated;
    recompStats.guestInstructionsTranslated += b->count;
    recompStats.translateNanoseconds +=
        uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    return b;
}
