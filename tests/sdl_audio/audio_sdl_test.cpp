// The SDL audio device as the desktop program uses it, on SDL's dummy and
// disk drivers and on a driver that does not exist (a machine without sound):
// it opens at the rate asked for, pulls the stream from the render routine
// under its lock, writes what was rendered, closes and opens again, and an
// open that cannot succeed fails at once.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/sdl/audio_sdl.h"

namespace {

std::atomic<uint32_t> framesRendered;
std::atomic<int16_t> renderValue;

// Stereo frames: the value on the left, its negation on the right.
void renderConstant(int16_t* out, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        out[2 * i] = renderValue;
        out[2 * i + 1] = static_cast<int16_t>(-renderValue);
    }
    framesRendered += frames;
}

bool waitForFrames(uint32_t frames, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (framesRendered >= frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return framesRendered >= frames;
}

class SdlAudio : public testing::Test {
protected:
    void SetUp() override {
        framesRendered = 0;
        renderValue = 0;
    }
    void TearDown() override {
        SdlAudioDevice.close();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

TEST_F(SdlAudio, DummyDriverPullsTheStream) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const uint32_t rate = SdlAudioDevice.open(44100, 50, renderConstant);
    ASSERT_GT(rate, 0u) << SDL_GetError();
    EXPECT_TRUE(waitForFrames(4096, 5000));
    // Under the lock the render routine does not run.
    SdlAudioDevice.lock();
    const uint32_t held = framesRendered;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(framesRendered, held);
    SdlAudioDevice.unlock();
    EXPECT_TRUE(waitForFrames(held + 2048, 5000));
    // A second open while open is refused; after a close it works again.
    EXPECT_EQ(SdlAudioDevice.open(44100, 50, renderConstant), 0u);
    SdlAudioDevice.close();
    framesRendered = 0;
    EXPECT_GT(SdlAudioDevice.open(22050, 200, renderConstant), 0u);
    EXPECT_TRUE(waitForFrames(2048, 5000));
}

TEST_F(SdlAudio, DiskDriverWritesWhatWasRendered) {
    char folder[] = "/tmp/korvalink-sdl-audio-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    renderValue = 0x1234;
    const uint32_t rate = SdlAudioDevice.open(11025, 100, renderConstant);
    ASSERT_GT(rate, 0u) << SDL_GetError();
    EXPECT_TRUE(waitForFrames(8192, 5000));
    SdlAudioDevice.close();
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4096u);
    // Stereo signed 16-bit frames in the host's order, left first: what the routine rendered.
    for (size_t i = 0; i + 3 < 4096; i += 4) {
        int16_t left, right;
        std::memcpy(&left, bytes.data() + i, 2);
        std::memcpy(&right, bytes.data() + i + 2, 2);
        ASSERT_EQ(left, 0x1234) << i;
        ASSERT_EQ(right, -0x1234) << i;
    }
    std::remove(file.c_str());
    rmdir(folder);
}

TEST_F(SdlAudio, NoSoundHardwareFailsAtOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SdlAudioDevice.open(44100, 50, renderConstant), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Lock, unlock and close of a device that never opened do nothing.
    SdlAudioDevice.lock();
    SdlAudioDevice.unlock();
    SdlAudioDevice.close();
    EXPECT_EQ(framesRendered, 0u);
}

}  // namespace
