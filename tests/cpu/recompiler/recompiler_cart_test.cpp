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
#include "support/cart_runs.h"
#include "support/machine.h"
#include "support/machine_image.h"

namespace {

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
    cartRunStart(r);
    const uint8_t engineBefore = cpuEngine;
    cpuEngine = engine;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    cpuEngine = engineBefore;
    vblankHook = frameHookNone;
    rtcHostClock = hostClock;
    EXPECT_EQ(cartRunFramesRun, CartRunFrames);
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

INSTANTIATE_TEST_SUITE_P(Cartridges, RecompilerCarts, testing::ValuesIn(cartRunsAll()),
                         [](const testing::TestParamInfo<CartRun>& info) {
                             std::string name = info.param.cart + "_" + std::to_string(info.index);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

}  // namespace

#endif
