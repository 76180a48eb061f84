// The desktop program's command line: the accepted forms and every refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu_run.h"
#include "frontend/desktop_options.h"

namespace {

// Puts a program name in front, as a real command line has, so the arguments start at index 1. The
// pointers refer to the strings in args, which outlive the call.
bool parse(const std::vector<std::string>& args, DesktopOptions& options, std::string& error) {
    std::vector<const char*> argv{"korvalink"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return desktopParseOptions(int(argv.size()), argv.data(), options, error);
}

TEST(DesktopOptions, EveryOptionTogether) {
    DesktopOptions o;
    std::string error;
    // The second capture uses the largest 32-bit frame number and a path with its own colon.
    ASSERT_TRUE(parse({"game.gba", "--scale", "3", "--fullscreen", "--view", "handheld",
                       "--unthrottled", "--capture", "90:a.png",
                       "--capture", "4294967295:dir/b:c.png", "--cpu", "check"},
                      o, error))
        << error;
    EXPECT_EQ(o.cartridge, "game.gba");
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.unthrottled);
    EXPECT_EQ(o.cpu, CpuCheck);
    EXPECT_EQ(o.view, 1);  // ViewHandheld
    // A repeated --capture adds an entry and keeps the order given, where a repeated cartridge
    // name is refused.
    ASSERT_EQ(o.captures.size(), 2u);
    EXPECT_EQ(o.captures[0].frame, 90u);
    EXPECT_EQ(o.captures[0].path, "a.png");
    EXPECT_EQ(o.captures[1].frame, 4294967295u);
    EXPECT_EQ(o.captures[1].path, "dir/b:c.png") << "only the first colon separates";
}

TEST(DesktopOptions, NothingGivenOpensOnTheMenu) {
    DesktopOptions o;
    std::string error;
    ASSERT_TRUE(parse({}, o, error));
    EXPECT_TRUE(o.cartridge.empty());
    // Zero stands for no scale given. It cannot be typed, since --scale 0 is refused.
    EXPECT_EQ(o.scale, 0);
    // -1 marks a choice that was not made, as 0 is already a real view.
    EXPECT_EQ(o.cpu, -1);
    EXPECT_EQ(o.view, -1) << "the kept view";
    EXPECT_FALSE(o.fullscreen || o.unthrottled || o.help);
    ASSERT_TRUE(parse({"--view", "desktop"}, o, error));
    EXPECT_EQ(o.view, 0);
    for (const char* cpu : {"interpreter", "recompiler"}) {
        ASSERT_TRUE(parse({"--cpu", cpu}, o, error)) << error;
        EXPECT_EQ(o.cpu, std::string(cpu) == "interpreter" ? CpuInterpreter : CpuRecompiler);
    }
    EXPECT_TRUE(parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
}

TEST(DesktopOptions, BadCommandLinesAreRefusedWithAReason) {
    // The numbers fail just outside their ranges: scales 0 and 9, frame 0, and 4294967296, one
    // more than 32 bits can hold. Trailing letters, empty values and a second cartridge are
    // refused too.
    const std::vector<std::vector<std::string>> cases = {
        {"--scale"},           {"--scale", "0"},        {"--scale", "9"},          {"--scale", "2x"},
        {"--scale", "-1"},     {"--scale", ""},         {"--capture"},             {"--capture", "90"},
        {"--capture", ":a"},   {"--capture", "0:a.png"}, {"--capture", "90:"},      {"--capture", "x:a.png"},
        {"--capture", "4294967296:a.png"}, {"--fast"},  {"a.gba", "b.gba"},
        {"--cpu"},             {"--cpu", "fast"},       {"--cpu", ""},
        {"--view"},            {"--view", "sideways"},
    };
    for (const auto& args : cases) {
        // New for each case, so an error text left by an earlier one cannot satisfy the check
        // below.
        DesktopOptions o;
        std::string error;
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        EXPECT_FALSE(parse(args, o, error)) << shown;
        EXPECT_FALSE(error.empty()) << shown;
    }
}

}  // namespace
