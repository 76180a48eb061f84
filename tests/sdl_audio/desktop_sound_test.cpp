// The desktop program's sound as a new user meets it, in a real window under
// Xvfb: with SDL's disk driver the tune is what the device receives; with the
// dummy driver, and on a machine without any sound device, the game runs
// silently with no message box in the way (the program's own picture of the
// window at frame 60 is taken) and the program leaves promptly when told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool toolPresent(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

struct DesktopRun {
    int status = -1;  // 124: it left on the SIGTERM sent after the run; 137: it had to be killed
    fs::path folder;
};

// Runs korvalink on the demo for seconds under its own Xvfb server with the
// audio driver given, taking a picture of frame 60; then SIGTERM, and SIGKILL
// if it is still there 5 s later.
DesktopRun runDesktop(const std::string& name, const std::string& driver, int seconds) {
    DesktopRun r;
    r.folder = fs::temp_directory_path() / ("korvalink-desktop-sound-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(r.folder);
    fs::create_directories(r.folder);
    // A folder of its own: the program keeps its lock and settings beside itself.
    fs::copy_file(std::string(KORVALINK_BINARY_DIR) + "/korvalink", r.folder / "korvalink");
    fs::copy_file(std::string(KORVALINK_ROM_DIR) + "/demo.gba", r.folder / "demo.gba");
    const std::string f = r.folder.string();
    const std::string command = "cd '" + f + "' && xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' env SDL_AUDIODRIVER=" +
                                driver + " SDL_DISKAUDIOFILE='" + f + "/audio.raw' SDL_RENDER_DRIVER=software timeout -s TERM -k 5 " +
                                std::to_string(seconds) + " ./korvalink demo.gba --capture 60:frame60.png >out.txt 2>&1";
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<int16_t> readRaw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

class DesktopSound : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xvfb-run", "Xvfb"})
            if (!toolPresent(tool)) GTEST_SKIP() << tool << " is missing (scripts/setup.sh installs xvfb)";
    }
};

TEST_F(DesktopSound, TheDiskDriverReceivesTheTune) {
    const DesktopRun r = runDesktop("disk", "disk", 8);
    EXPECT_EQ(r.status, 124);
    EXPECT_TRUE(fs::exists(r.folder / "frame60.png"));
    const std::vector<int16_t> samples = readRaw(r.folder / "audio.raw");
    // The device's 44100 stereo frames a second; the tune starts about a second in.
    ASSERT_GT(samples.size(), 2 * 44100u * 4);
    for (size_t second = 2; second < 4; ++second)
        for (size_t side = 0; side < 2; ++side) {
            double sum = 0;
            for (size_t i = second * 44100; i < (second + 1) * 44100; ++i)
                sum += double(samples[2 * i + side]) * samples[2 * i + side];
            EXPECT_GT(std::sqrt(sum / 44100), 1000.0) << "second " << second << " side " << side;
        }
    if (!HasFailure()) fs::remove_all(r.folder);
}

TEST_F(DesktopSound, TheDummyDriverAndNoSoundDeviceAtAllRunSilently) {
    for (const char* driver : {"dummy", "no-such-driver"}) {
        const DesktopRun r = runDesktop(driver, driver, 6);
        EXPECT_EQ(r.status, 124) << driver;
        EXPECT_TRUE(fs::exists(r.folder / "frame60.png")) << driver;
        if (!HasFailure()) fs::remove_all(r.folder);
    }
}

}  // namespace
