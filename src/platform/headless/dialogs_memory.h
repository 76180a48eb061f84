// The message boxes the headless layer was asked to show, for tests to read.
#pragma once

#include <string>
#include <vector>

struct MemoryMessageBox {
    std::string title, text;
};

extern std::vector<MemoryMessageBox> memoryMessageBoxes;
