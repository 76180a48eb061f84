// The quick save and load while a game runs: the pause, the notice over the
// dimmed picture, the state file, and the resume.
#include "bus/frame_hooks.h"
#include "cpu/cpu_state.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/save_state.h"
#include "frontend/shell.h"
#include "frontend/text.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

namespace {

const char* const Notices[4] = {"Saving state to SLOT#1", "Saving state to SLOT#2", "Loading state from SLOT#1",
                                "Loading state from SLOT#2"};

}  // namespace

void quickStateAction(int action) {
    if (action < 6 || action > 9) return;
    pauseEmulation(0);
    RunState = StateBusy;
    const char* notice = Notices[action - 6];
    dimFrameInPlace();
    // Red text with a white shadow.
    drawTextPitched(11, 11, notice, 0xFFFF, &FrameBuffer[0][0], FrameWidth, FrameLines);
    drawTextPitched(10, 10, notice, 0xF945, &FrameBuffer[0][0], FrameWidth, FrameLines);
    frameOutput();
    if (action >= 8)
        stateLoad(action - 8);
    else
        stateSave(action - 6);
    waitMs(500);
    RunState = Running;
    CpuState.stopRequest = 0;
    if (soundOn) soundChannelPlay();
    resumeEmulation();
    debugLog(">> system resumed\n");
}
