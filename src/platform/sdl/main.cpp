// korvalink: the desktop program. Parses the command line, takes the
// single-instance lock, opens the window through the shell's start-up, runs
// the emulation thread and the window's event loop on the main thread, and
// leaves in order (thread stopped by the handshake, battery and
// configuration files written) by every way out, also those from outside:
// signals, the window destroyed, the X server gone.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cpu/cpu_run.h"
#include "frontend/desktop_options.h"
#include "frontend/battery_file.h"
#include "frontend/player.h"
#include "frontend/shell.h"
#include "platform/audio.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/sdl/audio_sdl.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_exit.h"
#include "platform/sdl/sdl_window.h"

namespace {

enum : int { ExitRan = 0, ExitStartFailed = 1, ExitBadArguments = 2 };

// Until a way out: the window's or the keys', or one from outside (then its reason).
std::string runEventLoop() {
    for (;;) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, 100)) {
            if (!sdlHandleEvent(e)) return {};
            while (SDL_PollEvent(&e))
                if (!sdlHandleEvent(e)) return {};
        }
        const std::string outside = sdlExitRequested();
        if (!outside.empty()) return outside;
        sdlPresent(false);
        sdlTakeHandOver();
    }
}

}  // namespace

int main(int argc, char** argv) {
    DesktopOptions options;
    std::string error;
    if (!desktopParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "korvalink: %s\n%s", error.c_str(), DesktopUsage);
        return ExitBadArguments;
    }
    if (options.help) {
        std::fputs(DesktopUsage, stdout);
        return ExitRan;
    }

    programFolder = shellChooseProgramFolder(platformProgramFolder());
    if (!shellLockInstance(programFolder)) {
        if (shellHandOver(programFolder, options.cartridge)) {
            std::fprintf(stderr, "korvalink: Korvalink is already running; %s\n",
                         options.cartridge.empty() ? "its window is brought to the front" : "it loads the cartridge");
            return ExitRan;
        }
        const std::string text = "Korvalink is already running (it holds " + programFolder + "/Korvalink.lock).";
        platformMessageBox("Korvalink", text.c_str());
        return ExitRan;
    }

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "korvalink: cannot open a window: %s\n", SDL_GetError());
        return ExitStartFailed;
    }
    // SDL falls back to drawing nowhere when no display server answers; a
    // window nobody sees is no window, unless that driver was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        std::fprintf(stderr, "korvalink: cannot open a window: no display (set DISPLAY or WAYLAND_DISPLAY)\n");
        SDL_Quit();
        return ExitStartFailed;
    }
    // The desktop view is the desktop program's start value; the kept choice and --view may change it.
    playerView = ViewDesktop;
    playerSettingsRead();
    batteryUseSavesFolder = true;
    quitMessages = true;
    if (options.view >= 0) playerView = uint32_t(options.view);
    sdlExitPathsStart();
    audioDevice = &SdlAudioDevice;
    sdlWindowOptions.scale = options.scale;
    sdlWindowOptions.fullscreen = options.fullscreen;
    unthrottled = options.unthrottled;
    if (options.cpu >= 0) cpuEngine = uint8_t(options.cpu);
    for (const DesktopCapture& c : options.captures) sdlAddCapture(c.frame, c.path);

    switch (emulatorInit()) {
    case ShellInitOk: break;
    case ShellInitMemoryError:
        SDL_Quit();
        return ExitStartFailed;
    case ShellInitDisplayError:
        platformMessageBox("", "Emulator initialize error!");
        SDL_Quit();
        return ExitStartFailed;
    }
    sdlEventsStart();
    // Waits on this thread (a quick save's notice, menu acknowledgements) still show what was drawn.
    waitMsHook = [] { sdlPresent(false); };
    emulationThreadStart();

    if (!options.cartridge.empty()) {
        if (shellLoadCartridge(options.cartridge, error)) {
            shellResumeGame();
        } else {
            std::fprintf(stderr, "korvalink: cannot load %s: %s\n", options.cartridge.c_str(), error.c_str());
            shellShowNotice("Cannot load: " + error);
        }
    }
    sdlPresent(true);
    const std::string outside = runEventLoop();

    // The display failing is a failure; a signal asks for the ordinary way out.
    int status = sdlDisplayFailed() ? ExitStartFailed : ExitRan;
    if (!shellQuit(error)) {
        std::fprintf(stderr, "korvalink: %s\n", error.c_str());
        status = ExitStartFailed;
    } else if (!outside.empty()) {
        std::fprintf(stderr, "korvalink: %s: leaving in order; the battery file and the settings are written\n",
                     outside.c_str());
    }
    shellUnlockInstance();
    if (!sdlDisplayFailed()) SDL_Quit();
    return status;
}
