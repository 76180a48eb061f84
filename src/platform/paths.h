// Where the program lives: its folder holds the configuration file and the debug log.
#pragma once

#include <string>

// The folder of the running executable, without a trailing separator.
std::string platformProgramFolder();
