// Cartridge backup memories (SRAM, Flash, EEPROM) and the battery file.
#pragma once

#include <cstdint>

enum : uint32_t { BackupBufferSize = 0x20000, EepromBufferSize = 0x2000 };

extern uint8_t BackupBuffer[BackupBufferSize];
extern uint8_t EepromBuffer[EepromBufferSize];
extern uint32_t backupKind;  // 0 undecided, 1 SRAM, 2 Flash
extern void (*backupWriteHandler)(uint32_t address, uint32_t value);

void backupDetectWrite(uint32_t address, uint32_t value);
uint32_t backupRead(uint32_t address);
uint32_t eepromRead();
void eepromWrite(uint32_t address, uint32_t value);
void eepromReset();
void flashReset();
void flashSelectChip(uint32_t size);
