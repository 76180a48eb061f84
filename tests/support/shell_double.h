// The shell's pause and run actions as the menu tests see them: the pause
// answers at once as the emulation thread would, the run action records
// itself and builds the game screen, waits are not waited.
#pragma once

#include <cstdint>
#include <string>

// Times each was called since the last shellDoubleReset.
extern int shellPauseCalls;
extern int shellStartCalls;
extern int shellResumeCalls;
// RunState when waitMs was last called.
extern uint32_t shellRunStateAtWait;
// The text of the last notice shown in the menu.
extern std::string shellLastNotice;
void shellDoubleReset();
