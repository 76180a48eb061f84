// Cartridge backup memories (SRAM, Flash, EEPROM) and the battery file that
// keeps them beside the cartridge.
#pragma once

#include <cstdint>
#include <string>

#include "bus/rtc.h"

enum : uint32_t {
    BackupBufferSize = 0x20000,
    EepromBufferSize = 0x2000,
    // The battery file: the first 64 KB of BackupBuffer, then EepromBuffer
    // (73,728 bytes); with the 1 Mbit Flash chip the whole 128 KB of
    // BackupBuffer, then EepromBuffer (139,264 bytes). A cartridge with the
    // real-time clock adds the clock's part after them (bus/rtc.h).
    BatteryBackupPart = 0x10000,
    BatteryFileSize = BatteryBackupPart + EepromBufferSize,
    BatteryFlash1MFileSize = BackupBufferSize + EepromBufferSize,
    // Room for the battery file's contents in any layout.
    BatteryImageCapacity = BatteryFlash1MFileSize + RtcBatteryPartSize,
    // The two Flash chips, by size: 512 Kbit (0x32, 0x1B) and 1 Mbit (0xC2, 0x09).
    FlashChip64K = 0x10000,
    FlashChip128K = 0x20000,
};

extern uint8_t BackupBuffer[BackupBufferSize];
extern uint8_t EepromBuffer[EepromBufferSize];
extern uint32_t backupKind;  // 0 undecided, 1 SRAM, 2 Flash
// Counts the game's changes of the backup arrays (an SRAM byte, a Flash byte
// programmed or erased, an EEPROM block), so that the front end sees when the
// battery file falls behind. Only the emulation thread writes it.
extern uint32_t backupChanges;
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
// Command state idle, array reads, bank 0.
void flashReset();
// The Flash chip for the next machine reset and the battery file's layout:
// FlashChip128K, or else the 64 KB chip. The front end calls it before every
// machine reset with flashChipSizeFor of the loaded image.
void flashSelectChip(uint32_t size);
uint32_t flashChipSize();
// The command states of the Flash chip and the EEPROM between two accesses,
// which a save state carries, so that a state saved in the middle of a
// command sequence or an EEPROM transfer goes on with it.
struct BackupProtocol {
    uint32_t flashCommand, flashReadMode;
    uint32_t eepromState, eepromBitCount, eepromByteIndex, eepromBlock;
    uint8_t eepromShift[16];
};
BackupProtocol backupProtocolGet();
// Whether every value is one the protocols reach (a state file's are checked).
bool backupProtocolValid(const BackupProtocol& protocol);
void backupProtocolSet(const BackupProtocol& protocol);
// The selected 64 KB bank (0 or 1), which a save state carries; setting bank
// 1 takes effect only with the 1 Mbit chip.
uint32_t flashBank();
void flashSetBank(uint32_t bank);
// FlashChip128K for an image that holds the text "FLASH1M_V" of the common
// 1 Mbit Flash library, else FlashChip64K.
uint32_t flashChipSizeFor(const uint8_t* image, uint32_t size);
// Both backup arrays back to their start-up contents, 0xFF everywhere as on
// a blank chip (before the battery file of a different cartridge is read, so
// no save reaches another game). Start-up fills them so as well.
void backupClearArrays();
// The battery file's size with the chip selected now and the clock if the cartridge has one.
uint32_t batteryFileSize();

enum BatteryReadStatus : uint32_t {
    BatteryLoaded = 0,
    BatteryMissing = 1,     // no file yet: a fresh game
    BatteryUnreadable = 2,  // a file is there but cannot be read: it must not be overwritten
};

struct BatteryReadResult {
    BatteryReadStatus status;
    uint64_t fileSize;  // more than batteryFileSize(): only the first batteryFileSize() bytes were used
    std::string error;  // why it could not be read
};

// The battery file's contents as batteryWrite writes them now, into out
// (BatteryImageCapacity bytes); gives their size.
uint32_t batteryImage(uint8_t* out);
// The battery file at path ("game.crm" beside "game.gba"), written atomically:
// a failed write leaves the old file whole and says why in error.
bool batteryWrite(const std::string& path, std::string& error);
// Reads as much of the file as there is, up to batteryFileSize() bytes; a
// missing or unreadable file changes nothing. With the 1 Mbit chip a file of
// 73,728 bytes or less (the 64 KB layout) fills bank 0 and the EEPROM.
BatteryReadResult batteryRead(const std::string& path);
