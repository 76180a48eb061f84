#include "frontend/debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/paths.h"

namespace {
std::FILE* logFile;
}

bool debugLogOpenAt(const std::string& path) {
    debugLogClose();
    logFile = std::fopen(path.c_str(), "w");
    return logFile != nullptr;
}

bool debugLogOpen() { return debugLogOpenAt(platformProgramFolder() + "/gbaDebug.txt"); }

void debugLogClose() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void debugLog(const char* format, ...) {
    if (!logFile) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fflush(logFile);
}
