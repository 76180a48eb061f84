/*
 * Finds the program's folder through Linux's /proc/self/exe link, or gives "." on failure.
 */
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

std::string platformProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}
