// Placeholder backup memories until the real ones land.
#include "bus/backup.h"

uint8_t BackupBuffer[BackupBufferSize];
uint8_t EepromBuffer[EepromBufferSize];
uint32_t backupKind;
void (*backupWriteHandler)(uint32_t, uint32_t) = backupDetectWrite;

void backupDetectWrite(uint32_t, uint32_t) {}
uint32_t backupRead(uint32_t) { return 0; }
uint32_t eepromRead() { return 1; }
void eepromWrite(uint32_t, uint32_t) {}
void eepromReset() {}
void flashReset() {}
void flashSelectChip(uint32_t) {}
