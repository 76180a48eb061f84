/*
 * Stands in for the shell with counters and plain state changes on the caller's thread, so a menu
 * test can check RunState as soon as a call returns.
 */
#include "support/shell_double.h"

#include "cpu/cpu_state.h"
#include "frontend/shell.h"
#include "frontend/touch.h"
#include "frontend/screen_layout.h"

std::atomic<bool> shellKeyPaused{false};
void (*pictureNoticeHook)(const std::string&, bool) = [](const std::string&, bool) {};
int shellPauseCalls;
int shellStartCalls;
int shellResumeCalls;
uint32_t shellRunStateAtWait;
std::string shellLastNotice;

// Clears only the records; RunState and CpuState keep what the last test left.
void shellDoubleReset() {
    shellLastNotice.clear();
    shellPauseCalls = 0;
    shellStartCalls = 0;
    shellResumeCalls = 0;
    shellRunStateAtWait = 0;
}

void pauseEmulation(uint32_t) {
    ++shellPauseCalls;
    CpuState.stopRequest = 2;
    RunState = Paused;
}

void shellStartOrResume() {
    ++shellStartCalls;
    CpuState.stopRequest = 0;
    buildGameScreen(orientation == 1);
    RunState = Running;
}

void resumeEmulation() { ++shellResumeCalls; }

// Counts as a start, in shellStartCalls; shellResumeCalls moves only through resumeEmulation.
void shellResumeGame() { shellStartOrResume(); }

void waitMs(uint32_t) { shellRunStateAtWait = RunState; }

void shellShowNotice(const std::string& text) { shellLastNotice = text; }
