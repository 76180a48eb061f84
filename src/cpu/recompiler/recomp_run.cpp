// The recompiler's execution loop: the interpreter's slices, endings and
// slice end, with whole translated blocks run where the budget allows, their
// counted forms for a slice's last instructions, and single instructions
// through the handlers elsewhere (code that is not cached, a fetch position
// that r15 no longer follows, a pending slice break, a full code buffer).
// The lockstep check runs every block on both and compares.
#include <cstdio>
#include <cstring>

#include "bios/bios_work.h"
#include "bus/scanline.h"
#include "bus/timers.h"
#include "cpu/recompiler/recomp.h"
#include "cpu/recompiler/recomp_internal.h"

namespace {

CpuStateRecord& S = CpuState;

// The interpreter's fetch position and the end of its buffer.
struct Window {
    uint8_t* pos;
    uint8_t* end;
};

CPU_INLINE void windowFrom(Window& w, bool arm) {
    const uint32_t address = S.reg[15] - (arm ? 4 : 2);
    const RegionEntry& e = S.RegionTable[address >> 24];
    w.pos = e.base + (address & e.mask & (arm ? ~3u : ~1u));
    w.end = e.base + e.mask + 1;
}

// True when the fetch position is where r15 says: the next instruction is
// the one at reg[15] - 4 (ARM) or - 2 (THUMB), so a block keyed by that
// address runs what the interpreter would fetch.
CPU_INLINE bool windowSynced(const Window& w, bool arm) {
    const uint32_t isz = arm ? 4 : 2;
    const uint32_t address = S.reg[15] - isz;
    if (address & (isz - 1)) return false;
    if (w.pos > w.end - isz) return true;  // the next fetch starts again from r15
    return memHostAddress(address) == w.pos;
}

CPU_INLINE bool interruptAcceptable() {
    uint32_t pending = S.regIF;
    if (S.stopped) pending &= 0x3080;
    return S.irqEnabled && S.regIF != 0 && (S.regIME & 1) && (pending & S.regIE) != 0;
}

// One instruction as the interpreter runs it.
CPU_INLINE CpuStep stepOne(Window& w, bool arm) {
    if (arm) {
        if (w.pos > w.end - 4) windowFrom(w, true);
        const uint32_t op = memLoadHost32(w.pos);
        w.pos += 4;
        S.reg[15] += 4;
        if ((op >> 28) == 0xE || S.condTable[((op >> 24) & 0xF0) | (S.flags >> 28)])
            return armDecodeTable[((op >> 16) & 0xFF0) | ((op >> 4) & 0xF)](op);
        return 1;
    }
    if (w.pos > w.end - 2) windowFrom(w, false);
    const uint32_t op = memLoadHost16(w.pos);
    w.pos += 2;
    S.reg[15] += 2;
    return thumbDecodeTable[op >> 6](op);
}

constexpr uint32_t UntestedJumpLimit = 8;
uint32_t untested;

// ---- The lockstep check ----

std::string checkReport;

// The part of the record that instructions change (up to the words the
// user-interface thread writes).
constexpr size_t CheckedBytes = offsetof(CpuStateRecord, frameSkip);

struct MachineCopy {
    uint8_t record[CheckedBytes];
    uint32_t effects, arrival;
};

void takeCopy(MachineCopy& c) {
    std::memcpy(c.record, &S, CheckedBytes);
    c.effects = cpuEffectCount;
    c.arrival = idleArrival;
}

void putCopy(const MachineCopy& c) {
    std::memcpy(static_cast<void*>(&S), c.record, CheckedBytes);
    cpuEffectCount = c.effects;
    idleArrival = c.arrival;
}

// What one run of a block left: the exit and the bytes it stored.
struct RunResult {
    int64_t cyclesLeft;
    CpuStep step;
    uint32_t index;
    MachineCopy after;
};

struct StoredByte {
    uint8_t* host;
    uint8_t before, after;
};
StoredByte StoredA[RecompJournalCapacity * 4];
uint32_t storedCountA;

void appendRegisters(std::string& out, const char* who, const uint8_t* record) {
    CpuStateRecord r;
    std::memcpy(static_cast<void*>(&r), record, CheckedBytes);
    char line[512];
    int n = std::snprintf(line, sizeof line, "  %-12s", who);
    for (int i = 0; i < 16; ++i) n += std::snprintf(line + n, sizeof line - size_t(n), " r%d=%08X", i, r.reg[i]);
    std::snprintf(line + n, sizeof line - size_t(n), " flags=%08X mode=%02X arm=%u irq=%u halted=%u spsr=%08X\n", r.flags,
                  r.mode, r.armState, r.irqEnabled, r.halted, r.spsr);
    out += line;
}

void reportDifference(const RecompBlock& b, uint32_t address, const RunResult& ref, const RunResult& rec,
                      const char* what) {
    char line[256];
    std::snprintf(line, sizeof line, "recompiler check: %s differs after the %s block at 0x%08X (%u instructions:",
                  what, b.arm ? "ARM" : "THUMB", address, b.count);
    checkReport = line;
    for (uint32_t i = 0; i < b.count; ++i) {
        std::snprintf(line, sizeof line, b.arm ? " %08X" : " %04X", b.ops[i]);
        checkReport += line;
    }
    std::snprintf(line, sizeof line, ")\n  exit: interpreter at instruction %u step %llx budget %lld, recompiler at %u step %llx budget %lld\n",
                  ref.index, static_cast<unsigned long long>(ref.step), static_cast<long long>(ref.cyclesLeft), rec.index,
                  static_cast<unsigned long long>(rec.step), static_cast<long long>(rec.cyclesLeft));
    checkReport += line;
    appendRegisters(checkReport, "interpreter", ref.after.record);
    appendRegisters(checkReport, "recompiler", rec.after.record);
    std::fputs(checkReport.c_str(), stderr);
}

// Runs the block's instructions through the handlers, ending where the
// block must end: its last instruction, ending bits, a store over code, and
// for the counted form the budget spent.
void referenceRun(const RecompBlock& b, int64_t cyclesLeft, bool counted, RunResult& out) {
    Window w{b.hostStart, b.hostStart + b.count * (b.arm ? 4 : 2) + 4};
    for (uint32_t i = 0;; ++i) {
        const CpuStep r = stepOne(w, b.arm);
        if (i + 1 == b.count || (r & StepEndingBits) || RecompCodeHit || (counted && cyclesLeft - r <= 0)) {
            out.cyclesLeft = cyclesLeft;
            out.step = r;
            out.index = i;
            return;
        }
        cyclesLeft -= r;
    }
}

bool sameStores() {
    // Every byte either run stored holds what the reference left there.
    for (uint32_t i = 0; i < storedCountA; ++i)
        if (*StoredA[i].host != StoredA[i].after) return false;
    for (uint32_t j = 0; j < recompJournalLength; ++j) {
        const RecompJournalEntry& e = RecompJournal[j];
        for (uint32_t k = 0; k < e.size; ++k) {
            uint8_t* p = e.host + k;
            bool inA = false;
            for (uint32_t i = 0; i < storedCountA && !inA; ++i) inA = StoredA[i].host == p;
            if (inA) continue;
            // Untouched by the reference: must hold its first old value again.
            uint8_t original = e.old[k];
            for (uint32_t m = 0; m < j; ++m) {
                const RecompJournalEntry& f = RecompJournal[m];
                if (p >= f.host && p < f.host + f.size) {
                    original = f.old[p - f.host];
                    break;
                }
            }
            if (*p != original) return false;
        }
    }
    return true;
}

// Both runs of one block from the same machine; the machine continues from
// the recompiler's (equal) result. Returns the budget left before the last
// executed instruction; RecompExit holds its result.
int64_t checkedRun(const RecompBlock& b, RecompCode code, uint32_t address, int64_t cyclesLeft) {
    MachineCopy before;
    takeCopy(before);
    recompDeferDrops = true;
    RecompCodeHit = 0;
    recompJournalOn(true);
    RunResult ref;
    referenceRun(b, cyclesLeft, code != b.code, ref);
    const bool refHit = RecompCodeHit;
    takeCopy(ref.after);
    const uint32_t effects = cpuEffectCount - before.effects;
    if (effects > recompJournalLength || recompJournalOverflow) {
        // I/O, backup memory, a SWI or DMA: not undone, so not checked.
        recompJournalOn(false);
        recompDeferDrops = false;
        recompApplyDeferredDrops();
        ++recompStats.blocksUnchecked;
        RecompExit = {ref.step, ref.index, ExitStep, const_cast<RecompBlock*>(&b), nullptr};
        return ref.cyclesLeft;
    }
    storedCountA = 0;
    for (uint32_t j = 0; j < recompJournalLength; ++j) {
        const RecompJournalEntry& e = RecompJournal[j];
        for (uint32_t k = 0; k < e.size; ++k) StoredA[storedCountA++] = {e.host + k, e.old[k], e.host[k]};
    }
    for (uint32_t j = recompJournalLength; j-- > 0;) {
        const RecompJournalEntry& e = RecompJournal[j];
        std::memcpy(e.host, e.old, e.size);
    }
    putCopy(before);
    RecompCodeHit = 0;
    recompJournalOn(true);
    RunResult rec;
    rec.cyclesLeft = code(cyclesLeft);
    rec.step = RecompExit.step;
    rec.index = RecompExit.index;
    takeCopy(rec.after);
    const bool recHit = RecompCodeHit;
    const char* what = nullptr;
    if (rec.cyclesLeft != ref.cyclesLeft || rec.step != ref.step || rec.index != ref.index) what = "the exit";
    else if (std::memcmp(rec.after.record, ref.after.record, CheckedBytes) != 0) what = "the processor record";
    else if (rec.after.effects != ref.after.effects || rec.after.arrival != ref.after.arrival) what = "the effect count";
    else if (!sameStores() || recompJournalOverflow) what = "memory";
    else if (recHit != refHit) what = "the code-write exit";
    recompJournalOn(false);
    recompDeferDrops = false;
    recompApplyDeferredDrops();
    RecompCodeHit = 0;
    ++recompStats.blocksChecked;
    if (what && checkReport.empty()) reportDifference(b, address, ref, rec, what);
    return rec.cyclesLeft;
}

// ---- The loop ----

template <bool Limited, bool Check>
uint32_t recompLoop(uint32_t sliceLimit) {
    Window w;
    int64_t cyclesLeft;
    CpuStep r;
    bool runningArm = S.armState;
    bool synced;
    uint8_t** pendingLink = nullptr;
    // Set once a block lacked the budget and had no counted form (or a slice
    // break is pending): the rest of the slice runs one instruction at a
    // time until a jump, with no look-up per instruction.
    bool tail = false;
    uint32_t slices = 0;
    windowFrom(w, runningArm);

sliceStart:
    if (S.stopRequest) return slices;
    if constexpr (Check) {
        if (!checkReport.empty()) return slices;
    }
    if constexpr (Limited) {
        if (slices == sliceLimit) return slices;
    }
    ++slices;
    {
        int32_t length = S.lineCycles;
        for (int n = 0; n < 4; ++n)
            if ((S.timerRunning[n] & 1) && S.timerCycles[n] < length) length = S.timerCycles[n];
        S.sliceCycles = length;
        cyclesLeft = length;
    }
    untested = 0;
    idleTracked = NoIdleLoop;
    tail = false;
    if (biosStallCycles) [[unlikely]] {
        const int32_t step = S.sliceCycles < 1 ? 1 : S.sliceCycles;
        S.sliceCycles = uint32_t(step) < biosStallCycles ? step : int32_t(biosStallCycles);
        biosStallCycles -= uint32_t(S.sliceCycles);
        cyclesLeft = 0;
        goto sliceEnd;
    }
    if (S.halted) {
        cyclesLeft = 0;
        goto sliceEnd;
    }
    runningArm = S.armState;
    synced = windowSynced(w, runningArm);

run:
    // A slice break waits for the next store, which translated stores do not
    // look for: the handlers run until it comes.
    if (S.sliceBreak) [[unlikely]]
        tail = true;
    if (w.pos > w.end - (runningArm ? 4 : 2)) {
        windowFrom(w, runningArm);
        synced = windowSynced(w, runningArm);
    }
    if (synced && !tail) {
        const uint32_t address = S.reg[15] - (runningArm ? 4 : 2);
        const uint64_t flushes = recompStats.flushes;
        RecompBlock* b = recompFind(address, runningArm);
        // The exit that led here came from a jump slot: chain it to this block.
        if (pendingLink && b && recompStats.flushes == flushes) *pendingLink = b->chainEntry;
        pendingLink = nullptr;
        // The whole block where the budget allows, else its counted form.
        RecompCode code = nullptr;
        if (b) code = cyclesLeft > b->maxPrefix ? b->code : recompCounted(*b);
        if (code) {
            if constexpr (Check)
                cyclesLeft = checkedRun(*b, code, address, cyclesLeft);
            else
                cyclesLeft = code(cyclesLeft);
            ++recompStats.blocksRun;
            RecompCodeHit = 0;
            if (RecompExit.kind == ExitBailout) {
                // Before the block reg[15] names, with nothing pending.
                windowFrom(w, runningArm);
                synced = true;
                goto run;
            }
            const RecompBlock& last = *RecompExit.block;
            r = RecompExit.step;
            const uint32_t index = RecompExit.index;
            w.pos = last.hostStart + (index + 1) * (runningArm ? 4 : 2);
            w.end = last.hostEnd;
            if constexpr (!Check) {
                if (RecompExit.link) pendingLink = reinterpret_cast<uint8_t**>(recompWritableOf(reinterpret_cast<uint8_t*>(RecompExit.link)));
            }
            if ((last.desyncMask >> index) & 1) synced = windowSynced(w, runningArm);
            goto ending;
        }
        tail = b != nullptr;
    }
    if (tail) {
        // The slice's last instructions, one at a time, up to an ending.
        for (;;) {
            r = stepOne(w, runningArm);
            ++recompStats.instructionsStepped;
            if ((r & StepEndingBits) || cyclesLeft - r <= 0) break;
            cyclesLeft -= r;
        }
    } else {
        r = stepOne(w, runningArm);
        ++recompStats.instructionsStepped;
    }
    RecompCodeHit = 0;
    synced = windowSynced(w, runningArm);

ending:
    cyclesLeft -= r;
    if (cyclesLeft > 0) [[likely]]
        goto run;
    if (r & StepEndingBits) {
        cyclesLeft += r & StepEndingBits;
        tail = false;
        if (r & StepJump) {
            windowFrom(w, runningArm);
            synced = windowSynced(w, runningArm);
        }
        if (r & StepRebuild) {
            runningArm = S.armState;
            windowFrom(w, runningArm);
            synced = windowSynced(w, runningArm);
        }
        if (r & StepLoop) {
            cyclesLeft -= cpuIdleLoopCheck(cyclesLeft);
            if (cyclesLeft <= 0) goto sliceEnd;
            goto run;
        }
        if (r & StepEndZero) {
            cyclesLeft = 0;
            goto sliceEnd;
        }
        if (r & StepEndKeep) goto sliceEnd;
        if (cyclesLeft > 0 || ((r & StepNoTest) && ++untested <= UntestedJumpLimit)) goto run;
    }

sliceEnd:
    pendingLink = nullptr;
    S.sliceBreak = 0;
    {
        // In 64 bits, as the interpreter does, so that no counter overflows on the way.
        const int64_t consumed = int64_t(S.sliceCycles) - cyclesLeft;
        S.sliceCycles = int32_t(consumed);
        S.lineCycles = int32_t(int64_t(S.lineCycles) - consumed);
    }
    if (S.lineCycles <= 0) {
        scanlineEvent();
        cpuIdleLineEvent();
    }
    if (!S.stopped) timerUpdate();
    if (!biosStallCycles && interruptAcceptable()) {
        cpuEnterIrq();
        const RegionEntry& bios = S.RegionTable[0];
        w.pos = S.irqVectorHost;
        w.end = bios.base + bios.mask + 1;
    }
    goto sliceStart;
}

}  // namespace

uint32_t recompRunSlices(CpuStateRecord&, uint32_t count, bool limited, bool check) {
    recompSetChaining(!check);
    if (check) return limited ? recompLoop<true, true>(count) : recompLoop<false, true>(0);
    return limited ? recompLoop<true, false>(count) : recompLoop<false, false>(0);
}

const std::string& recompCheckReport() { return checkReport; }

void recompCheckClear() { checkReport.clear(); }
