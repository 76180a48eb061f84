// The whole machine as two runs are compared: the processor record through
// the interrupt words, every memory, backup memory and the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MachineImage {
    std::vector<uint8_t> record, ewram, iwram, io, palette, vram, oam, backup, eeprom, picture;
};

MachineImage machineCapture();
// "" when equal, else the parts that differ ("EWRAM, picture").
std::string machineDifference(const MachineImage& a, const MachineImage& b);
// Clears what a reset keeps (backup memory, the picture, the idle tracker),
// so that two runs from a reset start alike.
void machineClearKept();
