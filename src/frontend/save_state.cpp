// Save state files: the image of the machine, its checks, and the load that
// rebuilds the state other parts derive from register writes.
#include "frontend/save_state.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bios/bios_work.h"
#include "bus/backup.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/rtc.h"
#include "bus/scanline.h"
#include "bus/timers.h"
#include "cpu/recompiler/recomp_pages.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/rewind.h"
#include "platform/file_io.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "sound/sound_state.h"

namespace {

// A reference, not a copy: each assignment through S below changes the running machine at once.
CpuStateRecord& S = CpuState;

// Rewind writes an image every frame: on a little-endian host a word is one store.
void put32(uint8_t* out, uint32_t offset, uint32_t value) {
    // Both branches give the same bytes, lowest first, so 0x12345678 is stored as 78 56 34 12 on
    // either kind of host. The copy goes through memcpy because out + offset need not be aligned
    // for a 32-bit store.
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out + offset, &value, 4);
    else
        for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of put32. It does no bounds check, so checkImage must have settled the image's size
// before the first call.
uint32_t get32(const uint8_t* in, uint32_t offset) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value;
        std::memcpy(&value, in + offset, 4);
        return value;
    }
    // Each byte is widened before its shift. Left as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(in[offset]) | uint32_t(in[offset + 1]) << 8 | uint32_t(in[offset + 2]) << 16 |
           uint32_t(in[offset + 3]) << 24;
}

// The offset counts bytes while count counts words, so word i lands at offset + 4 * i.
void putWords(uint8_t* out, uint32_t offset, const uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) put32(out, offset + 4 * i, words[i]);
}

void getWords(const uint8_t* in, uint32_t offset, uint32_t* words, int count) {
    for (int i = 0; i < count; ++i) words[i] = get32(in, offset + 4 * i);
}

