// The cartridge real-time clock: the port's registers, the chip's serial
// protocol (a command byte sent most significant bit first, then data bytes
// least significant bit first, each bit taken or given at a rising edge of
// SCK while CS is high) and its calendar.
#include "bus/rtc.h"

#include <algorithm>
#include <cstring>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/recompiler/recomp_pages.h"
#include "platform/clock.h"

bool rtcPresent;
int64_t (*rtcHostClock)() = platformLocalSeconds;

namespace {

enum : uint32_t { PortData = 0xC4, PortDirection = 0xC6, PortControl = 0xC8, PortBytes = 6 };
enum : uint8_t { PinSck = 1, PinSio = 2, PinCs = 4 };
// Status register: interrupt enables (frequency, per minute, alarm), 24-hour
// mode, and the power-lost flag, which only the reset command clears.
enum : uint8_t { Status24Hour = 0x40, StatusPowerLost = 0x80, StatusWritable = 0x6A };
enum : uint8_t { PhaseIdle = 0, PhaseCommand = 1, PhaseWriting = 2, PhaseReading = 3, PhaseDone = 4 };
enum : uint8_t { CommandReset = 0, CommandStatus = 1, CommandDateTime = 2, CommandTime = 3, CommandAlarm = 4 };
// The data bytes of each command.
constexpr uint8_t CommandBytes[8] = {0, 1, 7, 3, 2, 0, 0, 0};
// Offsets beyond two centuries are no clock's (and keep the sums far from overflow).
constexpr int64_t OffsetLimit = 200LL * 366 * 86400;

struct RtcChip {
    uint8_t data, direction, control;  // the port as written
    uint8_t pins;                      // CS, SIO and SCK as the chip last saw them
    uint8_t phase, command, bitCount, byteIndex, byteCount, shift, sioOut;
    uint8_t bytes[7];
    // Battery-backed.
    uint8_t status;
    uint8_t weekdayShift;  // the weekday the game set minus the calendar's, mod 7
    uint8_t alarm[2];
    int64_t offset;  // the chip's seconds minus the host's local seconds
};
RtcChip chip;

uint8_t romBytes[PortBytes];  // the ROM's own bytes under the port
bool portShown;               // the port's values stand in the ROM buffer

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

uint8_t toBcd(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }
uint32_t fromBcd(uint32_t b) { return (b >> 4) * 10 + (b & 15); }

uint32_t calendarWeekday(int64_t days) { return static_cast<uint32_t>(floorMod(days + 4, 7)); }  // 1970-01-01: Thursday

uint32_t daysInMonth(int64_t year, uint32_t month) {
    const int64_t next = month == 12 ? rtcDaysFromCivil(year + 1, 1, 1) : rtcDaysFromCivil(year, month + 1, 1);
    return static_cast<uint32_t>(next - rtcDaysFromCivil(year, month, 1));
}

struct ClockTime {
    int64_t year;
    uint32_t month, day, weekday, hour, minute, second;
};

ClockTime clockNow() {
    const int64_t t = rtcHostClock() + chip.offset;
    const int64_t days = floorDiv(t, 86400);
    const uint32_t s = static_cast<uint32_t>(t - days * 86400);
    ClockTime c{};
    rtcCivilFromDays(days, c.year, c.month, c.day);
    c.weekday = (calendarWeekday(days) + chip.weekdayShift) % 7;
    c.hour = s / 3600;
    c.minute = s / 60 % 60;
    c.second = s % 60;
    return c;
}

// Out-of-range fields (a game's wrong BCD) are brought into range.
void clockSet(int64_t year, uint32_t month, uint32_t day, uint32_t weekday, uint32_t hour, uint32_t minute,
              uint32_t second) {
    month = std::clamp(month, 1u, 12u);
    day = std::clamp(day, 1u, daysInMonth(year, month));
    const int64_t days = rtcDaysFromCivil(year, month, day);
    const int64_t t = days * 86400 + std::min(hour, 23u) * 3600 + std::min(minute, 59u) * 60 + std::min(second, 59u);
    chip.offset = t - rtcHostClock();
    chip.weekdayShift = static_cast<uint8_t>(floorMod(int64_t(std::min(weekday, 6u)) - calendarWeekday(days), 7));
}

// The hour byte: BCD, bit 7 set from noon on; in 12-hour mode the hour counts 0 to 11.
uint8_t hourByte(uint32_t hour) {
    const uint32_t shown = (chip.status & Status24Hour) ? hour : hour % 12;
    return static_cast<uint8_t>(toBcd(shown) | (hour >= 12 ? 0x80 : 0));
}

uint32_t hourFromByte(uint8_t b) {
    const uint32_t h = fromBcd(b & 0x3F);
    if (chip.status & Status24Hour) return std::min(h, 23u);
    return std::min(h, 11u) + ((b & 0x80) ? 12 : 0);
}

void registersReset() {
    chip.status = 0;
    chip.alarm[0] = chip.alarm[1] = 0;
    clockSet(2000, 1, 1, 0, 0, 0, 0);
}

// The data a read command sends, taken at once as the chip latches it.
void latchRead() {
    uint8_t* p = chip.bytes;
    switch (chip.command) {
    case CommandStatus: *p = chip.status; break;
    case CommandAlarm: std::memcpy(p, chip.alarm, 2); break;
    case CommandDateTime:
    case CommandTime: {
        const ClockTime c = clockNow();
        if (chip.command == CommandDateTime) {
            *p++ = toBcd(static_cast<uint32_t>(floorMod(c.year - 2000, 100)));
            *p++ = toBcd(c.month);
            *p++ = toBcd(c.day);
            *p++ = static_cast<uint8_t>(c.weekday);
        }
        *p++ = hourByte(c.hour);
        *p++ = toBcd(c.minute);
        *p = toBcd(c.second);
        break;
    }
    default: break;
    }
}

// The battery file is to keep what a game writes, as it keeps the backup memories.
void applyWrite() {
    ++backupChanges;
    const uint8_t* b = chip.bytes;
    switch (chip.command) {
    case CommandStatus: chip.status = static_cast<uint8_t>((chip.status & StatusPowerLost) | (b[0] & StatusWritable)); break;
    case CommandAlarm: std::memcpy(chip.alarm, b, 2); break;
    case CommandDateTime:
        clockSet(2000 + std::min(fromBcd(b[0]), 99u), fromBcd(b[1] & 0x1F), fromBcd(b[2] & 0x3F), b[3] & 7,
                 hourFromByte(b[4]), fromBcd(b[5] & 0x7F), fromBcd(b[6] & 0x7F));
        break;
    case CommandTime: {
        const ClockTime c = clockNow();
        clockSet(c.year, c.month, c.day, c.weekday, hourFromByte(b[0]), fromBcd(b[1] & 0x7F), fromBcd(b[2] & 0x7F));
        break;
    }
    default: break;
    }
}

uint8_t reversedBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r << 1 | ((b >> i) & 1));
    return r;
}

