// Helpers of the state and configuration tests: a cartridge loaded and run
// for whole frames, and a snapshot of everything a state file must restore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Loads tests/roms/NAME.gba as the Load action does (cartPath set, Flash
// chip chosen, machine reset).
void stateTestLoadCart(const std::string& name);
// Runs whole frames; keysAt(f) gives the keys held in frame f of this run
// (counted from 1). Optionally collects every output frame.
void stateTestRunFrames(uint32_t frames, uint32_t (*keysAt)(uint32_t) = nullptr,
                        std::vector<std::vector<uint16_t>>* pictures = nullptr);

struct MachineSnapshot {
    std::vector<uint8_t> cpu;  // the processor record up to and including the key words
    std::vector<uint8_t> ewram, iwram, io, palette, vram, oam, backup, eeprom;
    std::vector<uint32_t> devices;  // timer and DMA words, backup kind
};
MachineSnapshot stateTestSnapshot();
// Names the first part that differs, or "" when none does.
std::string stateTestDifference(const MachineSnapshot& a, const MachineSnapshot& b);
// The debug log opened at a scratch path; stateTestLog closes it and returns its text.
void stateTestOpenLog(const std::string& path);
std::string stateTestLog();
