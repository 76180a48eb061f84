// The core in a real front end: RetroArch under an Xvfb server of the
// test's own, with a configuration of ours (tests/libretro/retroarch.cfg and
// the build folder's korvalink-retroarch.cfg),
// runs the demo for a number of frames and takes a screenshot of the core's
// picture, which must be the runner's frame pixel for pixel. Its save file,
// its states (saved at the end of one session, loaded at the start of the
// next), its rewind (the R key held under xdotool) and its sound (through
// its ALSA driver into a file) go through the core.
// Skipped only where RetroArch, Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libretro/test_frontend.h"
#include "support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool toolPresent(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(10ms);
    }
}

// key = "value" lines of an info or configuration file.
std::map<std::string, std::string> readKeyValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 3);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

class RetroArch : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"retroarch", "Xvfb", "xdotool"})
            if (!toolPresent(tool))
                GTEST_SKIP() << tool << " is missing: the RetroArch tests need retroarch, xvfb and xdotool "
                             << "(scripts/setup.sh installs them)";
        folder = scratchFolder(std::string("retroarch-") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const char* sub : {"saves", "states", "shots", "home"}) fs::create_directories(folder + "/" + sub);
        fs::copy_file(romPath("demo"), folder + "/demo.gba");
        startXvfb();
    }

    void TearDown() override {
        if (program > 0) {
            kill(program, SIGKILL);
            waitExit(program, 5s);
        }
        xvfbStop(server);
        if (!HasFailure() && !folder.empty()) fs::remove_all(folder);
    }

    void startXvfb() {
        server = xvfbStart("640x480x24", 11);
        display = server.display;
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }

    // Our configuration with this test's folders and the extra settings
    // (each replacing the base's line of its key).
    std::string writeConfig(const std::string& name, const std::vector<std::string>& extra) {
        std::ifstream base(std::string(KORVALINK_SOURCE_DIR) + "/tests/libretro/retroarch.cfg");
        std::stringstream text;
        std::string line;
        while (std::getline(base, line)) {
            bool replaced = false;
            for (const std::string& e : extra) replaced |= line.rfind(e.substr(0, e.find(' ') + 1), 0) == 0;
            if (!replaced) text << line << "\n";
        }
        text << "savefile_directory = \"" << folder << "/saves\"\n"
             << "savestate_directory = \"" << folder << "/states\"\n"
             << "screenshot_directory = \"" << folder << "/shots\"\n";
        for (const std::string& line : extra) text << line << "\n";
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text.str();
        return path;
    }

    // RetroArch on the demo for frames frames, then a screenshot; its exit status (-1: did not end).
    int runRetroArch(const std::string& config, uint32_t frames, const std::string& shot,
                     const std::string& logName, const std::string& game = "") {
        startRetroArch(config, frames, shot, logName, game);
        return endRetroArch();
    }

    int endRetroArch() {
        const int status = waitExit(program, 90s);
        program = -1;
        return status;
    }

    void startRetroArch(const std::string& config, uint32_t frames, const std::string& shot,
                        const std::string& logName, const std::string& gamePath = "") {
        program = fork();
        if (program == 0) {
            const int out = open((folder + "/" + logName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", (folder + "/home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder + "/home").c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            // In the sanitizer build the core needs its runtime loaded first; RetroArch's own
            // allocations kept to the end are not the core's to report.
#ifdef KORVALINK_SANITIZER_RUNTIME
            setenv("LD_PRELOAD", KORVALINK_SANITIZER_RUNTIME, 1);
#endif
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            const std::string core = coreLibraryPath(), game = gamePath.empty() ? folder + "/demo.gba" : gamePath;
            const std::string maxFrames = "--max-frames=" + std::to_string(frames);
            const std::string shotPath = "--max-frames-ss-path=" + shot;
            // The build folder's configuration to append, as the README gives it: RetroArch finds the
            // core's info file there, without which it offers no states and no rewind.
            const std::string append = std::string(KORVALINK_BINARY_DIR) + "/korvalink-retroarch.cfg";
            execlp("retroarch", "retroarch", "--verbose", "--config", config.c_str(), "--appendconfig",
                   append.c_str(), "-L", core.c_str(), game.c_str(), maxFrames.c_str(), "--max-frames-ss",
                   shotPath.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // A command of the X tools against the test's server; true if it succeeded.
    bool x(const std::string& command) {
        return std::system(("DISPLAY=" + display + " timeout 20 " + command + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string logOf(const std::string& name) {
        std::ifstream in(folder + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Picture runnerFrame(uint32_t frame) {
        const std::string path = folder + "/runner-" + std::to_string(frame) + ".png";
        std::string output;
        EXPECT_TRUE(runRunner({romPath("demo"), "--frames", std::to_string(frame), "--screenshot", path}, &output))
            << output;
        Picture p;
        EXPECT_TRUE(readPng(path, p));
        return p;
    }

    std::string folder, display;
    XvfbServer server;
    pid_t program = -1;
};

// The core's state in a RetroArch state file: the file itself, or the "MEM "
// block of RetroArch's block format ("RASTATE", then blocks of a 4-byte tag,
// a 32-bit little-endian size and the data padded to 8 bytes).
std::vector<uint8_t> stateBlob(const std::vector<uint8_t>& file) {
    if (file.size() < 8 || std::memcmp(file.data(), "RASTATE", 7) != 0) return file;
    for (size_t at = 8; at + 8 <= file.size();) {
        const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                              uint32_t(file[at + 7]) << 24;
        if (at + 8 + size > file.size()) break;
        if (std::memcmp(&file[at], "MEM ", 4) == 0)
            return std::vector<uint8_t>(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        at += 8 + ((size + 7) & ~size_t{7});
    }
    return {};
}

size_t differing(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return size_t(-1);
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

TEST_F(RetroArch, PlaysTheDemoAndItsScreenshotIsTheRunnersFrame300) {
    const std::string config = writeConfig("retroarch.cfg", {"savestate_auto_save = \"true\"", "rewind_enable = \"true\"",
                                                             "rewind_granularity = \"1\""});
    const std::string shot = folder + "/shots/frame300.png";
    ASSERT_EQ(runRetroArch(config, 300, shot, "first.log"), 0) << logOf("first.log");
    const std::string log = logOf("first.log");
    // The game ran through the core.
    EXPECT_NE(log.find("Korvalink: loaded"), std::string::npos) << log;
    Picture picture;
    ASSERT_TRUE(readPng(shot, picture)) << log;
    ASSERT_EQ(picture.width, 240);
    ASSERT_EQ(picture.height, 160);
    EXPECT_EQ(differing(picture, runnerFrame(300)), 0u);
    // Rewind kept a state every frame: the core serialised every frame while the game ran.
    EXPECT_NE(log.find("Initializing rewind buffer"), std::string::npos) << log;

    // The save file is the battery file the runner writes after the same frames.
    const std::string cart = folder + "/runner-demo.gba";
    fs::copy_file(romPath("demo"), cart);
    ASSERT_TRUE(runRunner({cart, "--frames", "300", "--battery"}));
    const std::vector<uint8_t> srm = readFileBytes(folder + "/saves/demo.srm");
    EXPECT_EQ(srm.size(), 73728u);
    EXPECT_TRUE(srm == readFileBytes(folder + "/runner-demo.crm")) << "demo.srm is not the battery file";

    // The state saved at the end is the quick-save file: the runner goes on from it.
    const std::vector<uint8_t> saved = readFileBytes(folder + "/states/demo.state.auto");
    ASSERT_FALSE(saved.empty()) << log;
    const std::vector<uint8_t> blob = stateBlob(saved);
    ASSERT_EQ(blob.size(), 571302u);
    const std::string state = folder + "/demo.sv0";
    writeFileBytes(state, blob);
    const std::string after = folder + "/runner-after-state.png";
    std::string output;
    ASSERT_TRUE(runRunner({romPath("demo"), "--load-state", state, "--frames", "60", "--screenshot", after}, &output))
        << output;
    Picture fromState;
    ASSERT_TRUE(readPng(after, fromState));
    const Picture at360 = runnerFrame(360);
    EXPECT_EQ(differing(fromState, at360), 0u);

    // The next session loads that state at its start. RetroArch runs the
    // game's first frame before it loads the state, so its 60th frame shows
    // the demo's frame 359.
    const std::string second = writeConfig("second.cfg", {"savestate_auto_load = \"true\""});
    const std::string shot2 = folder + "/shots/frame359.png";
    ASSERT_EQ(runRetroArch(second, 60, shot2, "second.log"), 0) << logOf("second.log");
    EXPECT_NE(logOf("second.log").find("Auto-loading save state"), std::string::npos) << logOf("second.log");
    Picture resumed;
    ASSERT_TRUE(readPng(shot2, resumed)) << logOf("second.log");
    const Picture at359 = runnerFrame(359);
    EXPECT_EQ(differing(resumed, at359), 0u);
    EXPECT_NE(differing(at359, at360), 0u);
}

TEST_F(RetroArch, HoldingTheRewindKeyTakesTheDemoBackToAnEarlierFrame) {
    // At the console's pace (RetroArch waits for each frame's time), so that the key is held mid-run.
    const std::string config = writeConfig("rewind.cfg", {"rewind_enable = \"true\"", "rewind_granularity = \"1\"",
                                                          "vrr_runloop_enable = \"true\"", "input_driver = \"x\""});
    const std::string shot = folder + "/shots/rewound.png";
    const uint32_t frames = 600;
    startRetroArch(config, frames, shot, "rewind.log");
    ASSERT_TRUE(x("xdotool search --sync --name RetroArch")) << logOf("rewind.log");
    std::this_thread::sleep_for(1s);
    // R, RetroArch's rewind key, held for about 90 frames.
    EXPECT_TRUE(x("sh -c 'xdotool windowfocus --sync $(xdotool search --name RetroArch | head -1)'"));
    EXPECT_TRUE(x("xdotool keydown r"));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(x("xdotool keyup r"));
    ASSERT_EQ(endRetroArch(), 0) << logOf("rewind.log");
    Picture picture;
    ASSERT_TRUE(readPng(shot, picture)) << logOf("rewind.log");

    // The picture is one of the demo's earlier frames.
    std::string output;
    ASSERT_TRUE(runRunner({romPath("demo"), "--frames", std::to_string(frames), "--screenshot-every", "1", folder + "/shots"},
                          &output))
        << output;
    uint32_t shown = 0;
    for (uint32_t f = frames; f >= 1 && shown == 0; --f) {
        char name[32];
        std::snprintf(name, sizeof name, "/shots/frame-%06u.png", f);
        Picture p;
        if (readPng(folder + name, p) && differing(picture, p) == 0) shown = f;
    }
    EXPECT_GT(shown, 0u) << "the screenshot is none of the demo's frames";
    EXPECT_LT(shown, frames - 20) << "the demo was not taken back";
}

// Root mean square of signed 16-bit samples.
double rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

TEST_F(RetroArch, PlaysTheDemoWithSoundThroughItsAlsaDriver) {
    // ALSA's default device, for this test's home folder: RetroArch's sound
    // as 16-bit stereo at 44100 Hz into a file, and no sound card needed.
    const std::string raw = folder + "/sound.raw";
    std::ofstream(folder + "/home/.asoundrc")
        << "pcm.!default {\n    type plug\n    slave { pcm \"korvalinkfile\"; format S16_LE; channels 2; rate 44100 }\n}\n"
        << "pcm.korvalinkfile {\n    type file\n    slave.pcm \"null\"\n    file \"" << raw << "\"\n    format \"raw\"\n}\n";
    const std::string config = writeConfig("sound.cfg", {"audio_driver = \"alsa\"", "audio_out_rate = \"44100\""});
    auto played = [&](const std::string& game, const std::string& logName) {
        fs::remove(raw);
        EXPECT_EQ(runRetroArch(config, 300, folder + "/shots/" + logName + ".png", logName, game), 0) << logOf(logName);
        const std::vector<uint8_t> bytes = readFileBytes(raw);
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return samples;
    };
    const std::vector<int16_t> demo = played(folder + "/demo.gba", "demo.log");

    const std::string wavPath = folder + "/demo.wav";
    ASSERT_TRUE(runRunner({romPath("demo"), "--frames", "300", "--wav", wavPath}));
    WavSound wav;
    ASSERT_TRUE(readWav(wavPath, wav));
    // RetroArch resamples the core's 44100 Hz to its device's 44100 Hz by a
    // rate of its own choosing, so the samples differ; their length and
    // loudness are the runner's.
    EXPECT_NEAR(double(demo.size()), double(wav.samples.size()), 0.01 * double(wav.samples.size()));
    ASSERT_GT(rms(wav.samples), 1000.0);
    EXPECT_NEAR(rms(demo), rms(wav.samples), 0.02 * rms(wav.samples));

    // The sound is the core's: a cartridge that plays nothing is silent.
    fs::copy_file(romPath("video_screen"), folder + "/video_screen.gba");
    const std::vector<int16_t> silent = played(folder + "/video_screen.gba", "silent.log");
    EXPECT_GT(silent.size(), demo.size() / 2);
    EXPECT_EQ(rms(silent), 0.0);
}

TEST(LibretroInfo, TheCoreInfoFileDescribesTheCoreAsItDescribesItself) {
    const auto info = readKeyValues(std::string(KORVALINK_SOURCE_DIR) + "/src/platform/libretro/korvalink_libretro.info");
    std::string error;
    ASSERT_TRUE(frontOpen(error)) << error;
    retro_system_info system{};
    Front.core.getSystemInfo(&system);
    EXPECT_EQ(info.at("corename"), system.library_name);
    EXPECT_EQ(info.at("display_version"), system.library_version);
    EXPECT_EQ(info.at("supported_extensions"), system.valid_extensions);
    EXPECT_EQ(info.at("needs_fullpath"), system.need_fullpath ? "true" : "false");
    EXPECT_EQ(info.at("savestate"), "true");
    EXPECT_EQ(info.at("supports_no_game"), "false");
    EXPECT_EQ(info.at("firmware_count"), "0");
    EXPECT_NE(info.at("display_name").find("Korvalink"), std::string::npos);
    frontClose();
}

}  // namespace