void decodeCommand(uint8_t b) {
    // The fixed code 0110 leads; a command sent least significant bit first is taken as well.
    if ((b >> 4) != 6) b = reversedBits(b);
    chip.phase = PhaseDone;
    if ((b >> 4) != 6) return;
    chip.command = (b >> 1) & 7;
    chip.byteCount = CommandBytes[chip.command];
    chip.byteIndex = chip.bitCount = chip.shift = 0;
    if (chip.command == CommandReset) {
        registersReset();
        ++backupChanges;
    } else if (chip.byteCount && (b & 1)) {
        latchRead();
        chip.phase = PhaseReading;
    } else if (chip.byteCount) {
        chip.phase = PhaseWriting;
    }
}

// A rising edge of SCK while CS is high.
void clockEdge(uint8_t sio) {
    switch (chip.phase) {
    case PhaseCommand:
        chip.shift = static_cast<uint8_t>(chip.shift << 1 | sio);
        if (++chip.bitCount == 8) decodeCommand(chip.shift);
        break;
    case PhaseWriting:
        chip.shift = static_cast<uint8_t>(chip.shift | sio << chip.bitCount);
        if (++chip.bitCount == 8) {
            chip.bytes[chip.byteIndex] = chip.shift;
            chip.shift = chip.bitCount = 0;
            if (++chip.byteIndex == chip.byteCount) {
                applyWrite();
                chip.phase = PhaseDone;
            }
        }
        break;
    case PhaseReading:
        chip.sioOut = (chip.bytes[chip.byteIndex] >> chip.bitCount) & 1;
        if (++chip.bitCount == 8) {
            chip.bitCount = 0;
            if (++chip.byteIndex == chip.byteCount) chip.phase = PhaseDone;
        }
        break;
    default: break;
    }
}

