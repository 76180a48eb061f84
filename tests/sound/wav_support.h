// The sound tests' tools: running korvalink-run, reading the stereo WAV file
// it writes, and measuring what a listener would: the pitch of a tone (by
// zero crossings or an FFT), the share of time a wave is high, the level of
// a stretch of sound and where sound stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RunnerRun {
    int status;
    std::string out;
};
// Runs korvalink-run with args; stderr is kept in the output when asked.
RunnerRun runRunner(const std::string& args, bool withErrors = false);

struct Wav {
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<double> left, right;
};
// A 16-bit PCM WAV file (its header checked with EXPECTs).
Wav readWav(const std::string& path);
// Runs a cartridge of ours for frames frames with --wav (and extra options)
// and reads the file; the run must succeed.
Wav runCartridgeWav(const std::string& rom, uint32_t frames, const std::string& extra = "");

// Seconds to sample index at the file's rate.
size_t atSecond(const Wav& w, double seconds);
// The strongest frequency between low and high Hz of the 2^k samples from first (Hann window).
double fftPeak(const std::vector<double>& s, uint32_t rate, size_t first, size_t count, double low, double high);
// The frequency from the rising crossings of the middle between the window's
// highest and lowest value (with a little hysteresis), first to first + count.
double crossingFrequency(const std::vector<double>& s, uint32_t rate, size_t first, size_t count);
// The share of the window above its middle (the duty of a square wave).
double highShare(const std::vector<double>& s, size_t first, size_t count);
// Highest minus lowest value in the window.
double peakToPeak(const std::vector<double>& s, size_t first, size_t count);
// Root mean square of the window.
double rms(const std::vector<double>& s, size_t first, size_t count);
// The last sample, from first on, whose window of 64 around it still swings
// by more than threshold (the end of a sound); first if none.
size_t soundEnd(const std::vector<double>& s, size_t first, double threshold);
// The first sample from first on that swings by more than threshold; s.size() if none.
size_t soundStart(const std::vector<double>& s, size_t first, double threshold);
