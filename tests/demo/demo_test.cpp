// End-to-end runs of the bundled demo cartridge: the machine is driven frame
// by frame with scripted keys, and what only a working emulator produces is
// checked: the counters the cartridge keeps in SRAM and their battery file,
// the ship moved by the D-pad where the key presses put it, frames and
// interrupts arriving at the vertical blank, and the scene switches in the
// picture's colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

// Console key bits (KEYINPUT order).
enum : uint32_t { KeyA = 1, KeyB = 2, KeyRight = 16, KeyLeft = 32, KeyUp = 64, KeyDown = 128, KeyL = 512 };

// The demo's status block at 0x03000000 (demo/demo.h).
enum : uint32_t {
    StatusMagic = 0x03000000, StatusVblanks = 0x03000004, StatusFrames = 0x03000008, StatusScene = 0x0300000C,
    StatusShipX = 0x03000010, StatusShipY = 0x03000014, StatusSoundBlocks = 0x03000018,
    StatusBoots = 0x0300001C, StatusSwitches = 0x03000020, StatusVcounts = 0x03000024,
};
constexpr uint32_t DemoMagic = 0x4F4D4544;  // "DEMO"
// The ship starts with its top-left corner here and moves 2 pixels a frame.
constexpr int ShipStartX = 112, ShipStartY = 100, ShipSpeed = 2;
// The ship's body colour: console colour (31, 31, 0), which nothing else on screen uses.
constexpr uint16_t ShipBody = 0x03FF;

struct KeySpan {
    uint32_t first, last, keys;  // frames counted from 1
};

uint32_t framesRun;
uint32_t frameTarget;
std::vector<KeySpan> keyScript;
std::vector<uint32_t> outputLines;  // VCOUNT at each frame output

uint32_t keysAt(uint32_t frame) {
    uint32_t keys = 0;
    for (const KeySpan& s : keyScript)
        if (frame >= s.first && frame <= s.last) keys |= s.keys;
    return keys;
}

void testVblank() {
    ++framesRun;
    CpuState.pressedKeys = keysAt(framesRun + 1);
    if (framesRun >= frameTarget) CpuState.stopRequest = 1;
}

void testFrameOutput() { outputLines.push_back(CpuState.IoShadow[Shadow::VCOUNT]); }

class DemoCartridge : public ::testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        // A cartridge without a battery file starts with empty backup memory.
        std::memset(BackupBuffer, 0, sizeof BackupBuffer);
        std::memset(EepromBuffer, 0, sizeof EepromBuffer);
        cartPath = testRomPath("demo");
        ASSERT_TRUE(emulLoadCart(cartPath));
        boot();
    }

    void TearDown() override {
        vblankHook = frameHookNone;
        frameOutput = frameHookNone;
        CpuState.stopRequest = 0;
    }

    // Reset as a cartridge load does, with the frame counting hooks in place.
    void boot() {
        flashSelectChip(0x10000);
        resetMachine();
        CpuState.frameSkip = 0;
        framesRun = 0;
        keyScript.clear();
        outputLines.clear();
        vblankHook = testVblank;
        frameOutput = testFrameOutput;
    }

    // Runs until the start of the vertical blank of frame `frame` (counted from 1).
    void runTo(uint32_t frame) {
        frameTarget = frame;
        CpuState.pressedKeys = keysAt(framesRun + 1);
        CpuState.stopRequest = 0;
        cpuRun(CpuState);
        CpuState.stopRequest = 0;
        ASSERT_EQ(framesRun, frame);
    }

    static uint32_t word(uint32_t address) { return memRead32(address); }

    static uint32_t sramWord(uint32_t offset) {
        return BackupBuffer[offset] | BackupBuffer[offset + 1] << 8 | BackupBuffer[offset + 2] << 16 |
               static_cast<uint32_t>(BackupBuffer[offset + 3]) << 24;
    }

    static bool sramRecordValid() { return std::memcmp(BackupBuffer, "KVL1", 4) == 0; }

    // Pixel x of emulated line y, as the renderer stored it.
    static uint16_t pixel(int x, int y) { return FrameBuffer[y + 1][x]; }

    struct Mean {
        double r, g, b;
    };
    // Average of the picture's colour components, each on a 0..31 scale.
    static Mean pictureMean() {
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) {
                const uint16_t p = pixel(x, y);
                r += p >> 11;
                g += (p >> 6) & 31;
                b += p & 31;
            }
        const double n = 240.0 * 160.0;
        return {r / n, g / n, b / n};
    }
};

