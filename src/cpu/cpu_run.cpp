// The execution loop: time slices, fetch and dispatch in both states, the
// handler endings, the slice end with its interrupt acceptance.
#include "cpu/cpu_run.h"

#include "bios/bios_work.h"
#include "bus/scanline.h"
#include "bus/timers.h"
#include "cpu/cpu_exec.h"
#include "cpu/cpu_idle.h"
#if KORVALINK_RECOMPILER
#include "cpu/recompiler/recomp.h"
#endif

namespace {

// The fetch position and the end of the buffer it lies in. Fetching never
// passes the end: at the end the position is re-derived from r15 through
// the table, so mirrors wrap and filler regions repeat the filler word.
struct FetchWindow {
    uint8_t* pos;
    uint8_t* end;
};

CPU_INLINE void fetchFrom(FetchWindow& w, bool arm) {
    const uint32_t address = CpuState.reg[15] - (arm ? 4 : 2);
    const RegionEntry& e = CpuState.RegionTable[address >> 24];
    w.pos = e.base + (address & e.mask & (arm ? ~3u : ~1u));
    w.end = e.base + e.mask + 1;
}

CPU_INLINE bool interruptAcceptable(const CpuStateRecord& s) {
    uint32_t pending = s.regIF;
    if (s.stopped) pending &= 0x3080;
    return s.irqEnabled && s.regIF != 0 && (s.regIME & 1) && (pending & s.regIE) != 0;
}

// Untested dispatches allowed in a row once the budget has run out; ordinary
// code makes one or two (a state change, then perhaps a return from it).
constexpr uint32_t UntestedJumpLimit = 8;

// Dispatches without a budget test since the budget ran out: a chain of
// state changes (BX to BX) would otherwise never reach a slice end. Kept out
// of the loop's registers, as only the rare endings touch it.
uint32_t untested;

template <bool Limited>
uint32_t runLoop(CpuStateRecord& s, uint32_t sliceLimit) {
    FetchWindow w;
    uint8_t* last;  // the last position at which a whole opcode can be read
    int64_t cyclesLeft;
    CpuStep r;
    uint32_t op;
    bool runningArm = s.armState;
    uint32_t slices = 0;
    fetchFrom(w, runningArm);

sliceStart:
    if (s.stopRequest) return slices;
    if constexpr (Limited) {
        if (slices == sliceLimit) return slices;
    }
    ++slices;
    {
        int32_t length = s.lineCycles;
        for (int n = 0; n < 4; ++n)
            if ((s.timerRunning[n] & 1) && s.timerCycles[n] < length) length = s.timerCycles[n];
        s.sliceCycles = length;
        cyclesLeft = length;
    }
    untested = 0;
    idleTracked = NoIdleLoop;
    if (biosStallCycles) [[unlikely]] {
        // The time charged to a long BIOS call passes with no instruction
        // run; interrupts are taken once it has passed, as after the call.
        const int32_t step = s.sliceCycles < 1 ? 1 : s.sliceCycles;
        s.sliceCycles = uint32_t(step) < biosStallCycles ? step : int32_t(biosStallCycles);
        biosStallCycles -= uint32_t(s.sliceCycles);
        cyclesLeft = 0;
        goto sliceEnd;
    }
    if (s.halted) {
        cyclesLeft = 0;
        goto sliceEnd;
    }
    runningArm = s.armState;
    if (!runningArm) goto thumbEnter;

armEnter:
    last = w.end - 4;
armNext:
    if (w.pos > last) [[unlikely]] {
        fetchFrom(w, true);
        last = w.end - 4;
    }
    op = memLoadHost32(w.pos);
    w.pos += 4;
    s.reg[15] += 4;
    if ((op >> 28) == 0xE || s.condTable[((op >> 24) & 0xF0) | (s.flags >> 28)]) [[likely]]
        r = armDecodeTable[((op >> 16) & 0xFF0) | ((op >> 4) & 0xF)](op);
    else
        r = 1;
    cyclesLeft -= r;
    if (cyclesLeft > 0) [[likely]]
        goto armNext;
    if ((r & StepEndingBits) == StepJump) {  // the common ending of branches, kept short
        cyclesLeft += StepJump;
        fetchFrom(w, true);
        if (cyclesLeft > 0) goto armEnter;
        goto sliceEnd;
    }
    runningArm = true;
    goto ending;

thumbEnter:
    last = w.end - 2;
thumbNext:
    if (w.pos > last) [[unlikely]] {
        fetchFrom(w, false);
        last = w.end - 2;
    }
    op = memLoadHost16(w.pos);
    w.pos += 2;
    s.reg[15] += 2;
    r = thumbDecodeTable[op >> 6](op);
    cyclesLeft -= r;
    if (cyclesLeft > 0) [[likely]]
        goto thumbNext;
    if ((r & StepEndingBits) == StepJump) {
        cyclesLeft += StepJump;
        fetchFrom(w, false);
        if (cyclesLeft > 0) goto thumbEnter;
        goto sliceEnd;
    }
    runningArm = false;

ending:
    // The budget ran out or a handler asked for one of the other endings.
    if (r & StepEndingBits) {
        cyclesLeft += r & StepEndingBits;
        if (r & StepJump) fetchFrom(w, runningArm);
        if (r & StepRebuild) {
            runningArm = s.armState;
            fetchFrom(w, runningArm);
        }
        if (r & StepLoop) {  // comes with StepJump alone
            cyclesLeft -= cpuIdleLoopCheck(cyclesLeft);
            if (cyclesLeft <= 0) goto sliceEnd;
            if (runningArm) goto armEnter;
            goto thumbEnter;
        }
        if (r & StepEndZero) {
            cyclesLeft = 0;
            goto sliceEnd;
        }
        if (r & StepEndKeep) goto sliceEnd;
        if (cyclesLeft > 0 || ((r & StepNoTest) && ++untested <= UntestedJumpLimit)) {
            if (runningArm) goto armEnter;
            goto thumbEnter;
        }
    }

sliceEnd:
    s.sliceBreak = 0;
    {
        // In 64 bits, so that no counter's value can overflow on the way.
        const int64_t consumed = int64_t(s.sliceCycles) - cyclesLeft;
        s.sliceCycles = int32_t(consumed);
        s.lineCycles = int32_t(int64_t(s.lineCycles) - consumed);
    }
    if (s.lineCycles <= 0) {
        scanlineEvent();
        cpuIdleLineEvent();
    }
    if (!s.stopped) timerUpdate();
    // Interrupts wait until a long BIOS call's charged time has passed.
    if (!biosStallCycles && interruptAcceptable(s)) {
        cpuEnterIrq();
        const RegionEntry& bios = s.RegionTable[0];
        w.pos = s.irqVectorHost;
        w.end = bios.base + bios.mask + 1;
    }
    goto sliceStart;
}

}  // namespace

#if KORVALINK_RECOMPILER
uint8_t cpuEngine = CpuRecompiler;

bool cpuRecompilerAvailable() { return true; }

const char* cpuCheckDifference() { return recompCheckReport().c_str(); }

void cpuRun(CpuStateRecord& state) {
    if (cpuEngine != CpuInterpreter) {
        recompRunSlices(state, 0, false, cpuEngine == CpuCheck);
        return;
    }
    runLoop<false>(state, 0);
}

uint32_t cpuRunSlices(CpuStateRecord& state, uint32_t count) {
    if (cpuEngine != CpuInterpreter) return recompRunSlices(state, count, true, cpuEngine == CpuCheck);
    return runLoop<true>(state, count);
}
#else
uint8_t cpuEngine = CpuInterpreter;

bool cpuRecompilerAvailable() { return false; }

const char* cpuCheckDifference() { return ""; }

void cpuRun(CpuStateRecord& state) { runLoop<false>(state, 0); }

uint32_t cpuRunSlices(CpuStateRecord& state, uint32_t count) { return runLoop<true>(state, count); }
#endif
