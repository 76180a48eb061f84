#include "platform/libretro/libretro_memory.h"

#include <cstring>

#include "bus/backup.h"
#include "bus/memory.h"
#include "frontend/cart_reader.h"

namespace {

// The battery file's layout, so that a ".crm" file renamed ".srm" serves
// (the clock's part included, for a cartridge with the clock).
uint8_t SaveRam[BatteryImageCapacity];
bool saveRamPending;  // the front end's file is yet to reach the machine

uint32_t backupPart() { return flashChipSize() == FlashChip128K ? BackupBufferSize : BatteryBackupPart; }

// The console's video RAM (the buffer behind it is larger).
constexpr size_t VideoRamSize = 0x18000;

}  // namespace

void libretroSaveRamLoaded() {
    libretroSaveRamShow();
    saveRamPending = true;
}

void libretroSaveRamTake() {
    if (!saveRamPending) return;
    saveRamPending = false;
    std::memcpy(BackupBuffer, SaveRam, backupPart());
    std::memcpy(EepromBuffer, SaveRam + backupPart(), EepromBufferSize);
    // A file without the clock's part leaves the clock as a fresh chip.
    if (rtcPresent) rtcBatteryPartRead(SaveRam + backupPart() + EepromBufferSize);
}

void libretroSaveRamShow() {
    // A state loaded before the first frame brings its own backup memories.
    saveRamPending = false;
    batteryImage(SaveRam);
}

void* libretroMemoryData(unsigned id) {
    if (cartSize == 0) return nullptr;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return SaveRam;
    case RETRO_MEMORY_SYSTEM_RAM: return Ewram;
    case RETRO_MEMORY_VIDEO_RAM: return Vram;
    default: return nullptr;
    }
}

size_t libretroMemorySize(unsigned id) {
    if (cartSize == 0) return 0;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return batteryFileSize();
    case RETRO_MEMORY_SYSTEM_RAM: return EwramSize;
    case RETRO_MEMORY_VIDEO_RAM: return VideoRamSize;
    default: return 0;
    }
}

// Every length is a power of two within its host buffer, as the front end's
// address decoding wants.
void libretroMemoryMapDeclare(retro_environment_t environment) {
    static retro_memory_descriptor descriptors[7];
    const retro_memory_descriptor table[] = {
        {RETRO_MEMDESC_SYSTEM_RAM, Ewram, 0, 0x02000000, 0, 0, EwramSize, "EWRAM"},
        {RETRO_MEMDESC_SYSTEM_RAM, Iwram, 0, 0x03000000, 0, 0, IwramSize, "IWRAM"},
        {0, IoRegisters, 0, 0x04000000, 0, 0, IoSize, "IO"},
        {0, PaletteRam, 0, 0x05000000, 0, 0, PaletteSize, "PALETTE"},
        {RETRO_MEMDESC_VIDEO_RAM, Vram, 0, 0x06000000, 0, 0, VramSize, "VRAM"},
        {0, Oam, 0, 0x07000000, 0, 0, OamSize, "OAM"},
        {RETRO_MEMDESC_CONST, RomBuffer, 0, 0x08000000, 0, 0, size_t{CpuState.RegionTable[0x08].mask} + 1, "ROM"},
    };
    std::memcpy(descriptors, table, sizeof table);
    retro_memory_map map{descriptors, 7};
    environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}
