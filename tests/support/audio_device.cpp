/*
 * Takes the place of a real audio device: it counts the calls made to it and keeps the render
 * callback, so that a test pulls samples itself. testAudioStart installs it and must come first;
 * without an open output testAudioRender returns zeros.
 */
#include "support/audio_device.h"

#include "sound/sound_output.h"

TestAudioRecord TestAudio;

namespace {

uint32_t testOpen(uint32_t rate, uint32_t bufferMs, AudioRender render) {
    ++TestAudio.opens;
    TestAudio.askedRate = rate;
    TestAudio.askedBufferMs = bufferMs;
    // A refused open still counts as an attempt: with refusals at 2, the third open is the first
    // to succeed.
    if (TestAudio.refusals) {
        --TestAudio.refusals;
        return 0;
    }
    TestAudio.render = render;
    return TestAudio.ownRate ? TestAudio.ownRate : rate;
}

void testClose() {
    ++TestAudio.closes;
    TestAudio.render = nullptr;
}

void testLock() { ++TestAudio.locks; }
void testUnlock() { ++TestAudio.unlocks; }

}  // namespace

const AudioDevice TestAudioDevice = {testOpen, testClose, testLock, testUnlock, false};

void testAudioStart() {
    // Closed before the record is cleared, so a close of the earlier output is not counted in the
    // new one.
    soundOutputClose();
    TestAudio = TestAudioRecord{};
    audioDevice = &TestAudioDevice;
    soundOpenRetryMs = 0;
    soundSetDefaults();
    soundPlayerDefaults();
}

std::vector<int16_t> testAudioRender(uint32_t frames) {
    std::vector<int16_t> out(2 * std::size_t(frames));
    if (TestAudio.render) TestAudio.render(out.data(), frames);
    return out;
}
