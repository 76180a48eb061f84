// The desktop window's events: keys as SDL scancodes, game controllers (hot
// plug) as codes of their own range, the mouse's left button as the pen,
// focus, drops, and the program's own keys (Esc, P, N, Tab, F1 to F4, F11,
// F12, Ctrl+A, Ctrl+Q, Ctrl+0 to Ctrl+4; the Help page lists them).
#include "platform/sdl/sdl_events.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "cpu/cpu_state.h"
#include "frontend/file_browser.h"
#include "frontend/help_page.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/keys.h"
#include "frontend/menu.h"
#include "frontend/player.h"
#include "frontend/save_state.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "frontend/state_slots.h"
#include "frontend/touch.h"
#include "platform/sdl/sdl_window.h"
#include "sound/sound_output.h"

namespace {

// Our controller inputs by SDL's button numbers.
ControllerInput padInputFor(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadA;
    case SDL_CONTROLLER_BUTTON_B: return PadB;
    case SDL_CONTROLLER_BUTTON_X: return PadX;
    case SDL_CONTROLLER_BUTTON_Y: return PadY;
    case SDL_CONTROLLER_BUTTON_BACK: return PadBack;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadGuide;
    case SDL_CONTROLLER_BUTTON_START: return PadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadRightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadRight;
    default: return PadInputs;
    }
}

// A stick direction is held beyond this deflection and let go below the lower one.
constexpr int StickPress = 16000, StickRelease = 12000;

void stickSide(int magnitude, ControllerInput input) {
    if (magnitude >= StickPress)
        keyEvent(controllerCode(input), true);
    else if (magnitude < StickRelease)
        keyEvent(controllerCode(input), false);
}

void stickAxis(int value, ControllerInput negative, ControllerInput positive) {
    stickSide(-value, negative);
    stickSide(value, positive);
}

void openController(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex))
        std::fprintf(stderr, "korvalink: game controller \"%s\" connected\n", SDL_GameControllerName(pad));
}

void closeController(SDL_JoystickID id) {
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(id);
    if (!pad) return;
    SDL_GameControllerClose(pad);
    // Whatever it held is let go.
    for (int p = 0; p < PadInputs; ++p) keyEvent(controllerCode(ControllerInput(p)), false);
}

// The keys really held, from SDL's own state, before a game resumes.
void pollHeld() {
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    for (int code = 1; code < count && code < 0x10000; ++code) keysSetHeld(uint16_t(code), state[code] != 0);
    bool padHeld[PadInputs] = {};
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        SDL_GameController* pad = SDL_IsGameController(i) ? SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)) : nullptr;
        if (!pad) continue;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            const ControllerInput input = padInputFor(b);
            if (input != PadInputs && SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) padHeld[input] = true;
        }
        const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
        padHeld[PadStickLeft] |= x <= -StickPress;
        padHeld[PadStickRight] |= x >= StickPress;
        padHeld[PadStickUp] |= y <= -StickPress;
        padHeld[PadStickDown] |= y >= StickPress;
    }
    for (int p = 0; p < PadInputs; ++p) keysSetHeld(controllerCode(ControllerInput(p)), padHeld[p]);
}

// KORVALINK_NO_MESSAGE_BOX set: the message-box service is taken as failing (the tests' way to reach the fallback).
bool aboutBoxFails() { return SDL_getenv("KORVALINK_NO_MESSAGE_BOX") != nullptr; }

// F12: the game picture beside the battery file, and a notice that says where (or why not).
void screenshot() {
    const std::string battery = batteryPath.empty() ? replaceExtension("crm") : batteryPath;
    const std::string path = playerScreenshotPath(battery);
    const bool written = !path.empty() && sdlWriteScreenshot(path);
    if (written) std::fprintf(stderr, "korvalink: screenshot %s\n", path.c_str());
    sdlShowNotice(written ? "Screenshot " + menuFileName(path) : "Cannot write a screenshot", !written);
}

