/*
 * Loads a cartridge into the emulated machine, runs it for whole frames and copies its state out
 * so that two moments can be compared. A run is driven by two hooks: one counts frames, feeds the
 * keys and requests the stop, the other stores pictures. The hooks work on file-level variables
 * that the run function fills in first, so one run must end before the next begins. Snapshots are
 * plain copies and do not change while the machine runs on.
 */
#include "state/state_support.h"

#include <cstddef>
#include <cstring>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "cpu/cpu_run.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "support/machine.h"
#include "video/renderer.h"

namespace {

uint32_t framesLeft, frameNumber;
uint32_t (*heldKeys)(uint32_t);
std::vector<std::vector<uint16_t>>* collected;
std::string logPath;

void countFrame() {
    ++frameNumber;
    // Needs framesLeft to be at least 1 at the start: from 0 the decrement would wrap to
    // 0xFFFFFFFF and the run would not stop here.
    if (--framesLeft == 0) CpuState.stopRequest = 1;
    // Sets the keys one frame ahead: when the count reaches 1 this asks for the keys of frame 2.
    // Those of frame 1 are set before the run starts.
    CpuState.pressedKeys = heldKeys ? heldKeys(frameNumber + 1) : 0;
}

void collectPicture() {
    if (collected) collected->emplace_back(&FrameBuffer[0][0], &FrameBuffer[0][0] + FrameLines * FrameWidth);
}

std::vector<uint8_t> bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

}  // namespace

void stateTestLoadCart(const std::string& name) {
    testMachineStart();
    cartPath = testRomPath(name);
    if (!emulLoadCart(cartPath)) return;
    flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
    // Both backup memories are part of the snapshot, so bytes left by an earlier test would
    // otherwise show up in it.
    std::memset(BackupBuffer, 0, sizeof BackupBuffer);
    std::memset(EepromBuffer, 0, sizeof EepromBuffer);
    resetMachine();
    CpuState.frameSkip = 0;
}

void stateTestRunFrames(uint32_t frames, uint32_t (*keysAt)(uint32_t), std::vector<std::vector<uint16_t>>* pictures) {
    if (frames == 0) return;
    framesLeft = frames;
    frameNumber = 0;
    heldKeys = keysAt;
    collected = pictures;
    CpuState.pressedKeys = keysAt ? keysAt(1) : 0;
    vblankHook = countFrame;
    frameOutput = collectPicture;
    // A stop request left over from before must not end this run; it is cleared again afterwards
    // for the next user of the machine.
    CpuState.stopRequest = 0;
    cpuRun(CpuState);
    CpuState.stopRequest = 0;
    // The hooks are taken out because collected still points to the caller's vector, which may be
    // gone by the next run.
    vblankHook = frameHookNone;
    frameOutput = frameHookNone;
}

MachineSnapshot stateTestSnapshot() {
    MachineSnapshot s;
    // Copies the record up to but not including stopRequest, so the flag that ends a run is not
    // compared.
    s.cpu = bytes(&CpuState, offsetof(CpuStateRecord, stopRequest));
    s.ewram = bytes(Ewram, EwramSize);
    s.iwram = bytes(Iwram, IwramSize);
    s.io = bytes(IoRegisters, IoSize);
    s.palette = bytes(PaletteRam, PaletteSize);
    s.vram = bytes(Vram, VramSize);
    s.oam = bytes(Oam, OamSize);
    s.backup = bytes(BackupBuffer, BackupBufferSize);
    s.eeprom = bytes(EepromBuffer, EepromBufferSize);
    // Five words for each n, so word 5 * n + k: a reported "device word 7" is timerRemainder[1].
    // Words 20 to 23 are the four pushed after the loop.
    for (int n = 0; n < 4; ++n) {
        s.devices.push_back(timerReload[n]);
        s.devices.push_back(timerPrescale[n]);
        s.devices.push_back(timerRemainder[n]);
        s.devices.push_back(dmaSource[n]);
        s.devices.push_back(dmaDest[n]);
    }
    s.devices.push_back(backupKind);
    s.devices.push_back(layerEnable);
    s.devices.push_back(effectsOn);
    s.devices.push_back(windowsOn);
    return s;
}

// Returns at the first difference in this fixed order, so later parts may differ too. The loops
// take their length from a, which fits because both snapshots are built with the same sizes.
std::string stateTestDifference(const MachineSnapshot& a, const MachineSnapshot& b) {
    if (a.cpu != b.cpu) {
        for (size_t i = 0; i < a.cpu.size(); ++i)
            if (a.cpu[i] != b.cpu[i]) return "processor record at byte " + std::to_string(i);
    }
    if (a.ewram != b.ewram) return "EWRAM";
    if (a.iwram != b.iwram) return "IWRAM";
    if (a.io != b.io) return "I/O image";
    if (a.palette != b.palette) return "palette";
    if (a.vram != b.vram) return "VRAM";
    if (a.oam != b.oam) return "OAM";
    if (a.backup != b.backup) return "backup memory";
    if (a.eeprom != b.eeprom) return "EEPROM";
    for (size_t i = 0; i < a.devices.size(); ++i)
        if (a.devices[i] != b.devices[i]) return "device word " + std::to_string(i);
    return "";
}

void stateTestOpenLog(const std::string& path) {
    logPath = path;
    debugLogOpenAt(path);
}

// The log is closed before its file is read. A file that cannot be opened gives an empty string.
std::string stateTestLog() {
    debugLogClose();
    const std::vector<uint8_t> text = testReadFile(logPath);
    return std::string(text.begin(), text.end());
}