void pinsChanged(uint8_t now) {
    const uint8_t before = chip.pins;
    chip.pins = now;
    if (!(now & PinCs)) {
        chip.phase = PhaseIdle;
    } else if (!(before & PinCs)) {
        chip.phase = PhaseCommand;
        chip.bitCount = chip.shift = chip.byteIndex = chip.byteCount = chip.sioOut = 0;
    } else if ((now & PinSck) && !(before & PinSck)) {
        clockEdge((now & PinSio) ? 1 : 0);
    }
}

// Lines the console drives read as written, SIO as an input reads the chip.
// Code translated from those bytes is dropped when they change.
void showPort() {
    uint8_t* rom = RomBuffer + PortData;
    if (!(chip.control & 1)) {
        if (portShown) {
            std::memcpy(rom, romBytes, PortBytes);
            recompWriteRange(0x08000000 + PortData, PortBytes);
        }
        portShown = false;
        return;
    }
    const uint8_t in = static_cast<uint8_t>((chip.data & chip.direction) | ((chip.direction & PinSio) ? 0 : chip.sioOut << 1));
    const uint8_t image[PortBytes] = {in, 0, chip.direction, 0, chip.control, 0};
    if (!portShown || std::memcmp(rom, image, PortBytes) != 0) {
        std::memcpy(rom, image, PortBytes);
        recompWriteRange(0x08000000 + PortData, PortBytes);
    }
    portShown = true;
}

void portWrite16(uint32_t offset, uint32_t value) {
    switch (offset) {
    case PortData:
        chip.data = value & 15;
        pinsChanged(chip.data & 7);
        break;
    case PortDirection: chip.direction = value & 15; break;
    case PortControl: chip.control = value & 1; break;
    default: break;
    }
}

