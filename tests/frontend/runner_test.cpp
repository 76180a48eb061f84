// The headless runner as a user runs it: arguments, exit status, reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// What one run left behind. status is the exit status, or -1 when the pipe could not be opened or
// the shell did not exit normally. A run ended by timeout shows up as 124, so a hang fails a
// status check instead of blocking the tests.
struct RunResult {
    int status;
    std::string out, err;
};

// Makes one shell word of s. Inside single quotes the shell leaves every character alone, so only
// a quote needs work: it closes the string, adds an escaped quote and opens the string again, so
// it's becomes 'it'\''s'. An empty s gives '', which still reaches the runner as an argument; the
// cases with empty names depend on that.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the runner; a run that hangs is ended after two minutes (status 124).
// prefix runs it through another program (e.g. to drop root's rights).
RunResult runRunner(const std::vector<std::string>& args, const std::string& prefix = "") {
    // Counts the runs of this test process, so that each run gets its own folder for stderr and a
    // second run in the same test does not overwrite the first one's text.
    static int serial = 0;
    const std::string errPath = testScratchDir("runner-stderr-" + std::to_string(serial++)) + "/err.txt";
    // prefix goes in unquoted because it holds several shell words. It must therefore end with a
    // space, or its last word would join with timeout.
    std::string command = prefix + "timeout 120 " + quoted(std::string(KORVALINK_BINARY_DIR) + "/korvalink-run");
    for (const std::string& a : args) command += " " + quoted(a);
    // popen hands back stdout only. Sending stderr to a file keeps the two streams apart, and the
    // runner cannot stall on a second pipe that nobody reads.
    command += " 2>" + quoted(errPath);
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "", ""};
    // The output is appended by byte count, not as a C string, so zero bytes in it would survive.
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    // pclose waits for the command to end. It has to come before the stderr file is read, which is
    // complete only then.
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> err = testReadFile(errPath);
    result.err.assign(err.begin(), err.end());
    return result;
}

std::string smokeRom() { return testRomPath("smoke"); }

// One command line that must be refused. what describes it and also becomes the test's name, so
// two descriptions must still differ once their spaces and dashes have turned into underscores.
struct BadArgumentCase {
    const char* what;
    std::vector<std::string> args;  // "CART" stands for the smoke cartridge
};

// Several cases sit just outside a limit: a state saved at frame 6 of a 5-frame run, or a rewind
// of 21 frames in a run of 20. Others end the command line right after an option, which must be
// reported as a missing value. Add a case here and it becomes a test of its own through the
// instantiation below.
const BadArgumentCase BadArgumentCases[] = {
    {"no cartridge", {}},
    {"no cartridge with options", {"--frames", "1"}},
    {"unknown option", {"CART", "--fast"}},
    {"unknown CPU", {"CART", "--cpu", "fast"}},
    {"CPU without a name", {"CART", "--cpu"}},
    {"frames not a number", {"CART", "--frames", "abc"}},
    {"frames negative", {"CART", "--frames", "-1"}},
    {"frames too large", {"CART", "--frames", "99999999999"}},
    {"frames with trailing text", {"CART", "--frames", "10x"}},
    {"frames without value", {"CART", "--frames"}},
    {"frameskip not a number", {"CART", "--frameskip", ""}},
    {"unknown key", {"CART", "--keys", "X@1"}},
    {"keys without frames", {"CART", "--keys", "A"}},
    {"keys from frame zero", {"CART", "--keys", "A@0"}},
    {"keys range backwards", {"CART", "--keys", "A@5-3"}},
    {"keys empty name", {"CART", "--keys", "A+@5"}},
    {"keys range not a number", {"CART", "--keys", "A@5-x"}},
    {"peek address not hex", {"CART", "--peek", "zz"}},
    {"peek count not a number", {"CART", "--peek", "0x03000000:abc"}},
    {"dump without file", {"CART", "--dump", "0x03000000:16"}},
    {"dump with empty file", {"CART", "--dump", "0x03000000:16:"}},
    {"missing cartridge file", {"/nonexistent/korvalink/game.gba"}},
    {"screenshot with empty name", {"CART", "--screenshot", ""}},
    {"screenshot-every with empty folder", {"CART", "--screenshot-every", "1", ""}},
    {"two cartridges", {"CART", "CART"}},
    {"save state without frame", {"CART", "--save-state", "game.sv0"}},
    {"save state frame not a number", {"CART", "--save-state", "game.sv0@ten"}},
    {"save state without file", {"CART", "--save-state", "@5"}},
    {"save state after the last frame", {"CART", "--frames", "5", "--save-state", "game.sv0@6"}},
    {"save state without value", {"CART", "--save-state"}},
    {"load state without value", {"CART", "--load-state"}},
    {"load state empty", {"CART", "--load-state", ""}},
    {"rewind test of no frames", {"CART", "--rewind-test", "0"}},
    {"rewind test not a number", {"CART", "--rewind-test", "many"}},
    {"rewind test beyond the frames run", {"CART", "--frames", "20", "--rewind-test", "21"}},
    {"rewind test without value", {"CART", "--rewind-test"}},
};

class RunnerBadArguments : public testing::TestWithParam<BadArgumentCase> {};

