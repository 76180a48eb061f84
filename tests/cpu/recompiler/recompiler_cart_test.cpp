// Every cartridge of our own (CPU, device, video, BIOS, benchmark and the
// demo's scenes) runs its frames on the interpreter, on the recompiler and
// under the lockstep check: all three end with the same processor record,
// memories, backup memory and picture, and the check finds no difference.
// Built only where the recompiler is (x86-64, not the portable build).
#if KORVALINK_RECOMPILER
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "bus/rtc.h"
#include "cpu/cpu_run.h"
#include "cpu/recompiler/recomp.h"
#include "frontend/cart_reader.h"
#include "support/machine.h"
#include "support/machine_image.h"

namespace {

enum : uint32_t { KeyA = 1, KeyStart = 8, KeyRight = 16, KeyUp = 64, KeyR = 256, KeyL = 512 };

struct CartRun {
    std::string cart;
    uint32_t heldKeys;   // from the start (the demo picks its scene from them)
    uint32_t laterKeys;  // added from frame 20 on
};

void PrintTo(const CartRun& r, std::ostream* os) { *os << r.cart << " keys " << r.heldKeys << "/" << r.laterKeys; }

std::vector<CartRun> allRuns() {
    std::vector<CartRun> runs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(KORVALINK_ROM_DIR, error))
        if (entry.path().extension() == ".gba") runs.push_back({entry.path().stem().string(), 0, KeyA});
    std::sort(runs.begin(), runs.end(), [](const CartRun& a, const CartRun& b) { return a.cart < b.cart; });
    runs.push_back({"demo", KeyL, KeyRight | KeyUp});
    runs.push_back({"demo", KeyR, KeyStart});
    return runs;
}

uint32_t framesRun, laterKeys;
constexpr uint32_t Frames = 45;

void countFrame() {
    ++framesRun;
    if (framesRun == 20) CpuState.pressedKeys |= laterKeys;
    if (framesRun >= Frames) CpuState.stopRequest = 1;
}

// The host's clock stands still, so that the clock cartridge's three runs compare.
int64_t standingClock() { return 0; }

MachineImage runCart(const CartRun& r, CpuEngine engine) {
    testMachineStart();
    int64_t (*const hostClock)() = rtcHostClock;
    rtcHostClock = standingClock;
    machineClearKept();
    cartPath = testRomPath(r.cart);
    EXPECT_TRUE(emulLoadCart(cartPath)) << cartPath;
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    CpuState.pressedKeys = r.heldKeys;
    framesRun = 0;
    laterKeys = r.laterKeys;
    vblankHook = countFrame;
    const uint8_t engineBefore = cpuEngine;
    cpuEngine = engine;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    cpuEngine = engineBefore;
    vblankHook = frameHookNone;
    rtcHostClock = hostClock;
    EXPECT_EQ(framesRun, Frames);
    return machineCapture();
}

class RecompilerCarts : public testing::TestWithParam<CartRun> {};

TEST_P(RecompilerCarts, SameMachineOnBothCpusAndNoDifferenceUnderTheCheck) {
    const CartRun& r = GetParam();
    const MachineImage reference = runCart(r, CpuInterpreter);
    const uint64_t translated = recompStats.blocksTranslated;
    const MachineImage recompiled = runCart(r, CpuRecompiler);
    EXPECT_GT(recompStats.blocksTranslated, translated);
    EXPECT_EQ(machineDifference(reference, recompiled), "");
    recompCheckClear();
    const uint64_t seen = recompStats.blocksChecked + recompStats.blocksUnchecked;
    const MachineImage lockstep = runCart(r, CpuCheck);
    EXPECT_EQ(recompCheckReport(), "");
    EXPECT_GT(recompStats.blocksChecked + recompStats.blocksUnchecked, seen);
    EXPECT_EQ(machineDifference(reference, lockstep), "");
}

INSTANTIATE_TEST_SUITE_P(Cartridges, RecompilerCarts, testing::ValuesIn(allRuns()),
                         [](const testing::TestParamInfo<CartRun>& info) {
                             std::string name = info.param.cart + "_" + std::to_string(info.index);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

}  // namespace

#endif
