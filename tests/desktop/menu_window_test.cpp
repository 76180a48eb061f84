// The overlay menu in a real window, used as a person uses it: Xvfb, the
// mouse moved and clicked with xdotool, and pictures of the window taken with
// ImageMagick's import. A new user finds the demo in the file browser, runs
// it, clicks the game picture to get the menu back and sees "Resume" over the
// dimmed game; Cancel in the browser keeps the loaded game. The main menu's
// three states are compared with reference pictures kept beside this file
// (tests/desktop/reference), with a small tolerance.
#include <gtest/gtest.h>

#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool white(int x, int y) const {
        const uint8_t* p = at(x, y);
        return p[0] > 0xF0 && p[1] > 0xF0 && p[2] > 0xF0;
    }
};

bool loadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

std::string shell(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    return out;
}

bool toolPresent(const char* tool) { return !shell(std::string("command -v ") + tool + " 2>/dev/null").empty(); }

// The window at scale 1: display rows 26 to 319 (back-buffer rows 28 to 321), 240 columns.
enum : int { WindowWidth = 240, WindowHeight = 294 };

// Pixels whose colour differs by more than a small step in some channel.
int differingPixels(const Image& a, const Image& b, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 12) {
                    ++count;
                    break;
                }
    return count;
}

// Window rows of the paused picture (back-buffer rows 77 to 236), and of the
// cartridge lines that cover its last rows.
enum : int { PictureTop = 49, CartLinesTop = 195, PictureBottom = 209 };

// Brighter than anything the dimmed picture holds.
bool bright(const Image& image, int x, int y) {
    const uint8_t* p = image.at(x, y);
    return p[0] > 0x60 || p[1] > 0x60 || p[2] > 0x60;
}

// Lit pixels where the menu's title stands (window rows 32 to 47, right of
// column 160): above the game picture, cleared while the game runs.
int titlePixels(const Image& image) {
    int lit = 0;
    for (int py = 32; py < 48; ++py)
        for (int px = 160; px < 240; ++px) lit += image.at(px, py)[2] > 0x40;
    return lit;
}

bool insideAButton(int px, int py) {
    const int left[3] = {32, 96, 160}, top[2] = {68, 132};
    for (int l : left)
        for (int t : top)
            if (px >= l && px < l + 48 && py >= t && py < t + 48) return true;
    return false;
}

