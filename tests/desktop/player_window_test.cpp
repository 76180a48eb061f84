// The desktop player as a new user meets it, in real windows: Xvfb (with the
// openbox window manager where the test needs one), xdotool for the keys and
// the mouse, and pictures of the window (ImageMagick's import) that the test
// measures. The desktop view fills the window at several sizes and in full
// screen; P, N and F12 pause, step exactly one frame and write screenshots;
// the Control page names its keys, Escape cancels a capture and a key mapped
// elsewhere moves; the recent list survives a restart and a cartridge that
// cannot load keeps the old game; a 32 MB cartridge runs; a user who cannot
// write the cartridge's folder is told the truth about quick saves, empty
// slots and the battery file. Texts are judged pixel for pixel against the
// program's own 5 x 7 font.
#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
    uint32_t at565(int x, int y) const {
        const uint8_t* p = at(x, y);
        return uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3);
    }
    bool black(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] < 8 && p[1] < 8 && p[2] < 8;
    }
};

bool loadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

bool toolPresent(const char* tool) { return !run(std::string("command -v ") + tool + " 2>/dev/null").empty(); }

int waitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 || std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

// The bounding box of the pixels that are not black.
struct Box {
    int left, top, right, bottom;  // right and bottom one past
};
Box litBox(const Image& image) {
    Box b{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; y += 1)
        for (int x = 0; x < image.width; x += 1)
            if (!image.black(x, y)) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x + 1);
                b.bottom = std::max(b.bottom, y + 1);
            }
    return b;
}

// The picture's place in a window of w x h: the largest whole scale, centred.
Box pictureBox(int w, int h) {
    const int scale = std::max(1, std::min(w / 240, h / 160));
    const int pw = 240 * scale, ph = 160 * scale;
    return {(w - pw) / 2, (h - ph) / 2, (w - pw) / 2 + pw, (h - ph) / 2 + ph};
}

// The picture fills its box: lit pixels reach within a few of each edge and none lie outside.
bool fills(const Box& lit, const Box& want) {
    const int slack = 8 * (want.right - want.left) / 240;  // eight pixels of the picture
    return lit.left >= want.left && lit.top >= want.top && lit.right <= want.right && lit.bottom <= want.bottom &&
           lit.left <= want.left + slack && lit.top <= want.top + slack && lit.right >= want.right - slack &&
           lit.bottom >= want.bottom - slack;
}

// Whether the window shows text in the colour at (x, y) of the scale-1 window, glyph for glyph.
::testing::AssertionResult showsText(const Image& image, int x, int y, const std::string& text, uint16_t colour) {
    const int w = 6 * int(text.size()) + 1;
    std::vector<uint16_t> expected(size_t(w) * 8, 0);
    drawTextPitched(0, 0, text.c_str(), 0xFFFF, expected.data(), w, 8);
    int wrong = 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < w - 1; ++c) {
            if (x + c >= image.width || y + r >= image.height) return ::testing::AssertionFailure() << "outside";
            const bool want = expected[size_t(r) * w + c] != 0;
            const bool got = image.at565(x + c, y + r) == colour;
            wrong += want != got;
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ from \"" << text << "\"";
}

// Lit pixels where the main menu's title stands in the handheld view at scale 1 (gone while the game runs).
int titlePixels(const Image& image) {
    int lit = 0;
    for (int py = 32; py < 48 && py < image.height; ++py)
        for (int px = 160; px < 240 && px < image.width; ++px) lit += image.at(px, py)[2] > 0x40;
    return lit;
}

// The game runs in the handheld view: no title, and the picture lit below it.
bool gameShown(const Image& image) { return image.width == 240 && titlePixels(image) == 0 && litBox(image).bottom > 150; }

