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

struct RecompExitRecord {
    int64_t step;    // the last executed instruction's result (cost and ending bits)
    uint32_t index;  // its index in the block
};
extern RecompExitRecord RecompExit;

// Set by a store over translated code; a block ends after such a store.
extern uint8_t RecompCodeHit;

struct RecompBlock {
    RecompCode code;
    uint8_t* hostStart;  // host address of the first instruction
    uint32_t key;        // guest address | 1 in THUMB state
    uint32_t page0, page1;
    uint32_t version0, version1;
    int64_t maxPrefix;     // the budget must exceed this for the block to run whole
    uint32_t desyncMask;   // bit i: instruction i may write r15 without a jump
    uint8_t count;
    uint8_t arm;
    uint32_t ops[RecompMaxInstructions];
};

// The block at a guest address in a state, translated now if needed; null
// where code is not cached (I/O, palette, OAM, unmapped regions, pages
// rewritten too often, the last instruction slot of a buffer).
RecompBlock* recompLookup(uint32_t address, bool arm);

// Translator (recomp_translate.cpp): fills b from the guest code and
// returns its code in the buffer, or null when the buffer is full.
bool recompTranslate(RecompBlock& b, uint32_t address, bool arm);

// Code buffer (recomp_cache.cpp): copies size bytes of generated code in;
// null when full.
RecompCode recompPlaceCode(const uint8_t* code, uint32_t size);

// Page versions, bumped whenever a page's blocks are dropped.
extern uint32_t RecompPageVersion[PageTracked];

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