class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!toolPresent(tool)) GTEST_SKIP() << tool << " is missing: the window tests need xvfb, xdotool and imagemagick";
        home = fs::temp_directory_path() / ("korvalink-menu-window-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "games");
        fs::copy_file(fs::path(KORVALINK_ROM_DIR) / "demo.gba", home / "games" / "demo.gba");
        // The program keeps its settings, log and instance lock beside itself: a copy of its own.
        fs::create_directories(home / "program");
        fs::copy_file(fs::path(KORVALINK_BINARY_DIR) / "korvalink", home / "program" / "korvalink");
        shots = home.string() + "-shots";
        fs::remove_all(shots);
        fs::create_directories(shots);
        startServer();
    }

    void TearDown() override {
        stopProgram();
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        fs::remove_all(home);
        if (!HasFailure()) fs::remove_all(shots);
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
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr);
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

    void startProgram(const std::vector<std::string>& arguments = {}) {
        const std::string exe = (home / "program" / "korvalink").string();
        program = fork();
        if (program == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("SDL_RENDER_DRIVER", "software", 1);
            std::vector<std::string> args = {exe, "--scale", "1", "--view", "handheld"};
            args.insert(args.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        ASSERT_GT(program, 0);
        const std::string out = x("xdotool search --sync --onlyvisible --pid " + std::to_string(program));
        window = out.substr(0, out.find('\n'));
        ASSERT_FALSE(window.empty()) << "no window";
        std::this_thread::sleep_for(500ms);
    }

    void stopProgram() {
        if (program <= 0) return;
        kill(program, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (waitpid(program, nullptr, WNOHANG) == program) {
                program = 0;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        program = 0;
    }

    std::string x(const std::string& command) { return shell("DISPLAY=" + display + " " + command + " 2>/dev/null"); }

    // A click at window position (x, y), then time for the program to draw.
    void click(int px, int py, std::chrono::milliseconds settle = 400ms) {
        x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
        std::this_thread::sleep_for(settle);
    }

    Image picture(const std::string& name) {
        const std::string path = (shots / (name + ".png")).string();
        x("import -window " + window + " " + path);
        Image image;
        EXPECT_TRUE(loadPng(path, image)) << "no picture " << path;
        EXPECT_EQ(image.width, WindowWidth);
        EXPECT_EQ(image.height, WindowHeight);
        if (image.width != WindowWidth || image.height != WindowHeight) image = Image{WindowWidth, WindowHeight,
                                                                                      std::vector<uint8_t>(WindowWidth * WindowHeight * 3)};
        return image;
    }

    static Image reference(const std::string& name) {
        Image image;
        EXPECT_TRUE(loadPng(std::string(KORVALINK_SOURCE_DIR) + "/tests/desktop/reference/" + name + ".png", image)) << name;
        return image;
    }

    // The window shows the reference in rows [top, bottom), all but a few pixels.
    void expectLike(const Image& shown, const std::string& name, int top = 0, int bottom = WindowHeight) {
        const Image ref = reference(name);
        ASSERT_EQ(ref.width, WindowWidth);
        ASSERT_EQ(ref.height, WindowHeight);
        EXPECT_LE(differingPixels(shown, ref, top, bottom), (bottom - top) * WindowWidth / 200)
            << "the window differs from reference " << name << " (see " << shots.string() << ")";
    }

    // The paused main menu: around the game picture the page is the
    // reference's; over it, the bright pixels (icons, labels, cartridge
    // lines) are the reference's; behind them, the dimmed game: dark greys
    // (red = blue, green twice as much), not all black.
    void expectPausedMenu(const Image& paused) {
        expectLike(paused, "menu-paused", 0, PictureTop);
        expectLike(paused, "menu-paused", PictureBottom, WindowHeight);
        const Image ref = reference("menu-paused");
        int brightDiffers = 0, grey = 0, colour = 0;
        for (int py = PictureTop; py < PictureBottom; ++py)
            for (int px = 0; px < WindowWidth; ++px) {
                brightDiffers += bright(paused, px, py) != bright(ref, px, py);
                if (insideAButton(px, py) || py >= CartLinesTop) continue;
                const uint8_t* p = paused.at(px, py);
                const int r = p[0] >> 3, g = p[1] >> 2, b = p[2] >> 3;
                if (r == b && r <= 7 && (g == 2 * r || g == 2 * r + 1))
                    grey += r > 0;
                else
                    ++colour;
            }
        EXPECT_LE(brightDiffers, 10) << "icons, labels and cartridge lines as in the reference (see " << shots.string() << ")";
        EXPECT_GT(grey, 2000) << "the paused picture shows dimmed";
        EXPECT_LT(colour, 40) << "only dark grey behind the buttons";
    }

    // Loads the demo through the browser: Load, the "games" folder, "demo.gba".
    void loadDemoThroughBrowser() {
        click(56, 92);
        const Image browser = picture("browser");
        // The browser's panel fills the page; the parent row is highlighted.
        const uint8_t* panel = browser.at(120, 200);
        EXPECT_TRUE(panel[0] > 0x20 && panel[0] < 0x38 && panel[2] > 0x50 && panel[2] < 0x70) << "no browser panel";
        click(60, 47);  // games/
        click(60, 47);  // demo.gba
    }

    fs::path home, shots;
    std::string display, window;
    pid_t server = 0, program = 0;
};


}  // namespace

TEST_F(MenuWindow, FindPlayPauseAndResume) {
    startProgram();
    const Image start = picture("no-cartridge");
    expectLike(start, "menu-no-cartridge");
    EXPECT_GT(titlePixels(start), 100) << "the title is shown";

    // One click on the cartridge in the browser loads it and runs it: the game
    // picture replaces the menu at its place (display row 76, window row 50).
    loadDemoThroughBrowser();
    std::this_thread::sleep_for(1500ms);
    const Image running = picture("running");
    int lit = 0;
    for (int py = 50; py < 210; py += 4)
        for (int px = 0; px < 240; px += 4) lit += running.at(px, py)[0] + running.at(px, py)[1] + running.at(px, py)[2] > 60;
    EXPECT_GT(lit, 600) << "the game picture is shown";
    EXPECT_EQ(titlePixels(running), 0) << "the menu is gone";

    // A click on the game picture brings the menu back, paused.
    click(120, 150);
    expectPausedMenu(picture("paused"));
    const Image paused = picture("paused-again");
    const Image ref = reference("menu-paused");
    // The Run button reads "Resume": its white label pixels are the reference's.
    int labelDiffers = 0, labelPixels = 0;
    for (int py = 100; py < 112; ++py)
        for (int px = 96; px < 144; ++px) {
            labelPixels += ref.white(px, py);
            labelDiffers += paused.white(px, py) != ref.white(px, py);
        }
    EXPECT_GT(labelPixels, 60);
    EXPECT_EQ(labelDiffers, 0) << "the Run button reads Resume";
    // And the labels of the loaded menu's "Run" are not what it shows.
    const Image loadedRef = reference("menu-loaded");
    int runDiffers = 0;
    for (int py = 100; py < 112; ++py)
        for (int px = 96; px < 144; ++px) runDiffers += paused.white(px, py) != loadedRef.white(px, py);
    EXPECT_GT(runDiffers, 20);

    // Resume runs the game again.
    click(120, 92, 1000ms);
    EXPECT_EQ(titlePixels(picture("resumed")), 0) << "the menu is gone again";
}

TEST_F(MenuWindow, CancelInTheBrowserKeepsTheGame) {
    // A cartridge on the command line starts at once; a click on its picture pauses it.
    startProgram({(home / "games" / "demo.gba").string()});
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(titlePixels(picture("running")), 0) << "the game runs";
    click(120, 150);
    expectPausedMenu(picture("paused"));

    click(56, 92);  // Load: the browser, in the cartridge's folder
    const Image browser = picture("browser");
    // Its list holds the parent row (highlighted) and the demo: white text on row 1.
    int text = 0;
    for (int py = 43; py < 52; ++py)
        for (int px = 18; px < 80; ++px) text += browser.white(px, py);
    EXPECT_GT(text, 20) << "demo.gba is listed";
    click(200, 263);  // Cancel
    expectPausedMenu(picture("after-cancel"));
    click(120, 92, 1500ms);  // Resume still works
    EXPECT_EQ(titlePixels(picture("resumed")), 0) << "the game runs again";
}

TEST_F(MenuWindow, BrowserScrollsWithTheWheelAndTheKeys) {
    for (int i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%02d.gba", i);
        std::FILE* f = std::fopen((home / "games" / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    startProgram({(home / "games" / "demo.gba").string()});
    std::this_thread::sleep_for(800ms);
    click(120, 150);  // pause
    click(56, 92);    // Load: the games folder, 32 entries, 20 shown
    const Image top = picture("browser-top");
    // The wheel turned towards the user scrolls down: the list changes, its first row is no longer the parent's.
    x("xdotool mousemove --window " + window + " 120 120 click 5");
    std::this_thread::sleep_for(400ms);
    const Image scrolled = picture("browser-scrolled");
    EXPECT_GT(differingPixels(top, scrolled, 32, 252), 300) << "the list moved";
    // The highlight follows the keys: Down twice moves it two rows.
    x("xdotool mousemove --window " + window + " 120 120 click 4 click 4 click 4 click 4");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(differingPixels(top, picture("browser-back"), 0, WindowHeight), 0) << "the wheel back to the top";
    x("xdotool key Down key Down");
    std::this_thread::sleep_for(400ms);
    const Image moved = picture("browser-moved");
    // Row 0 (window rows 32 to 42) loses the highlight, row 2 (54 to 64) has it.
    const auto highlighted = [](const Image& image, int row) {
        const uint8_t* p = image.at(230, 33 + row * 11);
        return p[2] > 0xB0 && p[0] < 0x70;
    };
    EXPECT_TRUE(highlighted(top, 0));
    EXPECT_FALSE(highlighted(moved, 0));
    EXPECT_TRUE(highlighted(moved, 2));
    // Escape leaves the browser: the paused menu again.
    x("xdotool key Escape");
    std::this_thread::sleep_for(400ms);
    expectPausedMenu(picture("after-escape"));
}
