// The debug log "gbaDebug.txt": cartridge and state events, one line each.
#pragma once

#include <string>

// Opens (truncates) the log in the program's folder.
bool debugLogOpen();
// Opens (truncates) the log at the given path instead.
bool debugLogOpenAt(const std::string& path);
void debugLogClose();
// printf-style; does nothing while no log is open.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