void put64(uint8_t* out, int64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

int64_t get64(const uint8_t* in) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(in[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

bool offsetFits(int64_t offset) { return offset > -OffsetLimit && offset < OffsetLimit; }

const uint8_t Tag[4] = {'R', 'T', 'C', '1'};

}  // namespace

int64_t rtcDaysFromCivil(int64_t year, uint32_t month, uint32_t day) {
    year -= month <= 2;
    const int64_t era = floorDiv(year, 400);
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void rtcCivilFromDays(int64_t days, int64_t& year, uint32_t& month, uint32_t& day) {
    days += 719468;
    const int64_t era = floorDiv(days, 146097);
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

void rtcImageLoaded(uint32_t size) {
    static const char Marker[] = "SIIRTC_V";
    const uint8_t *begin = RomBuffer, *end = RomBuffer + size;
    rtcPresent = size >= 0x100 && std::search(begin, end, Marker, Marker + sizeof Marker - 1) != end;
    portShown = false;  // a new image: nothing of the port stands in it
    std::memcpy(romBytes, RomBuffer + PortData, PortBytes);
    chip = RtcChip{};
    rtcPowerLost();
}

void rtcPowerLost() {
    registersReset();
    chip.status = StatusPowerLost;
}

void rtcReset() {
    chip.data = chip.direction = chip.control = chip.pins = 0;
    chip.phase = PhaseIdle;
    chip.sioOut = 0;
    showPort();
}

void rtcPortWrite(uint32_t address, uint32_t value, uint32_t size) {
    // A byte store drives both halves of the cartridge's 16-bit bus.
    const uint32_t offset = address & 0xFFFFFF & ~(size == 4 ? 3u : 1u);
    if (offset < PortData || offset >= PortData + PortBytes) return;
    if (size == 4) {
        portWrite16(offset, value & 0xFFFF);
        portWrite16(offset + 2, value >> 16);
    } else {
        portWrite16(offset, size == 2 ? value & 0xFFFF : value & 0xFF);
    }
    showPort();
}

void rtcBatteryPartWrite(uint8_t* out) {
    std::memcpy(out, Tag, 4);
    put64(out + 4, chip.offset);
    out[12] = chip.status;
    out[13] = chip.weekdayShift;
    out[14] = chip.alarm[0];
    out[15] = chip.alarm[1];
}

bool rtcBatteryPartRead(const uint8_t* in) {
    const int64_t offset = get64(in + 4);
    if (std::memcmp(in, Tag, 4) != 0 || !offsetFits(offset)) return false;
    chip.offset = offset;
    chip.status = in[12] & (StatusWritable | StatusPowerLost);
    chip.weekdayShift = in[13] % 7;
    chip.alarm[0] = in[14];
    chip.alarm[1] = in[15];
    return true;
}

// Section: "RTC1", present, data, direction, control, pins, phase, command,
// bit count, byte index, byte count, shift, SIO out, the 7 data bytes, status,
// weekday shift, the 2 alarm bytes, a zero byte, the offset (64 bits), zeros.
void rtcStateWrite(uint8_t* out) {
    std::memset(out, 0, RtcStateSize);
    std::memcpy(out, Tag, 4);
    const uint8_t fields[11] = {uint8_t(rtcPresent), chip.data,      chip.direction, chip.control,
                                chip.pins,          chip.phase,     chip.command,   chip.bitCount,
                                chip.byteIndex,     chip.byteCount, chip.shift};
    std::memcpy(out + 4, fields, sizeof fields);
    out[15] = chip.sioOut;
    std::memcpy(out + 16, chip.bytes, 7);
    out[23] = chip.status;
    out[24] = chip.weekdayShift;
    out[25] = chip.alarm[0];
    out[26] = chip.alarm[1];
    put64(out + 28, chip.offset);
}

bool rtcStateCheck(const uint8_t* in) {
    if (std::memcmp(in, Tag, 4) != 0) return true;
    const uint8_t phase = in[9], command = in[10], bitCount = in[11], byteIndex = in[12], byteCount = in[13];
    // The data bytes are indexed only while a transfer moves them.
    const bool transfer = phase == PhaseWriting || phase == PhaseReading;
    const bool counts = transfer ? command <= 7 && byteCount == CommandBytes[command] && byteIndex < byteCount
                                 : byteCount <= 7 && byteIndex <= 7;
    return in[4] <= 1 && in[5] <= 15 && in[6] <= 15 && in[7] <= 1 && in[8] <= 7 && phase <= PhaseDone &&
           command <= 7 && bitCount <= 7 && counts && in[15] <= 1 &&
           (in[23] & ~(StatusWritable | StatusPowerLost)) == 0 && in[24] <= 6 && offsetFits(get64(in + 28));
}

void rtcStateRead(const uint8_t* in) {
    if (std::memcmp(in, Tag, 4) != 0 || in[4] != uint8_t(rtcPresent) || !rtcPresent) return;
    chip.data = in[5];
    chip.direction = in[6];
    chip.control = in[7];
    chip.pins = in[8];
    chip.phase = in[9];
    chip.command = in[10];
    chip.bitCount = in[11];
    chip.byteIndex = in[12];
    chip.byteCount = in[13];
    chip.shift = in[14];
    chip.sioOut = in[15];
    std::memcpy(chip.bytes, in + 16, 7);
    chip.status = in[23];
    chip.weekdayShift = in[24];
    chip.alarm[0] = in[25];
    chip.alarm[1] = in[26];
    chip.offset = get64(in + 28);
    showPort();
}
