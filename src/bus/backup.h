// Cartridge backup memories (SRAM, Flash, EEPROM) and the battery file that
// keeps them beside the cartridge.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t {
    BackupBufferSize = 0x20000,
    EepromBufferSize = 0x2000,
    // The battery file: the first 64 KB of BackupBuffer, then EepromBuffer.
    BatteryBackupPart = 0x10000,
    BatteryFileSize = BatteryBackupPart + EepromBufferSize,
};

extern uint8_t BackupBuffer[BackupBufferSize];
extern uint8_t EepromBuffer[EepromBufferSize];
extern uint32_t backupKind;  // 0 undecided, 1 SRAM, 2 Flash
// Where region-0x0E writes go: backupDetectWrite until the first write decides.
extern void (*backupWriteHandler)(uint32_t address, uint32_t value);

void backupDetectWrite(uint32_t address, uint32_t value);
void sramWrite(uint32_t address, uint32_t value);
void flashWrite(uint32_t address, uint32_t value);
// Region-0x0E reads (SRAM or Flash array, Flash identification and status).
uint32_t backupRead(uint32_t address);
// The serial EEPROM of region 0x0D: one bit per access.
uint32_t eepromRead();
void eepromWrite(uint32_t address, uint32_t value);
void eepromReset();
void flashReset();
void flashSelectChip(uint32_t size);
// Both backup arrays back to their start-up contents (before the battery
// file of a different cartridge is read, so no save reaches another game).
void backupClearArrays();

enum BatteryReadStatus : uint32_t {
    BatteryLoaded = 0,
    BatteryMissing = 1,     // no file yet: a fresh game
    BatteryUnreadable = 2,  // a file is there but cannot be read: it must not be overwritten
};

struct BatteryReadResult {
    BatteryReadStatus status;
    uint64_t fileSize;  // more than BatteryFileSize: only the first BatteryFileSize bytes were used
    std::string error;  // why it could not be read
};

// The battery file at path ("game.crm" beside "game.gba"), written atomically:
// a failed write leaves the old file whole and says why in error.
bool batteryWrite(const std::string& path, std::string& error);
// Reads as much of the file as there is, up to BatteryFileSize bytes; a
// missing or unreadable file changes nothing.
BatteryReadResult batteryRead(const std::string& path);
