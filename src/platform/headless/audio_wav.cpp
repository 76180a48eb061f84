// The WAV file audio device: the stream is pulled once per emulated frame,
// as many output frames as a device at the open rate would play in that
// time, and kept in memory until the file is written.
#include "platform/headless/audio_wav.h"

#include <cstdlib>

#include "platform/file_io.h"

namespace {

// Console cycles per second and per frame.
constexpr uint64_t ClockRate = 16777216;
constexpr uint64_t FrameCycles = 280896;

AtomicFile wavFile;
bool fileStarted;
AudioRender renderRoutine;
uint32_t openRate;
uint64_t frameRemainder;  // frames x ClockRate not yet rendered
std::vector<int16_t> samples;  // interleaved left, right

uint32_t wavOpen(uint32_t rate, uint32_t, AudioRender render) {
    if (!fileStarted || renderRoutine || rate == 0) return 0;
    renderRoutine = render;
    openRate = rate;
    frameRemainder = 0;
    return rate;
}

void wavClose() { renderRoutine = nullptr; }

void noLock() {}

// A run that ends before the file is written leaves no temporary file behind.
void abandonAtExit() {
    if (fileStarted) fileAtomicAbandon(wavFile);
    fileStarted = false;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

const AudioDevice WavAudioDevice = {wavOpen, wavClose, noLock, noLock, true};

bool wavOutputBegin(const std::string& path, std::string& error) {
    if (!fileAtomicBegin(path, wavFile, error)) return false;
    static const bool cleanupRegistered = std::atexit(abandonAtExit) == 0;
    (void)cleanupRegistered;
    fileStarted = true;
    samples.clear();
    audioDevice = &WavAudioDevice;
    return true;
}

void wavOutputFrame() {
    if (!renderRoutine) return;
    frameRemainder += FrameCycles * openRate;
    const uint32_t frames = static_cast<uint32_t>(frameRemainder / ClockRate);
    frameRemainder %= ClockRate;
    const size_t at = samples.size();
    samples.resize(at + 2 * size_t(frames));
    renderRoutine(samples.data() + at, frames);
}

bool wavOutputFinish(std::string& error) {
    if (!fileStarted) return true;
    fileStarted = false;
    const uint32_t rate = openRate ? openRate : 44100;
    const std::vector<uint8_t> header = wavHeader(rate, static_cast<uint32_t>(samples.size() / 2));
    fileAtomicWrite(wavFile, header.data(), header.size());
    std::vector<uint8_t> data;
    data.reserve(samples.size() * 2);
    for (int16_t s : samples) put16(data, static_cast<uint16_t>(s));
    fileAtomicWrite(wavFile, data.data(), data.size());
    return fileAtomicCommit(wavFile, error);
}

const std::vector<int16_t>& wavOutputSamples() { return samples; }
uint32_t wavOutputRate() { return openRate; }

std::vector<uint8_t> wavHeader(uint32_t rate, uint32_t frames) {
    std::vector<uint8_t> h;
    h.reserve(44);  // the whole header; also keeps g++'s overflow warning quiet about the first insert
    const uint32_t dataBytes = frames * 4;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(h, 36 + dataBytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 16);
    put16(h, 1);         // PCM
    put16(h, 2);         // stereo
    put32(h, rate);
    put32(h, rate * 4);  // bytes per second
    put16(h, 4);         // bytes per frame
    put16(h, 16);        // bits per sample
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, dataBytes);
    return h;
}
