// Save states: the whole machine frozen into a 571,302-byte file (memories,
// the processor record, device words) and brought back. A file is checked
// whole before anything changes; a refused file leaves the running game as
// it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file's blocks, little-endian, no header.
enum : uint32_t {
    StateCpuOffset = 0,
    StateCpuSize = 2896,
    StateEwramOffset = 2896,
    StateIwramOffset = 265040,
    StateIoOffset = 297808,
    StatePaletteOffset = 298832,
    StateVramOffset = 299856,
    StateOamOffset = 430928,
    StateBackupOffset = 431952,
    StateEepromOffset = 563024,
    StateTimersOffset = 571216,  // per timer: timerReload, timerPrescale
    StateDmaOffset = 571248,     // per channel: dmaSource, dmaDest
    StateBackupKindOffset = 571280,
    StateFifoReadOffset = 571284,
    StateFifoCountOffset = 571288,
    StateFifoWriteOffset = 571292,
    StateFifoTimerOffset = 571296,
    StateFifoEnabledOffset = 571300,
    StateFifoSampleOffset = 571301,
    StateFileSize = 571302,
};

// Offsets inside the processor record's image (the first block).
enum : uint32_t {
    StateRegOffset = 0,
    StateCpsrOffset = 64,
    StateSpsrOffset = 68,
    StateIrqBankOffset = 72,
    // Of the five reserved words here, the first four hold the timers'
    // cycles towards their next prescaler tick and the fifth the selected
    // bank of the 1 Mbit Flash chip (0 in files that lack them).
    StateTimerRemainderOffset = 84,
    StateFlashBankOffset = 100,
    StateUsrBankOffset = 104,
    StateSvcBankOffset = 112,
    StateAbtBankOffset = 124,
    StateUndBankOffset = 136,
    StateFiqRegsOffset = 148,
    StateFiqBankOffset = 168,
    StateFlagsOffset = 180,
    StateModeOffset = 184,
    StateSliceBreakOffset = 188,
    StateStatusBytesOffset = 192,  // armState, irqEnabled, halted, stopped
    StateTimerRunningOffset = 196,
    StateSliceCyclesOffset = 200,
    StateLineCyclesOffset = 204,
    StateTimerCyclesOffset = 208,
    StateShadowOffset = 224,  // IoShadow words 0 to 73, then IE, IF, IME
    // The reserved words at 532, 552 and 560 on hold the Flash and EEPROM
    // command states (0, idle, in files that lack them): 532 the Flash
    // command and read mode (bits 7..0, 15..8); 552 the EEPROM protocol
    // state, bit count and byte index (bits 7..0, 15..8, 23..16); 560 the
    // EEPROM block; 564 its 16-byte shift buffer.
    StateFlashCommandOffset = 532,
    StateEepromStateOffset = 552,
    StateEepromBlockOffset = 560,
    StateEepromShiftOffset = 564,
    // The reserved word at 580: the cycles a long BIOS call still stalls the
    // processor for (0 in files that lack it, as after a reset).
    StateBiosStallOffset = 580,
    StateFrameSkipOffset = 536,
    StateFrameSkipCountOffset = 540,
    StatePressedKeysOffset = 544,
    StateStopRequestOffset = 548,
    StateIrqVectorOffset = 556,
    StateFetchExchangeOffset = 588,
    StateCondTableOffset = 592,
    StateRegionTableOffset = 848,
    // Written over the region table's host addresses, which no reader uses:
    // the cartridge clock's section (64 bytes, tag "RTC1").
    StateRtcOffset = 1600,
};

// The state file of slot 0 or 1 of the current cartridge ("sv0", "sv1").
std::string stateFilePath(int slot);

// Writes the machine to path atomically; false (and a debug-log line) if
// the file could not be written, in which case an older file stays whole,
// or if path is the running cartridge's own file.
bool stateSaveFile(const std::string& path);
// Loads a state file: true if it was taken. A missing, unreadable or
// damaged file is refused with a debug-log line saying why, and nothing of
// the machine changes.
bool stateLoadFile(const std::string& path);
// Why the last load was refused, in a few words ("no such file", ...).
const std::string& stateRefusalReason();
// Why the last stateSaveFile failed ("Permission denied", ...); empty after a save.
const std::string& stateSaveFailure();
// The same for a file already in memory.
bool stateLoadImage(const uint8_t* data, size_t size);
// The machine as a state file image (StateFileSize bytes at out).
void stateBuildImage(uint8_t* out);
// The same load without its debug-log lines, for rewind, which loads a state
// on every frame it goes back; the machine ends exactly as stateLoadImage leaves it.
bool stateRestoreImage(const uint8_t* data, size_t size);

// The image in two parts, for a snapshot that compares the memories in place
// instead of copying them: the memories as the file holds them (file offset,
// the machine's buffer, size, in file order), and every other byte.
// stateBuildImage is stateBuildImageHead followed by a copy of each block.
struct StateMemoryBlock {
    uint32_t offset;
    const uint8_t* memory;
    uint32_t size;
};
enum : int { StateMemoryBlockCount = 8 };
void stateMemoryBlocks(StateMemoryBlock (&blocks)[StateMemoryBlockCount]);
// Writes every byte of the image outside the memory blocks.
void stateBuildImageHead(uint8_t* out);

bool stateSave(int slot);
bool stateLoad(int slot);

// The quick save and load of the game screen's regions: 6 save to slot 1,
// 7 save to slot 2, 8 load from slot 1, 9 load from slot 2. Pauses the game,
// shows the notice ("Saving state to SLOT#1", ...) over the dimmed picture,
// saves or loads, and resumes the game; other values do nothing.
void quickStateAction(int action);
