// Message boxes with no window: written to the error stream and kept.
#include "platform/headless/dialogs_memory.h"

#include <cstdio>

#include "platform/dialogs.h"

std::vector<MemoryMessageBox> memoryMessageBoxes;

void platformMessageBox(const char* title, const char* text) {
    std::fprintf(stderr, "%s%s%s\n", title, *title ? ": " : "", text);
    memoryMessageBoxes.push_back({title, text});
}
