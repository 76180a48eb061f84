// The desktop program's command line:
//   korvalink [CARTRIDGE] [--scale N] [--fullscreen] [--view desktop|handheld] [--unthrottled]
//             [--cpu interpreter|recompiler|check] [--capture FRAME:FILE]...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DesktopCapture {
    uint32_t frame;  // counted from 1 at the first vertical blank after start-up
    std::string path;
};

struct DesktopOptions {
    std::string cartridge;
    int scale = 0;  // 0: the largest that fits
    bool fullscreen = false;
    bool unthrottled = false;
    bool help = false;
    int view = -1;  // -1: the kept choice; else ViewDesktop or ViewHandheld
    int cpu = -1;   // -1: the build's default; else a CpuEngine
    std::vector<DesktopCapture> captures;
};

extern const char* const DesktopUsage;

// False with a one-line reason in error for a bad command line.
bool desktopParseOptions(int argc, const char* const* argv, DesktopOptions& options, std::string& error);
