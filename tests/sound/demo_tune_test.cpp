// The demo's tune through korvalink-run --wav, as a user checks sound without
// a device: a 16-bit mono PCM file at the mixer rate that is not silent, whose
// strongest tone is a note of the song at its pitch, with one block pushed
// per 1024 of the 224 samples a frame; and an unwritable path refused before
// the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/machine.h"

namespace {

struct RunnerRun {
    int status;
    std::string out;
};

// Runs the runner; stderr is kept in the output when asked.
RunnerRun runRunner(const std::string& args, bool withErrors = false) {
    const std::string command = "timeout 120 '" + std::string(KORVALINK_BINARY_DIR) + "/korvalink-run' " + args +
                                (withErrors ? " 2>&1" : " 2>/dev/null");
    RunnerRun r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

struct Wav {
    uint32_t rate = 0;
    std::vector<double> samples;
};

Wav readWav(const std::string& path) {
    const std::vector<uint8_t> b = testReadFile(path);
    Wav w;
    if (b.size() < 44) return w;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(le16(b, 20), 1u);  // PCM
    EXPECT_EQ(le16(b, 22), 1u);  // mono
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    w.rate = le32(b, 24);
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(static_cast<int16_t>(le16(b, i)));
    return w;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The strongest frequency between low and high Hz of 65536 samples from first
// (Hann window, the peak placed between bins by a parabola).
double dominantFrequency(const Wav& w, size_t first, double low, double high) {
    constexpr size_t N = 65536;
    std::vector<std::complex<double>> a(N);
    for (size_t i = 0; i < N; ++i) a[i] = w.samples[first + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (N - 1)));
    fft(a);
    const double binHz = static_cast<double>(w.rate) / N;
    size_t best = 0;
    for (size_t k = static_cast<size_t>(low / binHz); k < static_cast<size_t>(high / binHz); ++k)
        if (best == 0 || std::abs(a[k]) > std::abs(a[best])) best = k;
    const double l = std::log(std::abs(a[best - 1])), c = std::log(std::abs(a[best])), r = std::log(std::abs(a[best + 1]));
    return (static_cast<double>(best) + 0.5 * (l - r) / (l - 2 * c + r)) * binHz;
}

// The song's notes (demo/sound.c): the lead, the bass roots and their octaves,
// and the arpeggio an octave up. The stream runs at the rate of timer 0's
// reload 65536 - 1254, which the output plays at 16777216 / 1253 Hz.
const int SongNotes[] = {41, 43, 45, 48, 53, 55, 57, 60, 65, 67, 69, 71, 72, 74, 76, 77,
                         79, 81, 83, 84, 86, 88};

double noteFrequency(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0) * 1254.0 / 1253.0; }

// What the runner reported: "sound: N blocks of 1024 bytes pushed" and the
// demo's count of 224-sample buffers streamed (its status word at 0x03000018).
uint32_t blocksReported(const std::string& out) {
    unsigned blocks = 0;
    const size_t at = out.find("sound: ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "sound: %u blocks of 1024 bytes", &blocks) != 1) return 0;
    return blocks;
}

uint32_t buffersStreamed(const std::string& out) {
    unsigned value = 0;
    const size_t at = out.find("0x03000018=");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "0x03000018=0x%x", &value) != 1) return 0;
    return value;
}

// One run of the demo (a run takes a while in the sanitizer build), judged as
// a listener would: the file, its level second by second, the pitch of its
// strongest tone, and the pace of the blocks.
TEST(DemoTune, PlaysTheSongAtItsPitchInBlocksOf1024Samples) {
    constexpr uint32_t Frames = 600;
    const std::string wavPath = testScratchDir("demo-tune") + "/demo.wav";
    const RunnerRun run = runRunner("'" + testRomPath("demo") + "' --frames " + std::to_string(Frames) +
                                    " --peek 0x03000018 --wav '" + wavPath + "'");
    ASSERT_EQ(run.status, 0) << run.out;
    const Wav wav = readWav(wavPath);
    EXPECT_EQ(wav.rate, 44100u);
    // 600 frames of 280896 cycles at 16777216 Hz, rendered at 44100 Hz.
    ASSERT_EQ(wav.samples.size(), 600ull * 280896 * 44100 / 16777216);

    // Every second after the first carries the tune.
    for (size_t second = 1; second < 10; ++second) {
        double sum = 0;
        for (size_t i = second * 44100; i < (second + 1) * 44100; ++i) sum += wav.samples[i] * wav.samples[i];
        EXPECT_GT(std::sqrt(sum / 44100), 1000.0) << "second " << second;
    }

    double errorSum = 0;
    int windows = 0;
    for (size_t second = 1; second <= 8; ++second) {
        const double f = dominantFrequency(wav, second * 44100, 60, 2000);
        double nearest = 1e9;
        for (int n : SongNotes)
            if (std::fabs(f / noteFrequency(n) - 1) < std::fabs(nearest)) nearest = f / noteFrequency(n) - 1;
        // A semitone is 5.9 %; a window holds several notes, which pulls the peak a little.
        EXPECT_LT(std::fabs(nearest), 0.015) << "second " << second << ": " << f << " Hz";
        errorSum += std::fabs(nearest);
        ++windows;
    }
    EXPECT_LT(errorSum / windows, 0.006);

    // The FIFO took the demo's buffers of 224 samples, up to 32 bytes ahead,
    // plus 16 bytes of silence at its start: one block per 1024 of them.
    const uint32_t buffers = buffersStreamed(run.out), blocks = blocksReported(run.out);
    ASSERT_GT(buffers, Frames - 30);
    EXPECT_GE(blocks, buffers * 224 / 1024);
    EXPECT_LE(blocks, ((buffers + 1) * 224 + 48) / 1024);
}

TEST(RunnerWav, AnUnwritablePathIsRefusedBeforeTheRun) {
    const std::string dir = testScratchDir("runner-wav-refused");
    for (const std::string& path : {dir + "/missing/out.wav", dir}) {
        const RunnerRun r = runRunner("'" + testRomPath("demo") + "' --frames 100000 --wav '" + path + "'", true);
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_EQ(r.out.rfind("korvalink-run: cannot write the WAV file " + path, 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
    // Nothing is left behind in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(RunnerWav, ARunThatFailsLaterLeavesNoFile) {
    const std::string dir = testScratchDir("runner-wav-no-cart");
    const std::string cart = dir + "/empty.gba";
    testWriteFile(cart, {});
    const RunnerRun r = runRunner("'" + cart + "' --wav '" + dir + "/out.wav'");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.wav"));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

}  // namespace
