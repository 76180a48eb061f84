// The cartridge real-time clock: a cartridge of our own that talks to it as
// the clock library does (reset, status, date and time, 12-hour mode, the
// power-lost flag, seconds that follow the host's clock), the port as ROM
// bytes when it cannot be read and for cartridges without the clock, the
// serial protocol driven from here, the battery file's clock part and the
// save state's section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "bus/rtc.h"
#include "frontend/save_state.h"
#include "support/cpu_harness.h"
#include "support/machine.h"

namespace {

enum : uint32_t { Sck = 1, Sio = 2, Cs = 4 };
enum : uint32_t { PortData = 0x080000C4, PortDirection = 0x080000C6, PortControl = 0x080000C8 };
enum : uint32_t { Reset = 0x60, Status = 0x62, DateTime = 0x64, Time = 0x66, Alarm = 0x68, Read = 1 };

// The host's clock in these tests: a fixed local time that moves one second every 60 emulated frames.
int64_t hostBase;
uint32_t framesSeen;
int64_t fakeHostClock() { return hostBase + framesSeen / 60; }
void countFrame() { ++framesSeen; }

int64_t localSeconds(int64_t year, uint32_t month, uint32_t day, uint32_t h, uint32_t m, uint32_t s) {
    return rtcDaysFromCivil(year, month, day) * 86400 + h * 3600 + m * 60 + s;
}

class Rtc : public ::testing::Test {
protected:
    void SetUp() override {
        hostBase = localSeconds(2023, 6, 1, 12, 0, 0);
        framesSeen = 0;
        rtcHostClock = fakeHostClock;
        vblankHook = countFrame;
    }
    void TearDown() override {
        rtcHostClock = platformClock;
        vblankHook = frameHookNone;
        testLoadImage(std::vector<uint8_t>(0x400, 0));  // no clock for the tests that follow
    }
    int64_t (*const platformClock)() = rtcHostClock;
};

// A small image: a byte pattern, with the library's text or without.
std::vector<uint8_t> image(bool withClock) {
    std::vector<uint8_t> bytes(0x400);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 5 + 3);
    if (withClock) std::memcpy(bytes.data() + 0x200, "SIIRTC_V001", 11);
    return bytes;
}

uint32_t romHalf(const std::vector<uint8_t>& bytes, uint32_t offset) { return bytes[offset] | bytes[offset + 1] << 8; }

// The port driven through the bus, as a game's stores and loads reach it.
void data(uint32_t v) { memWrite16(PortData, v); }
void begin() {
    data(Sck);
    data(Sck | Cs);
    memWrite16(PortDirection, Sck | Sio | Cs);
}
void end() {
    data(Sck);
    data(Sck);
}
void sendBits(uint32_t value, bool mostSignificantFirst) {
    for (int i = 0; i < 8; ++i) {
        const uint32_t bit = (value >> (mostSignificantFirst ? 7 - i : i)) & 1;
        data(bit << 1 | Cs);
        data(bit << 1 | Cs | Sck);
    }
}
uint32_t receiveByte() {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        data(Cs);
        data(Cs | Sck);
        value |= ((memRead16(PortData) & Sio) >> 1) << i;
    }
    return value;
}
void writeCommand(uint32_t command, const std::vector<uint8_t>& bytes, bool mostSignificantFirst = true) {
    begin();
    sendBits(command, mostSignificantFirst);
    for (uint8_t b : bytes) sendBits(b, false);
    end();
}
std::vector<uint8_t> readCommand(uint32_t command, size_t n, bool mostSignificantFirst = true) {
    begin();
    sendBits(command | Read, mostSignificantFirst);
    memWrite16(PortDirection, Sck | Cs);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<uint8_t>(receiveByte()));
    end();
    return bytes;
}

void startClockCart() {
    testLoadImage(image(true));
    memWrite16(PortControl, 1);
}

using Bytes = std::vector<uint8_t>;

}  // namespace