// Host addresses are kept as their low 32 bits; no reader uses them.
uint32_t hostWord(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The banks in file order: IRQ (r13, r14, SPSR), User (r13, r14), and so on.
struct BankWords {
    // The byte offset in the image of the bank's first word; the others follow at steps of four.
    uint32_t offset;
    // Pointers into the live CpuState, so one table serves both directions: stateBuildImageHead
    // reads through them and applyCpu writes through them.
    uint32_t* words[3];
    // How many of the pointers are in use. The User bank has no SPSR and its third pointer is
    // null, so loops must stop at count and not at 3.
    int count;
};

// The entry order and the word order within an entry are part of the file format as far as the
// offsets go; a register added here is saved and loaded together, with no other place to change.
void bankTable(BankWords (&banks)[6]) {
    banks[0] = {StateIrqBankOffset, {&S.r13Irq, &S.r14Irq, &S.spsrIrq}, 3};
    banks[1] = {StateUsrBankOffset, {&S.r13Usr, &S.r14Usr, nullptr}, 2};
    banks[2] = {StateSvcBankOffset, {&S.r13Svc, &S.r14Svc, &S.spsrSvc}, 3};
    banks[3] = {StateAbtBankOffset, {&S.r13Abt, &S.r14Abt, &S.spsrAbt}, 3};
    banks[4] = {StateUndBankOffset, {&S.r13Und, &S.r14Und, &S.spsrUnd}, 3};
    banks[5] = {StateFiqBankOffset, {&S.r13Fiq, &S.r14Fiq, &S.spsrFiq}, 3};
}

// The largest value each IoShadow word can hold: the register's write mask,
// widened where the machine itself stores more (status flags, counters, the
// running DMA addresses).
constexpr uint32_t shadowLimit(int word) {
    using namespace Shadow;
    // Bit 3 is missing from this limit, so an image whose DISPCNT word holds 0x0008 is refused.
    if (word == DISPCNT) return 0xFFF7;
    if (word == DISPSTAT) return 0xFF3F;
    if (word == VCOUNT) return 227;
    if (word == BG0CNT || word == BG1CNT) return 0xDFCF;
    if (word == BG2CNT || word == BG3CNT) return 0xFFCF;
    if (word >= BG0HOFS && word <= BG3VOFS) return 0x01FF;
    if (word == BG2X_H || word == BG2Y_H || word == BG3X_H || word == BG3Y_H) return 0x0FFF;
    if (word == WININ || word == WINOUT) return 0x3F3F;
    if (word == BLDCNT) return 0x3FFF;
    if (word == BLDALPHA) return 0x1F1F;
    if (word == BLDY) return 0x001F;
    // Each DMA channel has six consecutive words, so the distance from DMA0SAD_L gives both the
    // channel and the register. Channel 3's control word is 23 words on: 23 / 6 = 3 and 23 % 6 =
    // 5, which gives 0xFFE0. The arithmetic holds only while the Shadow enumerators keep this
    // order without gaps.
    if (word >= DMA0SAD_L && word <= DMA3CNT_H) {
        const int channel = (word - DMA0SAD_L) / 6;
        const int reg = (word - DMA0SAD_L) % 6;
        // The word count: 16 bits on channel 3, 14 bits on the other three.
        if (reg == 4) return channel == 3 ? 0xFFFF : 0x3FFF;
        if (reg == 5) return channel == 3 ? 0xFFE0 : 0xF7E0;
        return 0xFFFF;
    }
    // Timer words alternate between count and control, so an odd distance from TM0COUNT is a
    // control word.
    if (word >= TM0COUNT && word <= TM3CNT_H) return ((word - TM0COUNT) & 1) ? 0x00C7 : 0xFFFF;
    if (word == KEYINPUT) return 0x03FF;
    if (word == IE || word == IF) return 0x3FFF;
    if (word == IME) return 0x0001;
    // Words without a narrower rule may hold any 16-bit value. No limit in this function goes
    // beyond 0xFFFF, so a shadow word with anything in its upper half is always refused.
    return 0xFFFF;
}

// Works out the limits once, at compile time, so that checking an image costs one lookup a word.
// That matters because going back in the rewind ring runs the same check as loading a file.
struct ShadowLimitTable {
    uint32_t limit[Shadow::Count];
    constexpr ShadowLimitTable() : limit() {
        for (int w = 0; w < Shadow::Count; ++w) limit[w] = shadowLimit(w);
    }
};
constexpr ShadowLimitTable ShadowLimits;

// A value fits under a limit of the form 2^n - 1 minus some bits when it has
// no bit outside the limit; VCOUNT's limit is a plain maximum.
bool shadowFits(int word, uint32_t value) {
    if (word == Shadow::VCOUNT) return value <= ShadowLimits.limit[word];
    // For BLDY the limit is 0x001F: a value of 0x10 leaves nothing after the mask and fits, while
    // 0x20 leaves 0x20 and does not.
    return (value & ~ShadowLimits.limit[word]) == 0;
}

// The mask keeps the index between 0 and 3 whatever else the control word holds.
uint32_t prescalerOf(uint32_t control) { return PrescalerTable[control & 3]; }

// Written by refuse alone and not cleared by a load that succeeds, so it describes the latest
// refusal and means something only after a load has returned false.
std::string refusalReason;

// Signed on purpose: checkImage compares counters that may be negative with -LineCycles, and an
// unsigned constant would wrap there.
constexpr int32_t LineCycles = LineDrawCycles + LineBlankCycles;
constexpr int32_t TimerLongestPeriod = 0x10000 * 1024;

// Why the last save failed (the system's words), for the notice.
std::string saveFailure;

// Returns false every time, so a check can record its reason and leave in one statement. The
// attribute lets the compiler compare the arguments with the format. A reason longer than 199
// characters is cut, since vsnprintf keeps room for the terminator.
__attribute__((format(printf, 1, 2))) bool refuse(const char* format, ...) {
    char reason[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    refusalReason = reason;
    debugLog(">> Load state file refused: %s\n", reason);
    return false;
}

bool isFlag(uint8_t b) { return b <= 1; }

// Unpacks the two words that stateBuildImageHead packs. The top byte of the EEPROM word has no
// field here and is dropped, which is why checkImage tests it separately.
BackupProtocol protocolOf(const uint8_t* in) {
    const uint32_t flashWord = get32(in, StateFlashCommandOffset), eepromWord = get32(in, StateEepromStateOffset);
    BackupProtocol p{flashWord & 0xFF,          flashWord >> 8,           eepromWord & 0xFF, (eepromWord >> 8) & 0xFF,
                     (eepromWord >> 16) & 0xFF, get32(in, StateEepromBlockOffset), {}};
    std::memcpy(p.eepromShift, in + StateEepromShiftOffset, sizeof p.eepromShift);
    return p;
}

// Every value that the load takes from the file and that could send the
// machine outside its buffers or into a state it never reaches.
bool checkImage(const uint8_t* in, size_t size) {
    // The size comes first because every later check reads at fixed offsets and would run past the
    // end of a short image. The whole function runs before loadImage resets anything, so a refused
    // image does not disturb the game in progress.
    if (size > StateFileSize) return refuse("longer than %u bytes", unsigned{StateFileSize});
    if (size != StateFileSize) return refuse("%zu bytes, not %u", size, unsigned{StateFileSize});
    const uint32_t mode = get32(in, StateModeOffset);
    if (mode > 0x1F) return refuse("processor mode 0x%x", mode);
    const uint32_t sliceBreak = get32(in, StateSliceBreakOffset);
    if (sliceBreak > 2) return refuse("slice break %u", sliceBreak);
    // The time-slice counters as the scanline clock and the timers leave them
    // at a slice start: the line's cycles at most a drawing period ahead and,
    // after an overshoot, less than a line behind; the last slice no longer
    // than a line; a timer's cycles up to its longest period (65,536 ticks of
    // 1,024 cycles). Anything else would make one slice last for seconds.
    const int32_t lineCycles = static_cast<int32_t>(get32(in, StateLineCyclesOffset));
    if (lineCycles > LineDrawCycles || lineCycles < -LineCycles)
        return refuse("line cycle counter %d (from %d to %d)", lineCycles, -LineCycles, LineDrawCycles);
    const int32_t sliceCycles = static_cast<int32_t>(get32(in, StateSliceCyclesOffset));
    if (sliceCycles > LineCycles || sliceCycles < -LineCycles)
        return refuse("slice cycle counter %d (from %d to %d)", sliceCycles, -LineCycles, LineCycles);
    for (uint32_t n = 0; n < 4; ++n) {
        const int32_t timerCycles = static_cast<int32_t>(get32(in, StateTimerCyclesOffset + 4 * n));
        if (timerCycles < 0 || timerCycles > TimerLongestPeriod)
            return refuse("timer %u cycle counter %d (from 0 to %d)", n, timerCycles, TimerLongestPeriod);
    }
    // The four bytes are armState, irqEnabled, halted and stopped, in the order applyCpu takes
    // them.
    for (uint32_t i = 0; i < 4; ++i)
        if (!isFlag(in[StateStatusBytesOffset + i])) return refuse("status byte %u is %u", i, in[StateStatusBytesOffset + i]);
    for (uint32_t i = 0; i < 4; ++i)
        if (!isFlag(in[StateTimerRunningOffset + i])) return refuse("timer %u running byte %u", i, in[StateTimerRunningOffset + i]);
    for (int w = 0; w < Shadow::Count; ++w) {
        const uint32_t v = get32(in, StateShadowOffset + 4 * static_cast<uint32_t>(w));
        if (!shadowFits(w, v)) return refuse("register word %u holds 0x%x", static_cast<uint32_t>(w), v);
    }
    const uint32_t keys = get32(in, StatePressedKeysOffset);
    if (keys > 0x3FF) return refuse("pressed keys 0x%x", keys);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t reload = get32(in, StateTimersOffset + 8 * n);
        if (reload > 0xFFFF) return refuse("timer %u reload 0x%x", n, reload);
        // The divisor is derived from the control register, not from the prescaler copy stored
        // beside the reload value, because applyDevices does the same. With a divisor of 64 the
        // remainder may be 0 to 63; with a divisor of 1 only 0 passes.
        const uint32_t control = get32(in, StateShadowOffset + 4 * (Shadow::TM0CNT_H + 2 * n));
        const uint32_t remainder = get32(in, StateTimerRemainderOffset + 4 * n);
        if (remainder >= prescalerOf(control)) return refuse("timer %u prescaler remainder %u", n, remainder);
    }
    const uint32_t stall = get32(in, StateBiosStallOffset);
    if (stall > BiosMaxChargeCycles) return refuse("BIOS stall of %u cycles", stall);
    const uint32_t bank = get32(in, StateFlashBankOffset);
    if (bank > 1) return refuse("Flash bank %u", bank);
    // The first test covers the byte that protocolOf discards: without it, stray bits there would
    // be ignored and the image accepted.
    if (get32(in, StateEepromStateOffset) >> 24 || !backupProtocolValid(protocolOf(in)))
        return refuse("Flash or EEPROM command state");
    // Kind 1 selects sramWrite, 2 flashWrite and 0 backupDetectWrite when applyDevices picks the
    // handler.
    const uint32_t kind = get32(in, StateBackupKindOffset);
    if (kind > 2) return refuse("backup kind %u", kind);
    const uint32_t readPos = get32(in, StateFifoReadOffset), writePos = get32(in, StateFifoWriteOffset);
    if (readPos > 31 || writePos > 31) return refuse("sound FIFO positions %u and %u", readPos, writePos);
    const uint32_t fifoTimer = get32(in, StateFifoTimerOffset);
    if (fifoTimer > 1) return refuse("sound FIFO timer %u", fifoTimer);
    if (!isFlag(in[StateFifoEnabledOffset])) return refuse("sound FIFO enabled byte %u", in[StateFifoEnabledOffset]);
    // The clock and the sound unit judge their own sections, and must do so here: rtcStateRead and
    // soundStateRead are called only after the machine has been reset, when it is too late to
    // refuse.
    if (!rtcStateCheck(in + StateRtcOffset)) return refuse("cartridge clock state");
    if (!soundStateCheck(in + SoundStateOffset)) return refuse("sound unit section");
    return true;
}

// Expects an image that checkImage accepted. The frame skip, the stop request, the condition
// table, the region table and the host addresses are in the image but are not taken from it: the
// addresses belong to the process that saved, so the running program's own must stay.
void applyCpu(const uint8_t* in) {
    getWords(in, StateRegOffset, S.reg, 16);
    S.cpsrImage = get32(in, StateCpsrOffset);
    S.spsr = get32(in, StateSpsrOffset);
    BankWords banks[6];
    bankTable(banks);
    for (const BankWords& b : banks)
        for (int i = 0; i < b.count; ++i) *b.words[i] = get32(in, b.offset + 4 * static_cast<uint32_t>(i));
    getWords(in, StateFiqRegsOffset, S.fiqBank, 5);
    S.flags = get32(in, StateFlagsOffset);
    S.mode = get32(in, StateModeOffset);
    S.sliceBreak = get32(in, StateSliceBreakOffset);
    S.armState = in[StateStatusBytesOffset];
    S.irqEnabled = in[StateStatusBytesOffset + 1];
    S.halted = in[StateStatusBytesOffset + 2];
    S.stopped = in[StateStatusBytesOffset + 3];
    std::memcpy(S.timerRunning, in + StateTimerRunningOffset, 4);
    S.sliceCycles = static_cast<int32_t>(get32(in, StateSliceCyclesOffset));
    S.lineCycles = static_cast<int32_t>(get32(in, StateLineCyclesOffset));
    for (uint32_t n = 0; n < 4; ++n) S.timerCycles[n] = static_cast<int32_t>(get32(in, StateTimerCyclesOffset + 4 * n));
    // A plain copy: no register write handler runs, so state derived from the registers is still
    // stale until replayRegisters. It must also come before applyDevices, which reads the timer
    // controls from these words.
    getWords(in, StateShadowOffset, S.IoShadow, Shadow::Count);
    S.frameSkipCount = get32(in, StateFrameSkipCountOffset);
    S.pressedKeys = get32(in, StatePressedKeysOffset);
    biosStallCycles = get32(in, StateBiosStallOffset);
}

// Runs after applyCpu, because the prescalers below depend on the restored IoShadow and
// timerRunning. The eight copies match the list in stateMemoryBlocks; a memory added to one must
// be added to the other, or it would be saved and not restored.
void applyDevices(const uint8_t* in) {
    std::memcpy(Ewram, in + StateEwramOffset, EwramSize);
    std::memcpy(Iwram, in + StateIwramOffset, IwramSize);
    std::memcpy(IoRegisters, in + StateIoOffset, IoSize);
    std::memcpy(PaletteRam, in + StatePaletteOffset, PaletteSize);
    std::memcpy(Vram, in + StateVramOffset, VramSize);
    std::memcpy(Oam, in + StateOamOffset, OamSize);
    std::memcpy(BackupBuffer, in + StateBackupOffset, BackupBufferSize);
    std::memcpy(EepromBuffer, in + StateEepromOffset, EepromBufferSize);
    for (uint32_t n = 0; n < 4; ++n) {
        timerReload[n] = get32(in, StateTimersOffset + 8 * n);
        // The prescaler follows the control register; the file's copy only
        // tells a timer that was never set up (0, as after the reset).
        const uint32_t control = S.IoShadow[Shadow::TM0CNT_H + 2 * static_cast<int>(n)];
        // All three signs are needed, since a control of 0 is also a valid setting. A stopped
        // timer with control 0 and a stored copy of 0 gets 0 back; if the stored copy is not 0, it
        // gets the table's first divisor.
        const bool neverSet = get32(in, StateTimersOffset + 8 * n + 4) == 0 && control == 0 && !S.timerRunning[n];
        timerPrescale[n] = neverSet ? 0 : prescalerOf(control);
        timerRemainder[n] = get32(in, StateTimerRemainderOffset + 4 * n);
        dmaSource[n] = get32(in, StateDmaOffset + 8 * n);
        dmaDest[n] = get32(in, StateDmaOffset + 8 * n + 4);
    }
    backupKind = get32(in, StateBackupKindOffset);
    // The image holds only the kind, so the handler is chosen anew. Kind 0 means the backup type
    // is still open, and writes go on through the detecting handler.
    backupWriteHandler = backupKind == 1 ? sramWrite : backupKind == 2 ? flashWrite : backupDetectWrite;
    flashSetBank(get32(in, StateFlashBankOffset));
    backupProtocolSet(protocolOf(in));
    // These single FIFO fields belong to FifoA alone; stateBuildImageHead fills them from the same
    // record.
    FifoStateRecord& a = FifoState[FifoA];
    a.readPosition = get32(in, StateFifoReadOffset);
    a.count = static_cast<int32_t>(get32(in, StateFifoCountOffset));
    a.writePosition = get32(in, StateFifoWriteOffset);
    a.timer = get32(in, StateFifoTimerOffset);
    a.enabled = in[StateFifoEnabledOffset];
    a.currentSample = in[StateFifoSampleOffset];
    soundStateRead(in + SoundStateOffset);
}

// Rebuilds the render state, window spans and affine reference points from
// the restored registers. The DISPCNT write would restart the current line
// (and test the VCount match) when forced blank ends outside the vertical
// blank; the line timing, DISPSTAT and IF as saved are put back after it.
void replayRegisters() {
    // All four values are copied before the first register write, as the writes below may change
    // them.
    const int32_t lineCycles = S.lineCycles;
    const uint32_t dispstat = S.IoShadow[Shadow::DISPSTAT];
    const uint32_t irqFlags = S.regIF;
    const uint32_t dispcnt = S.IoShadow[Shadow::DISPCNT];
    // The shadow word is overwritten here, so dispcnt must already hold the saved value. Starting
    // from forced blank gives the second write the same starting point whatever the image
    // contained.
    S.IoShadow[Shadow::DISPCNT] = 0x0080;
    ioWrite16(IoDISPCNT, 0x0080);
    ioWrite16(IoDISPCNT, dispcnt);
    S.lineCycles = lineCycles;
    ioStore(Shadow::DISPSTAT, dispstat);
    ioStore(Shadow::IF, irqFlags);
    static const int Replayed[] = {Shadow::BG2X_L, Shadow::BG2X_H, Shadow::BG2Y_L, Shadow::BG2Y_H,
                                   Shadow::BG3X_L, Shadow::BG3X_H, Shadow::BG3Y_L, Shadow::BG3Y_H,
                                   Shadow::WIN0H,  Shadow::WIN1H,  Shadow::BLDCNT};
    // The table turns a shadow index into the register's address, so each saved value passes
    // through the ordinary write path and its derived state is rebuilt.
    for (int word : Replayed) ioWrite16(IoShadowOffsets.offset[word], S.IoShadow[word] & 0xFFFF);
}

}  // namespace