// Pixels of the colour in the rows.
int countColour(const Image& image, uint16_t colour, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int xx = 0; xx < image.width; ++xx) n += image.at565(xx, y) == colour;
    return n;
}

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!toolPresent(tool)) GTEST_SKIP() << tool << " is missing: the window tests need xvfb, xdotool and imagemagick";
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        folder = fs::temp_directory_path() / ("korvalink-player-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(folder);
        fs::create_directories(folder / "program");
        fs::create_directories(folder / "games");
        fs::create_directories(folder / "home");
        fs::copy_file(fs::path(KORVALINK_BINARY_DIR) / "korvalink", folder / "program" / "korvalink");
        fs::copy_file(fs::path(KORVALINK_ROM_DIR) / "demo.gba", folder / "games" / "demo.gba");
        startServer();
    }

    void TearDown() override {
        stopProgram();
        for (pid_t* p : {&manager, &server})
            if (*p > 0) {
                kill(*p, SIGTERM);
                if (waitExit(*p, 5s) < 0) {
                    kill(*p, SIGKILL);
                    waitExit(*p, 1s);
                }
                *p = 0;
            }
        if (!HasFailure() && !std::getenv("KORVALINK_KEEP_PICTURES")) fs::remove_all(folder);
    }

    void startServer() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        server = fork();
        if (server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        display = ":" + number;
    }

    // openbox on the test's server, for the tests that need a window manager.
    void startWindowManager() {
        if (!toolPresent("openbox")) GTEST_SKIP() << "openbox is missing (scripts/setup.sh installs it)";
        manager = fork();
        if (manager == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("openbox", "openbox", "--sm-disable", nullptr);
            _exit(127);
        }
        std::this_thread::sleep_for(700ms);
    }

    // The program in its folder with the arguments; uid, when given, is the user it runs as.
    void startProgram(const std::vector<std::string>& arguments, int uid = -1) {
        const std::string exe = (folder / "program" / "korvalink").string();
        program = fork();
        if (program == 0) {
            if (chdir((folder / "program").c_str()) != 0) _exit(126);
            const int err = open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
            dup2(err, 2);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", (folder / "home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (folder / "home" / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (folder / "home" / "data").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("SDL_RENDER_DRIVER", "software", 1);
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (uid >= 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(125);
            std::vector<std::string> args = {exe};
            args.insert(args.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        ASSERT_GT(program, 0);
        window.clear();
        for (int i = 0; i < 100 && window.empty(); ++i) {
            const std::string out = x("xdotool search --onlyvisible --pid " + std::to_string(program));
            window = out.substr(0, out.find('\n'));
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(window.empty()) << "no window: " << stderrText();
        x("xdotool windowfocus --sync " + window);
        std::this_thread::sleep_for(300ms);
    }

    void stopProgram() {
        if (program <= 0) return;
        kill(program, SIGTERM);
        if (waitExit(program, 5s) < 0) {
            kill(program, SIGKILL);
            waitExit(program, 1s);
        }
        program = 0;
    }

    std::string x(const std::string& command) { return run("DISPLAY=" + display + " timeout 10 " + command + " 2>/dev/null"); }
    void key(const std::string& keys) { x("xdotool key --window " + window + " " + keys); }
    void click(int px, int py) {
        x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) +
          " mousedown 1 sleep 0.15 mouseup 1");
        std::this_thread::sleep_for(250ms);
    }

    void windowSize(int& w, int& h) {
        const std::string out = x("xdotool getwindowgeometry --shell " + window);
        w = h = 0;
        std::sscanf(out.c_str() + std::min(out.size(), out.find("WIDTH=") + 6), "%d", &w);
        std::sscanf(out.c_str() + std::min(out.size(), out.find("HEIGHT=") + 7), "%d", &h);
    }

    Image picture(const std::string& name) {
        const std::string path = (folder / (name + ".png")).string();
        x("import -window " + window + " " + path);
        Image image;
        EXPECT_TRUE(loadPng(path, image)) << path;
        return image;
    }

    // Pictures until one shows what is wanted (a loaded machine answers later); the last one.
    Image pictureUntil(const std::string& name, const std::function<bool(const Image&)>& wanted,
                       std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        Image image = picture(name);
        while (!wanted(image) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(150ms);
            image = picture(name);
        }
        return image;
    }

    bool waitFor(const fs::path& path, std::chrono::milliseconds limit = 15s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(path))
            if (std::chrono::steady_clock::now() > end) return false;
            else std::this_thread::sleep_for(50ms);
        return true;
    }

    std::string stderrText() {
        std::ifstream in(folder / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The demo's picture fills the box of a window of the size it now has.
    void expectPictureFills(const std::string& name) {
        int w = 0, h = 0;
        Image image;
        Box want{}, lit{};
        const bool ok = [&] {
            const auto end = std::chrono::steady_clock::now() + 15s;
            do {
                windowSize(w, h);
                image = picture(name);
                want = pictureBox(image.width, image.height);
                lit = litBox(image);
                if (image.width == w && image.height == h && fills(lit, want)) return true;
                std::this_thread::sleep_for(150ms);
            } while (std::chrono::steady_clock::now() < end);
            return false;
        }();
        EXPECT_TRUE(ok) << name << ": window " << w << " x " << h << ", picture " << image.width << " x " << image.height
                        << ", lit " << lit.left << "," << lit.top << " to " << lit.right << "," << lit.bottom
                        << ", wanted " << want.left << "," << want.top << " to " << want.right << "," << want.bottom
                        << " (see " << folder.string() << ")";
    }

    fs::path folder;
    std::string display, window;
    pid_t server = 0, manager = 0, program = 0;
};

class PlayerWindowManagers : public PlayerWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerWindowManagers, TheDesktopViewFillsTheWindowAtEverySizeAndInFullScreen) {
    if (GetParam()) startWindowManager();
    startProgram({(folder / "games" / "demo.gba").string()});
    int w = 0, h = 0;
    windowSize(w, h);
    // 1024 x 768: the largest whole scale up to 4 whose window fits with its frame, 960 x 640.
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 640);
    expectPictureFills("start");
    x("xdotool windowsize " + window + " 700 500");
    expectPictureFills("resized");  // scale 2, black bars on all sides
    x("xdotool windowsize " + window + " 900 400");
    expectPictureFills("wide");  // scale 2 by the height, bars left and right
    key("F11");
    std::this_thread::sleep_for(500ms);
    windowSize(w, h);
    EXPECT_EQ(w, 1024) << "full screen fills the screen";
    EXPECT_EQ(h, 768);
    expectPictureFills("fullscreen");  // scale 4, 960 x 640 in the middle
    key("F11");
    std::this_thread::sleep_for(500ms);
    windowSize(w, h);
    EXPECT_EQ(w, 900) << "the window's size back";
    EXPECT_EQ(h, 400);
    // The menu over the dimmed picture, scaled to the window's height: lit rows from top to bottom.
    key("Escape");
    const Image menu = pictureUntil("menu", [](const Image& image) {
        return image.width > 0 && litBox(image).top < 10 && litBox(image).bottom > image.height - 10;
    });
    int bright = 0;
    for (int y = 0; y < menu.height; y += 2)
        for (int xx = 0; xx < menu.width; xx += 2) bright += menu.at(xx, y)[0] > 0xE0 && menu.at(xx, y)[2] > 0xE0;
    EXPECT_GT(bright, 60) << "the menu's white text over the picture";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, PlayerWindowManagers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Openbox" : "NoWindowManager"; });

TEST_F(PlayerWindow, PStopsNStepsExactlyOneFrameAndF12WritesTheScreenshots) {
    startProgram({(folder / "games" / "demo.gba").string(), "--scale", "1"});
    std::this_thread::sleep_for(1500ms);
    key("p");
    const Image paused = pictureUntil("paused", [](const Image& i) { return i.width == 240; });
    std::this_thread::sleep_for(400ms);
    const Image still = picture("still");
    EXPECT_EQ(paused.rgb, still.rgb) << "paused: the picture stands still";
    const fs::path shots[3] = {folder / "games" / "demo-001.png", folder / "games" / "demo-002.png",
                               folder / "games" / "demo-003.png"};
    key("F12");
    ASSERT_TRUE(waitFor(shots[0])) << stderrText();
    key("n");
    std::this_thread::sleep_for(300ms);
    key("F12");
    ASSERT_TRUE(waitFor(shots[1])) << stderrText();
    key("n");
    std::this_thread::sleep_for(300ms);
    key("F12");
    ASSERT_TRUE(waitFor(shots[2])) << stderrText();
    Image shot[3];
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(loadPng(shots[i].string(), shot[i]));
    EXPECT_EQ(shot[0].width, 240);
    EXPECT_EQ(shot[0].height, 160);

    // The headless runner's frames of the demo: the first screenshot is one of them, the next two its successors.
    const fs::path frames = folder / "frames";
    fs::create_directories(frames);
    fs::copy_file(folder / "games" / "demo.gba", folder / "runner.gba");
    const std::string command = std::string(KORVALINK_BINARY_DIR) + "/korvalink-run " + (folder / "runner.gba").string() +
                                " --frames 600 --screenshot-every 1 " + frames.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto same565 = [](const Image& a, const Image& b) {
        if (a.width != b.width || a.height != b.height) return false;
        for (int y = 0; y < a.height; ++y)
            for (int xx = 0; xx < a.width; ++xx)
                if (a.at565(xx, y) != b.at565(xx, y)) return false;
        return true;
    };
    int found = -1;
    for (int f = 1; f <= 598 && found < 0; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", f);
        Image frame;
        if (loadPng((frames / name).string(), frame) && same565(frame, shot[0])) found = f;
    }
    ASSERT_GT(found, 0) << "the first screenshot is a frame of the demo";
    for (int step = 1; step <= 2; ++step) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", found + step);
        Image frame;
        ASSERT_TRUE(loadPng((frames / name).string(), frame));
        EXPECT_TRUE(same565(frame, shot[step])) << "N ran exactly one frame (step " << step << " from frame " << found << ")";
    }
    // P again: the game runs on.
    key("p");
    const Image running = pictureUntil("running", [&](const Image& i) { return i.rgb != still.rgb; });
    EXPECT_NE(running.rgb, still.rgb);
}

// The Control page of the handheld view at scale 1: page rows at window y 28 + 16 r.
TEST_F(PlayerWindow, TheControlPageNamesKeysEscapeCancelsAndAKeyMappedElsewhereMoves) {
    startProgram({"--view", "handheld", "--scale", "1"});
    click(184, 92);  // Control
    constexpr uint16_t Value = 0xFD14;
    const Image page = pictureUntil("control", [](const Image& i) { return i.width == 240 && i.at565(100, 20) == 0x208E; });
    const char* const names[10] = {"X", "Z", "Bksp", "Return", "Right", "Left", "Up", "Down", "S", "A"};
    for (int r = 0; r < 10; ++r) EXPECT_TRUE(showsText(page, 130, 28 + 16 * r, names[r], Value)) << "row " << r;
    EXPECT_TRUE(showsText(page, 130, 28 + 16 * 11, "R", Value)) << "the rewind key, below Return";
    click(100, 28 + 16 * 1 + 8);  // B: "Press Button to map"
    key("Escape");
    const Image cancelled = pictureUntil("cancelled", [](const Image& i) { return i.width == 240 && i.at565(100, 120) == 0x208E; });
    EXPECT_TRUE(showsText(cancelled, 130, 28 + 16, "Z", Value)) << "nothing was mapped";
    EXPECT_TRUE(showsText(cancelled, 48, 28 + 16 * 12, "Mapping cancelled", Value));
    click(100, 28 + 16 * 1 + 8);
    key("x");
    const Image moved = pictureUntil("moved", [](const Image& i) { return i.width == 240 && i.at565(100, 120) == 0x208E; });
    EXPECT_TRUE(showsText(moved, 130, 28 + 16, "X", Value)) << "B is X now";
    EXPECT_TRUE(showsText(moved, 130, 28, "-", Value)) << "and A has no key";
    EXPECT_TRUE(showsText(moved, 48, 28 + 16 * 12, "X moved from A button", Value));
    key("Escape");  // back to the main menu, as Return does
    const Image menu = pictureUntil("menu", [](const Image& i) { return i.width == 240 && i.at565(100, 20) != 0x208E; });
    EXPECT_NE(menu.at565(100, 20), 0x208E) << "the page is gone";
}

TEST_F(PlayerWindow, RecentCartridgesSurviveARestartAndAFailedLoadKeepsTheGame) {
    startProgram({(folder / "games" / "demo.gba").string(), "--view", "handheld", "--scale", "1"});
    std::this_thread::sleep_for(800ms);
    key("ctrl+q");
    ASSERT_EQ(waitExit(program, 10s), 0) << stderrText();
    program = 0;
    std::ifstream ini(folder / "program" / "Korvalink.ini");
    const std::string kept((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find("recent=" + (folder / "games" / "demo.gba").string()), std::string::npos) << kept;

    std::ofstream((folder / "games" / "bad.gba").string()).close();  // empty: no cartridge
    startProgram({"--view", "handheld", "--scale", "1"});
    click(70, 13);  // Recent
    const Image recent = pictureUntil("recent", [](const Image& i) { return i.width == 240 && i.at565(120, 200) == 0x294C; });
    EXPECT_TRUE(showsText(recent, 18, 34, "demo.gba", 0xFFFF)) << "the demo is on the list after the restart";
    click(60, 36);  // one click: loaded and running
    EXPECT_TRUE(gameShown(pictureUntil("running", gameShown))) << "the menu is gone, the game runs";

    click(120, 120);  // the game picture: the menu
    click(56, 92);    // Load: the browser in the demo's folder, bad.gba first
    const Image browser = pictureUntil("browser", [](const Image& i) { return i.width == 240 && i.at565(120, 200) == 0x294C; });
    EXPECT_TRUE(showsText(browser, 18, 45, "bad.gba", 0xFFFF)) << "the browser starts in the last cartridge's folder";
    click(60, 47);
    const Image refused = pictureUntil("refused", [](const Image& i) { return countColour(i, 0xF945, 270, 277) > 20; });
    EXPECT_TRUE(showsText(refused, 0, 270, "Cannot load: the image is empty", 0xF945));
    click(120, 92);  // Resume: the old game is still there
    EXPECT_TRUE(gameShown(pictureUntil("again", gameShown))) << "the old game runs on";
}

TEST_F(PlayerWindow, AThirtyTwoMegabyteCartridgeRuns) {
    // The demo padded to the console's whole cartridge space.
    const fs::path big = folder / "games" / "big.gba";
    fs::copy_file(folder / "games" / "demo.gba", big);
    fs::resize_file(big, 32u << 20);
    startProgram({big.string(), "--scale", "1"});
    const Image running = pictureUntil("running", [](const Image& i) { return i.width == 240 && litBox(i).right > 200; });
    EXPECT_TRUE(fills(litBox(running), pictureBox(240, 160))) << "the game picture fills the window";
    EXPECT_EQ(stderrText().find("cannot load"), std::string::npos) << stderrText();
}

// As a user (nobody) who cannot write the cartridge's folder.
TEST_F(PlayerWindow, AUserWhoCannotWriteTheFolderIsToldTheTruth) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    constexpr int Nobody = 65534;
    fs::create_directories(folder / "home" / "config");
    for (const fs::path& p : {folder.parent_path() / folder.filename(), folder / "program", folder / "home",
                              folder / "home" / "config"})
        ::chmod(p.c_str(), 0777);
    ::chmod((folder / "program" / "korvalink").c_str(), 0755);
    ::chmod((folder / "games").c_str(), 0555);  // the cartridge's folder: read only
    ::chmod((folder / "games" / "demo.gba").c_str(), 0444);
    ASSERT_EQ(::chown((folder / "home").c_str(), Nobody, Nobody), 0);
    ::chmod(folder.c_str(), 0777);
    startProgram({(folder / "games" / "demo.gba").string(), "--view", "handheld", "--scale", "1"}, Nobody);
    std::this_thread::sleep_for(1200ms);
    // The picture at window row 50: the notice at picture (10, 10).
    key("F1");
    const auto notice = [](const Image& i) { return countColour(i, 0xF945, 59, 66) > 50; };
    const Image saved = pictureUntil("save-failed", notice);
    EXPECT_TRUE(showsText(saved, 10, 59, "Cannot save state to SLOT#1:", 0xF945));
    EXPECT_TRUE(showsText(saved, 10, 69, "permission denied", 0xF945));
    EXPECT_FALSE(fs::exists(folder / "games" / "demo.sv0"));
    std::this_thread::sleep_for(1800ms);
    key("F4");
    const Image empty = pictureUntil("empty-slot", notice);
    EXPECT_TRUE(showsText(empty, 10, 59, "No state in SLOT#2", 0xF945));
    std::this_thread::sleep_for(1800ms);
    // Leaving: the battery file goes to the per-user saves folder, and a message box says so before the window closes.
    key("ctrl+q");
    // The box: the other window at the top of the server's tree.
    std::string box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
        const std::string tree = x("xwininfo -root -children");
        const size_t list = tree.find("children:");
        for (size_t at = tree.find("0x", list == std::string::npos ? tree.size() : list); at != std::string::npos;
             at = tree.find("\n", at) == std::string::npos ? std::string::npos : tree.find("0x", tree.find("\n", at))) {
            const std::string id = std::to_string(std::strtoul(tree.c_str() + at, nullptr, 16));
            if (id != window && id != "0") box = id;
        }
        if (box.empty()) std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(box.empty()) << "a message box before the window closes: " << stderrText();
    const std::string mainWindow = window;
    window = box;
    picture("exit-box");
    EXPECT_EQ(waitExit(program, 300ms), -1) << "the program waits for the box to be read";
    x("xdotool windowfocus " + box);
    std::this_thread::sleep_for(200ms);
    key("Return");
    EXPECT_EQ(waitExit(program, 10s), 0) << stderrText();
    program = 0;
    window = mainWindow;
    EXPECT_TRUE(fs::is_regular_file(folder / "home" / "data" / "korvalink" / "saves" / "demo.crm")) << stderrText();
    EXPECT_FALSE(fs::exists(folder / "games" / "demo.crm"));
}

TEST_F(PlayerWindow, ASecondInstanceHandsItsCartridgeToTheFirst) {
    startProgram({"--view", "handheld", "--scale", "1"});
    const std::string first = window;
    const pid_t firstPid = program;
    pid_t second = fork();
    if (second == 0) {
        if (chdir((folder / "program").c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int err = open((folder / "second.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        const std::string exe = (folder / "program" / "korvalink").string(), cart = (folder / "games" / "demo.gba").string();
        execl(exe.c_str(), exe.c_str(), cart.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(waitExit(second, 15s), 0);
    // The first one runs the demo: its picture replaces the menu.
    EXPECT_TRUE(gameShown(pictureUntil("running", gameShown))) << "the first instance runs the handed cartridge";
    EXPECT_EQ(waitExit(firstPid, 100ms), -1);
    EXPECT_EQ(window, first);
}

}  // namespace