TEST_F(Rtc, ACartridgeTalksToTheClockAsTheLibraryDoes) {
    ASSERT_TRUE(cpuHarnessLoadCart("io_rtc"));
    ASSERT_TRUE(cpuHarnessRunUntilDone(200ull * CyclesPerFrame));
    const std::vector<uint8_t> rom = testReadFile(testRomPath("io_rtc"));
    EXPECT_EQ(cpuHarnessResult(1), romHalf(rom, 0xC4)) << "not readable yet: the ROM's bytes";
    EXPECT_EQ(cpuHarnessResult(2), 0x0501u) << "control and direction read back";
    EXPECT_EQ(cpuHarnessResult(3), 0x80u) << "a fresh chip has lost power, in 12-hour mode";
    EXPECT_EQ(cpuHarnessResult(4), 1u) << "so the game sets it";
    EXPECT_EQ(cpuHarnessResult(5), 0x40u) << "reset cleared the flag; 24-hour mode";
    EXPECT_EQ(cpuHarnessResult(6), 0x04290224u) << "2024-02-29, Thursday";
    EXPECT_EQ(cpuHarnessResult(7), 0x5859A3u) << "23:59:58, bit 7 of the hour set after noon";
    // Three seconds of the host's clock later: past midnight, into March.
    EXPECT_EQ(cpuHarnessResult(8), 0x05010324u) << "2024-03-01, Friday";
    EXPECT_EQ(cpuHarnessResult(9), 0x010000u) << "00:00:01";
    EXPECT_EQ(cpuHarnessResult(10), 0x003091u) << "12-hour mode: 11:30:00 PM";
    EXPECT_EQ(cpuHarnessResult(11), 0x0030A3u) << "the same time in 24-hour mode: 23:30:00";
    EXPECT_EQ(cpuHarnessResult(12), romHalf(rom, 0xC4)) << "unreadable again: the ROM's bytes";
}

TEST_F(Rtc, WhileThePortCannotBeReadItsAddressesHoldTheRomsBytes) {
    for (bool withClock : {false, true}) {
        SCOPED_TRACE(withClock ? "with the clock" : "without the marker");
        const std::vector<uint8_t> rom = image(withClock);
        testLoadImage(rom);
        EXPECT_EQ(rtcPresent, withClock);
        auto expectRom = [&](const char* when) {
            for (uint32_t a : {0x080000C4u, 0x080000C6u, 0x080000C8u, 0x0A0000C4u, 0x0C0000C8u}) {
                EXPECT_EQ(memRead16(a), romHalf(rom, a & 0xFF)) << when << std::hex << " bus 0x" << a;
                EXPECT_EQ(memLoadHost16(memHostAddress(a)), romHalf(rom, a & 0xFF)) << when << std::hex << " load 0x" << a;
            }
            EXPECT_EQ(memRead32(0x080000C4), romHalf(rom, 0xC4) | romHalf(rom, 0xC6) << 16) << when;
        };
        expectRom("after the reset");
        memWrite16(PortDirection, 7);
        data(5);
        expectRom("direction and data written");
        memWrite16(PortControl, 1);
        if (!withClock) {
            expectRom("made readable, but there is no port");
            continue;
        }
        EXPECT_EQ(memRead16(PortData), 5u);
        EXPECT_EQ(memRead16(PortDirection), 7u);
        EXPECT_EQ(memRead16(PortControl), 1u);
        EXPECT_EQ(memLoadHost16(memHostAddress(0x0A0000C6)), 7u) << "the CPU's loads see it, in every ROM region";
        EXPECT_EQ(memRead8(0x080000C5), 0u);
        memWrite16(PortControl, 0);
        expectRom("made unreadable again");
        memWrite16(PortControl, 1);
        resetMachine();
        expectRom("after a machine reset");
    }
}

