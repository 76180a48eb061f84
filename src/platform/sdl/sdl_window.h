// The desktop window over SDL: what the program's entry, its event handling
// and the display service share. Everything here runs on the main thread
// unless it says otherwise.
#pragma once

#include <cstdint>
#include <string>

struct SdlWindowOptions {
    int scale = 0;            // 0: the largest whole scale up to 4 that fits the desktop (a larger one is made to fit)
    bool fullscreen = false;  // start in full screen
};
extern SdlWindowOptions sdlWindowOptions;

// The display rows the window shows: the program never draws above row 26.
enum : int { ShownTop = 26, ShownRows = 320 - ShownTop, ShownColumns = 240 };

// Uploads the newest published surface, if any, and presents it (turned a
// quarter while the game picture is drawn turned); writes a pending window
// capture. Also redraws after the window was exposed or resized.
void sdlPresent(bool force);
void sdlToggleFullscreen();
// Brings the window to the front (restored if it was minimised).
void sdlRaiseWindow();
// A window pixel to the program's window coordinates (display column, display
// row - 26), turned back while the picture is shown turned; false outside.
bool sdlWindowToProgram(int wx, int wy, int& x, int& y);
// Whether a window pixel lies on the game picture that the desktop view shows alone.
bool sdlPictureHit(int wx, int wy);
// Writes the last game picture (240 x 160) to path as PNG; false if there is none or it cannot be written.
bool sdlWriteScreenshot(const std::string& path);
// A short notice over the top of the picture for two seconds (in the warning colour when warning is set).
void sdlShowNotice(const std::string& text, bool warning);
// Writes the window's pixels to path once the game frame has been presented.
void sdlAddCapture(uint32_t frame, const std::string& path);
// Whether every capture asked for has been written (or failed, said on stderr).
bool sdlCapturesDone();
// The SDL event type that tells the main loop a surface was published (any thread may push it).
extern uint32_t sdlPublishEvent;