// Status 2 stands for a command line that is refused. The message comes first and the usage
// second, both on stderr, so that stdout stays empty for a program reading the reports.
TEST_P(RunnerBadArguments, OneLineErrorThenUsageAndStatusTwo) {
    std::vector<std::string> args;
    // The placeholder is replaced when the test runs, and only where it is the whole argument. The
    // table itself is built during static initialisation and holds no path.
    for (const std::string& a : GetParam().args) args.push_back(a == "CART" ? smokeRom() : a);
    const RunResult r = runRunner(args);
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the start of the text, so this is a prefix check.
    EXPECT_EQ(r.err.rfind("korvalink-run: ", 0), 0u) << r.err;
    const size_t firstLineEnd = r.err.find('\n');
    // Must stop the test here: with npos the position below would wrap round to 0 and compare the
    // wrong text. If the newline is the last character, the compare sees an empty rest and fails
    // without throwing.
    ASSERT_NE(firstLineEnd, std::string::npos);
    EXPECT_EQ(r.err.compare(firstLineEnd + 1, 7, "usage: "), 0) << r.err;
    EXPECT_TRUE(r.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerBadArguments, testing::ValuesIn(BadArgumentCases),
                         [](const testing::TestParamInfo<BadArgumentCase>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, so "screenshot-every with empty folder" becomes
                             // screenshot_every_with_empty_folder.
                             for (const char* p = info.param.what; *p; ++p) name += std::isalnum(*p) ? *p : '_';
                             return name;
                         });

// A cartridge that cannot be loaded has its own status, 3, apart from the 2 of a bad command line.
// Each reason must be named, and the usage must not follow, since the arguments themselves were in
// order.
TEST(Runner, ACartridgeThatCannotBeLoadedGivesStatusThree) {
    const std::string dir = testScratchDir("runner-load");
    testWriteFile(dir + "/empty.gba", {});
    fs::create_directory(dir + "/folder.gba");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A runner
    // that did so would be ended by timeout with status 124, not 3.
    ASSERT_EQ(::mkfifo((dir + "/fifo.gba").c_str(), 0600), 0);  // must not block the load
    testWriteFile(dir + "/huge.gba", {});
    // One byte more than 32 MB (0x2000000). Resizing sets the length without writing the data, so
    // the test need not build the image in memory.
    fs::resize_file(dir + "/huge.gba", 0x2000001);  // larger than any ROM buffer
    struct LoadCase {
        std::string file, reason;
    };
    const LoadCase cases[] = {
        {"empty.gba", "empty"},
        {"folder.gba", "not a regular file"},
        {"fifo.gba", "not a regular file"},
        {"huge.gba", "larger than the ROM buffer"}};
    for (const LoadCase& c : cases) {
        const RunResult r = runRunner({dir + "/" + c.file, "--frames", "1"});
        EXPECT_EQ(r.status, 3) << c.file;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("usage"), std::string::npos);
    }
}

