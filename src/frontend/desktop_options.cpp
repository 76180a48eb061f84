/*
 * Turns the command line into a DesktopOptions record in one pass from left to right. Options that
 * take a value read it from the next argument; an argument that is no option names the cartridge.
 * The first mistake ends the parse with false and a line in error, while options read before it
 * stay set, so the record is complete only after true. parseCount checks the numbers for the scale
 * and capture options.
 */
#include "frontend/desktop_options.h"

#include <cerrno>
#include <cstdlib>

#include "cpu/cpu_run.h"

const char* const DesktopUsage =
    "usage: korvalink [CARTRIDGE] [options]\n"
    "  --scale N             window scale 1 to 8 (default: the largest up to 4 that fits the desktop)\n"
    "  --fullscreen          start in full screen (F11 switches)\n"
    "  --view desktop|handheld  the game picture alone, or the handheld's screen (kept, as the Video page's choice)\n"
    "  --unthrottled         run as fast as the host allows instead of at the console's speed\n"
    "  --cpu CPU             interpreter, recompiler (the default on x86-64) or check (both in lockstep, every\n"
    "                        block compared; slow); builds without the recompiler run the interpreter\n"
    "  --capture FRAME:FILE  write the window's picture to FILE (PNG) once game frame FRAME is shown; repeatable\n"
    "  --help                this text\n";

namespace {

// Takes plain decimal digits up to limit and leaves value alone on failure. The first-digit test
// is needed because strtoull skips spaces and accepts a sign, turning "-1" into a huge number.
// errno catches overflow, and *end catches trailing text, as in "8x".
bool parseCount(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > limit) return false;
    value = v;
    return true;
}

}  // namespace

bool desktopParseOptions(int argc, const char* const* argv, DesktopOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--unthrottled") {
            options.unthrottled = true;
        } else if (arg == "--view") {
            // A missing value becomes an empty string, which fails the test below and so gets the
            // option's own message.
            const std::string value = hasValue ? argv[++i] : "";
            if (value != "desktop" && value != "handheld") {
                error = "--view takes desktop or handheld";
                return false;
            }
            options.view = value == "desktop" ? 0 : 1;
        } else if (arg == "--cpu") {
            const std::string value = hasValue ? argv[++i] : "";
            if (value != "interpreter" && value != "recompiler" && value != "check") {
                error = "--cpu takes interpreter, recompiler or check";
                return false;
            }
            options.cpu = value == "interpreter" ? CpuInterpreter : value == "recompiler" ? CpuRecompiler : CpuCheck;
        } else if (arg == "--scale") {
            uint64_t n = 0;
            if (!hasValue || !parseCount(argv[++i], 8, n) || n == 0) {
                error = "--scale takes a whole number from 1 to 8";
                return false;
            }
            options.scale = int(n);
        } else if (arg == "--capture") {
            const std::string value = hasValue ? argv[++i] : "";
            // For "60:out.png" colon is 2, frame is 60 and the file is "out.png". Only the first
            // colon splits, so the file name may hold others; "60:" is refused because nothing
            // follows it.
            const size_t colon = value.find(':');
            uint64_t frame = 0;
            if (colon == std::string::npos || !parseCount(value.substr(0, colon), 0xFFFFFFFF, frame) || frame == 0 ||
                colon + 1 == value.size()) {
                error = "--capture takes FRAME:FILE, FRAME from 1";
                return false;
            }
            options.captures.push_back({uint32_t(frame), value.substr(colon + 1)});
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this branch and is taken as a cartridge name.
            error = "unknown option " + arg;
            return false;
        } else if (options.cartridge.empty()) {
            options.cartridge = arg;
        } else {
            error = "only one cartridge can be given";
            return false;
        }
    }
    return true;
}
