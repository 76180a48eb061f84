/*
 * Starts a private Xvfb as a child process and hands it out only after two checks: it has written
 * to the pipe given to -displayfd, and xdotool can query the display. A failed attempt is stopped
 * and reaped before the next number is tried. The caller owns the returned server and ends it with
 * xvfbStop.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool exitedWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // An error from waitpid also counts as exited, as there is no child left to wait for.
        if (r == pid || r < 0) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

bool serverAnswers(const std::string& name) {
    const std::string line = "DISPLAY=" + name + " timeout 5 xdotool getmouselocation >/dev/null 2>&1";
    for (int i = 0; i < 20; ++i) {
        if (std::system(line.c_str()) == 0) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

}  // namespace

XvfbServer xvfbStart(const char* screen, int seed) {
    XvfbServer server;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Stays within 100 to 899 for a positive product: process 5000 with seed 1 tries 300, then
        // 431.
        const int number = 100 + int((getpid() * seed + attempt * 131) % 800);
        const std::string name = ":" + std::to_string(number);
        int fds[2];
        if (pipe(fds) != 0) return server;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // If execlp fails, the child must leave here, or it would run on as a second copy of
            // the test.
            _exit(127);
        }
        // With the parent's write end closed, a child that dies early ends the poll at once
        // instead of after 10 seconds.
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char written[16] = {};
        if (poll(&p, 1, 10000) == 1) (void)!read(fds[0], written, sizeof written - 1);
        close(fds[0]);
        server.pid = pid;
        if (written[0] != '\0' && serverAnswers(name)) {
            server.display = name;
            return server;
        }
        xvfbStop(server);  // taken, or not ours to use
    }
    return server;
}

void xvfbStop(XvfbServer& server) {
    if (server.pid <= 0) return;
    kill(server.pid, SIGTERM);
    if (!exitedWithin(server.pid, 5s)) {
        kill(server.pid, SIGKILL);
        exitedWithin(server.pid, 1s);
    }
    server.pid = -1;
}