TEST_F(DemoCartridge, RunsFramePacedByVBlankIntrWait) {
    runTo(120);
    EXPECT_EQ(word(StatusMagic), DemoMagic);
    // One VBlank interrupt per frame (the last one is pending when the run stops).
    EXPECT_GE(word(StatusVblanks), 119u);
    EXPECT_LE(word(StatusVblanks), 120u);
    // The main loop sleeps in VBlankIntrWait: one pass a frame, never more.
    EXPECT_GE(word(StatusFrames), 116u);
    EXPECT_LE(word(StatusFrames), 119u);
    // Timer 1 counts timer 0's sample clock and interrupts once per 224 samples: once a frame.
    EXPECT_GE(word(StatusSoundBlocks), 118u);
    EXPECT_LE(word(StatusSoundBlocks), 120u);
    // The stream's DMA channel 1 stays armed: special timing, repeat, words, fixed destination FIFO_A.
    EXPECT_EQ(CpuState.IoShadow[Shadow::DMA1CNT_H], 0xB640u);
    EXPECT_EQ(CpuState.IoShadow[Shadow::DMA1DAD_L] | CpuState.IoShadow[Shadow::DMA1DAD_H] << 16, 0x040000A0u);
    // The ticker row's VCount interrupt at line 152, once a frame.
    EXPECT_GE(word(StatusVcounts), 118u);
    EXPECT_LE(word(StatusVcounts), 120u);
    // Every frame was handed to the frame output at the start of line 160.
    ASSERT_EQ(outputLines.size(), 120u);
    for (uint32_t line : outputLines) EXPECT_EQ(line, 160u);
}

TEST_F(DemoCartridge, CountersInSramRoundTripThroughTheBatteryFile) {
    runTo(30);
    ASSERT_TRUE(sramRecordValid());
    EXPECT_EQ(sramWord(4), 1u);  // first boot
    EXPECT_EQ(sramWord(8), 0u);  // no scene switch yet
    // A at frame 40, B at frame 60: two switches, each saved at once.
    keyScript = {{40, 40, KeyA}, {60, 60, KeyB}};
    runTo(80);
    EXPECT_EQ(sramWord(8), 2u);
    EXPECT_EQ(word(StatusSwitches), 2u);

    const std::string path = testScratchDir("demo_battery") + "/demo.crm";
    std::string error;
    ASSERT_TRUE(batteryWrite(path, error)) << error;
    const std::vector<uint8_t> file = testReadFile(path);
    ASSERT_EQ(file.size(), 73728u);
    EXPECT_EQ(std::memcmp(file.data(), "KVL1", 4), 0);
    EXPECT_EQ(file[4], 1);
    EXPECT_EQ(file[8], 2);

    // Power off: the backup memory is gone until the battery file is read back.
    std::memset(BackupBuffer, 0, sizeof BackupBuffer);
    boot();
    ASSERT_EQ(batteryRead(path).status, BatteryLoaded);
    runTo(30);
    EXPECT_EQ(sramWord(4), 2u);  // second boot
    EXPECT_EQ(sramWord(8), 2u);  // switches kept
    EXPECT_EQ(word(StatusBoots), 2u);
    EXPECT_EQ(word(StatusSwitches), 2u);
}

