// korvalink as a person uses it: each test starts its own Xvfb server and the
// program on a fresh copy of the demo, presses keys and moves the focus with
// xdotool, and judges pictures of the window, taken by the program itself
// (--capture, at an exact frame) and by ImageMagick's import from the X
// server. Pictures of the game are compared with the headless runner's
// picture of the same frame. The software renderer is asked for, since the
// X server cannot show pictures of a GL window that nothing composites.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // The colour as RGB565 fields, which every expansion to 8 bits keeps.
    uint32_t at565(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3);
    }
};

bool readPng(const std::string& path, Picture& picture) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_palette_to_rgb(png);
        png_set_gray_to_rgb(png);
        png_read_update_info(png, info);
        picture.width = int(png_get_image_width(png, info));
        picture.height = int(png_get_image_height(png, info));
        picture.rgb.assign(size_t(picture.width) * picture.height * 3, 0);
        for (int y = 0; y < picture.height; ++y) png_read_row(png, &picture.rgb[size_t(y) * picture.width * 3], nullptr);
        ok = png_get_channels(png, info) == 3;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

bool toolPresent(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Waits for a child with a deadline; the exit status, or -1 if it did not end in time.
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

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!toolPresent(tool))
                GTEST_SKIP() << tool << " is missing: the desktop tests need xvfb, xdotool and imagemagick "
                             << "(scripts/setup.sh installs them)";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        folder = fs::temp_directory_path() / ("korvalink-desktop-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(std::string(KORVALINK_BINARY_DIR) + "/korvalink", folder + "/korvalink");
        fs::copy_file(std::string(KORVALINK_ROM_DIR) + "/demo.gba", folder + "/demo.gba");
        startXvfb();
    }

    void TearDown() override {
        if (program > 0) {
            kill(program, SIGKILL);
            waitExit(program, 5s);
        }
        xvfbStop(server);
        // The pictures stay for looking at after a failure, or always with KORVALINK_KEEP_PICTURES set.
        if (!HasFailure() && !folder.empty() && !std::getenv("KORVALINK_KEEP_PICTURES")) fs::remove_all(folder);
    }

    void startXvfb() {
        server = xvfbStart("1024x768x24", 7);
        display = server.display;
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }

    // Starts korvalink in the test folder with the given arguments.
    void start(const std::vector<std::string>& args, const std::string& displayName = "") {
        program = launch(args, displayName.empty() ? display : displayName, "stderr.txt");
    }

    pid_t launch(const std::vector<std::string>& args, const std::string& displayName, const std::string& errName) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            setenv("DISPLAY", displayName.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("SDL_RENDER_DRIVER", "software", 1);
            // In the sanitizer build, the system's display libraries (D-Bus, X11 drivers) keep
            // allocations to the end, which would turn every exit status into a leak report;
            // the program's own code is leak-checked by the unit tests.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            std::vector<char*> argv;
            const std::string exe = folder + "/korvalink";
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            // These tests judge the handheld's screen unless they ask for a view.
            static char view[] = "--view", handheld[] = "handheld";
            if (std::find(args.begin(), args.end(), "--view") == args.end()) {
                argv.push_back(view);
                argv.push_back(handheld);
            }
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    // A command of the X tools against the test's server; its output.
    std::string x(const std::string& command) {
        const std::string line = "DISPLAY=" + display + " timeout 10 " + command;
        std::string out;
        if (FILE* pipe = popen(line.c_str(), "r")) {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
            pclose(pipe);
        }
        return out;
    }

    std::string windowId() {
        if (window.empty()) {
            const std::string out = x("xdotool search --sync --onlyvisible --pid " + std::to_string(program));
            window = out.substr(0, out.find('\n'));
        }
        return window;
    }

    void focusProgram() { x("xdotool windowfocus --sync " + windowId()); }
    // The root window takes the focus, as when the user turns to another program.
    void focusElsewhere() {
        const std::string out = x("xdotool search --maxdepth 0 --name ''");
        x("xdotool windowfocus " + out.substr(0, out.find('\n')));
    }

    // The window's pixels as the X server holds them.
    Picture importWindow(const std::string& name) {
        const std::string path = folder + "/" + name;
        x("import -window " + windowId() + " " + quoted(path));
        Picture p;
        EXPECT_TRUE(readPng(path, p)) << path;
        return p;
    }

    bool waitForFile(const std::string& name, std::chrono::milliseconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(folder + "/" + name)) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;  // the program renames a finished picture into place
    }

    // Pictures of the window until one shows what is wanted (the program's answer to an
    // input takes longer on a slow or busy machine); the last picture taken.
    template <typename Wanted>
    Picture importWindowUntil(const std::string& name, Wanted wanted, std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        Picture p = importWindow(name);
        while (!wanted(p) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(100ms);
            p = importWindow(name);
        }
        return p;
    }

    // The demo at scale 1: frame 90 captured as first.png, then Right held until
    // frame 200 is captured as second.png.
    void runHoldingRight() {
        start({"demo.gba", "--scale", "1", "--capture", "90:first.png", "--capture", "200:second.png"});
        ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
        focusProgram();
        ASSERT_TRUE(waitForFile("first.png")) << stderrText();
        x("xdotool keydown Right");
        ASSERT_TRUE(waitForFile("second.png")) << stderrText();
        x("xdotool keyup Right");
    }

    Picture picture(const std::string& name) {
        Picture p;
        EXPECT_TRUE(readPng(folder + "/" + name, p)) << name;
        return p;
    }

    // The headless runner's picture of the same frame of the demo.
    Picture runnerFrame(int frame) {
        const std::string out = folder + "/runner-" + std::to_string(frame) + ".png";
        const std::string command = quoted(std::string(KORVALINK_BINARY_DIR) + "/korvalink-run") + " " +
                                    quoted(folder + "/runner-demo.gba") + " --frames " + std::to_string(frame) +
                                    " --screenshot " + quoted(out) + " >/dev/null 2>&1";
        fs::copy_file(folder + "/demo.gba", folder + "/runner-demo.gba", fs::copy_options::overwrite_existing);
        EXPECT_EQ(std::system(command.c_str()), 0);
        return picture("runner-" + std::to_string(frame) + ".png");
    }

    std::string stderrText(const std::string& name = "stderr.txt") {
        std::ifstream in(folder + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Writes the start of the configuration file: the default key map, frame skip 0, the orientation.
    void writeConfiguration(uint32_t orientation) {
        const uint16_t keys[10] = {27, 29, 42, 40, 79, 80, 82, 81, 22, 4};
        std::ofstream out(folder + "/Korvalink.cfg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(keys), sizeof keys);
        const uint32_t words[2] = {0, orientation};
        out.write(reinterpret_cast<const char*>(words), sizeof words);
    }

    // Pictures of the window until one shows a quick save's or load's red
    // notice (it stays half a second from whenever the key or click is
    // handled), for up to five seconds; the last one taken.
    Picture awaitNotice(const std::string& name) {
        Picture p;
        const auto end = std::chrono::steady_clock::now() + 5s;
        do {
            p = importWindow(name);
            int red = 0;
            for (int y = 50; y < 70 && y < p.height; ++y)
                for (int x = 0; x < 200 && x < p.width; ++x) red += p.at565(x, y) == 0xF945;
            if (red > 80) break;
        } while (std::chrono::steady_clock::now() < end);
        return p;
    }

    std::string folder, display, window;
    XvfbServer server;
    pid_t program = -1;
};

// Whether the window shows the runner's picture at (left, top), colour for colour.
::testing::AssertionResult showsFrame(const Picture& window, const Picture& frame, int left, int top) {
    if (frame.width != 240 || frame.height != 160) return ::testing::AssertionFailure() << "no runner picture";
    if (window.width < left + 240 || window.height < top + 160)
        return ::testing::AssertionFailure() << "window " << window.width << " x " << window.height << " too small";
    int wrong = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) wrong += window.at565(left + x, top + y) != frame.at565(x, y);
    if (wrong) return ::testing::AssertionFailure() << wrong << " of 38400 pixels differ";
    return ::testing::AssertionSuccess();
}

// The ship's body is the one pure yellow of the demo (red 31, green 62 or 63, blue 0): the middle of its pixels.
struct Spot {
    double x = -1, y = -1;
    int count = 0;
};
Spot shipIn(const Picture& p, int left, int top, int width, int height) {
    Spot s;
    double sx = 0, sy = 0;
    for (int y = top; y < top + height && y < p.height; ++y)
        for (int x = left; x < left + width && x < p.width; ++x)
            if (const uint32_t c = p.at565(x, y); c >> 11 == 31 && ((c >> 5) & 63) >= 62 && (c & 31) == 0) {
                sx += x;
                sy += y;
                ++s.count;
            }
    if (s.count) {
        s.x = sx / s.count;
        s.y = sy / s.count;
    }
    return s;
}

TEST_F(Desktop, TheUprightPictureIsTheRunnersFrameAndRightMovesTheShipRight) {
    ASSERT_NO_FATAL_FAILURE(runHoldingRight());

    const Picture first = picture("first.png");
    EXPECT_EQ(first.width, 240);
    EXPECT_EQ(first.height, 294);
    // The game picture at display row 76, the window showing rows 26 and on.
    EXPECT_TRUE(showsFrame(first, runnerFrame(90), 0, 50));
    const Spot before = shipIn(first, 0, 50, 240, 160);
    const Spot after = shipIn(picture("second.png"), 0, 50, 240, 160);
    ASSERT_GT(before.count, 10);
    ASSERT_GT(after.count, 10);
    EXPECT_GT(after.x, before.x + 40) << "the ship moved right";
    EXPECT_NEAR(after.y, before.y, 1.0);
    // What the X server shows agrees.
    const Spot shown = shipIn(importWindow("shown.png"), 0, 50, 240, 160);
    EXPECT_GT(shown.x, before.x + 40);
}

TEST_F(Desktop, VerticalDrawingShowsThePictureUprightInATurnedWindow) {
    writeConfiguration(1);
    ASSERT_NO_FATAL_FAILURE(runHoldingRight());

    const Picture first = picture("first.png");
    EXPECT_EQ(first.width, 294);
    EXPECT_EQ(first.height, 240);
    // The sideways view puts the picture at (40, 40): upright, not mirrored.
    EXPECT_TRUE(showsFrame(first, runnerFrame(90), 40, 40));
    const Spot before = shipIn(first, 40, 40, 240, 160);
    const Spot after = shipIn(picture("second.png"), 40, 40, 240, 160);
    ASSERT_GT(before.count, 10);
    EXPECT_GT(after.x, before.x + 40) << "right on the keyboard is right on the desktop";
    EXPECT_NEAR(after.y, before.y, 1.0);
    const Picture shown = importWindow("shown.png");
    EXPECT_EQ(shown.width, 294);
    EXPECT_GT(shipIn(shown, 40, 40, 240, 160).x, before.x + 40);
}

TEST_F(Desktop, TheConsolesWhiteIsFullWhiteAndItsBlackFullBlackInTheWindow) {
    fs::copy_file(std::string(KORVALINK_ROM_DIR) + "/video_white_black.gba", folder + "/white.gba");
    start({"white.gba", "--scale", "1", "--capture", "10:white.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    ASSERT_TRUE(waitForFile("white.png")) << stderrText();
    // The cartridge's left half is white, its right half black; the picture starts at window row 50.
    const auto count = [](const Picture& p, int left, int r, int g, int b) {
        int n = 0;
        for (int y = 50; y < 210 && y < p.height; ++y)
            for (int x = left; x < left + 120 && x < p.width; ++x) {
                const uint8_t* c = &p.rgb[(size_t(y) * p.width + x) * 3];
                n += c[0] == r && c[1] == g && c[2] == b;
            }
        return n;
    };
    const Picture captured = picture("white.png");
    EXPECT_EQ(count(captured, 0, 255, 255, 255), 120 * 160) << "white";
    EXPECT_EQ(count(captured, 120, 0, 0, 0), 120 * 160) << "black";
    const Picture shown = importWindowUntil(
        "shown.png", [&](const Picture& p) { return count(p, 0, 255, 255, 255) == 120 * 160; });
    EXPECT_EQ(count(shown, 0, 255, 255, 255), 120 * 160) << "white as the X server shows it";
    EXPECT_EQ(count(shown, 120, 0, 0, 0), 120 * 160) << "black as the X server shows it";
}

TEST_F(Desktop, LosingTheFocusPausesOnTheMenuAndEscResumes) {
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    focusElsewhere();
    const Picture paused = importWindowUntil("paused.png", [](const Picture& p) {
        return p.width == 240 && shipIn(p, 0, 51, 240, 160).count == 0;
    });
    std::this_thread::sleep_for(300ms);
    const Picture later = importWindow("paused-later.png");
    ASSERT_EQ(paused.width, 240);
    ASSERT_EQ(paused.height, 294);
    EXPECT_EQ(paused.rgb, later.rgb) << "nothing runs while paused";
    // The paused game behind the menu, dark grey: display rows 77 to 236.
    int grey = 0, lit = 0;
    for (int y = 51; y <= 210; ++y)
        for (int x = 0; x < 240; ++x) {
            const uint32_t c = paused.at565(x, y);
            const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
            grey += r == b && (g == 2 * r || g == 2 * r + 1) && r <= 7;
            lit += c != 0;
        }
    EXPECT_GT(lit, 10000) << "the dimmed picture is there";
    EXPECT_GT(grey, 20000) << "most of it is grey at a quarter's brightness or less";
    EXPECT_EQ(shipIn(paused, 0, 51, 240, 160).count, 0) << "no bright yellow ship";

    focusProgram();
    x("xdotool key Escape");
    const Picture resumed = importWindowUntil(
        "resumed.png", [](const Picture& p) { return shipIn(p, 0, 50, 240, 160).count > 10; });
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(importWindow("resumed-later.png").rgb, resumed.rgb) << "the game runs again";
    EXPECT_GT(shipIn(resumed, 0, 50, 240, 160).count, 10);
}

TEST_F(Desktop, AtScaleTwoAClickOnThePicturePausesAndAClickOnResumeRunsAgain) {
    start({"demo.gba", "--scale", "2", "--capture", "30:started.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("started.png")) << stderrText();
    EXPECT_EQ(picture("started.png").width, 480);
    // The game picture fills window rows 100 to 419 at scale 2.
    x("xdotool mousemove --window " + windowId() + " 240 250 click 1");
    const Picture menu = importWindowUntil(
        "menu.png", [](const Picture& p) { return shipIn(p, 0, 100, 480, 320).count == 0; });
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(importWindow("menu-later.png").rgb, menu.rgb) << "paused";
    EXPECT_EQ(shipIn(menu, 0, 100, 480, 320).count, 0) << "the menu with the dimmed picture";
    // Resume: the second button of the first row, program window (88..151, 68..131).
    x("xdotool mousemove --window " + windowId() + " 240 200 click 1");
    const Picture running = importWindowUntil(
        "running.png", [](const Picture& p) { return shipIn(p, 0, 100, 480, 320).count > 40; });
    EXPECT_GT(shipIn(running, 0, 100, 480, 320).count, 40) << "the game again, at scale 2";
    std::this_thread::sleep_for(200ms);
    EXPECT_NE(importWindow("running-later.png").rgb, running.rgb);
}

struct QuitCase {
    const char* name;
    const char* keys;  // xdotool keys, or nullptr for the signal
    int signal;
};

class DesktopQuit : public Desktop, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(DesktopQuit, EveryWayOutKeepsTheSave) {
    start({"demo.gba", "--scale", "1", "--capture", "30:started.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("started.png")) << stderrText();
    if (GetParam().keys)
        x(std::string("xdotool key ") + GetParam().keys);
    else
        kill(program, GetParam().signal);
    EXPECT_EQ(waitExit(program, 10s), 0) << stderrText();
    program = -1;
    if (!GetParam().keys) {
        EXPECT_NE(stderrText().find(" received: leaving in order; the battery file and the settings are written"),
                  std::string::npos)
            << stderrText();
    }
    std::ifstream in(folder + "/demo.crm", std::ios::binary);
    const std::vector<char> battery((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(battery.size(), 73728u);
    EXPECT_EQ(std::string(battery.begin(), battery.begin() + 4), "KVL1");
    EXPECT_EQ(fs::file_size(folder + "/Korvalink.cfg"), 2712u);
}

INSTANTIATE_TEST_SUITE_P(Ways, DesktopQuit,
                         ::testing::Values(QuitCase{"CtrlQ", "ctrl+q", 0}, QuitCase{"Sigterm", nullptr, SIGTERM},
                                           QuitCase{"Sigint", nullptr, SIGINT}, QuitCase{"Sighup", nullptr, SIGHUP},
                                           QuitCase{"Sigquit", nullptr, SIGQUIT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game of our own that saves half a second after it starts, run in the window.
class DesktopSaves : public Desktop {
protected:
    void startSavingGame() {
        fs::copy_file(std::string(KORVALINK_ROM_DIR) + "/backup_save_once.gba", folder + "/game.gba");
        start({"game.gba", "--scale", "1", "--capture", "60:saved.png"});
        ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
        ASSERT_TRUE(waitForFile("saved.png")) << stderrText();
    }
    // The battery file holds the game's save.
    void expectSave() {
        std::ifstream in(folder + "/game.crm", std::ios::binary);
        const std::vector<char> battery((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(battery.size(), 73728u);
        EXPECT_EQ(std::string(battery.begin(), battery.begin() + 9), std::string("KVSAVE01\x01"));
    }
    // The orderly way out: status 1 for a display that failed, a line that says why, both files.
    void expectLeftInOrder(const char* why) {
        EXPECT_EQ(waitExit(program, 20s), 1) << stderrText();
        program = -1;
        EXPECT_NE(stderrText().find(why), std::string::npos) << stderrText();
        EXPECT_NE(stderrText().find("leaving in order; the battery file and the settings are written"),
                  std::string::npos)
            << stderrText();
        EXPECT_EQ(stderrText().find("terminate called"), std::string::npos) << stderrText();
        expectSave();
        EXPECT_EQ(fs::file_size(folder + "/Korvalink.cfg"), 2712u);
    }
};

// No orderly end at all: the save reached the disk during play.
TEST_F(DesktopSaves, KilledTwoSecondsAfterASaveTheBatteryFileHoldsIt) {
    startSavingGame();
    std::this_thread::sleep_for(2s);
    kill(program, SIGKILL);
    EXPECT_EQ(waitExit(program, 5s), 128 + SIGKILL);
    program = -1;
    expectSave();
}

// A battery file longer than its layout: the bytes past it stay, and the error stream says so.
TEST_F(DesktopSaves, BytesPastTheLayoutAreKeptAndReported) {
    std::vector<char> longer(73728, char(0xFF));
    for (int i = 0; i < 8; ++i) longer.push_back(char('a' + i));
    {
        std::ofstream out(folder + "/game.crm", std::ios::binary);
        out.write(longer.data(), std::streamsize(longer.size()));
    }
    startSavingGame();
    focusProgram();
    x("xdotool key ctrl+q");
    EXPECT_EQ(waitExit(program, 10s), 0) << stderrText();
    program = -1;
    EXPECT_NE(stderrText().find("korvalink: the battery file game.crm is 73736 bytes, longer than the 73728 of its "
                                "layout: the 8 bytes past them are kept as they are"),
              std::string::npos)
        << stderrText();
    std::ifstream in(folder + "/game.crm", std::ios::binary);
    const std::vector<char> battery((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(battery.size(), 73736u);
    EXPECT_EQ(std::string(battery.begin(), battery.begin() + 9), std::string("KVSAVE01\x01"));
    EXPECT_EQ(std::string(battery.end() - 8, battery.end()), "abcdefgh");
}

TEST_F(DesktopSaves, TheWindowDestroyedFromOutsideLeavesInOrder) {
    startSavingGame();
    x("xdotool windowclose " + windowId());  // the window destroyed by another program
    expectLeftInOrder("the X server reported an error");
}

TEST_F(DesktopSaves, TheWindowsClientKilledLeavesInOrder) {
    startSavingGame();
    x("xdotool windowkill " + windowId());  // the server drops the program's connection
    expectLeftInOrder("the connection to the X server was lost");
}

TEST_F(DesktopSaves, TheXServerEndingLeavesInOrder) {
    startSavingGame();
    xvfbStop(server);
    expectLeftInOrder("the connection to the X server was lost");
}

TEST_F(Desktop, ASecondInstanceSaysSoAndLeavesTheFirstAlone) {
    start({"demo.gba", "--scale", "1", "--capture", "30:started.png"});
    ASSERT_TRUE(waitForFile("started.png")) << stderrText();
    const pid_t second = launch({}, display, "second.txt");
    EXPECT_EQ(waitExit(second, 10s), 0);
    EXPECT_NE(stderrText("second.txt").find("already running"), std::string::npos) << stderrText("second.txt");
    EXPECT_EQ(waitExit(program, 200ms), -1) << "the first instance still runs";
}

TEST_F(Desktop, AMissingCartridgeIsReportedAndTheProgramStaysUp) {
    start({"missing.gba", "--scale", "1"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(waitExit(program, 200ms), -1) << stderrText();
    EXPECT_NE(stderrText().find("cannot load missing.gba"), std::string::npos) << stderrText();
    // The notice in the menu's last rows, in the warning colour.
    const Picture shown = importWindow("menu.png");
    int warning = 0;
    for (int y = 270; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) warning += shown.at565(x, y) == 0xF945;
    EXPECT_GT(warning, 50);
}

// The quick save's and load's notice over the game picture: red text with a white shadow.
int noticePixels(const Picture& p, uint32_t colour) {
    int n = 0;
    for (int y = 50; y < 70 && y < p.height; ++y)
        for (int x = 0; x < 200 && x < p.width; ++x) n += p.at565(x, y) == colour;
    return n;
}

TEST_F(Desktop, F1SavesAndF3LoadsTheStateWithTheirNotices) {
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();

    x("xdotool key F1");
    const Picture saving = awaitNotice("saving.png");
    EXPECT_GT(noticePixels(saving, 0xF945), 80) << "the red notice";
    EXPECT_GT(noticePixels(saving, 0xFFFF), 20) << "its white shadow";
    EXPECT_EQ(shipIn(saving, 0, 50, 240, 160).count, 0) << "the picture is dimmed";
    ASSERT_TRUE(waitForFile("demo.sv0"));
    EXPECT_EQ(fs::file_size(folder + "/demo.sv0"), 571302u);

    std::this_thread::sleep_for(700ms);
    const Picture running = importWindow("after-save.png");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(importWindow("after-save-later.png").rgb, running.rgb) << "the game runs on after the save";
    EXPECT_GT(shipIn(running, 0, 50, 240, 160).count, 10);

    x("xdotool key F3");
    const Picture loading = awaitNotice("loading.png");
    EXPECT_GT(noticePixels(loading, 0xF945), 80);
    EXPECT_NE(loading.rgb, saving.rgb) << "a notice of its own";
    std::this_thread::sleep_for(700ms);
    const Picture resumed = importWindow("after-load.png");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(importWindow("after-load-later.png").rgb, resumed.rgb) << "the game runs on after the load";

    std::ifstream in(folder + "/gbaDebug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find(">> Save state file OK\n>> system resumed\n>> Load state file OK\n"), std::string::npos) << log;
}

// The notice band (dark, 0x0841) and its white text anywhere in the window.
int bandPixels(const Picture& p, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) n += p.at565(x, y) == colour;
    return n;
}

TEST_F(Desktop, TheKeypadKeysSetTheVolumeAndMMutesKeptInKorvalinkIni) {
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    const int before = bandPixels(importWindow("before.png"), 0x0841);
    x("xdotool key KP_Subtract KP_Subtract");
    const Picture volume = importWindowUntil("volume.png", [&](const Picture& p) { return bandPixels(p, 0x0841) > before + 1000; });
    EXPECT_GT(bandPixels(volume, 0x0841), before + 1000) << "the notice's band";
    EXPECT_GT(bandPixels(volume, 0xFFFF), 20) << "its text";
    x("xdotool key m");
    const auto end = std::chrono::steady_clock::now() + 5s;
    std::string ini;
    while (std::chrono::steady_clock::now() < end && ini.find("mute=on") == std::string::npos) {
        std::this_thread::sleep_for(100ms);
        std::ifstream in(folder + "/Korvalink.ini");
        ini.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(ini.find("volume=80\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("mute=on\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("mixer=unit\n"), std::string::npos) << ini;
    const Picture muted = importWindow("muted.png");
    EXPECT_NE(muted.rgb, volume.rgb) << "a notice of its own";
}

// A whole configuration file: the default keys, layout H with Quick Save 1
// and Quick Load 1 side by side at back-buffer row 280, the start values
// for everything else.
void writeQuickRegions(const std::string& path) {
    std::vector<uint8_t> f(2712, 0);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    const uint16_t keys[10] = {27, 29, 42, 40, 79, 80, 82, 81, 22, 4};
    for (int i = 0; i < 10; ++i) put16(2 * i, keys[i]);
    put32(32, 1);  // sound on
    for (size_t layout : {size_t(36), size_t(1364)}) {
        std::memset(&f[layout], 0xFF, 1200);
        for (int r = 0; r < 16; ++r) {
            put16(layout + 1200 + 2 * r, 999);
            put16(layout + 1232 + 2 * r, 999);
        }
    }
    put16(36 + 1200 + 2 * 10, 0), put16(36 + 1232 + 2 * 10, 76);
    put16(1364 + 1200 + 2 * 10, 40), put16(1364 + 1232 + 2 * 10, 40);
    for (int region : {6, 8}) {
        put16(36 + 1200 + 2 * region, uint16_t(region == 6 ? 0 : 96));
        put16(36 + 1232 + 2 * region, 280);
        put16(36 + 1264 + 2 * region, 48);
        put16(36 + 1296 + 2 * region, 32);
    }
    put32(2692, 44100), put32(2700, 50), put32(2704, 1024);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

TEST_F(Desktop, TheQuickSaveAndLoadRegionsSaveAndLoadWhenClicked) {
    writeQuickRegions(folder + "/Korvalink.cfg");
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    // Back-buffer row 280 is window row 252 (the window shows display rows 26 on, back-buffer rows 28 on).
    x("xdotool mousemove --window " + windowId() + " 24 268 click 1");
    ASSERT_TRUE(waitForFile("demo.sv0")) << stderrText();
    EXPECT_EQ(fs::file_size(folder + "/demo.sv0"), 571302u);
    std::this_thread::sleep_for(800ms);
    x("xdotool mousemove --window " + windowId() + " 120 268 click 1");
    EXPECT_GT(noticePixels(awaitNotice("loading.png"), 0xF945), 80) << "the load notice";
    std::this_thread::sleep_for(800ms);
    std::ifstream in(folder + "/gbaDebug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find(">> Save state file OK\n>> system resumed\n>> Load state file OK\n"), std::string::npos) << log;
    const Picture resumed = importWindow("resumed.png");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(importWindow("resumed-later.png").rgb, resumed.rgb) << "the game runs on after the load";
}

TEST_F(Desktop, NoDisplayIsAClearErrorWithStatusOne) {
    start({"demo.gba"}, ":" + std::to_string(900 + getpid() % 90));
    EXPECT_EQ(waitExit(program, 10s), 1);
    program = -1;
    EXPECT_NE(stderrText().find("korvalink: cannot open"), std::string::npos) << stderrText();
}

// ---- Save-state slots, the States page and rewind ----

// The runner's pictures of frames 1 to frames of the demo (from a state file when given).
std::vector<Picture> runnerFrames(const std::string& folder, int frames, const std::string& state = "") {
    const std::string dir = folder + "/runner-frames" + (state.empty() ? "" : "-state");
    fs::create_directories(dir);
    fs::copy_file(folder + "/demo.gba", folder + "/runner-demo.gba", fs::copy_options::overwrite_existing);
    std::string command = quoted(std::string(KORVALINK_BINARY_DIR) + "/korvalink-run") + " " +
                          quoted(folder + "/runner-demo.gba") + " --frames " + std::to_string(frames) +
                          " --screenshot-every 1 " + quoted(dir);
    if (!state.empty()) command += " --load-state " + quoted(state);
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    std::vector<Picture> out(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", f + 1);
        EXPECT_TRUE(readPng(dir + name, out[size_t(f)])) << name;
    }
    return out;
}

// The frame (counted from 1) whose picture the window shows at (0, 50), or 0.
int frameShown(const Picture& window, const std::vector<Picture>& frames) {
    for (size_t f = 0; f < frames.size(); ++f)
        if (showsFrame(window, frames[f], 0, 50)) return int(f) + 1;
    return 0;
}

// The slot picture of a slot file as the States page shows it: 72 x 48 of its 120 x 80.
::testing::AssertionResult showsSlotPicture(const Picture& window, const Picture& file, int left, int top) {
    if (file.width != 120 || file.height != 80) return ::testing::AssertionFailure() << "no slot picture";
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 72; ++x) wrong += window.at565(left + x, top + y) != file.at565(x * 120 / 72, y * 80 / 48);
    if (wrong) return ::testing::AssertionFailure() << wrong << " of 3456 pixels differ";
    return ::testing::AssertionSuccess();
}

// The handheld view at scale 1: back-buffer pixel (x, y) is window pixel (x, y - 28).
TEST_F(Desktop, TheStatesPageSavesToSlotFiveShowsItsPictureAndLoadsItBack) {
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    x("xdotool key Escape");
    importWindowUntil("menu.png", [](const Picture& p) { return shipIn(p, 0, 51, 240, 160).count == 0; });
    // The States button above the main buttons, then Save and slot 5 (the middle of the grid).
    x("xdotool mousemove --window " + windowId() + " 128 13 click 1");
    const Picture empty = importWindowUntil("states-empty.png", [](const Picture& p) {
        return p.width == 240 && p.at565(50, 1 + 34 - 28) == 0xFFFF;
    });
    x("xdotool mousemove --window " + windowId() + " 45 258 click 1");
    x("xdotool mousemove --window " + windowId() + " 121 118 click 1");
    ASSERT_TRUE(waitForFile("demo.sv4.png")) << stderrText();
    ASSERT_TRUE(waitForFile("demo.sv4"));
    EXPECT_EQ(fs::file_size(folder + "/demo.sv4"), 571302u);
    const Picture file = picture("demo.sv4.png");
    const Picture saved = importWindowUntil(
        "states-saved.png", [&](const Picture& p) { return bool(showsSlotPicture(p, file, 85, 122 - 28)); });
    EXPECT_TRUE(showsSlotPicture(saved, file, 85, 122 - 28)) << "slot 5 shows its picture";
    EXPECT_NE(saved.rgb, empty.rgb);
    // The picture is the paused game: mostly lit, the ship's yellow in it.
    int yellow = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) yellow += (file.at565(x, y) >> 11) == 31 && ((file.at565(x, y) >> 5) & 63) >= 60 &&
                                                (file.at565(x, y) & 31) == 0;
    EXPECT_GT(yellow, 3) << "the ship is in the slot picture";

    // Return, Resume: the game runs on past the saved moment.
    x("xdotool mousemove --window " + windowId() + " 197 258 click 1");
    x("xdotool mousemove --window " + windowId() + " 120 92 click 1");
    importWindowUntil("running-on.png", [](const Picture& p) { return shipIn(p, 0, 50, 240, 160).count > 10; });
    std::this_thread::sleep_for(1500ms);
    const std::vector<Picture> fromState = runnerFrames(folder, 150, folder + "/demo.sv4");
    const Picture before = importWindow("before-load.png");
    EXPECT_EQ(frameShown(before, std::vector<Picture>(fromState.begin(), fromState.begin() + 30)), 0)
        << "the game had moved on from the saved moment";

    // Back to the page: a tap on slot 5 loads it and the game runs on from that frame.
    x("xdotool key Escape");
    importWindowUntil("menu-again.png", [](const Picture& p) { return shipIn(p, 0, 51, 240, 160).count == 0; });
    x("xdotool mousemove --window " + windowId() + " 128 13 click 1");
    importWindowUntil("states-again.png", [&](const Picture& p) { return bool(showsSlotPicture(p, file, 85, 94)); });
    x("xdotool mousemove --window " + windowId() + " 121 118 click 1");
    const Picture loaded = importWindowUntil("loaded.png", [&](const Picture& p) { return frameShown(p, fromState) > 0; });
    EXPECT_GT(frameShown(loaded, fromState), 0) << "the game goes on from the slot's frame";
}

TEST_F(Desktop, ShiftAndAltWithADigitSaveAndLoadTheirSlotsWithNotices) {
    start({"demo.gba", "--scale", "1", "--capture", "60:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    x("xdotool key shift+9");
    EXPECT_GT(noticePixels(awaitNotice("saving.png"), 0xF945), 80) << "the save notice";
    ASSERT_TRUE(waitForFile("demo.sv8"));
    ASSERT_TRUE(waitForFile("demo.sv8.png"));
    EXPECT_EQ(fs::file_size(folder + "/demo.sv8"), 571302u);
    EXPECT_FALSE(fs::exists(folder + "/demo.sv0")) << "slot 9 only";
    std::this_thread::sleep_for(1500ms);
    const std::vector<Picture> fromState = runnerFrames(folder, 150, folder + "/demo.sv8");
    x("xdotool key alt+9");
    const Picture loading = awaitNotice("loading.png");
    EXPECT_GT(noticePixels(loading, 0xF945), 80) << "the load notice";
    const Picture loaded = importWindowUntil("loaded.png", [&](const Picture& p) { return frameShown(p, fromState) > 0; });
    EXPECT_GT(frameShown(loaded, fromState), 0) << "the game goes on from slot 9's frame";
    // An empty slot: its notice, and the game runs on.
    x("xdotool key alt+4");
    EXPECT_GT(noticePixels(awaitNotice("empty.png"), 0xF945), 80);
    std::this_thread::sleep_for(2000ms);
    const Picture after = importWindow("after-empty.png");
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(importWindow("after-empty-later.png").rgb, after.rgb) << "the game runs on";
    std::ifstream in(folder + "/gbaDebug.txt");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("refused: no such file"), std::string::npos) << log;
}

// Holding R runs the game backwards; let go, it runs on from there.
TEST_F(Desktop, HoldingTheRewindKeyGoesBackAndTheGameRunsOnFromThere) {
    start({"demo.gba", "--scale", "1", "--capture", "300:running.png"});
    ASSERT_FALSE(windowId().empty()) << "display " << display << ": " << stderrText();
    focusProgram();
    const std::vector<Picture> frames = runnerFrames(folder, 900);
    ASSERT_TRUE(waitForFile("running.png")) << stderrText();
    const Picture before = importWindowUntil("before.png", [&](const Picture& p) { return frameShown(p, frames) > 0; });
    const int shownBefore = frameShown(before, frames);
    ASSERT_GT(shownBefore, 250);
    x("xdotool keydown r");
    std::this_thread::sleep_for(2000ms);
    const Picture during = importWindowUntil("during.png", [&](const Picture& p) { return frameShown(p, frames) > 0; });
    const int shownDuring = frameShown(during, frames);
    x("xdotool keyup r");
    EXPECT_GT(shownDuring, 0);
    EXPECT_LT(shownDuring, shownBefore - 30) << "about two seconds back from frame " << shownBefore;
    // The game goes on back until the key-up arrives, which a slow build takes
    // a while to see after the picture above: forward is judged between two
    // pictures taken after it.
    const Picture after = importWindowUntil("after.png", [&](const Picture& p) { return frameShown(p, frames) > 0; });
    const int shownAfter = frameShown(after, frames);
    std::this_thread::sleep_for(500ms);
    const Picture later = importWindowUntil("later.png", [&](const Picture& p) { return frameShown(p, frames) > 0; });
    const int shownLater = frameShown(later, frames);
    EXPECT_GT(shownLater, shownAfter) << "the game runs forward again";
    EXPECT_LT(shownLater, shownBefore + 60) << "from the rewound point, not from where it was";
}

}  // namespace