// The reference stays valid, but its text changes with the next refusal; copy it to keep it.
const std::string& stateRefusalReason() { return refusalReason; }

// Empty after a save that succeeded, because stateSaveFile clears it on entry.
const std::string& stateSaveFailure() { return saveFailure; }

// Slot 0 gives "sv0" and any other number gives "sv1", so callers must keep to 0 and 1.
// quickStateAction does: actions 6 and 8 become slot 0, and 7 and 9 become slot 1.
std::string stateFilePath(int slot) { return replaceExtension(slot ? "sv1" : "sv0"); }

// The blocks point into the live memories and copy nothing, so their contents change as the
// machine runs. The rewind ring relies on this to compare the memories in place. Every entry up to
// StateMemoryBlockCount must be filled, since the callers loop over the full array.
void stateMemoryBlocks(StateMemoryBlock (&blocks)[StateMemoryBlockCount]) {
    blocks[0] = {StateEwramOffset, Ewram, EwramSize};
    blocks[1] = {StateIwramOffset, Iwram, IwramSize};
    blocks[2] = {StateIoOffset, IoRegisters, IoSize};
    blocks[3] = {StatePaletteOffset, PaletteRam, PaletteSize};
    blocks[4] = {StateVramOffset, Vram, VramSize};
    blocks[5] = {StateOamOffset, Oam, OamSize};
    blocks[6] = {StateBackupOffset, BackupBuffer, BackupBufferSize};
    blocks[7] = {StateEepromOffset, EepromBuffer, EepromBufferSize};
}

