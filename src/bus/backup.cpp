// The backup memories. Region 0x0E is SRAM or Flash, decided by the game's
// first write there; the EEPROM of region 0x0D is always present.
#include "bus/backup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/dma.h"
#include "bus/rtc.h"
#include "platform/file_io.h"

// Holds a cartridge's saved data in two host arrays and emulates the chips in front of them.
// Writes to region 0x0E pass through backupWriteHandler to plain byte storage or to the Flash
// command machine, and backupRead serves both kinds. The EEPROM works one bit per call:
// eepromWrite collects a request, and eepromRead then delivers the block it named. The battery
// functions pack the arrays into one file whose layout follows the chip set by flashSelectChip, so
// the chip must be chosen before a file is read or written.
uint8_t BackupBuffer[BackupBufferSize];
uint8_t EepromBuffer[EepromBufferSize];
uint32_t backupKind;
uint32_t backupChanges;
void (*backupWriteHandler)(uint32_t, uint32_t) = backupDetectWrite;

namespace {

// Flash command states and read modes.
enum : uint32_t {
    FlashIdle = 0, FlashUnlocked1 = 1, FlashUnlocked2 = 2, FlashIdent = 3, FlashErasePrefix = 4,
    FlashEraseUnlocked1 = 5, FlashEraseUnlocked2 = 6, FlashProgram = 8, FlashBankSelect = 9,
};
enum : uint32_t { ReadArray = 0, ReadIdent = 3, ReadEraseStatus = 7 };

// command follows the sequence of writes while readMode decides what backupRead returns. They are
// separate because identification stays readable while the next unlock sequence is being written.
struct FlashState {
    uint32_t command;
    uint32_t readMode;
    uint32_t size;
    uint32_t bankBase;  // BackupBuffer offset of the selected 64 KB bank
    uint8_t manufacturer;
    uint8_t device;
};
FlashState flash = {FlashIdle, ReadArray, FlashChip64K, 0, 0x32, 0x1B};

enum : uint32_t { EepromIdle = 0, EepromRequest = 1, EepromReadWait = 2, EepromSending = 3, EepromReceiving = 4 };

struct EepromState {
    uint32_t state;
    uint32_t bitCount;
    uint32_t byteIndex;
    uint32_t block;
    uint8_t shift[16];
};
EepromState eeprom;

void flashEnd() {
    flash.command = FlashIdle;
    flash.readMode = ReadArray;
}

// Shifts one received bit in; the first bit of a byte ends in bit 7.
void eepromShiftIn(uint32_t bit) {
    uint8_t& byte = eeprom.shift[eeprom.byteIndex & 15];
    byte = static_cast<uint8_t>((byte << 1) | bit);
    if ((++eeprom.bitCount & 7) == 0) ++eeprom.byteIndex;
}

// A request is a 1, the direction (1 read, 0 write) and 6 or 14 address bits, highest first. After
// eight bits shift[0] has the direction in bit 6 and six address bits below it. With a 14-bit
// address, 0xC1 and 0x05 in shift give (0x01 << 8) | 0x05 = 0x105, a read of block 261.
void eepromDecodeRequest(uint32_t bit, bool wideAddress) {
    const uint32_t address =
        wideAddress ? ((eeprom.shift[0] & 0x3Fu) << 8) | eeprom.shift[1] : eeprom.shift[0] & 0x3Fu;
    // 1024 blocks: a 14-bit address uses its low 10 bits.
    eeprom.block = address & 0x3FF;
    eeprom.byteIndex = 0;
    if (eeprom.shift[0] & 0x40) {
        // Read: the bit just received was the stop bit.
        eeprom.state = EepromReadWait;
        eeprom.bitCount = 0;
    } else {
        // Write: the bit just received is the first data bit.
        eeprom.shift[0] = static_cast<uint8_t>(bit);
        // Starts at 1 because the first data bit is already stored; from 0 the whole block would
        // end one bit late.
        eeprom.bitCount = 1;
        eeprom.state = EepromReceiving;
    }
}

}  // namespace