void showAbout() {
    shellPauseForMenu(0);
    std::string text;
    for (int i = 0; i < AboutLineCount; ++i) text += std::string(i ? "\n" : "") + AboutLines[i];
    // Where the system cannot show a box, the menu shows the same lines as a page of its own.
    if (aboutBoxFails() || SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "About Korvalink", text.c_str(), nullptr) != 0) {
        if (RunState.load() == NoCartridge || RunState.load() == Loaded || RunState.load() == Paused) aboutPageOpen();
    }
}

// The program's own keys; true when the key was one of them.
bool programKey(const SDL_KeyboardEvent& key, bool& quit) {
    const bool ctrl = key.keysym.mod & KMOD_CTRL;
    const SDL_Scancode code = key.keysym.scancode;
    if (ctrl && code == SDL_SCANCODE_Q) {
        quit = true;
        return true;
    }
    if (ctrl && code == SDL_SCANCODE_A) {
        showAbout();
        return true;
    }
    if (ctrl && code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_4) {
        shellSetFrameSkip(uint32_t(code - SDL_SCANCODE_1 + 1));
        return true;
    }
    if (ctrl && code == SDL_SCANCODE_0) {
        shellSetFrameSkip(0);
        return true;
    }
    if (code == SDL_SCANCODE_ESCAPE) {
        if (captureActive) controlCancelCapture();
        else shellEscape();
        return true;
    }
    // P and N, unless the key map gives them to the game.
    const bool gameShown = RunState.load() == Running || shellKeyPaused;
    if (gameShown && !captureActive && !ctrl && (code == SDL_SCANCODE_P || code == SDL_SCANCODE_N) &&
        keysBitsFor(uint16_t(code)) == 0) {
        if (code == SDL_SCANCODE_P) shellTogglePause();
        else shellFrameAdvance();
        return true;
    }
    if (code == SDL_SCANCODE_F12) {
        if (gameShown && !key.repeat) screenshot();
        return true;
    }
    // Keypad minus and plus: the volume by a tenth; M (unless the game has it): mute.
    const bool mute = code == SDL_SCANCODE_M && !ctrl && !captureActive && keysBitsFor(uint16_t(code)) == 0;
    if (code == SDL_SCANCODE_KP_MINUS || code == SDL_SCANCODE_KP_PLUS || mute) {
        if (mute) {
            if (key.repeat) return true;
            soundMuteToggle();
        } else {
            soundVolumeStep(code == SDL_SCANCODE_KP_PLUS ? 10 : -10);
        }
        playerSettingsWrite();
        sdlShowNotice(soundMute ? std::string("Sound muted") : "Volume " + std::to_string(soundVolume) + "%", false);
        if (RunState.load() == SoundPage) drawSoundPage();
        return true;
    }
    if (code == SDL_SCANCODE_TAB) {
        fastForward = true;
        return true;
    }
    // F1 and F2 save to slot 1 and 2, F3 and F4 load them, while a game runs.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F4) {
        if (!key.repeat && RunState.load() == Running) quickStateAction(6 + int(code - SDL_SCANCODE_F1));
        return true;
    }
    // Shift+1 to Shift+9 save to slots 1 to 9 and Alt+1 to Alt+9 load them, while a game runs.
    const bool shift = key.keysym.mod & KMOD_SHIFT, alt = key.keysym.mod & KMOD_ALT;
    if ((shift || alt) && !ctrl && code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9 && RunState.load() == Running) {
        if (!key.repeat) slotStateAction(!alt, int(code - SDL_SCANCODE_1));
        return true;
    }
    if (code == SDL_SCANCODE_F11) {
        sdlToggleFullscreen();
        return true;
    }
    return false;
}

// The file browser's keys; false for a key it does not take.
bool browserHostKey(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_UP: return browserKey(BrowserUp);
    case SDL_SCANCODE_DOWN: return browserKey(BrowserDown);
    case SDL_SCANCODE_PAGEUP: return browserKey(BrowserPageUp);
    case SDL_SCANCODE_PAGEDOWN: return browserKey(BrowserPageDown);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return browserKey(BrowserEnter);
    case SDL_SCANCODE_BACKSPACE: return browserKey(BrowserBack);
    default: return false;
    }
}

