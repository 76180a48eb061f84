// The shell's shared words.
#include "frontend/shell.h"

std::atomic<uint32_t> RunState{NoCartridge};
uint32_t menuReturnState = NoCartridge;
bool focusGuard = false;
std::string programFolder;
void (*waitMsHook)() = nullptr;
