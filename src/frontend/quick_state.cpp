// The quick save and load while a game runs: the pause, the notice over the
// dimmed picture, the state file, and the resume. A save or load that fails
// says so in place of the notice, and an empty slot says it is empty.
#include <cctype>
#include <cstring>
#include <string>

#include "bus/frame_hooks.h"
#include "cpu/cpu_state.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/save_state.h"
#include "frontend/shell.h"
#include "frontend/state_slots.h"
#include "frontend/text.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

namespace {

const char* const Notices[4] = {"Saving state to SLOT#1", "Saving state to SLOT#2", "Loading state from SLOT#1",
                                "Loading state from SLOT#2"};

// The notice's rows of the FrameBuffer (two rows of text and their shadow, with a row to spare each side).
enum : int { NoticeFirstLine = 9, NoticeLines = 20, NoticeColumns = (FrameWidth - 10) / 6 };

void drawNoticeRow(int y, const std::string& text) {
    drawTextPitched(11, y + 1, text.c_str(), 0xFFFF, &FrameBuffer[0][0], FrameWidth, FrameLines);
    drawTextPitched(10, y, text.c_str(), 0xF945, &FrameBuffer[0][0], FrameWidth, FrameLines);
}

// Red text with a white shadow; a text too long for its row goes on after its last ": " on a second row.
void drawNotice(const std::string& text) {
    const size_t colon = text.rfind(": ");
    if (static_cast<int>(text.size()) <= NoticeColumns || colon == std::string::npos) {
        drawNoticeRow(10, text);
        return;
    }
    drawNoticeRow(10, text.substr(0, colon + 1));
    drawNoticeRow(20, text.substr(colon + 2));
}

// The system's reason in the notice's words: its last part, starting in lower case.
std::string reasonWords(const std::string& reason) {
    const size_t colon = reason.rfind(": ");
    std::string words = colon == std::string::npos ? reason : reason.substr(colon + 2);
    if (words.empty()) return "unknown error";
    if (words.size() > 1 && !std::isupper(static_cast<unsigned char>(words[1])))
        words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

}  // namespace

void quickStateAction(int action) {
    if (action < 6 || action > 9) return;
    pauseEmulation(0);
    RunState = StateBusy;
    const bool loading = action >= 8;
    const int slot = loading ? action - 8 : action - 6;
    const std::string slotName = "SLOT#" + std::to_string(slot + 1);
    std::string failure;
    if (loading && fileReadCheck(stateFilePath(slot)).status == FileReadMissing) {
        debugLog(">> Load state file refused: no such file\n");
        failure = "No state in " + slotName;
    }
    // The slot's picture is the frame before the notice dims it.
    uint16_t picture[SlotPictureWidth * SlotPictureHeight];
    if (!loading) slotPictureFromFrame(picture);
    dimFrameInPlace();
    uint16_t under[NoticeLines][FrameWidth];
    std::memcpy(under, FrameBuffer[NoticeFirstLine], sizeof under);
    drawNotice(failure.empty() ? Notices[action - 6] : failure);
    frameOutput();
    if (failure.empty()) {
        const bool done = loading ? stateLoad(slot) : stateSave(slot);
        if (done && !loading) slotPictureWrite(slot, picture);
        if (!done) {
            failure = loading ? "Cannot load state from " + slotName + ": " + reasonWords(stateRefusalReason())
                              : "Cannot save state to " + slotName + ": " + reasonWords(stateSaveFailure());
            std::memcpy(FrameBuffer[NoticeFirstLine], under, sizeof under);
            drawNotice(failure);
            frameOutput();
        }
    }
    // A failure stays longer: it has more to say.
    waitMs(failure.empty() ? 500 : 1500);
    RunState = Running;
    CpuState.stopRequest = 0;
    if (soundOn) soundChannelPlay();
    resumeEmulation();
    debugLog(">> system resumed\n");
}
