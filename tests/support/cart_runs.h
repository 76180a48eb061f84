// The runs that compare two ways of doing the same work over every cartridge
// of our own: each cartridge of the ROM folder with A pressed from frame 20,
// and the demo's second and third scenes (L and R held at start-up) with keys
// of their own; a frame hook counts the frames, presses the later keys and
// stops the run after CartRunFrames.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum : uint32_t { CartKeyA = 1, CartKeyStart = 8, CartKeyRight = 16, CartKeyUp = 64, CartKeyR = 256, CartKeyL = 512 };

struct CartRun {
    std::string cart;
    uint32_t heldKeys;   // from the start (the demo picks its scene from them)
    uint32_t laterKeys;  // added from frame 20 on
};

void PrintTo(const CartRun& r, std::ostream* os);

// Every run, the cartridges in name order, then the demo's.
std::vector<CartRun> cartRunsAll();

constexpr uint32_t CartRunFrames = 45;
// Frames counted since the last cartRunStart.
extern uint32_t cartRunFramesRun;
// Sets the frame hook for r's run (its held keys are the caller's to press).
void cartRunStart(const CartRun& r);
