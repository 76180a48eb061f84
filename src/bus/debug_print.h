// The debug-print port above the I/O registers, a programmer's aid beyond the
// handheld that many homebrew games use: 0xC0DE stored at 0x04FFF780 turns it
// on (a load there then reads 0x1DEA, 0 while off), the bytes stored at
// 0x04FFF600 to 0x04FFF6FF are the text, and a store to 0x04FFF700 with bit 8
// set prints the text up to its first zero byte, with the level in the low
// bits, and clears it. While the port is off its stores are dropped like every
// other store above the registers.
#pragma once

#include <cstdint>

// Region-0x04 offsets (address AND 0xFFFFFF) of the port.
enum : uint32_t {
    DebugPrintText = 0xFFF600,
    DebugPrintTextSize = 0x100,
    DebugPrintRequest = 0xFFF700,
    DebugPrintEnable = 0xFFF780,
    DebugPrintEnableCode = 0xC0DE,
    DebugPrintEnabledAnswer = 0x1DEA,
};

// Where printed lines go: one call per line, the text with every byte outside
// printable ASCII written as \xNN, so that no game can send control sequences
// to a terminal. Null (the default) drops them.
extern void (*debugPrintSink)(uint32_t level, const char* line);

// "FATAL", "ERROR", "WARN", "INFO", "DEBUG" for levels 0 to 4, else null.
const char* debugPrintLevelName(uint32_t level);

// A store of size 1, 2 or 4 bytes at a region-0x04 offset of 0x400 or more,
// aligned to its size: true when the caller is to keep it in the region
// buffer (text while the port is on); the port's own words it handles itself.
bool debugPrintWrite(uint32_t offset, uint32_t value, uint32_t size);
// Off, with an empty text (machine reset).
void debugPrintReset();