// Replaces itself in backupWriteHandler, so later writes skip the test. The deciding write is
// passed on because it is real data: the 0xAA that opens a Flash command, or a byte of an SRAM
// save.
void backupDetectWrite(uint32_t address, uint32_t value) {
    if (address == 0x0E005555) {
        backupKind = 2;
        backupWriteHandler = flashWrite;
    } else {
        backupKind = 1;
        backupWriteHandler = sramWrite;
    }
    backupWriteHandler(address, value);
}

void sramWrite(uint32_t address, uint32_t value) {
    BackupBuffer[address & 0xFFFF] = static_cast<uint8_t>(value);
    ++backupChanges;
}

// Each call moves the command machine on by one write, and a write that does not fit drops the
// sequence with the array untouched. Programming 0x42 at 0x1234 takes four: 0xAA to 0x5555, 0x55
// to 0x2AAA, 0xA0 to 0x5555, then 0x42 to 0x1234.
void flashWrite(uint32_t address, uint32_t value) {
    const uint32_t o = address & 0xFFFF;
    const uint32_t d = value & 0xFF;
    switch (flash.command) {
    case FlashIdle:
        if (o == 0x5555 && d == 0xAA) flash.command = FlashUnlocked1;
        break;
    case FlashUnlocked1:
        flash.command = (o == 0x2AAA && d == 0x55) ? FlashUnlocked2 : FlashIdle;
        break;
    case FlashUnlocked2:
        if (o == 0x5555 && d == 0x90) {
            flash.command = FlashIdent;
            flash.readMode = ReadIdent;
        } else if (o == 0x5555 && d == 0x80) {
            flash.command = FlashErasePrefix;
        } else if (o == 0x5555 && d == 0xA0) {
            flash.command = FlashProgram;
        } else if (o == 0x5555 && d == 0xB0 && flash.size == FlashChip128K) {
            flash.command = FlashBankSelect;
        } else {
            flashEnd();
        }
        break;
    case FlashIdent:
        if (o == 0x5555 && d == 0xAA)
            flash.command = FlashUnlocked1;
        else
            flashEnd();
        break;
    case FlashErasePrefix:
        if (o == 0x5555 && d == 0xAA)
            flash.command = FlashEraseUnlocked1;
        else
            flashEnd();
        break;
    case FlashEraseUnlocked1:
        if (o == 0x2AAA && d == 0x55)
            flash.command = FlashEraseUnlocked2;
        else
            flashEnd();
        break;
    case FlashEraseUnlocked2:
        // Erased bytes read 0x00; the next read returns the status and ends the erase.
        if (d == 0x30) {
            // A sector is 4 KB: offset 0x5123 in bank 1 clears 0x15000 to 0x15FFF. The command
            // state stays here until a read, or a write other than an erase byte, calls flashEnd.
            std::memset(BackupBuffer + flash.bankBase + (o & 0xF000), 0, 0x1000);
            flash.readMode = ReadEraseStatus;
            ++backupChanges;
        } else if (d == 0x10) {
            std::memset(BackupBuffer, 0, flash.size);
            flash.readMode = ReadEraseStatus;
            ++backupChanges;
        } else {
            flashEnd();
        }
        break;
    case FlashProgram:
        BackupBuffer[flash.bankBase + o] = static_cast<uint8_t>(d);
        ++backupChanges;
        flashEnd();
        break;
    case FlashBankSelect:
        // The bank number goes to 0x0E000000; the 1 Mbit chip has banks 0 and 1.
        if (o == 0) flash.bankBase = (d & 1) * 0x10000;
        flashEnd();
        break;
    default:
        flashEnd();
        break;
    }
}

// SRAM is read here too: sramWrite leaves the Flash state alone, so after flashReset the mode
// stays ReadArray and the bank 0.
uint32_t backupRead(uint32_t address) {
    const uint32_t o = address & 0xFFFF;
    switch (flash.readMode) {
    case ReadArray: return BackupBuffer[flash.bankBase + o];
    case ReadIdent:
        if ((o & 0xFF) == 0) return flash.manufacturer;
        return (o & 0xFF) == 1 ? flash.device : 0;
    case ReadEraseStatus:
        flashEnd();
        return 0xFF;
    default: return 0;
    }
}

