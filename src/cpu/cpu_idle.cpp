// Idle-loop skipping. Memory, timers and interrupts only change at slice ends
// or through what cpuEffectCount counts, and reads have no side effects, so
// a pass that leaves the loop head as it found it repeats until the slice
// ends. The tracker is dropped at every slice start.
#include "cpu/cpu_idle.h"

#include <cstring>

uint8_t cpuFastPaths = 1;
uint32_t cpuEffectCount;
uint64_t idleCyclesSkipped;
uint32_t IdleWorking[16];
uint32_t idleArrival;
uint32_t idleTracked = NoIdleLoop;

namespace {

// Arrivals that skipped nothing before a loop counts as working: a waiting
// loop skips on its second arrival in a slice.
constexpr uint32_t StrikeLimit = 4;
constexpr uint32_t LineEventsPerFrame = 2 * 228;

struct IdleSnapshot {
    uint32_t reg[16];
    uint32_t flags, mode, effects;
    uint8_t armState;
    int64_t cyclesLeft;
};

IdleSnapshot snapshot;
uint32_t strikeAddress[16];
uint32_t strikes[16];
uint32_t lineEventsLeft = LineEventsPerFrame;

void takeSnapshot(int64_t cyclesLeft) {
    const CpuStateRecord& s = CpuState;
    std::memcpy(snapshot.reg, s.reg, sizeof snapshot.reg);
    snapshot.flags = s.flags;
    snapshot.mode = s.mode;
    snapshot.armState = s.armState;
    snapshot.effects = cpuEffectCount;
    snapshot.cyclesLeft = cyclesLeft;
}

bool sameAsSnapshot() {
    const CpuStateRecord& s = CpuState;
    return snapshot.effects == cpuEffectCount && snapshot.flags == s.flags && snapshot.mode == s.mode &&
           snapshot.armState == s.armState && std::memcmp(snapshot.reg, s.reg, sizeof snapshot.reg) == 0;
}

}  // namespace

int64_t cpuIdleLoopCheck(int64_t cyclesLeft) {
    if (!cpuFastPaths || cyclesLeft <= 0) return 0;
    const uint32_t a = idleArrival;
    const uint32_t slot = (a >> 1) & 15;
    if (strikeAddress[slot] != a) {
        strikeAddress[slot] = a;
        strikes[slot] = 0;
    }
    if (idleTracked == a && sameAsSnapshot()) {
        const int64_t pass = snapshot.cyclesLeft - cyclesLeft;
        const int64_t skipped = (cyclesLeft - 1) / pass * pass;
        snapshot.cyclesLeft = cyclesLeft - skipped;
        strikes[slot] = 0;
        idleCyclesSkipped += uint64_t(skipped);
        return skipped;
    }
    if (++strikes[slot] >= StrikeLimit) {
        IdleWorking[slot] = a;
        idleTracked = NoIdleLoop;
        return 0;
    }
    idleTracked = a;
    takeSnapshot(cyclesLeft);
    return 0;
}

void cpuIdleReset() {
    lineEventsLeft = LineEventsPerFrame;
    idleTracked = NoIdleLoop;
    std::memset(IdleWorking, 0, sizeof IdleWorking);
    std::memset(strikes, 0, sizeof strikes);
    std::memset(strikeAddress, 0, sizeof strikeAddress);
}

void cpuIdleLineEvent() {
    if (--lineEventsLeft != 0) return;
    lineEventsLeft = LineEventsPerFrame;
    std::memset(IdleWorking, 0, sizeof IdleWorking);
    std::memset(strikes, 0, sizeof strikes);
}
