// The fast paths change how the work is done, never what it gives: every
// cartridge of our own (CPU, device, video, BIOS, benchmark and the demo's
// scenes) runs a number of frames with the fast paths on and off and must
// end with the same processor record, memories, backup memory and picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/dma.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "bus/rtc.h"
#include "cpu/cpu_idle.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "support/cart_runs.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

struct Machine {
    std::vector<uint8_t> state, ewram, iwram, io, palette, vram, oam, backup, eeprom, picture;
    uint64_t skipped, directUnits;
};

template <typename T>
std::vector<uint8_t> bytes(const T* p, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// The host's clock stands still, so that the clock cartridge's two runs compare.
int64_t standingClock() { return 0; }

Machine runCart(const CartRun& r, bool fast) {
    testMachineStart();
    int64_t (*const hostClock)() = rtcHostClock;
    rtcHostClock = standingClock;
    std::memset(BackupBuffer, 0, sizeof BackupBuffer);
    std::memset(EepromBuffer, 0, sizeof EepromBuffer);
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    cartPath = testRomPath(r.cart);
    EXPECT_TRUE(emulLoadCart(cartPath)) << cartPath;
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    CpuState.pressedKeys = r.heldKeys;
    cartRunStart(r);
    cpuFastPaths = fast;
    const uint64_t skippedBefore = idleCyclesSkipped, directBefore = dmaPlainUnits;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    cpuFastPaths = 1;
    vblankHook = frameHookNone;
    rtcHostClock = hostClock;
    Machine m;
    m.state = bytes(&CpuState, offsetof(CpuStateRecord, regIME) + sizeof CpuState.regIME);
    m.ewram = bytes(Ewram, EwramSize);
    m.iwram = bytes(Iwram, IwramSize);
    m.io = bytes(IoRegisters, IoSize);
    m.palette = bytes(PaletteRam, PaletteSize);
    m.vram = bytes(Vram, VramSize);
    m.oam = bytes(Oam, OamSize);
    m.backup = bytes(BackupBuffer, sizeof BackupBuffer);
    m.eeprom = bytes(EepromBuffer, sizeof EepromBuffer);
    m.picture = bytes(&FrameBuffer[0][0], sizeof FrameBuffer);
    m.skipped = idleCyclesSkipped - skippedBefore;
    m.directUnits = dmaPlainUnits - directBefore;
    return m;
}

class FastPaths : public testing::TestWithParam<CartRun> {};

TEST_P(FastPaths, SameMachineAfterTheFramesWithAndWithout) {
    const CartRun& r = GetParam();
    const Machine slow = runCart(r, false);
    const Machine fast = runCart(r, true);
    EXPECT_EQ(cartRunFramesRun, CartRunFrames);
    EXPECT_EQ(slow.skipped, 0u);
    EXPECT_EQ(slow.directUnits, 0u);
    EXPECT_TRUE(fast.state == slow.state) << "processor record";
    EXPECT_TRUE(fast.ewram == slow.ewram) << "EWRAM";
    EXPECT_TRUE(fast.iwram == slow.iwram) << "IWRAM";
    EXPECT_TRUE(fast.io == slow.io) << "I/O registers";
    EXPECT_TRUE(fast.palette == slow.palette) << "palette";
    EXPECT_TRUE(fast.vram == slow.vram) << "VRAM";
    EXPECT_TRUE(fast.oam == slow.oam) << "OAM";
    EXPECT_TRUE(fast.backup == slow.backup && fast.eeprom == slow.eeprom) << "backup memory";
    EXPECT_TRUE(fast.picture == slow.picture) << "picture";
    // The waiting benchmark cartridges are there to be skipped, the DMA one to be copied directly.
    if (r.cart == "dma_bench") {
        EXPECT_GT(fast.directUnits, uint64_t(CartRunFrames - 1) * 300000);
    }
    if (r.cart.rfind("wait_bench", 0) == 0) {
        EXPECT_GT(fast.skipped, uint64_t(CartRunFrames) * 100000) << fast.skipped;
    }
}

INSTANTIATE_TEST_SUITE_P(Cartridges, FastPaths, testing::ValuesIn(cartRunsAll()),
                         [](const testing::TestParamInfo<CartRun>& info) {
                             std::string name = info.param.cart + "_" + std::to_string(info.index);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '_');
                             return name;
                         });

}  // namespace
