/*
 * Runs the command-line player on a cartridge, reads the WAV it writes and measures the sound, so
 * that tests can check pitch, level and timing in numbers. A run goes through the shell to a file,
 * the file is split into left and right samples, and the measuring functions take one channel with
 * a start index and a sample count. They don't check those ranges, so the caller keeps them inside
 * the recording.
 */
#include "sound/wav_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <sys/wait.h>

#include "support/machine.h"

// The shell parses args, so callers put paths in single quotes. A status of -1 means that the pipe
// didn't open or the shell didn't exit normally; a run stopped by the 120 second limit gives
// timeout's own status, 124.
RunnerRun runRunner(const std::string& args, bool withErrors) {
    const std::string command = "timeout 120 '" + std::string(KORVALINK_BINARY_DIR) + "/korvalink-run' " + args +
                                (withErrors ? " 2>&1" : " 2>/dev/null");
    RunnerRun r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
    // The output has been read to its end by now, so the child can't block on a full pipe while
    // pclose waits for it.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened first: as a promoted int, a byte of 0x80 or more shifted by 24 would
    // not fit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Transforms in place by radix 2, so the length must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Puts the samples in bit-reversed order, with j counting in reversed bits: for n = 8 it runs
    // 4, 2, 6, 1, 5, 3, 7. The test i < j swaps each pair once.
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

}  // namespace

// Only a file shorter than the 44-byte header ends the reading early, with an empty Wav. Other
// mismatches fail the test, but the samples are still decoded as 16-bit stereo.
Wav readWav(const std::string& path) {
    const std::vector<uint8_t> b = testReadFile(path);
    Wav w;
    if (b.size() < 44) {
        ADD_FAILURE() << path << " is " << b.size() << " bytes";
        return w;
    }
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(le16(b, 20), 1u);  // PCM
    w.channels = le16(b, 22);
    EXPECT_EQ(w.channels, 2u);
    w.rate = le32(b, 24);
    EXPECT_EQ(le32(b, 28), w.rate * 4);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), b.size() - 44);
    // A frame cut off at the end is left out.
    for (size_t i = 44; i + 3 < b.size(); i += 4) {
        w.left.push_back(static_cast<int16_t>(le16(b, i)));
        w.right.push_back(static_cast<int16_t>(le16(b, i + 2)));
    }
    return w;
}

Wav runCartridgeWav(const std::string& rom, uint32_t frames, const std::string& extra) {
    const std::string wavPath = testScratchDir("sound-" + rom) + "/out.wav";
    const RunnerRun run = runRunner("'" + testRomPath(rom) + "' --frames " + std::to_string(frames) + " --wav '" +
                                    wavPath + "' " + extra);
    EXPECT_EQ(run.status, 0) << run.out;
    return readWav(wavPath);
}

size_t atSecond(const Wav& w, double seconds) { return static_cast<size_t>(seconds * w.rate); }

// The Hann window keeps a tone between two bins from spreading far. count must be a power of two,
// and low to high must cover at least one bin below half the rate. Bin 0 is never chosen.
double fftPeak(const std::vector<double>& s, uint32_t rate, size_t first, size_t count, double low, double high) {
    std::vector<std::complex<double>> a(count);
    for (size_t i = 0; i < count; ++i)
        a[i] = s[first + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1)));
    fft(a);
    const double binHz = static_cast<double>(rate) / static_cast<double>(count);
    size_t best = 0;
    for (size_t k = std::max<size_t>(1, static_cast<size_t>(low / binHz)); k < static_cast<size_t>(high / binHz); ++k)
        if (best == 0 || std::abs(a[k]) > std::abs(a[best])) best = k;
    // A parabola through the logs of the peak and its neighbours places the tone between bins:
    // logs of 1, 3 and 2 move it up by 1/6 of a bin.
    const double l = std::log(std::abs(a[best - 1])), c = std::log(std::abs(a[best])), r = std::log(std::abs(a[best + 1]));
    return (static_cast<double>(best) + 0.5 * (l - r) / (l - 2 * c + r)) * binHz;
}

double crossingFrequency(const std::vector<double>& s, uint32_t rate, size_t first, size_t count) {
    const auto [lo, hi] = std::minmax_element(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(first + count));
    // A new crossing counts only after the wave has dropped an eighth of its range below the
    // middle, so ripple around the middle isn't counted twice.
    const double middle = (*lo + *hi) / 2, hysteresis = (*hi - *lo) / 8;
    bool low = s[first] < middle;
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (size_t i = first + 1; i < first + count; ++i) {
        if (low && s[i] > middle + hysteresis) {
            // Back to where the wave passed the middle, between two samples.
            size_t j = i;
            while (j > first + 1 && s[j - 1] > middle) --j;
            // With the middle at 0, samples of -100 and 300 put the crossing a quarter of the way
            // between them.
            const double t = static_cast<double>(j - 1) + (middle - s[j - 1]) / (s[j] - s[j - 1]);
            if (firstCrossing < 0) firstCrossing = t;
            lastCrossing = t;
            ++crossings;
            low = false;
        } else if (!low && s[i] < middle - hysteresis) {
            low = true;
        }
    }
    // Five crossings span four periods: over 400 samples at 44100 Hz that is 441 Hz. Fewer than
    // two give 0.
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / (lastCrossing - firstCrossing);
}

// For a pulse wave this is the duty cycle; a constant signal gives 0.
double highShare(const std::vector<double>& s, size_t first, size_t count) {
    const auto [lo, hi] = std::minmax_element(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(first + count));
    const double middle = (*lo + *hi) / 2;
    size_t high = 0;
    for (size_t i = first; i < first + count; ++i) high += s[i] > middle;
    return static_cast<double>(high) / static_cast<double>(count);
}

double peakToPeak(const std::vector<double>& s, size_t first, size_t count) {
    const auto [lo, hi] = std::minmax_element(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(first + count));
    return *hi - *lo;
}

double rms(const std::vector<double>& s, size_t first, size_t count) {
    double sum = 0;
    for (size_t i = first; i < first + count; ++i) sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// Returns the centre of the last loud window, past any gaps, or first if none is loud. Peak to
// peak ignores a steady offset.
size_t soundEnd(const std::vector<double>& s, size_t first, double threshold) {
    size_t end = first;
    for (size_t i = first; i + 64 <= s.size(); i += 16)
        if (peakToPeak(s, i, 64) > threshold) end = i + 32;
    return end;
}

// Steps by 4 for a finer start; s.size() means nothing was heard.
size_t soundStart(const std::vector<double>& s, size_t first, double threshold) {
    for (size_t i = first; i + 64 <= s.size(); i += 4)
        if (peakToPeak(s, i, 64) > threshold) return i + 32;
    return s.size();
}