TEST_F(Rtc, StoresReachThePortOnlyAtItsOffsetsAndInEveryWidth) {
    startClockCart();
    memWrite32(0x080000C4, 0x00070003);  // data and direction in one word
    EXPECT_EQ(memRead16(PortData), 3u);
    EXPECT_EQ(memRead16(PortDirection), 7u);
    memWrite8(0x080000C6, 0x05);
    EXPECT_EQ(memRead16(PortDirection), 5u);
    memWrite8(0x080000C7, 0x02);  // a byte store drives both halves of the bus
    EXPECT_EQ(memRead16(PortDirection), 2u);
    memWrite16(0x080000CA, 0xFFFF);
    memWrite16(0x080000C2, 0xFFFF);
    EXPECT_EQ(memRead16(0x080000CA), romHalf(image(true), 0xCA)) << "next to the port: ROM, unchanged";
    EXPECT_EQ(memRead16(0x080000C2), romHalf(image(true), 0xC2));
    EXPECT_EQ(memRead16(PortDirection), 2u);
}

TEST_F(Rtc, DirectionDecidesWhatTheDataRegisterReads) {
    startClockCart();
    writeCommand(Status, {0x40});
    // During a read the chip drives SIO; lines the console drives read as written.
    begin();
    sendBits(Status | Read, true);
    memWrite16(PortDirection, Sck | Cs);
    data(Cs | Sio);  // SIO written high, but it is an input now
    data(Cs | Sio | Sck);
    EXPECT_EQ(memRead16(PortData), Cs | Sck) << "bit 0 of 0x40 is 0, whatever was written";
    memWrite16(PortDirection, Sck | Sio | Cs);
    EXPECT_EQ(memRead16(PortData), Cs | Sio | Sck) << "driven by the console: as written";
    memWrite16(PortDirection, 0);
    EXPECT_EQ(memRead16(PortData), 0u);
    end();
}

TEST_F(Rtc, CommandsAndTheirData) {
    startClockCart();
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x80});
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x00, 0x01, 0x01, 0, 0x00, 0x00, 0x00})) << "a fresh chip";
    writeCommand(Status, {0xFF});
    EXPECT_EQ(readCommand(Status, 1), Bytes{0xEA}) << "only the enables and the mode are written; power-lost stays";
    writeCommand(Reset, {});
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x00}) << "reset clears the flag and the mode";
    writeCommand(Status, {0x40});
    const uint32_t changes = backupChanges;
    writeCommand(DateTime, {0x99, 0x12, 0x31, 6, 0x23, 0x59, 0x59});
    EXPECT_EQ(backupChanges, changes + 1) << "a setting for the battery file to keep";
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x99, 0x12, 0x31, 6, 0xA3, 0x59, 0x59}));
    EXPECT_EQ(backupChanges, changes + 1) << "reads change nothing";
    writeCommand(Time, {0x07, 0x08, 0x09});
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x99, 0x12, 0x31, 6, 0x07, 0x08, 0x09})) << "time only: the date stays";
    EXPECT_EQ(readCommand(Time, 3), (Bytes{0x07, 0x08, 0x09}));
    writeCommand(Alarm, {0x86, 0x30});
    EXPECT_EQ(readCommand(Alarm, 2), (Bytes{0x86, 0x30}));
    // A command sent least significant bit first is understood as well; a wrong fixed code is ignored.
    EXPECT_EQ(readCommand(Time, 3, false), (Bytes{0x07, 0x08, 0x09}));
    writeCommand(0x44, {0x11, 0x22, 0x33}, true);  // fixed code 0100: not a command
    EXPECT_EQ(readCommand(Time, 3), (Bytes{0x07, 0x08, 0x09}));
    // Out-of-range values are brought into range: month 13, day 39, hour 35.
    writeCommand(DateTime, {0x23, 0x13, 0x39, 2, 0x35, 0x00, 0x00});
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x23, 0x12, 0x31, 2, 0xA3, 0x00, 0x00}));
}