void eepromWrite(uint32_t, uint32_t value) {
    // The console talks to the EEPROM by DMA only; plain stores are ignored.
    if (dmaUnitCount == 0) return;
    const uint32_t bit = value & 1;
    switch (eeprom.state) {
    case EepromIdle:
        eeprom.shift[0] = static_cast<uint8_t>(bit);
        eeprom.byteIndex = 0;
        eeprom.bitCount = 1;
        eeprom.state = EepromRequest;
        break;
    case EepromRequest: {
        eepromShiftIn(bit);
        // The transfer's length tells the address width. A read request with a 14-bit address is 2
        // + 14 + 1 = 17 units, and a write adds 64 data bits for 81. With 6 address bits these are
        // 9 and 73.
        const bool wide = dmaUnitCount == 17 || dmaUnitCount == 81;
        if (eeprom.bitCount == (wide ? 17u : 9u))
            eepromDecodeRequest(bit, wide);
        else if (eeprom.bitCount > 17)
            eeprom.state = EepromIdle;  // no request is that long: abandoned
        break;
    }
    case EepromReadWait:
    case EepromSending:
        // A write while a read is waiting or under way gives the read up. This bit is dropped, and
        // the next one starts a new request.
        eeprom.state = EepromIdle;
        break;
    default:
        eepromShiftIn(bit);
        if (eeprom.bitCount == 64) {
            // The array changes only once all 64 bits are in, so a transfer cut short leaves the
            // old block whole. Block 5 goes to bytes 40 to 47.
            std::memcpy(EepromBuffer + 8 * eeprom.block, eeprom.shift, 8);
            ++backupChanges;
        } else if (eeprom.bitCount == 65) {
            eeprom.state = EepromIdle;
            eeprom.bitCount = 0;
            eeprom.byteIndex = 0;
        }
        break;
    }
}

// A read takes 68 calls: 4 zero bits, then 64 data bits with the highest bit of each byte first.
// Outside a read the answer is 1, so a game polling after a write sees the chip ready at once.
uint32_t eepromRead() {
    switch (eeprom.state) {
    case EepromReadWait:
        if (++eeprom.bitCount == 4) {
            eeprom.state = EepromSending;
            eeprom.bitCount = 0;
            eeprom.byteIndex = 0;
        }
        return 0;
    case EepromSending: {
        const uint8_t byte = EepromBuffer[8 * eeprom.block + (eeprom.byteIndex & 7)];
        const uint32_t bit = (byte >> (7 - (eeprom.bitCount & 7))) & 1;
        if ((++eeprom.bitCount & 7) == 0) ++eeprom.byteIndex;
        if (eeprom.bitCount == 64) eeprom.state = EepromIdle;
        return bit;
    }
    default: return 1;
    }
}

void eepromReset() {
    eeprom.state = EepromIdle;
    eeprom.bitCount = 0;
    eeprom.byteIndex = 0;
    eeprom.block = 0;
}

void flashReset() {
    flashEnd();
    flash.bankBase = 0;
}

// Leaves bankBase to flashReset, so a reset should follow a change of chip.
void flashSelectChip(uint32_t size) {
    const bool large = size == FlashChip128K;
    flash.size = large ? FlashChip128K : FlashChip64K;
    flash.manufacturer = large ? 0xC2 : 0x32;
    flash.device = large ? 0x09 : 0x1B;
}

uint32_t flashChipSize() { return flash.size; }

BackupProtocol backupProtocolGet() {
    BackupProtocol p{flash.command, flash.readMode, eeprom.state, eeprom.bitCount, eeprom.byteIndex, eeprom.block, {}};
    std::memcpy(p.eepromShift, eeprom.shift, sizeof p.eepromShift);
    return p;
}

bool backupProtocolValid(const BackupProtocol& p) {
    const bool command = p.flashCommand <= FlashEraseUnlocked2 || p.flashCommand == FlashProgram ||
                         p.flashCommand == FlashBankSelect;
    const bool readMode = p.flashReadMode == ReadArray || p.flashReadMode == ReadIdent || p.flashReadMode == ReadEraseStatus;
    // A write's 64 data bits and its stop bit; the blocks of the 8 KB array.
    return command && readMode && p.eepromState <= EepromReceiving && p.eepromBitCount <= 65 &&
           p.eepromByteIndex <= 16 && p.eepromBlock < EepromBufferSize / 8;
}

