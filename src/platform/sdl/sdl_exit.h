// The ways the desktop program is ended from outside, all turned into the
// orderly quit: the signals SIGINT, SIGTERM, SIGHUP and SIGQUIT, an error
// the X server reports (the window destroyed by another program), and the
// connection to the X server lost (the window's client killed, the server
// ended), which leaves in order without touching the display.
#pragma once

#include <string>

// Installs the signal handlers and, when SDL drives an X display, the X
// error handlers; after SDL_Init.
void sdlExitPathsStart();
// Why the program is to end ("SIGHUP received", the X error), or empty while nothing asks it to.
std::string sdlExitRequested();
// Whether the X server reported an error: the window is gone, and SDL's own
// shut-down would only meet more errors.
bool sdlDisplayFailed();