TEST_F(Rtc, TwelveAndTwentyFourHourModes) {
    startClockCart();
    struct Case {
        uint8_t hour24, twelve, twentyFour;
    };
    const Case cases[] = {{0x00, 0x00, 0x00}, {0x09, 0x09, 0x09}, {0x11, 0x11, 0x11}, {0x12, 0x80, 0x92},
                          {0x13, 0x81, 0x93}, {0x23, 0x91, 0xA3}};
    for (const Case& c : cases) {
        writeCommand(Status, {0x40});
        writeCommand(Time, {c.hour24, 0x15, 0x00});
        EXPECT_EQ(readCommand(Time, 1)[0], c.twentyFour) << std::hex << int(c.hour24);
        writeCommand(Status, {0x00});
        EXPECT_EQ(readCommand(Time, 1)[0], c.twelve) << std::hex << int(c.hour24);
        // Written back in 12-hour mode, it is the same hour.
        writeCommand(Time, {c.twelve, 0x15, 0x00});
        writeCommand(Status, {0x40});
        EXPECT_EQ(readCommand(Time, 1)[0], c.twentyFour) << std::hex << int(c.hour24);
    }
}

TEST_F(Rtc, TheTimeFollowsTheHostClockAndTheWeekdayItsDays) {
    startClockCart();
    writeCommand(Status, {0x40});
    writeCommand(DateTime, {0x24, 0x12, 0x31, 2, 0x23, 0x59, 0x30});
    hostBase += 45;  // 45 seconds later on the host
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x25, 0x01, 0x01, 3, 0x00, 0x00, 0x15}));
    hostBase += 86400 * 5;
    EXPECT_EQ(readCommand(DateTime, 4), (Bytes{0x25, 0x01, 0x06, 1}));
    hostBase += 86400LL * 365 * 75;  // the chip's year counts 00 to 99
    EXPECT_EQ(readCommand(DateTime, 1)[0], 0x99);
}

TEST_F(Rtc, TheBatteryFileKeepsTheClockAfterTheArrays) {
    const std::string dir = testScratchDir("rtc-battery");
    startClockCart();
    writeCommand(Reset, {});
    writeCommand(Status, {0x48});
    writeCommand(DateTime, {0x30, 0x07, 0x14, 0, 0x08, 0x00, 0x00});
    writeCommand(Alarm, {0x12, 0x34});
    ASSERT_EQ(batteryFileSize(), 73744u);
    std::string error;
    ASSERT_TRUE(batteryWrite(dir + "/game.crm", error)) << error;
    std::vector<uint8_t> file = testReadFile(dir + "/game.crm");
    ASSERT_EQ(file.size(), 73744u);
    EXPECT_EQ(std::string(file.begin() + 73728, file.begin() + 73732), "RTC1");
    EXPECT_EQ(file[73728 + 12], 0x48);
    EXPECT_EQ(file[73728 + 14], 0x12);

    // A new start of the cartridge (fresh chip), its battery file read a day later.
    testLoadImage(image(true));
    memWrite16(PortControl, 1);
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x80});
    hostBase += 86400;
    ASSERT_EQ(batteryRead(dir + "/game.crm").status, BatteryLoaded);
    memWrite16(PortControl, 1);
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x48});
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x30, 0x07, 0x15, 1, 0x08, 0x00, 0x00}));
    EXPECT_EQ(readCommand(Alarm, 2), (Bytes{0x12, 0x34}));

    // A file of the older layout fills the arrays as before; the clock stays as a fresh chip.
    std::vector<uint8_t> old(73728, 0x5A);
    testWriteFile(dir + "/old.crm", old);
    testLoadImage(image(true));
    ASSERT_EQ(batteryRead(dir + "/old.crm").status, BatteryLoaded);
    EXPECT_EQ(BackupBuffer[0x1234], 0x5A);
    EXPECT_EQ(EepromBuffer[0x1FFF], 0x5A);
    memWrite16(PortControl, 1);
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x80}) << "so the game asks for the time";
    ASSERT_TRUE(batteryWrite(dir + "/old.crm", error)) << error;
    EXPECT_EQ(testReadFile(dir + "/old.crm").size(), 73744u) << "written with the clock's part";

    // A part without the tag is not taken.
    file[73728] = 'X';
    testWriteFile(dir + "/bad.crm", file);
    testLoadImage(image(true));
    ASSERT_EQ(batteryRead(dir + "/bad.crm").status, BatteryLoaded);
    memWrite16(PortControl, 1);
    EXPECT_EQ(readCommand(Status, 1), Bytes{0x80});
    EXPECT_EQ(BackupBuffer[0], file[0]);
}

