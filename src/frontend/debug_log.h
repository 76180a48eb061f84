// The debug log "gbaDebug.txt": cartridge and state events, one line each,
// and the lines that games print through the debug-print port.
#pragma once

#include <cstdint>
#include <string>

// Opens (truncates) the log in the program's folder.
bool debugLogOpen();
// Opens (truncates) the log at the given path instead. Either also makes
// the log the debug-print port's sink, whether or not the file opened.
bool debugLogOpenAt(const std::string& path);
void debugLogClose();
// printf-style; does nothing while no log is open.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line printed by the game: "[INFO] text" (the level's name, or "LEVEL n"),
// to the log and, while debugPrintToStderr is set, to standard error.
void debugLogPrintLine(uint32_t level, const char* line);
extern bool debugPrintToStderr;