// Writes everything except the memories. The buffer must still be StateFileSize long, because the
// parts sit at their final offsets, before and after a gap that is left untouched. The rewind ring
// takes those two parts from here and the gap from stateMemoryBlocks.
void stateBuildImageHead(uint8_t* out) {
    // Bytes that no field covers must be zero: the rewind buffer starts uninitialised, and
    // leftovers would otherwise end up in the image.
    std::memset(out, 0, StateCpuSize);
    std::memset(out + StateTimersOffset, 0, StateFileSize - StateTimersOffset);
    putWords(out, StateRegOffset, S.reg, 16);
    put32(out, StateCpsrOffset, S.cpsrImage);
    put32(out, StateSpsrOffset, S.spsr);
    BankWords banks[6];
    bankTable(banks);
    for (const BankWords& b : banks)
        for (int i = 0; i < b.count; ++i) put32(out, b.offset + 4 * static_cast<uint32_t>(i), *b.words[i]);
    putWords(out, StateTimerRemainderOffset, timerRemainder, 4);
    put32(out, StateFlashBankOffset, flashBank());
    const BackupProtocol p = backupProtocolGet();
    put32(out, StateFlashCommandOffset, p.flashCommand | p.flashReadMode << 8);
    // Three small values share one word: state 2, bit count 5 and byte index 3 make 0x030502. Each
    // has to stay below 256 or it would spill into its neighbour.
    put32(out, StateEepromStateOffset, p.eepromState | p.eepromBitCount << 8 | p.eepromByteIndex << 16);
    put32(out, StateEepromBlockOffset, p.eepromBlock);
    put32(out, StateBiosStallOffset, biosStallCycles);
    std::memcpy(out + StateEepromShiftOffset, p.eepromShift, sizeof p.eepromShift);
    putWords(out, StateFiqRegsOffset, S.fiqBank, 5);
    put32(out, StateFlagsOffset, S.flags);
    put32(out, StateModeOffset, S.mode);
    put32(out, StateSliceBreakOffset, S.sliceBreak);
    out[StateStatusBytesOffset] = S.armState;
    out[StateStatusBytesOffset + 1] = S.irqEnabled;
    out[StateStatusBytesOffset + 2] = S.halted;
    out[StateStatusBytesOffset + 3] = S.stopped;
    std::memcpy(out + StateTimerRunningOffset, S.timerRunning, 4);
    put32(out, StateSliceCyclesOffset, static_cast<uint32_t>(S.sliceCycles));
    put32(out, StateLineCyclesOffset, static_cast<uint32_t>(S.lineCycles));
    for (uint32_t n = 0; n < 4; ++n) put32(out, StateTimerCyclesOffset + 4 * n, static_cast<uint32_t>(S.timerCycles[n]));
    putWords(out, StateShadowOffset, S.IoShadow, Shadow::Count);
    put32(out, StateFrameSkipOffset, S.frameSkip);
    put32(out, StateFrameSkipCountOffset, S.frameSkipCount);
    put32(out, StatePressedKeysOffset, S.pressedKeys);
    put32(out, StateStopRequestOffset, S.stopRequest);
    put32(out, StateIrqVectorOffset, hostWord(S.irqVectorHost));
    put32(out, StateFetchExchangeOffset, hostWord(S.fetchExchange));
    std::memcpy(out + StateCondTableOffset, S.condTable, sizeof S.condTable);
    // Takes 256 * 8 = 2,048 bytes, an address word and a mask for each region. The load does not
    // read them back.
    for (uint32_t r = 0; r < 256; ++r) {
        put32(out, StateRegionTableOffset + 8 * r, hostWord(S.RegionTable[r].base));
        put32(out, StateRegionTableOffset + 8 * r + 4, S.RegionTable[r].mask);
    }
    rtcStateWrite(out + StateRtcOffset);

    for (uint32_t n = 0; n < 4; ++n) {
        put32(out, StateTimersOffset + 8 * n, timerReload[n]);
        // Stored as it is, including the 0 of a timer that was never set up; that 0 is the only
        // thing the load learns from this copy.
        put32(out, StateTimersOffset + 8 * n + 4, timerPrescale[n]);
        put32(out, StateDmaOffset + 8 * n, dmaSource[n]);
        put32(out, StateDmaOffset + 8 * n + 4, dmaDest[n]);
    }
    put32(out, StateBackupKindOffset, backupKind);
    const FifoStateRecord& a = FifoState[FifoA];
    put32(out, StateFifoReadOffset, a.readPosition);
    put32(out, StateFifoCountOffset, static_cast<uint32_t>(a.count));
    put32(out, StateFifoWriteOffset, a.writePosition);
    put32(out, StateFifoTimerOffset, a.timer);
    out[StateFifoEnabledOffset] = a.enabled;
    out[StateFifoSampleOffset] = a.currentSample;
    soundStateWrite(out + SoundStateOffset);
}

