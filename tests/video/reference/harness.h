// Every line the renderer draws, drawn again by the frozen reference renderer
// from the same machine state and compared pixel for pixel.
#pragma once

#include <cstdint>
#include <string>

// From now on until refDetach, each rendered line is drawn by both renderers.
// The reference starts from the renderer's line state (reference points, last line).
void refAttach();
void refDetach();
// Compares the line drawn last (the others are compared as the next line starts).
void refFlush();

struct RefReport {
    uint64_t lines;      // lines compared
    uint64_t differing;  // of them, lines with some pixel that differs
    std::string first;   // the first difference, described
};
// The comparisons since refAttach (after a refFlush).
RefReport refReport();