// Copies without checks, so a record from a file must pass backupProtocolValid first: eepromRead
// and eepromWrite use block as an array index unmasked.
void backupProtocolSet(const BackupProtocol& p) {
    flash.command = p.flashCommand;
    flash.readMode = p.flashReadMode;
    eeprom.state = p.eepromState;
    eeprom.bitCount = p.eepromBitCount;
    eeprom.byteIndex = p.eepromByteIndex;
    eeprom.block = p.eepromBlock;
    std::memcpy(eeprom.shift, p.eepromShift, sizeof eeprom.shift);
}

uint32_t flashBank() { return flash.bankBase ? 1 : 0; }

void flashSetBank(uint32_t bank) { flash.bankBase = (bank == 1 && flash.size == FlashChip128K) ? 0x10000 : 0; }

uint32_t flashChipSizeFor(const uint8_t* image, uint32_t size) {
    static const char Marker[] = "FLASH1M_V";
    const uint8_t* end = image + size;
    // The minus 1 leaves out the closing zero of Marker, so the nine letters match with any text
    // after them.
    return std::search(image, end, Marker, Marker + sizeof Marker - 1) != end ? FlashChip128K : FlashChip64K;
}

void backupClearArrays() {
    std::memset(BackupBuffer, 0xFF, sizeof BackupBuffer);
    std::memset(EepromBuffer, 0xFF, sizeof EepromBuffer);
}

namespace {

uint32_t batteryArraysSize() { return flash.size == FlashChip128K ? BatteryFlash1MFileSize : BatteryFileSize; }

}  // namespace

// A cartridge with the real-time clock keeps the clock's part after the arrays.
uint32_t batteryFileSize() { return batteryArraysSize() + (rtcPresent ? RtcBatteryPartSize : 0); }

uint32_t batteryImage(uint8_t* out) {
    const uint32_t backupPart = flash.size == FlashChip128K ? BackupBufferSize : BatteryBackupPart;
    std::memcpy(out, BackupBuffer, backupPart);
    std::memcpy(out + backupPart, EepromBuffer, EepromBufferSize);
    if (rtcPresent) rtcBatteryPartWrite(out + backupPart + EepromBufferSize);
    return batteryFileSize();
}

bool batteryWrite(const std::string& path, std::string& error) {
    static uint8_t image[BatteryImageCapacity];
    // The image is complete before fileWriteAtomic starts, as arguments are evaluated before the
    // call. The buffer is static, so two threads must not write at once.
    return fileWriteAtomic(path, image, batteryImage(image), error);
}

BatteryReadResult batteryRead(const std::string& path) {
    // Read whole first, so a file that fails halfway changes nothing.
    static uint8_t contents[BatteryImageCapacity];
    const FileReadResult file = fileReadInto(path, contents, batteryFileSize());
    BatteryReadResult result{BatteryLoaded, file.fileSize, file.error};
    if (file.status == FileReadMissing) result.status = BatteryMissing;
    if (file.status != FileReadOk && file.status != FileReadMissing) result.status = BatteryUnreadable;
    if (result.status != BatteryLoaded) return result;
    size_t got = file.bytesRead;
    // An older file without the clock's part leaves the clock as it was (power lost, for a new image).
    if (rtcPresent) {
        if (got == batteryFileSize()) rtcBatteryPartRead(contents + batteryArraysSize());
        // Cuts off the clock's bytes. Left in, they would make a 64 KB chip's file longer than
        // BatteryFileSize, and the test below would take it for the 128 KB layout.
        got = std::min<size_t>(got, batteryArraysSize());
    }
    // The 64 KB layout, also for a 1 Mbit cartridge's file from before that chip existed.
    const size_t backupPart = got > BatteryFileSize ? BackupBufferSize : BatteryBackupPart;
    // A short file replaces only as many bytes as it has, and the rest of the arrays stays. 73,728
    // bytes split into 65,536 and 8,192; 139,264 split into 131,072 and 8,192.
    std::memcpy(BackupBuffer, contents, std::min(got, backupPart));
    if (got > backupPart) std::memcpy(EepromBuffer, contents + backupPart, got - backupPart);
    return result;
}
