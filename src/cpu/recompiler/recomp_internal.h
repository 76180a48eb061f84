// What the recompiler's parts share: the translated block record, the
// block cache and code buffer, the translator and the exit record.
#pragma once

#include <cstdint>

#include "cpu/cpu_exec.h"
#include "cpu/recompiler/recomp_pages.h"

// Instructions per block at most: a block spans at most two pages.
constexpr uint32_t RecompMaxInstructions = 32;

// A translated block's code: runs the block with the budget given and
// returns the budget left before its last executed instruction, whose
// handler result is in RecompExit.
using RecompCode = int64_t (*)(int64_t cyclesLeft);

struct RecompBlock;

// How a run of translated code ended. ExitStep: after instruction index of
// block, whose result is step (not yet taken from the budget); link, when
// not null, is the writable address of the jump slot that would have
// chained to the next block. ExitBailout: before the block that reg[15]
// names, which lacked the budget to run whole or was dropped.
enum : uint32_t { ExitStep = 0, ExitBailout = 1 };
struct RecompExitRecord {
    int64_t step;
    uint32_t index;
    uint32_t kind;
    RecompBlock* block;
    uint8_t** link;
};
extern RecompExitRecord RecompExit;

// Set by a store over translated code; a block ends after such a store.
extern uint8_t RecompCodeHit;

struct RecompBlock {
    RecompCode code;
    RecompCode counted;    // the counted form, translated when first needed (null until then)
    uint8_t* countedLink;  // writable address of the slot that sends short chained entries to it
    uint8_t* chainEntry;   // where chained blocks jump in (tests the budget)
    uint8_t* chainPatch;   // writable address of chainEntry
    uint8_t patch[5];      // the jump to the bailout written there when the block is dropped
    uint32_t nextOnPage[2];  // the page lists of blocks (index + 1, 0 ends)
    uint8_t* hostStart;  // host address of the first instruction
    uint8_t* hostEnd;    // the end of its buffer
    uint32_t key;        // guest address | 1 in THUMB state
    uint32_t page0, page1;
    uint32_t version0, version1;
    int64_t maxPrefix;     // the budget must exceed this for the block to run whole
    uint32_t desyncMask;   // bit i: instruction i may write r15 without a jump
    uint8_t count;
    uint8_t arm;
    uint32_t ops[RecompMaxInstructions];
};

// The table of blocks by key, direct-mapped; translated code looks its
// jump targets up there too.
constexpr uint32_t RecompTableBits = 17;
extern RecompBlock* RecompTable[1u << RecompTableBits];
inline uint32_t recompHashKey(uint32_t key) { return ((key >> 1) ^ (key >> 17)) & ((1u << RecompTableBits) - 1); }

// Whether translated code may run on into the next block; off for the
// lockstep check, which compares one block at a time. Changing it flushes.
void recompSetChaining(bool on);
extern bool recompChaining;

// The block at a guest address in a state, translated now if needed; null
// where code is not cached (I/O, palette, OAM, unmapped regions, pages
// rewritten too often, the last instruction slot of a buffer).
RecompBlock* recompLookup(uint32_t address, bool arm);

// Page versions, bumped whenever a page's blocks are dropped.
extern uint32_t RecompPageVersion[PageTracked];

// recompLookup with the table hit inline.
inline RecompBlock* recompFind(uint32_t address, bool arm);

// Translator (recomp_translate.cpp): fills b from the guest code and
// returns its code in the buffer, or null when the buffer is full.
bool recompTranslate(RecompBlock& b, uint32_t address, bool arm);
// The block's counted form, entered with less budget than the whole block
// needs: it tests the budget after every instruction and returns where the
// interpreter's slice would end (null when the buffer is full).
RecompCode recompCounted(RecompBlock& b);

// Code buffer (recomp_cache.cpp): where the next block's code goes, as it
// executes and as it is written; then the copy of its size bytes in (false
// when the buffer is full).
uint8_t* recompCodeNext(uint8_t** writable);
bool recompCodeCommit(const uint8_t* code, uint32_t size);
// The writable address of a place in the code buffer.
uint8_t* recompWritableOf(const uint8_t* executable);

// The words of each page that translated instructions came from (bit i:
// the word at offset 4i), so that stores next to code keep the blocks.
extern uint64_t PageCodeWords[PageTracked];

// Lockstep check support: page drops wait until both runs are done.
extern bool recompDeferDrops;
void recompApplyDeferredDrops();
// The store journal of the check: each store's host address, size and old bytes.
struct RecompJournalEntry {
    uint8_t* host;
    uint32_t size;
    uint8_t old[4];
};
constexpr uint32_t RecompJournalCapacity = 8192;
extern RecompJournalEntry RecompJournal[RecompJournalCapacity];
extern uint32_t recompJournalLength;
extern bool recompJournalOverflow;
void recompJournalOn(bool on);

inline RecompBlock* recompFind(uint32_t address, bool arm) {
    const uint32_t key = address | (arm ? 0u : 1u);
    RecompBlock* b = RecompTable[recompHashKey(key)];
    if (b && b->key == key && b->version0 == RecompPageVersion[b->page0] && b->version1 == RecompPageVersion[b->page1])
        [[likely]]
        return b;
    return recompLookup(address, arm);
}
