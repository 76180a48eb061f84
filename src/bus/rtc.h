// The cartridge real-time clock: the serial clock chip that cartridges built
// on the clock library (whose image holds its text "SIIRTC_V") carry behind
// the cartridge's general-purpose port. The port's three registers sit in the
// ROM area: 0x080000C4 data (bit 0 the chip's clock line SCK, bit 1 its data
// line SIO, bit 2 its chip select CS), 0x080000C6 direction (a set bit: the
// console drives that line) and 0x080000C8 control (bit 0: the port can be
// read). While the port can be read its values stand in the ROM buffer at
// those offsets, so that ROM reads stay one plain look-up for every game;
// otherwise the ROM's own bytes are there. Only stores reach the port.
//
// The chip's time is the host's local time plus an offset that the game sets
// by writing the clock; the offset, the status register and the alarm are
// battery-backed: kept in the battery file, and untouched by a machine reset.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the loaded image has the clock.
extern bool rtcPresent;

// Seconds since 1970-01-01 00:00 of the host's local time (tests put a clock
// of their own here).
extern int64_t (*rtcHostClock)();

// After a new image of size bytes has been read into the ROM buffer: looks for the marker,
// keeps the ROM's bytes under the port, and starts a fresh chip (power lost).
void rtcImageLoaded(uint32_t size);
// Machine reset: the port undriven and not readable, the serial transfer
// ended; the clock runs on.
void rtcReset();
// A store to the ROM regions (only offsets 0xC4 to 0xC9 reach the port).
void rtcPortWrite(uint32_t address, uint32_t value, uint32_t size);

// The chip as it comes from the factory or after its battery ran dry: the
// power-lost flag set, 12-hour mode, 2000-01-01 00:00:00.
void rtcPowerLost();

// The clock's part of the battery file, after the backup arrays: "RTC1", the
// offset (signed 64 bits), the status register, the weekday's shift from the
// calendar's, the two alarm bytes.
constexpr uint32_t RtcBatteryPartSize = 16;
void rtcBatteryPartWrite(uint8_t* out);
// False (nothing changed) when the part is not a clock part.
bool rtcBatteryPartRead(const uint8_t* in);

// The save state's section: 64 bytes beginning with "RTC1".
constexpr uint32_t RtcStateSize = 64;
void rtcStateWrite(uint8_t* out);
// False for a section whose values the chip never reaches; true for a valid
// one and for bytes without the tag (an older file).
bool rtcStateCheck(const uint8_t* in);
// Takes a checked section; bytes without the tag, or a section of a
// cartridge without the clock, leave the clock as the reset left it.
void rtcStateRead(const uint8_t* in);

// Calendar helpers: days since 1970-01-01 of a date, and back.
int64_t rtcDaysFromCivil(int64_t year, uint32_t month, uint32_t day);
void rtcCivilFromDays(int64_t days, int64_t& year, uint32_t& month, uint32_t& day);