// The caller provides StateFileSize bytes. The head's parts and the memory blocks fill different
// ranges, so neither call undoes the other.
void stateBuildImage(uint8_t* out) {
    stateBuildImageHead(out);
    StateMemoryBlock blocks[StateMemoryBlockCount];
    stateMemoryBlocks(blocks);
    for (const StateMemoryBlock& b : blocks) std::memcpy(out + b.offset, b.memory, b.size);
}

bool stateSaveFile(const std::string& path) {
    // A cartridge named like its own state file ("game.sv0") is never overwritten.
    saveFailure.clear();
    // An empty cartPath means there is no cartridge to protect. The test stands before the image
    // is built and the file written, so a refusal here leaves the disk alone.
    if (!cartPath.empty() && fileSamePath(path, cartPath)) {
        debugLog(">> Save state file failed: %s is the cartridge itself\n", path.c_str());
        saveFailure = "the file is the cartridge itself";
        return false;
    }
    // The image is complete in memory before the file is touched, so the writer gets it in one
    // piece.
    std::vector<uint8_t> image(StateFileSize);
    stateBuildImage(image.data());
    std::string error;
    if (!fileWriteAtomic(path, image.data(), image.size(), error)) {
        debugLog(">> Save state file failed: %s: %s\n", path.c_str(), error.c_str());
        saveFailure = error;
        return false;
    }
    debugLog(">> Save state file OK\n");
    return true;
}