TEST_F(DemoCartridge, DpadMovesTheShipWhereThePressesPutIt) {
    const uint16_t body = Rgb565Table[ShipBody];
    auto shipPixelsOutside = [&](int x0, int y0, int& inside) {
        int outside = 0;
        inside = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x)
                if (pixel(x, y) == body) {
                    if (x >= x0 && x < x0 + 16 && y >= y0 && y < y0 + 16) ++inside;
                    else ++outside;
                }
        return outside;
    };
    runTo(20);
    int inside = 0;
    EXPECT_EQ(shipPixelsOutside(ShipStartX, ShipStartY, inside), 0);
    EXPECT_GT(inside, 30);
    EXPECT_EQ(pixel(ShipStartX + 7, ShipStartY + 7), body);

    // RIGHT held for 25 frames, then DOWN and LEFT together for 8 frames.
    keyScript = {{30, 54, KeyRight}, {60, 67, KeyDown | KeyLeft}};
    runTo(80);
    const int x = ShipStartX + ShipSpeed * (25 - 8), y = ShipStartY + ShipSpeed * 8;
    EXPECT_EQ(word(StatusShipX), static_cast<uint32_t>(x));
    EXPECT_EQ(word(StatusShipY), static_cast<uint32_t>(y));
    EXPECT_EQ(shipPixelsOutside(x, y, inside), 0);
    EXPECT_GT(inside, 30);
    EXPECT_EQ(pixel(x + 7, y + 7), body);
    EXPECT_NE(pixel(ShipStartX + 7, ShipStartY + 7), body);

    // The ship stops at the screen's edge.
    keyScript = {{81, 200, KeyUp}};
    runTo(200);
    EXPECT_EQ(word(StatusShipY), 0u);
    EXPECT_EQ(pixel(x + 7, 7), body);
}

TEST_F(DemoCartridge, SceneSwitchesShowInThePicturesColours) {
    runTo(40);
    ASSERT_EQ(word(StatusScene), 0u);
    const Mean parallax = pictureMean();
    // Night sky, purple mountains, teal hills: blue over red.
    EXPECT_GT(parallax.b, parallax.r);

    keyScript = {{50, 50, KeyA}, {80, 80, KeyA}, {110, 110, KeyB}};
    runTo(70);
    ASSERT_EQ(word(StatusScene), 1u);
    const Mean rotation = pictureMean();
    // The red and orange plane fills the screen: red leads, and far more than under the night sky.
    EXPECT_GT(rotation.r, 1.5 * rotation.b);
    EXPECT_GT(rotation.r, rotation.g);
    EXPECT_GT(rotation.r, parallax.r + 4);
    EXPECT_LT(rotation.b, parallax.b - 4);

    runTo(100);
    ASSERT_EQ(word(StatusScene), 2u);
    const Mean bitmap = pictureMean();
    // The plasma's palette runs through greens.
    EXPECT_GT(bitmap.g, bitmap.r + 4);
    EXPECT_GT(bitmap.g, bitmap.b + 4);
    EXPECT_GT(bitmap.g, rotation.g + 4);

    runTo(130);
    EXPECT_EQ(word(StatusScene), 1u);  // B goes back
    const Mean again = pictureMean();
    EXPECT_GT(again.r, 1.5 * again.b);
    EXPECT_EQ(word(StatusSwitches), 3u);
}

TEST_F(DemoCartridge, PerspectiveFloorChangesScaleFromLineToLine) {
    // L held at start-up: the demo begins in the rotation scene, whose floor
    // gets new rotation/scaling parameters at every line by HBlank DMA.
    keyScript = {{1, 3, KeyL}};
    runTo(60);
    ASSERT_EQ(word(StatusScene), 1u);
    // The floor's colours: palette entries 224 to 255, as the renderer converts them.
    std::vector<uint16_t> floor;
    for (uint32_t i = 224; i < 256; ++i) floor.push_back(Rgb565Table[memRead16(0x05000000 + 2 * i) & 0x7FFF]);
    auto isFloor = [&](uint16_t p) { return std::find(floor.begin(), floor.end(), p) != floor.end(); };
    // Changes between neighbouring floor pixels (sprites in between only break the runs).
    auto changes = [&](int y) {
        int n = 0;
        for (int x = 1; x < 240; ++x)
            n += isFloor(pixel(x, y)) && isFloor(pixel(x - 1, y)) && pixel(x, y) != pixel(x - 1, y);
        return n;
    };
    // Just below the horizon (line 52) a pixel spans many texels; further down a tile spans many pixels.
    const int far = changes(56) + changes(57), near = changes(120) + changes(121);
    EXPECT_GT(far, 3 * near) << "far " << far << " near " << near;
    EXPECT_GT(near, 0);
}

}  // namespace
