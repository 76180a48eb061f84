// The signal handlers and the X server's error handlers of the desktop
// program. The X library is the one SDL has loaded: its handler setters are
// looked up there, so nothing here needs it when SDL drives another display.
#include "platform/sdl/sdl_exit.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "frontend/shell.h"

namespace {

volatile std::sig_atomic_t signalSeen = 0;
std::atomic<bool> displayFailed{false};
char displayError[256];  // written once, before displayFailed is set

void onSignal(int number) { signalSeen = number; }

const char* signalText(int number) {
    switch (number) {
    case SIGINT: return "SIGINT received";
    case SIGTERM: return "SIGTERM received";
    case SIGHUP: return "SIGHUP received";
    case SIGQUIT: return "SIGQUIT received";
    default: return "a signal received";
    }
}

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
using XIOErrorHandlerFn = int (*)(Display*);
using XGetErrorTextFn = int (*)(Display*, int, char*, int);
XGetErrorTextFn getErrorText;

// An error the server reports about a request (a window another program
// destroyed): the program leaves in order; the error itself is harmless now.
int onXError(Display* display, XErrorEvent* event) {
    if (!displayFailed.load()) {
        char text[96] = "";
        if (getErrorText) getErrorText(display, event->error_code, text, sizeof text);
        std::snprintf(displayError, sizeof displayError,
                      "the X server reported an error (%s, request %u), as when the window is destroyed from outside",
                      text[0] ? text : "unknown", unsigned(event->request_code));
        displayFailed.store(true);
    }
    return 0;
}

// The connection is gone: nothing more can be asked of the display, and the X
// library ends the program when this returns, so the save is kept here.
int onXConnectionLost(Display*) {
    std::string error;
    const bool saved = shellQuitWithoutDisplay(error);
    std::fprintf(stderr,
                 "korvalink: the connection to the X server was lost (the window's client was killed or the server "
                 "ended): %s\n",
                 saved ? "leaving in order; the battery file and the settings are written" : error.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void startXHandlers() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using SetError = XErrorHandlerFn (*)(XErrorHandlerFn);
    using SetIOError = XIOErrorHandlerFn (*)(XIOErrorHandlerFn);
    getErrorText = reinterpret_cast<XGetErrorTextFn>(dlsym(x11, "XGetErrorText"));
    if (auto setError = reinterpret_cast<SetError>(dlsym(x11, "XSetErrorHandler"))) setError(onXError);
    if (auto setIOError = reinterpret_cast<SetIOError>(dlsym(x11, "XSetIOErrorHandler"))) setIOError(onXConnectionLost);
}

}  // namespace

void sdlExitPathsStart() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
    startXHandlers();
}

std::string sdlExitRequested() {
    if (const int number = signalSeen) return signalText(number);
    if (displayFailed.load()) return displayError;
    return {};
}

bool sdlDisplayFailed() { return displayFailed.load(); }
