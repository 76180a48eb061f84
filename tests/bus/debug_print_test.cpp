// The debug-print port: turning it on and off, the text, the print request,
// the lines handed to the sink and how unprintable bytes reach it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bus/debug_print.h"
#include "bus/memory.h"
#include "support/machine.h"

namespace {

// At file level because the sink is a plain function pointer and cannot carry state of its own.
std::vector<std::pair<uint32_t, std::string>> printed;

void capture(uint32_t level, const char* line) { printed.emplace_back(level, line); }

// Each test starts with a fresh machine, an empty record and capture as the sink. The previous
// sink is put back afterwards, because the pointer is global and outlives the test.
class DebugPrint : public testing::Test {
protected:
    void SetUp() override {
        testMachineStart();
        printed.clear();
        previousSink = debugPrintSink;
        debugPrintSink = capture;
    }
    void TearDown() override { debugPrintSink = previousSink; }

    static void turnOn() { memWrite16(0x04FFF780, 0xC0DE); }
    // Stores s.size() bytes, embedded zeros included, and adds no terminator. More than 256 bytes
    // would run into the request register at 0x04FFF700.
    static void text(const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) memWrite8(0x04FFF600 + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
    }

    void (*previousSink)(uint32_t, const char*) = nullptr;
};

using Lines = std::vector<std::pair<uint32_t, std::string>>;

TEST_F(DebugPrint, TheAnswerWordTellsWhetherThePortIsOn) {
    EXPECT_EQ(memRead16(0x04FFF780), 0u);
    turnOn();
    EXPECT_EQ(memRead16(0x04FFF780), 0x1DEAu);
    EXPECT_EQ(memFastRead32(0x04FFF780), 0x1DEAu);
    memWrite16(0x04FFF780, 0x1234);  // any other value turns it off
    EXPECT_EQ(memRead16(0x04FFF780), 0u);
    memWrite32(0x04FFF780, 0xFFFFC0DE);  // a word store: its low half counts
    EXPECT_EQ(memRead16(0x04FFF780), 0x1DEAu);
    // A byte store of the low half of the key is not enough to keep the port on; it counts as
    // another value.
    memWrite8(0x04FFF780, 0xDE);
    EXPECT_EQ(memRead16(0x04FFF780), 0u);
    turnOn();
    resetMachine();
    EXPECT_EQ(memRead16(0x04FFF780), 0u);
}

TEST_F(DebugPrint, PrintsUpToTheFirstZeroAndClearsTheText) {
    turnOn();
    // The explicit length keeps the part after the zero; a plain literal would end at "first".
    text(std::string("first\0rest", 10));
    // Bit 8 is the print request and the low bits are the level, so 0x0104 prints at level 4.
    memWrite16(0x04FFF700, 0x0104);
    text("ab");
    memWrite32(0x04FFF700, 0x00000100);  // a word store carries the request in its low half
    // Had the first print not cleared the text, "ab" stored over "first" would come out as
    // "abrst".
    EXPECT_EQ(printed, (Lines{{4, "first"}, {0, "ab"}}));
    for (uint32_t a = 0x04FFF600; a < 0x04FFF700; a += 4) ASSERT_EQ(memRead32(a), 0u) << std::hex << a;
}

TEST_F(DebugPrint, TextStoresOfEveryWidthReadBack) {
    turnOn();
    memWrite32(0x04FFF600, 0x64636261);
    memWrite16(0x04FFF604, 0x6665);
    memWrite8(0x04FFF606, 0x67);
    // Little-endian: the halfword gave "ef", the byte "g", and the top byte is still zero, which
    // ends the text.
    EXPECT_EQ(memRead32(0x04FFF604), 0x00676665u);
    memWrite16(0x04FFF700, 0x0103);
    EXPECT_EQ(printed, (Lines{{3, "abcdefg"}}));
}

TEST_F(DebugPrint, AFullTextWithoutZeroPrintsAll256Bytes) {
    turnOn();
    const std::string full(256, 'x');
    text(full);
    memWrite16(0x04FFF700, 0x0103);
    EXPECT_EQ(printed, (Lines{{3, full}}));
}

TEST_F(DebugPrint, LineBreaksSplitLinesAndOtherBytesAreEscaped) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A line break ends a line and opens no empty one after it, yet an empty text still prints one
    // empty line. A carriage return is dropped only directly before a line feed.
    const Case cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"closed\n", {"closed"}},
        {"dos\r\nline\r\n", {"dos", "line"}},
        {"\n", {""}},
        {"", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"\x1b[2Jbell\a", {"\\x1b[2Jbell\\x07"}},
        {"tab\there\x7f\xff\xc3\xa9", {"tab\\x09here\\x7f\\xff\\xc3\\xa9"}},
        {"lone\rreturn", {"lone\\x0dreturn"}},
    };
    turnOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        printed.clear();
        text(c.text);
        memWrite16(0x04FFF700, 0x0102);
        Lines expected;
        for (const std::string& l : c.lines) expected.emplace_back(2, l);
        EXPECT_EQ(printed, expected);
    }
}

TEST_F(DebugPrint, NothingHappensWhileOffOrWithoutTheRequestBit) {
    text("while off");
    memWrite16(0x04FFF700, 0x0103);
    EXPECT_TRUE(printed.empty());
    turnOn();
    EXPECT_EQ(memRead32(0x04FFF600), 0u);  // the text stored while off was dropped
    text("kept");
    // The level without bit 8, then a byte store, then the request value in the upper halfword:
    // none of them may print or clear the text.
    memWrite16(0x04FFF700, 0x0003);
    memWrite8(0x04FFF700, 0x03);
    memWrite16(0x04FFF702, 0x0103);
    EXPECT_TRUE(printed.empty());
    memWrite16(0x04FFF700, 0x0103);
    EXPECT_EQ(printed, (Lines{{3, "kept"}}));
}

TEST_F(DebugPrint, WithoutASinkTheTextIsStillCleared) {
    debugPrintSink = nullptr;
    turnOn();
    text("gone");
    memWrite16(0x04FFF700, 0x0103);
    EXPECT_EQ(memRead32(0x04FFF600), 0u);
}

// A suite of its own, since googletest does not allow TEST and TEST_F under one suite name. Levels
// from 5 up give a null pointer, so callers must check.
TEST(DebugPrintLevels, NamesOfTheFiveLevels) {
    const char* names[] = {"FATAL", "ERROR", "WARN", "INFO", "DEBUG"};
    for (uint32_t level = 0; level < 5; ++level) EXPECT_STREQ(debugPrintLevelName(level), names[level]);
    EXPECT_EQ(debugPrintLevelName(5), nullptr);
    EXPECT_EQ(debugPrintLevelName(0xFF), nullptr);
}

}  // namespace
