// The emulated address space: host buffers of every memory, the region
// table of the fast path, the bus routines with the full access rules, and
// the machine reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cpu/cpu_state.h"

// Buffer sizes of the memories.
enum : uint32_t {
    BiosSize = 0x4000,
    EwramSize = 0x40000,
    IwramSize = 0x8000,
    IoSize = 0x400,
    // The region-0x04 host buffer spans the whole region, so that CPU loads
    // above the registers find what the bus keeps there (0 nearly
    // everywhere) without a test on the fast path. Only its first kilobyte,
    // the register image, and the few words below are ever written.
    IoRegionSize = 0x1000000,
    IoMemcntOffset = 0x800,  // the memory control word, kept as written
    PaletteSize = 0x400,
    VramSize = 0x20000,
    OamSize = 0x400,
    // The ROM buffer reserves the whole 32 MB that the largest ROM mask can
    // reach, so that no read through the mask leaves it; romCapacity bytes of
    // it (all 32 MB unless the host refused) are offered to cartridge images.
    RomReserve = 0x2000000,
    BuiltinBiosSize = 600,
};

// Host buffers, valid from memAllocate (ROM: romAllocate) to exit.
extern uint8_t* BiosArea;
extern uint8_t* Ewram;
extern uint8_t* Iwram;
extern uint8_t* IoRegisters;  // the register image: the first IoSize bytes of the region buffer
extern uint8_t* PaletteRam;
extern uint8_t* Vram;
extern uint8_t* Oam;
extern uint8_t* RomBuffer;

extern uint32_t romCapacity;
extern uint32_t fillerWord;  // what unmapped regions fetch: 0x544B5483
extern uint32_t biosLatch;   // what BIOS reads return while running outside the BIOS
extern uint8_t IoReadableMap[IoSize];

bool memAllocate();
bool romAllocate(uint32_t size);
// Start-up: memAllocate, then the ROM buffer at 24, 16, 8 or 4 MB; false
// when nothing could be had ("Memory error").
bool memStartup();
// Frees every buffer memStartup took (a library's unload); the region table
// points at the filler again until the next memStartup.
void memRelease();
// Re-reads the buffer addresses from the region table (after a cartridge load).
void memRecordBuffers();

uint32_t memRead32(uint32_t address);
uint32_t memRead16(uint32_t address);
uint32_t memRead8(uint32_t address);
void memWrite32(uint32_t address, uint32_t value);
void memWrite16(uint32_t address, uint32_t value);
void memWrite8(uint32_t address, uint32_t value);
uint32_t memFastRead32(uint32_t address);

// When set, every machine reset writes a branch to 0x080000C0 over the
// first ROM word (a user setting, never stored).
extern uint32_t patchCartEntry;

// The machine reset: memories, registers, devices and the start state.
// Translated code is flushed.
void resetMachine();
// The same reset before a state's memories are copied in: translated code is
// kept, and the caller ends the load with recompRevalidate.
void resetMachineForState();

// Fast-path helpers: host address of an emulated address through the table.
inline uint8_t* memHostAddress(uint32_t address) {
    const RegionEntry& e = CpuState.RegionTable[address >> 24];
    return e.base + (address & e.mask);
}

inline uint32_t memLoadHost32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t memLoadHost16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void memStoreHost32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void memStoreHost16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The I/O image as every read sees it.
inline uint16_t ioImageRead16(uint32_t offset) { return memLoadHost16(IoRegisters + offset); }
inline void ioImageWrite16(uint32_t offset, uint16_t value) { memStoreHost16(IoRegisters + offset, value); }