// The two jumps lead to each other, so the program never reaches an end or a wait. The run must
// still stop after its two frames; a runner that stayed inside the chain would end with status
// 124.
TEST(Runner, ChainOfStateChangingJumpsFinishesItsFrames) {
    // ARM `bx r0` into THUMB `bx r1` and back, from the first ROM word.
    const std::string dir = testScratchDir("runner-bx-chain");
    testWriteFile(dir + "/bx.gba", {0x05, 0x00, 0x8f, 0xe2, 0x04, 0x10, 0x4f, 0xe2,
                                    0x10, 0xff, 0x2f, 0xe1, 0x08, 0x47, 0xc0, 0x46});
    const RunResult r = runRunner({dir + "/bx.gba", "--frames", "2", "--peek", "0x04000004"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The word covers two 16-bit registers: DISPSTAT in the low half, with bit 0 set during the
    // vertical blank, and VCOUNT in the high half, where 0xa0 is 160.
    EXPECT_EQ(r.out, "0x04000004=0x00a00001\n");  // stopped at line 160 in the vertical blank
}

TEST(Runner, HelpPrintsTheUsage) {
    // Help that was asked for is a success: it goes to stdout with status 0 and needs no
    // cartridge, whereas the usage after a bad argument goes to stderr.
    const RunResult r = runRunner({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: korvalink-run CARTRIDGE [options]\n", 0), 0u);
}

TEST(Runner, DebugPrintCopiesTheGamesLinesToStandardError) {
    // First the same cartridge without the option: its prints must leave stderr empty. The peeked
    // word shows that the program did run, so the silence is not that of a cartridge that never
    // started.
    const RunResult quiet = runRunner({testRomPath("io_debug_print"), "--frames", "10", "--peek", "0x03000000"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "0x03000000=0x600dc0de\n");
    EXPECT_EQ(quiet.err, "");
    const RunResult r = runRunner({testRomPath("io_debug_print"), "--frames", "10", "--debug-print"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected text has the level in front of each line, so the two WARN lines carry it twice.
    EXPECT_EQ(r.err, "[INFO] Hello from the cartridge\n[WARN] two\n[WARN] lines\n");
    EXPECT_NE(runRunner({"--help"}).out.find("--debug-print"), std::string::npos);
}

// Copies a test cartridge into dir as game.gba.
std::string cartridgeCopy(const std::string& dir, const std::string& name) {
    const std::string path = dir + "/game.gba";
    // Overwriting lets a test call this when the folder already holds a game.gba; without it
    // copy_file would throw.
    fs::copy_file(testRomPath(name), path, fs::copy_options::overwrite_existing);
    return path;
}

// Builds the text that --peek prints for words in a row, each 4 bytes after the one before. For
// 0x03000000 and {0x600DC0DE, 0xFF} it gives 0x03000000=0x600dc0de and then 0x03000004=0x000000ff,
// in lower case with eight digits.
std::string peekLines(uint32_t address, const std::vector<uint32_t>& words) {
    std::string out;
    // A line takes 22 characters with its newline, plus the closing zero, so 32 is enough for any
    // address and value.
    char line[32];
    for (size_t i = 0; i < words.size(); ++i) {
        std::snprintf(line, sizeof line, "0x%08x=0x%08x\n", address + 4 * static_cast<uint32_t>(i), words[i]);
        out += line;
    }
    return out;
}

// No battery file exists at the start, so what the cartridge reads is the blank state. The run
// must then create the file, named after the cartridge with the extension changed to .crm.
TEST(RunnerBackup, NeverWrittenBackupMemoryReadsBlank) {
    const std::string dir = testScratchDir("runner-blank");
    const std::string cart = cartridgeCopy(dir, "io_backup_blank");
    const RunResult r = runRunner({cart, "--frames", "10", "--battery", "--peek", "0x03000000:6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, peekLines(0x03000000, {0x600DC0DE, 0xFF, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x1B32}));
    // The 64 KB chip's file: 73,728 blank bytes.
    EXPECT_EQ(testReadFile(dir + "/game.crm"), std::vector<uint8_t>(73728, 0xFF));
}

TEST(RunnerBackup, A1MbitFlashGameSavesBothBanksInItsBatteryFile) {
    const std::string dir = testScratchDir("runner-flash1m");
    const std::string cart = cartridgeCopy(dir, "io_flash1m");
    // The same command runs three times. Between the runs only game.crm differs, so a change in
    // the peeked words comes from the battery file.
    const std::vector<std::string> run = {cart, "--frames", "10", "--battery", "--peek", "0x03000000:7"};
    // The first start finds blank memory in both banks.
    RunResult r = runRunner(run);
    EXPECT_EQ(r.status, 0) << r.err;
    // The third and fourth words are what the game found before it wrote: 0xFFFF and 0xFF for
    // blank memory. They are the ones that change in the later starts.
    EXPECT_EQ(r.out, peekLines(0x03000000, {0x600DC0DE, 0x09C2, 0xFFFF, 0xFF, 0x3CA55A, 0x66, 0xFF}));
    std::vector<uint8_t> file = testReadFile(dir + "/game.crm");
    // 131,072 bytes of Flash and 8,192 of EEPROM make 139,264. The size must hold before the bytes
    // below are indexed, hence an ASSERT. Bank 1 begins at 0x10000 and the EEPROM at 0x20000.
    ASSERT_EQ(file.size(), 139264u);  // 128 KB of Flash, then the EEPROM
    EXPECT_EQ(file[0x00000], 0x5A);
    EXPECT_EQ(file[0x02000], 0x66);
    EXPECT_EQ(file[0x10000], 0xA5);
    EXPECT_EQ(file[0x12000], 0x00);  // erased after programming
    EXPECT_EQ(file[0x1FFFF], 0x3C);
    EXPECT_EQ(file[0x10001], 0x00);  // erased sector
    EXPECT_EQ(file[0x14000], 0xFF);  // never touched
    // The game uses no EEPROM, so the last 8 KB must be blank and must not have taken over any
    // Flash bytes.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 0x20000, file.end()), std::vector<uint8_t>(0x2000, 0xFF));
    // The next start finds both banks as the file keeps them.
    r = runRunner(run);
    EXPECT_EQ(r.status, 0) << r.err;
    // Now the third word is 0xA55A: its low byte is file[0x00000], 0x5A, and its high byte is
    // file[0x10000], 0xA5. The fourth is file[0x1FFFF], 0x3C. Each value comes back from its own
    // bank.
    EXPECT_EQ(r.out, peekLines(0x03000000, {0x600DC0DE, 0x09C2, 0xA55A, 0x3C, 0x3CA55A, 0x66, 0xFF}));
    // The second start writes the same values again, so the file must come out byte for byte as it
    // was.
    EXPECT_EQ(testReadFile(dir + "/game.crm"), file);
    // A file of the 64 KB layout is read as bank 0 and written back in the 1 Mbit layout.
    std::vector<uint8_t> old(73728, 0x00);
    // A value that the game does not write itself, so finding it shows that bank 0 was read from
    // the old file.
    old[0] = 0x11;
    old[0x10000] = 0x77;  // the EEPROM's first byte
    testWriteFile(dir + "/game.crm", old);
    r = runRunner(run);
    EXPECT_EQ(r.status, 0) << r.err;
    // The third word is 0xFF11: 0x11 from the old file's bank 0, and 0xFF from bank 1, which the
    // short layout does not hold and which therefore starts blank. The 0x77 must not appear as
    // bank 1's first byte, although it stood at that offset.
    EXPECT_EQ(r.out, peekLines(0x03000000, {0x600DC0DE, 0x09C2, 0xFF11, 0xFF, 0x3CA55A, 0x66, 0xFF}));
    file = testReadFile(dir + "/game.crm");
    ASSERT_EQ(file.size(), 139264u);
    // The EEPROM byte has moved from 0x10000 in the old layout to 0x20000 in the new one. Its
    // former place now belongs to bank 1, where the game has just programmed 0xA5.
    EXPECT_EQ(file[0x20000], 0x77);
    EXPECT_EQ(file[0x10000], 0xA5);
}

// The words of --peek lines ("0x03000000=0x600dc0de"), in order.
std::vector<uint32_t> peekedWords(const std::string& out) {
    // Lines that do not have this form are passed over without an error, so callers check the
    // number of words before they index them.
    std::vector<uint32_t> words;
    std::istringstream lines(out);
    std::string line;
    unsigned address = 0, value = 0;
    while (std::getline(lines, line))
        if (std::sscanf(line.c_str(), "0x%x=0x%x", &address, &value) == 2) words.push_back(value);
    return words;
}

// The clock's state has to outlive the process. The first run sets it, the second must find it
// running and leave it alone, and the battery file is the only thing that joins the two.
TEST(RunnerBackup, AClockCartridgeGetsTheDateItSetAcrossRuns) {
    const std::string dir = testScratchDir("runner-rtc");
    const std::string cart = cartridgeCopy(dir, "io_rtc");
    const std::vector<std::string> run = {cart, "--frames", "240", "--battery", "--peek", "0x03000000:13"};
    // The first start finds a chip that lost its power, and sets it to 2024-02-29 23:59:58.
    RunResult r = runRunner(run);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> w = peekedWords(r.out);
    ASSERT_EQ(w.size(), 13u) << r.out;
    EXPECT_EQ(w[0], 0x600DC0DEu);
    // Bit 7 of the status is the chip's sign of lost power. The program answers it by setting the
    // clock, which the next word records as 1.
    EXPECT_EQ(w[3], 0x80u);
    EXPECT_EQ(w[4], 1u);
    // Read from the low byte up, the date is in BCD: 0x24, 0x02, 0x29 for year, month and day,
    // then the day of the week.
    EXPECT_EQ(w[6], 0x04290224u);
    // It left the time at 23:30:00 of that day (in 12-hour mode, then 24-hour mode again).
    const std::vector<uint8_t> file = testReadFile(dir + "/game.crm");
    // The clock takes 16 bytes after the 73,728 of the arrays and starts with a four-letter tag.
    ASSERT_EQ(file.size(), 73744u) << "the arrays, then the clock";
    EXPECT_EQ(std::string(file.begin() + 73728, file.begin() + 73732), "RTC1");
    // The next start finds the clock running, in 24-hour mode, as the file kept it.
    r = runRunner(run);
    ASSERT_EQ(r.status, 0) << r.err;
    w = peekedWords(r.out);
    ASSERT_EQ(w.size(), 13u) << r.out;
    EXPECT_EQ(w[3], 0x40u) << "no power lost";
    EXPECT_EQ(w[4], 0u) << "not set again";
    EXPECT_EQ(w[6], 0x04290224u) << "the date it set";
    // The low byte is the hour: 0x23 in BCD with bit 7, the afternoon flag, set gives 0xA3. The
    // byte above it is the minutes, 0x30.
    EXPECT_EQ(w[7] & 0xFFFF, 0x30A3u) << "23:30";
    // The seconds are in BCD too, so below 0x10 means at most nine seconds past 23:30:00. An exact
    // value would depend on how much time has gone by.
    EXPECT_LT(w[7] >> 16, 0x10u) << "and the seconds since";
}

// With --frames 0 no instruction runs, so the registers are those of the reset and the peeks show
// the bare image. The address 8000004 also shows that the hex digits may come without 0x.
TEST(Runner, PeekAndRegistersBeforeTheFirstFrame) {
    const std::string dir = testScratchDir("runner-peek");
    std::vector<uint8_t> image(16);
    // Stored low byte first below, as the CPU reads them: 0xEA00002E becomes 2E 00 00 EA. The
    // fourth word lies just past the two that are peeked, so a count that ran too far would show
    // it.
    const uint32_t words[4] = {0xEA00002E, 0x12345678, 0xCAFEF00D, 0x00000001};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) image[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    testWriteFile(dir + "/words.gba", image);
    const RunResult r =
        runRunner({dir + "/words.gba", "--frames", "0", "--regs", "--peek", "8000004:2", "--peek", "0x0E000000"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The order of the report is fixed: registers first, then the peeks as they were given. mode
    // is the low five bits of cpsr, 0x5f & 0x1f = 0x1f. The peek in backup memory gives a single
    // byte, 0xff, not four of them.
    EXPECT_EQ(r.out,
              "r0=0x00000000\nr1=0x00000000\nr2=0x00000000\nr3=0x00000000\nr4=0x00000000\nr5=0x00000000\n"
              "r6=0x00000000\nr7=0x00000000\nr8=0x00000000\nr9=0x00000000\nr10=0x00000000\nr11=0x00000000\n"
              "r12=0x00000000\nr13=0x03007f00\nr14=0x00000000\nr15=0x08000004\ncpsr=0x0000005f\nmode=0x0000001f\n"
              "0x08000004=0x12345678\n0x08000008=0xcafef00d\n0x0e000000=0x000000ff\n");
}

TEST(Runner, DumpWritesBytesReadThroughTheBus) {
    const std::string dir = testScratchDir("runner-dump");
    testWriteFile(dir + "/bytes.gba", {1, 2, 3, 4, 5, 6, 7, 8});
    // The count is decimal, 10 bytes, and the start is not aligned to a word. Offsets 2 to 7 give
    // 3 to 8; the next address, 0x08000008, falls back to offset 0 and gives 1, 2, 3, 4.
    const RunResult r = runRunner({dir + "/bytes.gba", "--frames", "0", "--dump", "0x08000002:10:" + dir + "/out.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An 8-byte image repeats through the cartridge mask.
    EXPECT_EQ(testReadFile(dir + "/out.bin"), (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 1, 2, 3, 4}));
    const RunResult failed = runRunner({dir + "/bytes.gba", "--frames", "0", "--dump", "0:4:" + dir + "/no/such/file"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find("cannot write"), std::string::npos);
}

TEST(Runner, BatteryFileReadAfterTheResetAndWrittenAtTheEnd) {
    const std::string dir = testScratchDir("runner-battery");
    testWriteFile(dir + "/game.gba", std::vector<uint8_t>(256, 0));
    std::vector<uint8_t> saved(1000);
    // A pattern that differs from byte to byte, so a shifted read is noticed: byte 1 is 1 * 3 + 1
    // = 4, the value peeked at 0x0E000001 below.
    for (size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<uint8_t>(i * 3 + 1);
    testWriteFile(dir + "/game.crm", saved);
    // No frame runs, so the peeked byte can come only from loading the file after the reset.
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "0", "--battery", "--peek", "0x0E000001"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0x0e000001=0x00000004\n");
    // The short file was read as far as it goes and written back whole; the
    // rest is blank backup memory.
    std::vector<uint8_t> expected(73728, 0xFF);
    std::copy(saved.begin(), saved.end(), expected.begin());
    EXPECT_EQ(testReadFile(dir + "/game.crm"), expected);

    // Without --battery the runner must not create a battery file.
    testWriteFile(dir + "/other.gba", std::vector<uint8_t>(256, 0));
    EXPECT_EQ(runRunner({dir + "/other.gba", "--frames", "0"}).status, 0);
    EXPECT_FALSE(fs::exists(dir + "/other.crm"));
}

}  // namespace

namespace {

// Frame f's record of the io_poll cartridge: VCOUNT and KEYINPUT when it saw VBlank f.
std::string pollRecords(const std::vector<uint32_t>& keyinput) {
    std::string out;
    char line[64];
    for (size_t i = 0; i < keyinput.size(); ++i) {
        const uint32_t word = keyinput[i] == 0 ? 0 : (keyinput[i] << 16) | 0xA0;
        std::snprintf(line, sizeof line, "0x%08x=0x%08x\n", 0x03000024u + 4 * static_cast<uint32_t>(i), word);
        out += line;
    }
    return out;
}

TEST(Runner, StopsAtTheVerticalBlankOfTheLastFrame) {
    // After --frames 5 the cartridge has seen four vertical blanks.
    const RunResult r = runRunner({testRomPath("io_poll"), "--frames", "5", "--peek", "0x03000024:6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pollRecords({0x3FF, 0x3FF, 0x3FF, 0x3FF, 0, 0}));
}

TEST(Runner, ALoopOfForcedBlankStillEndsItsFrames) {
    const RunResult r = runRunner({testRomPath("io_blank_toggle"), "--frames", "3", "--peek", "0x03000004"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0x03000004=0x00000002\n");  // two vertical blanks handled before the third
}

TEST(Runner, KeysHeldInTheirFrames) {
    // Names work in either case, + joins keys, options for the same frame add up, and a range may
    // reach past the end of the run, as 12-400 does in 13 frames.
    const RunResult r = runRunner({testRomPath("io_poll"), "--frames", "13", "--keys", "A@3", "--keys", "start+B@5-6",
                                   "--keys", "UP@6", "--keys", "L@12-400", "--peek", "0x03000024:12"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A held key clears its bit in KEYINPUT. A in frame 3 gives 0x3FE; Start (8) and B (2) in
    // frame 5 give 0x3FF - 0xA = 0x3F5; Up (0x40) on top in frame 6 gives 0x3B5; L (0x200) in
    // frame 12 gives 0x1FF.
    EXPECT_EQ(r.out, pollRecords({0x3FF, 0x3FF, 0x3FE, 0x3FF, 0x3F5, 0x3B5, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x3FF, 0x1FF}));
}

TEST(Runner, RegistersAfterTheSmokeCartridge) {
    const RunResult r = runRunner({smokeRom(), "--frames", "2", "--regs"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the registers that matter are compared. The newline before r15 below ties that match to
    // the start of a line.
    EXPECT_NE(r.out.find("r0=0x03000000\nr1=0x600dc0de\nr2=0x12345678\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nr15=0x08000018\ncpsr=0x0000005f\nmode=0x0000001f\n"), std::string::npos) << r.out;
}

TEST(Runner, BenchCountsFramesAndFrameSkipping) {
    const RunResult r = runRunner({smokeRom(), "--frames", "9", "--frameskip", "2", "--bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A frameskip of 2 outputs one frame in three, so 9 frames give 3 pictures. The times differ
    // from run to run, so only the fixed text around them is checked.
    EXPECT_EQ(r.out.rfind("bench: 9 frames (3 output) in ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" frames/s, "), std::string::npos);
    EXPECT_NE(r.out.find(" times real time\n"), std::string::npos);
}

TEST(Runner, EepromSavedInTheBatteryFile) {
    const std::string dir = testScratchDir("runner-eeprom");
    fs::copy_file(testRomPath("io_eeprom"), dir + "/save.gba");
    std::vector<uint8_t> battery(73728, 0);
    const uint8_t block9[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
    // The EEPROM follows the 64 KB of Flash in the file, in blocks of 8 bytes: block 9 starts at
    // 0x10000 + 72. The program reads it back as the last two peeked words.
    std::copy(block9, block9 + 8, battery.begin() + 0x10000 + 8 * 9);
    testWriteFile(dir + "/save.crm", battery);
    const RunResult r = runRunner({dir + "/save.gba", "--frames", "3", "--battery", "--peek", "0x03000000:6"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0x03000000=0x600dc0de\n0x03000004=0x00000001\n0x03000008=0x8142a55a\n0x0300000c=0x0ff01234\n"
              "0x03000010=0xdeadbeef\n0x03000014=0x01234567\n");
    const uint8_t block5[8] = {0x81, 0x42, 0xA5, 0x5A, 0x0F, 0xF0, 0x12, 0x34};
    // Block 5, at 0x10000 + 40, is the one the program writes. With it put into the expected
    // image, comparing the whole file also shows that block 9 and all the zero bytes stayed as
    // they were.
    std::copy(block5, block5 + 8, battery.begin() + 0x10000 + 8 * 5);
    EXPECT_EQ(testReadFile(dir + "/save.crm"), battery);
}

}  // namespace

namespace {

// The battery file is never lost: files that cannot be read, that are the
// cartridge, or that cannot be written, and outputs that are not files.
class RunnerBatteryFile : public testing::Test {
protected:
    // Each test gets a folder named after itself, with a small cartridge in it. save is only
    // filled here; a test that wants a battery file on disk writes it, under the name it needs.
    void SetUp() override {
        dir = testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        testWriteFile(dir + "/game.gba", std::vector<uint8_t>(256, 0));
        for (size_t i = 0; i < save.size(); ++i) save[i] = static_cast<uint8_t>(i * 5 + 3);
    }
    std::string dir;
    // The full size of the 64 KB layout. It is written with = and parentheses because braces would
    // mean a list holding one element.
    std::vector<uint8_t> save = std::vector<uint8_t>(73728);
};

TEST_F(RunnerBatteryFile, AFileThatCannotBeReadIsLeftAsItIs) {
    testWriteFile(dir + "/game.crm", save);
    ::chmod((dir + "/game.crm").c_str(), 0);
    // Root reads any file, so the runner then runs as nobody; the folder lets
    // it write, as the owner's own folder would.
    std::string prefix;
    // Mode 0 does not stop root, so the test would find a readable file. Clearing the groups as
    // well keeps root's group rights from helping.
    if (::geteuid() == 0) {
        ::chmod(dir.c_str(), 0777);
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "2", "--battery", "--peek", "0x03000000"}, prefix);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot read the battery file " + dir + "/game.crm"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "0x03000000=0x00000000\n") << "the game still runs and reports";
    ::chmod((dir + "/game.crm").c_str(), 0644);
    // Can be compared only now that the mode is restored. The file must hold the old save, not the
    // blank memory the game ran with.
    EXPECT_EQ(testReadFile(dir + "/game.crm"), save);
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// Reading from a FIFO without a writer would hang, and so would writing without a reader; status 2
// instead of 124 shows that neither was tried. The type checks show that the runner did not put a
// regular file in its place.
TEST_F(RunnerBatteryFile, AFileThatIsNotAFileIsRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((dir + "/game.crm").c_str(), 0600), 0);
    const RunResult fifo = runRunner({dir + "/game.gba", "--frames", "1", "--battery"});
    EXPECT_EQ(fifo.status, 2) << fifo.err;
    EXPECT_NE(fifo.err.find("not a regular file"), std::string::npos) << fifo.err;
    EXPECT_EQ(fs::status(dir + "/game.crm").type(), fs::file_type::fifo);
    fs::remove(dir + "/game.crm");
    fs::create_directory(dir + "/game.crm");
    const RunResult folder = runRunner({dir + "/game.gba", "--frames", "1", "--battery"});
    EXPECT_EQ(folder.status, 2) << folder.err;
    EXPECT_TRUE(fs::is_directory(dir + "/game.crm"));
}

// The battery file's name comes from the cartridge's by changing the extension, so a cartridge
// called game.crm leads back to itself. Writing backup memory there would destroy it.
TEST_F(RunnerBatteryFile, ACartridgeIsNeverItsOwnBatteryFile) {
    testWriteFile(dir + "/game.crm", save);
    const RunResult r = runRunner({dir + "/game.crm", "--frames", "1", "--battery"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("is the cartridge itself"), std::string::npos) << r.err;
    EXPECT_EQ(testReadFile(dir + "/game.crm"), save);
}

TEST_F(RunnerBatteryFile, AStateFileIsNeverTheCartridge) {
    const std::vector<uint8_t> cart = testReadFile(dir + "/game.gba");
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "1", "--save-state", dir + "/./game.gba"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(testReadFile(dir + "/game.gba"), cart);
}

// An output file that is the cartridge, its battery file or one of its state
// files, under any name (another path, a hard link, a symlink), is refused
// before the run with status 2, and nothing is written.
TEST_F(RunnerBatteryFile, OutputsThatWouldOverwriteTheGamesFilesAreRefused) {
    testWriteFile(dir + "/game.crm", save);
    testWriteFile(dir + "/game.sv1", std::vector<uint8_t>(100, 9));
    // A hard link is the same file under another name and has no target path to follow, so
    // comparing paths, even resolved ones, would miss it.
    ASSERT_EQ(::link((dir + "/game.gba").c_str(), (dir + "/hard-link.png").c_str()), 0);
    // A relative link is resolved from its own folder, so it leads to the game.crm beside it.
    fs::create_symlink("game.crm", dir + "/battery-link.wav");
    const struct {
        const char* file;
        const char* clash;
    } targets[] = {
        {"/./game.gba", "is the cartridge: refused"},
        {"/hard-link.png", "is the cartridge: refused"},
        {"/game.crm", "is the cartridge's battery file: refused"},
        {"/battery-link.wav", "is the cartridge's battery file: refused"},
        {"/game.sv0", "is a state file of the cartridge: refused"},  // not there yet
        {"/game.sv1", "is a state file of the cartridge: refused"},
    };
    const std::vector<uint8_t> cart = testReadFile(dir + "/game.gba");
    for (const auto& target : targets) {
        const std::string file = dir + target.file;
        // Every target is tried with each of the three outputs. The dump takes its file name as
        // the last part of a longer argument, unlike the other two.
        for (const std::vector<std::string>& output : {std::vector<std::string>{"--screenshot", file},
                                                        std::vector<std::string>{"--wav", file},
                                                        std::vector<std::string>{"--dump", "0x03000000:16:" + file}}) {
            SCOPED_TRACE(output[0] + " " + file);
            // --battery is on purpose: a run that got as far as its end would write game.crm, so
            // the unchanged save below shows that the refusal comes first.
            std::vector<std::string> args = {dir + "/game.gba", "--frames", "1", "--battery"};
            args.insert(args.end(), output.begin(), output.end());
            const RunResult r = runRunner(args);
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(target.clash), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(testReadFile(dir + "/game.gba"), cart);
    EXPECT_EQ(testReadFile(dir + "/game.crm"), save) << "not even the battery file is written";
    EXPECT_EQ(testReadFile(dir + "/game.sv1"), std::vector<uint8_t>(100, 9));
    EXPECT_FALSE(fs::exists(dir + "/game.sv0"));
    // A state file is where --save-state writes, but never over the battery file; nor is the loaded state an output.
    const RunResult battery = runRunner({dir + "/game.gba", "--frames", "1", "--save-state", dir + "/game.crm@1"});
    EXPECT_EQ(battery.status, 2) << battery.err;
    EXPECT_EQ(testReadFile(dir + "/game.crm"), save);
    // This run has to succeed, as it makes the state that the next one loads and then names as its
    // screenshot.
    const RunResult state = runRunner({dir + "/game.gba", "--frames", "1", "--save-state", dir + "/game.sv0@1"});
    EXPECT_EQ(state.status, 0) << state.err;
    const RunResult loaded = runRunner({dir + "/game.gba", "--frames", "1", "--load-state", dir + "/game.sv0",
                                        "--screenshot", dir + "/game.sv0"});
    EXPECT_EQ(loaded.status, 2) << loaded.err;
    EXPECT_EQ(testReadFile(dir + "/game.sv0").size(), 571302u);
    // The numbered pictures of --screenshot-every: a cartridge named like the second one stays whole.
    fs::create_directory(dir + "/frames");
    // The cartridge takes the name that the second picture would get.
    testWriteFile(dir + "/frames/frame-000002.png", cart);
    // Here the clash shows only when the second picture is due, not before the run, so the first
    // picture is already on disk when status 2 is given.
    const RunResult every = runRunner({dir + "/frames/frame-000002.png", "--frames", "3", "--screenshot-every", "1",
                                       dir + "/frames"});
    EXPECT_EQ(every.status, 2) << every.err;
    EXPECT_NE(every.err.find("frame-000002.png is the cartridge: refused"), std::string::npos) << every.err;
    EXPECT_EQ(testReadFile(dir + "/frames/frame-000002.png"), cart);
    EXPECT_TRUE(fs::exists(dir + "/frames/frame-000001.png")) << "the pictures before it are written";
}

// A longer battery file keeps its bytes past the layout, and stderr says so.
TEST_F(RunnerBatteryFile, BytesPastTheLayoutAreKeptAndReported) {
    std::vector<uint8_t> longer = save;
    // 16 extra bytes make 73,744, the size of the clock cartridge's file. This cartridge has no
    // such layout, so the bytes count as unknown and must be kept instead of being cut off.
    for (uint8_t i = 0; i < 16; ++i) longer.push_back(0xA0 + i);
    testWriteFile(dir + "/game.crm", longer);
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "1", "--battery"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("korvalink-run: the battery file " + dir + "/game.crm is 73744 bytes, longer than the 73728 "
                         "of its layout: the 16 bytes past them are kept as they are"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(testReadFile(dir + "/game.crm"), longer) << "read, kept, written back whole";
}

TEST_F(RunnerBatteryFile, ACartridgeWithoutExtensionKeepsItsSaveBesideIt) {
    // The dot is in the folder's name, not in the file's. Cutting the whole path at its last dot
    // would give roms.crm, which is the other game's save, instead of roms.new/othergame.crm.
    fs::create_directory(dir + "/roms.new");
    testWriteFile(dir + "/roms.new/othergame", std::vector<uint8_t>(256, 0));
    testWriteFile(dir + "/roms.crm", save);  // another game's save
    const RunResult r = runRunner({dir + "/roms.new/othergame", "--frames", "1", "--battery"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testReadFile(dir + "/roms.crm"), save);
    EXPECT_EQ(testReadFile(dir + "/roms.new/othergame.crm").size(), 73728u);
}

TEST_F(RunnerBatteryFile, AFailedWriteIsReportedWithStatusTwo) {
    testWriteFile(dir + "/game.crm", save);
    // The folder takes no new file (root writes anywhere, so the runner then runs as nobody).
    std::string prefix;
    // Only the folder's rights are taken away; the mode of game.crm is left alone. The write must
    // fail because it needs a new file in the folder, and the old save must come through whole.
    if (::geteuid() == 0)
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    else
        ::chmod(dir.c_str(), 0555);
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "1", "--battery"}, prefix);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write the battery file " + dir + "/game.crm"), std::string::npos) << r.err;
    EXPECT_EQ(testReadFile(dir + "/game.crm"), save);
}

TEST_F(RunnerBatteryFile, ASymlinkedFileIsWrittenThroughItsLink) {
    fs::create_directory(dir + "/saves");
    testWriteFile(dir + "/saves/game.crm", save);
    fs::create_symlink("saves/game.crm", dir + "/game.crm");
    const RunResult r = runRunner({dir + "/game.gba", "--frames", "1", "--battery"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Putting a new file in place of game.crm would turn the link into a plain file and leave the
    // real save in saves behind.
    EXPECT_TRUE(fs::is_symlink(dir + "/game.crm"));
    EXPECT_EQ(testReadFile(dir + "/saves/game.crm"), save) << "read, kept in memory, written back";
}

TEST_F(RunnerBatteryFile, AScreenshotThatFailsStillLetsTheBatteryBeWritten) {
    // The picture cannot be written at the end: its link leads into a folder that is not there.
    fs::create_symlink("gone/last.png", dir + "/last.png");
    const RunResult r =
        runRunner({dir + "/game.gba", "--frames", "1", "--battery", "--screenshot", dir + "/last.png"});
    // The failed picture sets the status, but the run goes on to write the battery file, so the
    // player's save does not depend on the picture.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot write the screenshot"), std::string::npos) << r.err;
    EXPECT_EQ(testReadFile(dir + "/game.crm").size(), 73728u);
}

TEST_F(RunnerBatteryFile, OutputsThatAreNotFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader. Status 2 instead of 124 shows that
    // the runner refused it without waiting.
    const RunResult shot = runRunner({dir + "/game.gba", "--frames", "1", "--screenshot", dir + "/fifo"});
    EXPECT_EQ(shot.status, 2) << shot.err;
    const RunResult dump = runRunner({dir + "/game.gba", "--frames", "1", "--dump", "0:4:" + dir + "/fifo"});
    EXPECT_EQ(dump.status, 2) << dump.err;
    EXPECT_NE(dump.err.find("not a regular file"), std::string::npos) << dump.err;
    EXPECT_EQ(fs::status(dir + "/fifo").type(), fs::file_type::fifo);
}

}  // namespace

namespace {

// What a run reports: registers, the result words, all of EWRAM and the last picture.
std::vector<std::string> reportArgs(const std::string& dir, const std::string& tag) {
    // 64 words cover the first 256 bytes at 0x03000000, and 262,144 bytes are the whole 256 KB of
    // EWRAM. The tag appears only in file names, so the stdout of two runs can be compared
    // directly.
    return {"--regs", "--peek", "0x03000000:64", "--dump", "0x02000000:262144:" + dir + "/ewram-" + tag,
            "--screenshot", dir + "/last-" + tag + ".png"};
}

TEST(Runner, AStateSavedAtAFrameContinuesAsTheRunDid) {
    const std::string dir = testScratchDir("runner-state");
    const std::string cart = testRomPath("state_backup");
    // The state is taken at frame 25 while the run goes on to 60, so saving must not disturb the
    // frames that follow it.
    std::vector<std::string> whole = {cart, "--frames", "60", "--keys", "A@1", "--keys", "UP@40-44",
                                      "--save-state", dir + "/flash.sv0@25"};
    for (const std::string& a : reportArgs(dir, "whole")) whole.push_back(a);
    const RunResult first = runRunner(whole);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(fs::file_size(dir + "/flash.sv0"), 571302u);

    // Frames and keys count from the load: frame 40 of the whole run is frame 15 here.
    std::vector<std::string> rest = {cart, "--frames", "35", "--keys", "UP@15-19", "--load-state", dir + "/flash.sv0"};
    for (const std::string& a : reportArgs(dir, "rest")) rest.push_back(a);
    const RunResult second = runRunner(rest);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    // Makes sure the comparison means something: the program must have worked with Flash, or the
    // state would not have carried any of it.
    EXPECT_NE(first.out.find("0x0300000c=0x00000002\n"), std::string::npos) << "the cartridge did not use Flash";
    EXPECT_EQ(testReadFile(dir + "/ewram-rest"), testReadFile(dir + "/ewram-whole"));
    EXPECT_EQ(testReadFile(dir + "/last-rest.png"), testReadFile(dir + "/last-whole.png"));

    // Frame 0 is the state right after the reset (or after the load).
    const RunResult atReset = runRunner({cart, "--frames", "0", "--save-state", dir + "/reset.sv0@0"});
    EXPECT_EQ(atReset.status, 0) << atReset.err;
    EXPECT_EQ(fs::file_size(dir + "/reset.sv0"), 571302u);
}

TEST(Runner, EveryCpuGivesTheSameRun) {
    const std::string dir = testScratchDir("runner-cpu");
    std::string reference;
    // The interpreter must come first: its output becomes the reference, and the files of the
    // later runs are compared with the ones it wrote.
    for (const char* cpu : {"interpreter", "recompiler", "check"}) {
        std::vector<std::string> args = {testRomPath("demo"), "--frames", "90", "--keys", "L@1-90", "--cpu", cpu};
        for (const std::string& a : reportArgs(dir, cpu)) args.push_back(a);
        const RunResult r = runRunner(args);
        ASSERT_EQ(r.status, 0) << cpu << ": " << r.err;
        // Filled by the first run only. The registers are part of each report, so the output of a
        // good run is never empty.
        if (reference.empty()) reference = r.out;
        EXPECT_EQ(r.out, reference) << cpu;
        EXPECT_EQ(testReadFile(dir + "/ewram-" + cpu), testReadFile(dir + "/ewram-interpreter")) << cpu;
        EXPECT_EQ(testReadFile(dir + "/last-" + cpu + ".png"), testReadFile(dir + "/last-interpreter.png")) << cpu;
    }
}

// The demo with keys changing through the frames run again, and a game whose
// backup memory is written during them.
TEST(Runner, RewindTestRunsTheLastFramesAgainAndFindsThemIdentical) {
    const std::string dir = testScratchDir("runner-rewind");
    // A command line and the exact stdout it must give. None of them asks for registers or peeks,
    // so the verdict is the only line.
    struct Case {
        std::vector<std::string> args;
        std::string verdict;
    };
    // In the first case frames 61 to 360 run again, so the key changes from frame 100 on must be
    // replayed at the same frames. The second goes back over all of its 40 frames, the most that
    // is allowed. The third does the same work with the recompiler.
    const Case cases[] = {
        {{testRomPath("demo"), "--frames", "360", "--keys", "A@20-30", "--keys", "RIGHT+UP@100-250", "--keys",
          "START@200", "--rewind-test", "300", "--screenshot", dir + "/demo.png"},
         "rewind-test: 300 frames rewound and run again: every picture and the machine identical\n"},
        {{testRomPath("state_backup"), "--frames", "40", "--keys", "A@1", "--rewind-test", "40"},
         "rewind-test: 40 frames rewound and run again: every picture and the machine identical\n"},
        {{testRomPath("demo"), "--frames", "200", "--keys", "L@1-200", "--cpu", "recompiler", "--rewind-test", "150"},
         "rewind-test: 150 frames rewound and run again: every picture and the machine identical\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = runRunner(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.verdict);
    }
    // The last picture is the replay's, the same as a run without the test.
    const RunResult plain = runRunner({testRomPath("demo"), "--frames", "360", "--keys", "A@20-30", "--keys",
                                       "RIGHT+UP@100-250", "--keys", "START@200", "--screenshot", dir + "/plain.png"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(testReadFile(dir + "/demo.png"), testReadFile(dir + "/plain.png"));
}

// Status 4 is for a state that cannot be loaded, 2 for one that cannot be written. A refused load
// ends the run before any report, so stdout is empty in spite of --regs.
TEST(Runner, ARefusedStateFileGivesStatusFourAndAnUnwritableOneStatusTwo) {
    const std::string dir = testScratchDir("runner-state-bad");
    testWriteFile(dir + "/short.sv0", std::vector<uint8_t>(1000, 0));
    fs::create_directory(dir + "/folder.sv0");
    struct Case {
        std::string file, reason;
    };
    const Case cases[] = {{"short.sv0", "1000 bytes, not 571302"},
                          {"folder.sv0", "not a regular file"},
                          {"missing.sv0", "no such file"}};
    for (const Case& c : cases) {
        const RunResult r = runRunner({smokeRom(), "--frames", "1", "--regs", "--load-state", dir + "/" + c.file});
        EXPECT_EQ(r.status, 4) << c.file;
        // The whole of stderr is compared, so the reason must be the only line and no usage may
        // follow it.
        EXPECT_EQ(r.err, "korvalink-run: cannot load the state file " + dir + "/" + c.file + ": " + c.reason + "\n");
        EXPECT_TRUE(r.out.empty());
    }
    const RunResult unwritable =
        runRunner({smokeRom(), "--frames", "3", "--save-state", dir + "/folder.sv0@2", "--regs"});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("cannot write the state file " + dir + "/folder.sv0"), std::string::npos)
        << unwritable.err;
    EXPECT_TRUE(fs::is_directory(dir + "/folder.sv0"));

    // The cartridge itself as the state file: refused, the cartridge kept.
    fs::copy_file(smokeRom(), dir + "/game.gba");
    const std::vector<uint8_t> cart = testReadFile(dir + "/game.gba");
    // The value is well formed, with its frame, so the refusal comes from the file being the
    // cartridge.
    const RunResult itself = runRunner({dir + "/game.gba", "--frames", "2", "--save-state", dir + "/game.gba@1"});
    EXPECT_EQ(itself.status, 2);
    EXPECT_EQ(testReadFile(dir + "/game.gba"), cart);
}

}  // namespace
