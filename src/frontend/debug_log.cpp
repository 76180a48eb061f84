/*
 * Keeps one log stream in logFile: opening replaces it, closing clears it, and debugLog returns at
 * once while it is null. Opening also routes the game's debug-print lines here through
 * debugPrintSink, and debugLogPrintLine tags them with their level.
 */
#include "frontend/debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "bus/debug_print.h"
#include "platform/file_io.h"
#include "platform/paths.h"

bool debugPrintToStderr;

namespace {
std::FILE* logFile;
}

bool debugLogOpenAt(const std::string& path) {
    debugLogClose();
    debugPrintSink = debugLogPrintLine;
    std::string error;
    logFile = fileOpenStream(path, error);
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
    // Flushed on every call so that the lines survive a crash of the program.
    std::fflush(logFile);
}

void debugLogPrintLine(uint32_t level, const char* line) {
    // The longest numbered tag, "[LEVEL 4294967295]", takes 19 bytes with its terminator.
    char tag[24];
    const char* name = debugPrintLevelName(level);
    if (name)
        std::snprintf(tag, sizeof tag, "[%s]", name);
    else
        std::snprintf(tag, sizeof tag, "[LEVEL %u]", level);
    debugLog("%s %s\n", tag, line);
    if (debugPrintToStderr) std::fprintf(stderr, "%s %s\n", tag, line);
}
