/*
 * Copies the machine's registers, memories and picture into one value and names the parts in which
 * two such copies differ. A test captures one image after each of two runs and compares them.
 * Clearing the kept memories before each run gives both the same start.
 */
#include "support/machine_image.h"

#include <cstddef>
#include <cstring>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_idle.h"
#include "video/renderer.h"

namespace {

// n counts bytes, not elements of T, so callers pass sizeof values or sizes in bytes.
template <typename T>
std::vector<uint8_t> bytes(const T* p, size_t n) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

void note(std::string& out, bool same, const char* what) {
    if (same) return;
    if (!out.empty()) out += ", ";
    out += what;
}

}  // namespace

MachineImage machineCapture() {
    MachineImage m;
    // Ends just after regIME; fields behind it in the record are not compared.
    m.record = bytes(&CpuState, offsetof(CpuStateRecord, regIME) + sizeof CpuState.regIME);
    m.ewram = bytes(Ewram, EwramSize);
    m.iwram = bytes(Iwram, IwramSize);
    m.io = bytes(IoRegisters, IoSize);
    m.palette = bytes(PaletteRam, PaletteSize);
    m.vram = bytes(Vram, VramSize);
    m.oam = bytes(Oam, OamSize);
    m.backup = bytes(BackupBuffer, sizeof BackupBuffer);
    m.eeprom = bytes(EepromBuffer, sizeof EepromBuffer);
    m.picture = bytes(&FrameBuffer[0][0], sizeof FrameBuffer);
    return m;
}

// Goes through all parts instead of ending at the first, giving for example "EWRAM, palette", or
// an empty string when the images match.
std::string machineDifference(const MachineImage& a, const MachineImage& b) {
    std::string out;
    note(out, a.record == b.record, "processor record");
    note(out, a.ewram == b.ewram, "EWRAM");
    note(out, a.iwram == b.iwram, "IWRAM");
    note(out, a.io == b.io, "I/O registers");
    note(out, a.palette == b.palette, "palette");
    note(out, a.vram == b.vram, "VRAM");
    note(out, a.oam == b.oam, "OAM");
    note(out, a.backup == b.backup && a.eeprom == b.eeprom, "backup memory");
    note(out, a.picture == b.picture, "picture");
    return out;
}

// The three buffers are part of the captured image, so bytes left by an earlier run would be
// reported as a difference.
void machineClearKept() {
    std::memset(BackupBuffer, 0, sizeof BackupBuffer);
    std::memset(EepromBuffer, 0, sizeof EepromBuffer);
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    cpuIdleReset();
}
