// An X server of a test's own for the tests that drive a real window: Xvfb
// on a display number of its own, used only once it answers.
#pragma once

#include <sys/types.h>

#include <string>

struct XvfbServer {
    pid_t pid = -1;
    std::string display;  // ":N"; empty when no server could be started
};

// Starts Xvfb with one screen of the given geometry ("1024x768x24"). The
// numbers tried come from the process id and seed, above 100, since low
// numbers are left to the machine's own servers, whose sockets may linger;
// a number that is taken, or whose server does not answer, is given up.
XvfbServer xvfbStart(const char* screen, int seed);
// Ends the server (SIGTERM, then SIGKILL if it lingers).
void xvfbStop(XvfbServer& server);
