// Screenshots through the headless runner: the picture a cartridge draws,
// numbered pictures every N frames, and unwritable paths.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// The status is the exit code, or -1 when the command did not exit normally; err is everything
// written to stderr, which the tests print when a check fails.
struct RunResult {
    int status;
    std::string err;
};

// Wraps s in single quotes so that the shell takes it literally. A quote inside closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The scratch folder must already exist, since the shell opens stderr.txt in it before starting
// the runner. Each run truncates that file, so several runs in one folder see only their own
// errors.
RunResult runRunner(const std::vector<std::string>& args, const std::string& scratch) {
    const std::string errPath = scratch + "/stderr.txt";
    std::string command = quoted(std::string(KORVALINK_BINARY_DIR) + "/korvalink-run");
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >/dev/null 2>" + quoted(errPath);
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> err = testReadFile(errPath);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(err.begin(), err.end())};
}

// The 240 x 160 RGB picture of a PNG file, empty if it cannot be read.
std::vector<uint8_t> readPicture(const std::string& path) {
    // The simplified libpng API requires a zeroed structure with its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Checked before decoding, because the buffer and row stride below are fixed for this size.
    // Leaving here skips the finishing call, which would otherwise release libpng's state, so it
    // is freed by hand.
    if (image.width != 240 || image.height != 160) {
        png_image_free(&image);
        return {};
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds to three
    // bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(240 * 160 * 3);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 240 * 3, nullptr)) return {};
    return rgb;
}

// Rows are packed without padding: (16, 8) starts at byte (8 * 240 + 16) * 3 = 5808. Nothing is
// bounds-checked, so callers first make sure that the picture is not empty. Ints make a failed
// comparison print as numbers.
std::vector<int> at(const std::vector<uint8_t>& rgb, int x, int y) {
    const uint8_t* p = &rgb[(y * 240 + x) * 3];
    return {p[0], p[1], p[2]};
}

// The cartridge's colours after RGB565 and the 8-bit expansion.
const std::vector<int> Backdrop{0, 0, 82};  // blue 10: 10 << 3 | 10 >> 2
const std::vector<int> Red{255, 0, 0};
const std::vector<int> Green{0, 255, 0};  // green's top level is 63 of 63

}  // namespace

TEST(RunnerScreenshot, LastFrameShowsWhatTheCartridgeDrew) {
    const std::string dir = testScratchDir("runner-screenshot");
    const RunResult r = runRunner({testRomPath("video_screen"), "--frames", "4", "--screenshot", dir + "/last.png"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> rgb = readPicture(dir + "/last.png");
    ASSERT_FALSE(rgb.empty());
    // The red square covers columns 16-23 and rows 8-15; its first and last pixels are probed,
    // then the neighbours just right of it and just below it.
    EXPECT_EQ(at(rgb, 16, 8), Red);
    EXPECT_EQ(at(rgb, 23, 15), Red);
    EXPECT_EQ(at(rgb, 24, 15), Backdrop);
    EXPECT_EQ(at(rgb, 16, 16), Backdrop);
    EXPECT_EQ(at(rgb, 0, 100), Green);  // sprite at X = 500 wraps to columns 0-3
    EXPECT_EQ(at(rgb, 3, 115), Green);
    EXPECT_EQ(at(rgb, 4, 100), Backdrop);
    EXPECT_EQ(at(rgb, 239, 159), Backdrop);
}

TEST(RunnerScreenshot, EveryNthFrameIsNumberedByEmulatedFrame) {
    const std::string dir = testScratchDir("runner-screenshot-every");
    const RunResult r = runRunner({testRomPath("video_screen"), "--frames", "6", "--screenshot-every", "2", dir}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"frame-000002.png", "frame-000004.png", "frame-000006.png"})
        EXPECT_FALSE(readPicture(dir + "/" + name).empty()) << name;
    // Numbers 1 and 3 would turn up if pictures were counted instead of frames; 8 lies past the
    // end of the run.
    for (const char* name : {"frame-000001.png", "frame-000003.png", "frame-000005.png", "frame-000008.png"})
        EXPECT_FALSE(fs::exists(dir + "/" + name)) << name;
    // By frame 4 the picture is up.
    EXPECT_EQ(at(readPicture(dir + "/frame-000004.png"), 20, 10), Red);
}

TEST(RunnerScreenshot, UnwritablePathsAreOneLineErrorsWithStatusTwo) {
    const std::string dir = testScratchDir("runner-screenshot-bad");
    struct Case {
        std::vector<std::string> extra;
        bool path;  // an unwritable path (one line) rather than a malformed option (with the usage)
    };
    // A folder given as the picture's file name cannot be opened for writing either. The last case
    // ends the command line where the output folder should follow.
    const Case cases[] = {
        {{"--screenshot", dir + "/no-such-folder/last.png"}, true},
        {{"--screenshot", dir}, true},
        {{"--screenshot-every", "1", dir + "/no-such-folder"}, true},
        {{"--screenshot-every", "0", dir}, false},
        {{"--screenshot-every", "2"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{testRomPath("video_screen"), "--frames", "2"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = runRunner(args, dir);
        EXPECT_EQ(r.status, 2) << c.extra.back();
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(r.err.rfind("korvalink-run: ", 0), 0u) << r.err;
        if (c.path) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

TEST(RunnerScreenshot, EachLineSeesThePaletteWrittenByTheHBlankDmaBeforeIt) {
    const std::string dir = testScratchDir("runner-screenshot-gradient");
    const RunResult r = runRunner({testRomPath("video_gradient"), "--frames", "6", "--screenshot", dir + "/g.png"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> rgb = readPicture(dir + "/g.png");
    ASSERT_FALSE(rgb.empty());
    auto expand5 = [](int c) { return (c << 3) | (c >> 2); };
    for (int y = 0; y < 160; ++y) {
        // The cartridge's table: red y mod 32, green y / 32, blue 31 - y mod 32; green widened to six bits.
        const int red = y & 31, green = (y >> 5) & 31, blue = 31 - (y & 31);
        const int green6 = (green << 1) | (green >> 4);
        const std::vector<int> expected{expand5(red), (green6 << 2) | (green6 >> 4), expand5(blue)};
        // Both ends of the line are compared, so a palette change that lands partway through a
        // line shows up.
        ASSERT_EQ(at(rgb, 0, y), expected) << y;
        ASSERT_EQ(at(rgb, 239, y), expected) << y;
    }
}

TEST(RunnerScreenshot, TheConsolesWhiteIsFullWhiteAndItsBlackFullBlack) {
    const std::string dir = testScratchDir("runner-screenshot-white");
    const RunResult r = runRunner({testRomPath("video_white_black"), "--frames", "4", "--screenshot", dir + "/wb.png"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> rgb = readPicture(dir + "/wb.png");
    ASSERT_FALSE(rgb.empty());
    // First, middle and last line; columns 119 and 120 are the two sides of the border between the
    // white and black halves.
    for (int y : {0, 80, 159}) {
        EXPECT_EQ(at(rgb, 0, y), (std::vector<int>{255, 255, 255})) << y;
        EXPECT_EQ(at(rgb, 119, y), (std::vector<int>{255, 255, 255})) << y;
        EXPECT_EQ(at(rgb, 120, y), (std::vector<int>{0, 0, 0})) << y;
        EXPECT_EQ(at(rgb, 239, y), (std::vector<int>{0, 0, 0})) << y;
    }
}
