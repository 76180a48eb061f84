/*
 * Lists the cartridge runs and steers one of them through the vertical-blank hook. cartRunStart
 * resets the shared frame count and stores the later keys, and the hook then acts on both; it
 * stays installed after the run.
 */
#include "support/cart_runs.h"

#include <algorithm>
#include <filesystem>

#include "bus/frame_hooks.h"
#include "cpu/cpu_state.h"

uint32_t cartRunFramesRun;

namespace {

uint32_t laterKeys;

void countFrame() {
    ++cartRunFramesRun;
    // Added to the keys already down: L (512) with Right and Up (16 + 64) gives 592.
    if (cartRunFramesRun == 20) CpuState.pressedKeys |= laterKeys;
    if (cartRunFramesRun >= CartRunFrames) CpuState.stopRequest = 1;
}

}  // namespace

void PrintTo(const CartRun& r, std::ostream* os) { *os << r.cart << " keys " << r.heldKeys << "/" << r.laterKeys; }

std::vector<CartRun> cartRunsAll() {
    std::vector<CartRun> runs;
    std::error_code error;
    // With the error code a missing folder gives no entries instead of an exception, leaving just
    // the two demo runs. The folder's order is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(KORVALINK_ROM_DIR, error))
        if (entry.path().extension() == ".gba") runs.push_back({entry.path().stem().string(), 0, CartKeyA});
    std::sort(runs.begin(), runs.end(), [](const CartRun& a, const CartRun& b) { return a.cart < b.cart; });
    runs.push_back({"demo", CartKeyL, CartKeyRight | CartKeyUp});
    runs.push_back({"demo", CartKeyR, CartKeyStart});
    return runs;
}

void cartRunStart(const CartRun& r) {
    cartRunFramesRun = 0;
    laterKeys = r.laterKeys;
    vblankHook = countFrame;
}