namespace {

// The load of a checked image; logged tells whether its steps go to the debug log.
bool loadImage(const uint8_t* in, size_t size, bool logged) {
    // Nothing before this line has changed the machine, and after it there is no way back: the
    // steps that follow overwrite the state and have no failure path.
    if (!checkImage(in, size)) return false;
    // The frame skip in force outlives the load: it is held across the reset and the replay and
    // put back at the end, and the value in the image is ignored.
    const uint32_t frameSkip = S.frameSkip;
    resetMachineForState();
    // The order matters. The devices need the CPU record's registers, the recompiler can compare
    // its blocks only once the memories are restored, and replayRegisters reads the restored
    // shadow words.
    applyCpu(in);
    applyDevices(in);
    rtcStateRead(in + StateRtcOffset);
    // The translated blocks whose code the state left as it was stay.
    recompRevalidate();
    if (logged) debugLog(">> Load state file OK\n");
    replayRegisters();
    if (logged) debugLog(">> Update state with HW-reg OK\n");
    // Address 0x100 is timer 0's reload register. The value is the one just restored, written once
    // more so that the register's write path runs for a running timer.
    if (S.timerRunning[0]) ioWrite16(0x100, timerReload[0] & 0xFFFF);
    if (soundOn) clearSoundSample();
    if (logged) debugLog(">> Update sound state OK\n");
    S.frameSkip = frameSkip;
    return true;
}

}  // namespace

