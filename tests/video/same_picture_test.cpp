// The renderer against its frozen reference (tests/video/reference): every
// line of the demo's three scenes, of the video test cartridges and of random
// renderer states, drawn by both from the same machine state, must be the
// same pixel for pixel, with each instruction set of the build's passes (plain
// C++ in the portable build; SSE2, and AVX2 where the host has it, otherwise).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "support/machine.h"
#include "video/composite.h"
#include "video/reference/harness.h"
#include "video/renderer.h"

namespace {

enum : uint32_t { KeyA = 1, KeyRight = 16, KeyLeft = 32, KeyUp = 64, KeyDown = 128 };

uint32_t framesRun, frameTarget;
uint32_t (*keysOfFrame)(uint32_t frame);

void countFrame() {
    ++framesRun;
    CpuState.pressedKeys = keysOfFrame ? keysOfFrame(framesRun + 1) : 0;
    if (framesRun >= frameTarget) CpuState.stopRequest = 1;
}

// Loads one of our cartridges, resets and runs it for frames frames with both renderers.
void runCartridge(const std::string& name, uint32_t frames) {
    testMachineStart();
    std::memset(BackupBuffer, 0, sizeof BackupBuffer);
    cartPath = testRomPath(name);
    ASSERT_TRUE(emulLoadCart(cartPath));
    flashSelectChip(0x10000);
    resetMachine();
    CpuState.frameSkip = 0;
    framesRun = 0;
    frameTarget = frames;
    vblankHook = countFrame;
    refAttach();
    CpuState.pressedKeys = keysOfFrame ? keysOfFrame(1) : 0;
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    ASSERT_EQ(framesRun, frames);
}

void expectSame(uint64_t minimumLines) {
    refFlush();
    const RefReport r = refReport();
    EXPECT_GE(r.lines, minimumLines);
    EXPECT_EQ(r.differing, 0u) << r.first;
}

// Runs test once with each instruction set that the build and the host offer.
template <class F>
void forEachVectorLevel(F&& test) {
    const VectorLevel best = videoBestVectorLevel();
    for (int level = best; level >= (best == VectorPlain ? VectorPlain : VectorSse2); --level) {
        SCOPED_TRACE(level == VectorAvx2 ? "AVX2" : level == VectorSse2 ? "SSE2" : "plain");
        videoUseVectorLevel(static_cast<VectorLevel>(level));
        test();
    }
    videoUseVectorLevel(best);
}

class SamePicture : public ::testing::Test {
protected:
    void TearDown() override {
        videoUseVectorLevel(videoBestVectorLevel());
        refDetach();
        vblankHook = frameHookNone;
        keysOfFrame = nullptr;
        CpuState.stopRequest = 0;
    }
};

// The parallax scene, then A to the rotation scene, then A to the bitmap
// scene, the ship flying about in each.
uint32_t demoKeys(uint32_t frame) {
    if (frame == 60 || frame == 120) return KeyA;
    const uint32_t phase = (frame / 12) % 4;
    return phase == 0 ? KeyRight | KeyDown : phase == 1 ? KeyLeft : phase == 2 ? KeyUp | KeyLeft : KeyRight;
}

TEST_F(SamePicture, DemoScenes) {
    keysOfFrame = demoKeys;
    forEachVectorLevel([] {
        runCartridge("demo", 180);
        expectSame(180 * 160 - 160);
    });
}

TEST_F(SamePicture, VideoCartridges) {
    forEachVectorLevel([] {
        for (const char* name : {"video_gradient", "video_screen", "demo_bench_render"}) {
            SCOPED_TRACE(name);
            runCartridge(name, 8);
            expectSame(7 * 160);
        }
    });
}

// Random renderer states, made the way the renderer's fuzz target makes them
// (every display register through the I/O dispatcher, palette, OAM and VRAM
// at random), mostly out of forced blank; each is drawn for a frame, changed
// in a few places and drawn again, so that what the renderer keeps from
// frame to frame is checked too.
void randomStates() {
    std::mt19937 random(26);
    const auto byte = [&] { return static_cast<uint8_t>(random()); };
    static const uint8_t idle[4] = {0xFE, 0xFF, 0xFF, 0xEA};  // b .
    for (int state = 0; state < 48; ++state) {
        SCOPED_TRACE(state);
        testLoadImage(std::vector<uint8_t>(idle, idle + 4));
        for (uint32_t offset = 0; offset <= 0x54; offset += 2) {
            if (offset == 0x004 || offset == 0x006) continue;
            uint32_t value = random() & 0xFFFF;
            // Forced blank now and then; mostly the modes 0 to 5.
            if (offset == 0 && state % 8 != 0) value = (value & ~0x87u) | (state % 6);
            ioWrite16(offset, value);
        }
        // Every other round of the modes steps the rotation/scaling backgrounds
        // by whole pixels along a line, from reference points near the screen.
        if ((state / 6) % 2 == 1) {
            for (const uint32_t bg : {0x20u, 0x30u}) {
                ioWrite16(bg + 0x0, 0x100);  // PA
                ioWrite16(bg + 0x4, 0);      // PC
                const int32_t rx = (static_cast<int32_t>(random() % 800) - 400) * 256 + static_cast<int32_t>(random() % 256);
                const int32_t ry = (static_cast<int32_t>(random() % 400) - 200) * 256;
                ioWrite16(bg + 0x8, static_cast<uint32_t>(rx) & 0xFFFF);
                ioWrite16(bg + 0xA, (static_cast<uint32_t>(rx) >> 16) & 0x0FFF);
                ioWrite16(bg + 0xC, static_cast<uint32_t>(ry) & 0xFFFF);
                ioWrite16(bg + 0xE, (static_cast<uint32_t>(ry) >> 16) & 0x0FFF);
            }
        }
        for (uint32_t i = 0; i < PaletteSize; ++i) PaletteRam[i] = byte();
        for (uint32_t i = 0; i < OamSize; ++i) Oam[i] = byte();
        // In half of the states the sprites are what games show: mostly shown
        // regular sprites of few priorities, normal or semi-transparent, with
        // tiles that every mode draws, and transforms near the identity.
        if (state % 2) {
            for (uint32_t i = 0; i < 128; ++i) {
                uint32_t a0 = memLoadHost16(Oam + i * 8), a2 = memLoadHost16(Oam + i * 8 + 4);
                if (random() % 4) a0 &= ~0x0300u;
                a0 = (a0 & ~0x0C00u) | ((random() % 6 == 0 ? 1u : random() % 8 == 0 ? 2u : 0u) << 10);
                a2 = (a2 & ~0x0C00u) | 0x200u | ((random() % 2) << 10);
                memStoreHost16(Oam + i * 8, static_cast<uint16_t>(a0));
                memStoreHost16(Oam + i * 8 + 4, static_cast<uint16_t>(a2));
            }
            for (uint32_t g = 0; g < 32; ++g)
                for (uint32_t p = 0; p < 4; ++p) {
                    const int near = static_cast<int>(random() % 96) - 48;
                    memStoreHost16(Oam + g * 32 + 6 + p * 8, static_cast<uint16_t>((p == 0 || p == 3 ? 0x100 : 0) + near));
                }
        }
        // Sparse VRAM in some states, so that transparent runs and empty tiles occur.
        const uint32_t sparse = state % 3;
        for (uint32_t i = 0; i < 0x18000; ++i) Vram[i] = sparse && (random() % (4 * sparse)) ? 0 : byte();
        refAttach();
        CpuState.stopRequest = 0;
        cpuRunSlices(CpuState, 2 * 228 + 4);
        for (int change = 0; change < 8; ++change) {
            switch (random() % 4) {
            case 0: Vram[random() % 0x18000] = byte(); break;
            case 1: PaletteRam[random() % PaletteSize] = byte(); break;
            case 2: Oam[random() % OamSize] = byte(); break;
            default: {
                const uint32_t offset = (random() % 0x2B) * 2;
                if (offset != 0x004 && offset != 0x006) ioWrite16(offset, (random() & 0xFFFF) & ~0x80u);
            }
            }
        }
        cpuRunSlices(CpuState, 2 * 228);
        expectSame(2 * 160 - 2);
        refDetach();
    }
}

TEST_F(SamePicture, RandomStates) { forEachVectorLevel(randomStates); }

}  // namespace
