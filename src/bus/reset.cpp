// The machine reset, in the order its steps depend on each other.
#include <cstring>

#include "bios/bios_work.h"
#include "bios/builtin_bios.h"
#include "bios/swi.h"
#include "bus/backup.h"
#include "bus/debug_print.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/rtc.h"
#include "bus/scanline.h"
#include "bus/timers.h"
#include "cpu/recompiler/recomp_pages.h"
#include "platform/clock.h"
#include "sound/sound.h"
#include "video/renderer.h"

// Brings the machine to its start state. resetAll clears the memories, gives the register shadow
// and image matching start values, resets the devices and then runs the BIOS's own clearing
// routine. Both public resets share it and differ in what becomes of translated code: one flushes
// it afterwards, the other calls recompHold first. They write straight through the host buffers,
// so these must be allocated beforehand.
uint32_t patchCartEntry;

namespace {

struct ByteRange {
    uint16_t first, last;
};

// I/O bytes that the bus routines read as 0.
const ByteRange UnreadableIo[] = {
    {0x010, 0x047}, {0x04C, 0x04F}, {0x054, 0x05F}, {0x08C, 0x08F}, {0x0A0, 0x0B7}, {0x0BC, 0x0C3},
    {0x0C8, 0x0CF}, {0x0D4, 0x0DB}, {0x0E0, 0x0FF}, {0x110, 0x11F}, {0x12C, 0x12F}, {0x138, 0x13F},
    {0x144, 0x14F}, {0x15C, 0x1FF}, {0x20C, 0x2FF}, {0x304, 0x3FF},
};

void fillReadableMap() {
    std::memset(IoReadableMap, 1, sizeof IoReadableMap);
    // Both ends of a range are inclusive, hence the extra 1: 0x010 to 0x047 clears 0x38 bytes.
    for (const ByteRange& r : UnreadableIo) std::memset(IoReadableMap + r.first, 0, r.last - r.first + 1u);
}

}  // namespace

namespace {

void resetAll() {
    CpuStateRecord& s = CpuState;
    backupKind = 0;
    std::memcpy(BiosArea, BuiltinBios, BuiltinBiosSize);
    biosLatch = 0xE129F000;
    // Number of set bits in each byte value: 0x0B gives 3.
    for (int i = 0; i < 256; ++i) regCountTable[i] = static_cast<uint8_t>(__builtin_popcount(i));
    fillReadableMap();

    cpuReset();
    std::memset(Oam, 0, OamSize);
    std::memset(PaletteRam, 0, PaletteSize);
    std::memset(Vram, 0, VramSize);
    std::memset(IoRegisters, 0, IoSize);
    // Offset 0x800 lies beyond the 0x400 bytes just cleared, so this word needs its own store.
    memStoreHost32(IoRegisters + IoMemcntOffset, 0);
    debugPrintReset();
    std::memset(Ewram, 0, EwramSize);
    std::memset(Iwram, 0, IwramSize);

    std::memset(s.IoShadow, 0, sizeof s.IoShadow);
    s.IoShadow[Shadow::DISPCNT] = 0x0080;
    // 0x0100 is 1.0 in 8.8 fixed point, an unscaled, unrotated matrix.
    s.IoShadow[Shadow::BG2PA] = s.IoShadow[Shadow::BG2PD] = 0x0100;
    s.IoShadow[Shadow::BG3PA] = s.IoShadow[Shadow::BG3PD] = 0x0100;
    s.IoShadow[Shadow::KEYINPUT] = 0x03FF;

    // cpuReset above already put the processor in its start state.
    ioImageWrite16(0x000, 0x0080);
    ioImageWrite16(0x020, 0x0100);
    ioImageWrite16(0x026, 0x0100);
    ioImageWrite16(0x030, 0x0100);
    ioImageWrite16(0x036, 0x0100);
    ioImageWrite16(0x130, 0x03FF);
    ioImageWrite16(0x088, 0x0200);

    biosLatch = 0xE129F000;
    s.lineCycles = 960;
    lineRestarted = 0;
    std::memset(s.timerRunning, 0, sizeof s.timerRunning);
    std::memset(s.timerCycles, 0, sizeof s.timerCycles);
    std::memset(timerReload, 0, sizeof timerReload);
    std::memset(timerPrescale, 0, sizeof timerPrescale);
    std::memset(timerRemainder, 0, sizeof timerRemainder);
    std::memset(dmaSource, 0, sizeof dmaSource);
    std::memset(dmaDest, 0, sizeof dmaDest);

    backupWriteHandler = backupDetectWrite;
    renderLine = renderMode0Plain;
    windowsOn = false;
    effectsOn = false;
    backupKind = 0;
    // DISPCNT is 0x0080 here, so this gives 0: no layer enabled.
    layerEnable = s.IoShadow[Shadow::DISPCNT] & 0xFF00;
    videoClearBgLines();

    eepromReset();
    flashReset();
    // Puts the ROM's own bytes back if the port was showing; the clock's offset, status and alarm
    // survive.
    rtcReset();
    soundReset();
    buildWindowSpan(0);
    buildWindowSpan(1);

    s.frameSkipCount = 0;
    s.pressedKeys = 0;

    swiRegisterRamReset(0xFF);
    // The reset's own clearing is no work of the program's: nothing charged, the whole allowance left.
    biosStallCycles = 0;
    biosWorkNewFrame();
    fpsStartTicks = platformTickCount();
    s.irqVectorHost = BiosArea + 0x18;
    // An ARM branch counts words from 8 bytes ahead: 8 + 0x2E * 4 = 0xC0.
    if (patchCartEntry) memStoreHost32(RomBuffer, 0xEA00002E);
}

}  // namespace

void resetMachine() {
    resetAll();
    // Coming last, this also drops code translated from the ROM word patched above.
    recompFlush();
}

void resetMachineForState() {
    recompHold();
    resetAll();
}