// The ring is dropped only after success, so a refused image leaves the player's rewind frames
// usable.
bool stateLoadImage(const uint8_t* in, size_t size) {
    if (!loadImage(in, size, true)) return false;
    rewindDrop();  // the frames kept lead to another moment than the loaded one
    return true;
}

// Used by rewindBack, and so it must not drop the ring: the image being restored is the ring's
// own, and its older entries are still wanted. It also stays out of the log on success, though a
// refusal is still logged.
bool stateRestoreImage(const uint8_t* in, size_t size) { return loadImage(in, size, false); }

// The size limit goes to the reader, so an oversized file is turned away there, while a file that
// is too short reads well and is refused by checkImage. Each failure passes through refuse, so
// that stateRefusalReason has a text for the notice.
bool stateLoadFile(const std::string& path) {
    std::vector<uint8_t> image;
    const FileReadResult read = fileReadAll(path, image, StateFileSize);
    switch (read.status) {
    case FileReadOk: return stateLoadImage(image.data(), image.size());
    case FileReadMissing: return refuse("no such file");
    case FileReadNotRegular: return refuse("not a regular file");
    case FileReadTooLarge: return refuse("longer than %u bytes", unsigned{StateFileSize});
    default: return refuse("cannot be read (%s)", read.error.c_str());
    }
}

bool stateSave(int slot) { return stateSaveFile(stateFilePath(slot)); }

// On false, quickStateAction shows the part of stateRefusalReason after its last ": ", which is
// worth remembering when wording a new reason.
bool stateLoad(int slot) { return stateLoadFile(stateFilePath(slot)); }