// The settings pages' row keys; 0 when the program is to end.
int pageKey(SDL_Scancode code) {
    if (RunState.load() == FileBrowser) {
        browserHostKey(code);
        return 1;
    }
    switch (code) {
    case SDL_SCANCODE_UP: pageKeyUp(); return 1;
    case SDL_SCANCODE_DOWN: pageKeyDown(); return 1;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return pageKeyEnter();
    default: return 1;
    }
}

void dropped(const char* file) {
    std::string error;
    const std::string path = file;
    if (shellLoadCartridge(path, error)) {
        shellResumeGame();
        return;
    }
    std::fprintf(stderr, "korvalink: cannot load %s: %s\n", path.c_str(), error.c_str());
    if (RunState.load() != Running)
        shellShowNotice("Cannot load: " + error);
    else
        sdlShowNotice("Cannot load: " + error, true);
}

}  // namespace

void sdlTakeHandOver() {
    std::string cartridge;
    if (!shellTakeRequest(programFolder, cartridge)) return;
    sdlRaiseWindow();
    if (!cartridge.empty()) dropped(cartridge.c_str());
}

void sdlEventsStart() {
    keysPollHeld = pollHeld;
    rewindKeyHeld = [](bool held) {
        if (!shellRewindHold(held) && held) sdlShowNotice("Nothing to rewind", true);
    };
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) openController(i);
}

bool sdlHandleEvent(const SDL_Event& e) {
    bool quit = false;
    switch (e.type) {
    case SDL_QUIT: return false;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: shellFocusLost(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: shellFocusGained(); break;
        case SDL_WINDOWEVENT_CLOSE: return false;
        default: break;
        }
        sdlPresent(true);
        break;
    case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (!programKey(e.key, quit)) {
            const bool capturing = captureActive;
            keyEvent(uint16_t(e.key.keysym.scancode), true);
            if (!capturing && RunState.load() != Running && pageKey(e.key.keysym.scancode) == 0) quit = true;
        }
        break;
    case SDL_KEYUP:
        if (e.key.keysym.scancode == SDL_SCANCODE_TAB) fastForward = false;
        keyEvent(uint16_t(e.key.keysym.scancode), false);
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
            int x, y;
            if (sdlWindowToProgram(e.button.x, e.button.y, x, y) && tapDispatch(x, y) == 0) quit = true;
        }
        break;
    case SDL_MOUSEWHEEL: {
        // Three rows a notch; the wheel turned away from the user scrolls up.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches) browserScroll(-3 * notches);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
        // A touch screen: the finger is the pen (the mouse clicks SDL makes of it are left out above).
        if (e.type == SDL_FINGERUP) {
            if (RunState.load() == Running) tapPenUp();
            break;
        }
        SDL_Window* touched = SDL_GetWindowFromID(e.tfinger.windowID);
        if (!touched) break;
        int width = 0, height = 0, x, y;
        SDL_GetWindowSize(touched, &width, &height);
        if (sdlWindowToProgram(int(e.tfinger.x * float(width)), int(e.tfinger.y * float(height)), x, y) &&
            tapDispatch(x, y) == 0)
            quit = true;
        break;
    }
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && RunState.load() == Running) tapPenUp();
        break;
    case SDL_DROPFILE:
        dropped(e.drop.file);
        SDL_free(e.drop.file);
        break;
    case SDL_CONTROLLERDEVICEADDED: openController(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: closeController(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const ControllerInput input = padInputFor(e.cbutton.button);
        if (input != PadInputs) keyEvent(controllerCode(input), e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickAxis(e.caxis.value, PadStickLeft, PadStickRight);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stickAxis(e.caxis.value, PadStickUp, PadStickDown);
        break;
    default:
        if (e.type == sdlPublishEvent) sdlPresent(false);
        break;
    }
    return !quit;
}
