// The demo through the headless runner, as run.sh and a user run it: keys
// from the command line, the battery file beside the cartridge written at the
// end and read at the next start, the status block read back with --peek, and
// the last frame as a PNG picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// Runs korvalink-run with the arguments; returns its standard output, or "exit N" on failure.
std::string runDemo(const std::vector<std::string>& args) {
    std::string command = "'" + std::string(KORVALINK_BINARY_DIR) + "/korvalink-run'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "no pipe";
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit " + std::to_string(status);
    return out;
}

TEST(DemoRunner, BatteryFileCarriesTheCountersFromRunToRun) {
    const std::string dir = testScratchDir("demo_runner");
    const std::string cart = dir + "/demo.gba";
    fs::copy_file(testRomPath("demo"), cart);
    const std::string picture = dir + "/last.png";

    // First run: no battery file yet; A pressed once at frame 20 (next scene).
    const std::string first = runDemo({cart, "--frames", "60", "--keys", "A@20", "--battery", "--peek",
                                       "0x0300000C", "--peek", "0x0300001C:2", "--screenshot", picture});
    EXPECT_NE(first.find("0x0300000c=0x00000001"), std::string::npos) << first;  // scene 1
    EXPECT_NE(first.find("0x0300001c=0x00000001"), std::string::npos) << first;  // boot 1
    EXPECT_NE(first.find("0x03000020=0x00000001"), std::string::npos) << first;  // 1 switch

    const std::vector<uint8_t> battery = testReadFile(dir + "/demo.crm");
    ASSERT_EQ(battery.size(), 73728u);
    EXPECT_EQ(std::memcmp(battery.data(), "KVL1", 4), 0);
    EXPECT_EQ(battery[4], 1);
    EXPECT_EQ(battery[8], 1);

    const std::vector<uint8_t> png = testReadFile(picture);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);

    // Second run reads the file: the boot count goes on, the switches are kept and add up.
    const std::string second =
        runDemo({cart, "--frames", "40", "--keys", "B@10", "--battery", "--peek", "0x0300001C:2"});
    EXPECT_NE(second.find("0x0300001c=0x00000002"), std::string::npos) << second;
    EXPECT_NE(second.find("0x03000020=0x00000002"), std::string::npos) << second;
    const std::vector<uint8_t> after = testReadFile(dir + "/demo.crm");
    ASSERT_EQ(after.size(), 73728u);
    EXPECT_EQ(after[4], 2);
    EXPECT_EQ(after[8], 2);

    // Without --battery nothing is read: the demo starts from empty SRAM again.
    const std::string fresh = runDemo({cart, "--frames", "10", "--peek", "0x0300001C"});
    EXPECT_NE(fresh.find("0x0300001c=0x00000001"), std::string::npos) << fresh;
}

}  // namespace