TEST_F(Rtc, ASaveStateCarriesTheTransferAndTheClock) {
    startClockCart();
    writeCommand(Reset, {});
    writeCommand(Status, {0x40});
    writeCommand(DateTime, {0x21, 0x03, 0x04, 5, 0x10, 0x20, 0x30});
    // Halfway through a read of the date and time: two bytes received.
    begin();
    sendBits(DateTime | Read, true);
    memWrite16(PortDirection, Sck | Cs);
    EXPECT_EQ(receiveByte(), 0x21u);
    EXPECT_EQ(receiveByte(), 0x03u);
    std::vector<uint8_t> state(StateFileSize);
    stateBuildImage(state.data());
    EXPECT_EQ(std::string(state.begin() + StateRtcOffset, state.begin() + StateRtcOffset + 4), "RTC1");

    // The game goes on and changes everything; then the state is loaded 10 seconds later.
    end();
    writeCommand(Status, {0x00});
    writeCommand(DateTime, {0x99, 0x09, 0x09, 1, 0x01, 0x01, 0x01});
    memWrite16(PortControl, 0);
    hostBase += 10;
    ASSERT_TRUE(stateLoadImage(state.data(), state.size()));
    EXPECT_EQ(memRead16(PortControl), 1u) << "the port as saved, readable";
    std::vector<uint8_t> rest;
    for (int i = 0; i < 5; ++i) rest.push_back(static_cast<uint8_t>(receiveByte()));
    end();
    EXPECT_EQ(rest, (Bytes{0x04, 5, 0x10, 0x20, 0x30})) << "the transfer goes on with the latched time";
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x21, 0x03, 0x04, 5, 0x10, 0x20, 0x40})) << "the clock as saved, run on";

    // A file without the section (its bytes as an older writer left them) keeps the clock and idles the port.
    std::memset(state.data() + StateRtcOffset, 0, 4);
    writeCommand(DateTime, {0x22, 0x02, 0x02, 3, 0x02, 0x02, 0x02});
    ASSERT_TRUE(stateLoadImage(state.data(), state.size()));
    EXPECT_EQ(memRead16(PortData), romHalf(image(true), 0xC4)) << "not readable after the reset";
    memWrite16(PortControl, 1);
    EXPECT_EQ(readCommand(DateTime, 7), (Bytes{0x22, 0x02, 0x02, 3, 0x02, 0x02, 0x02}));
}

TEST_F(Rtc, AStateWithAClockTheChipNeverReachesIsRefused) {
    startClockCart();
    std::vector<uint8_t> good(StateFileSize);
    stateBuildImage(good.data());
    const struct {
        uint32_t offset;
        uint8_t value;
    } damage[] = {{4, 2}, {5, 0x10}, {7, 2}, {9, 5}, {11, 8}, {15, 2}, {23, 0x01}, {24, 7}, {35, 0x40}};
    for (const auto& d : damage) {
        std::vector<uint8_t> bad = good;
        bad[StateRtcOffset + d.offset] = d.value;
        EXPECT_FALSE(stateLoadImage(bad.data(), bad.size())) << "byte " << d.offset;
    }
    // A transfer past its data bytes: a read of the status (1 byte) at byte 1.
    std::vector<uint8_t> bad = good;
    bad[StateRtcOffset + 9] = 3;   // reading
    bad[StateRtcOffset + 10] = 1;  // status
    bad[StateRtcOffset + 12] = 1;
    bad[StateRtcOffset + 13] = 1;
    EXPECT_FALSE(stateLoadImage(bad.data(), bad.size()));
    bad[StateRtcOffset + 12] = 0;
    EXPECT_TRUE(stateLoadImage(bad.data(), bad.size()));
}
