// Whole-file reading and atomic writing for the front end's own files
// (state and configuration files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes size bytes to a new temporary file in path's folder and renames it
// over path only when every byte is on disk; on any failure the temporary
// file is removed and whatever path held before is left as it was.
bool fileWriteAtomic(const std::string& path, const uint8_t* data, size_t size);

enum class FileReadResult { Read, Missing, NotRegular, Failed };

// Reads at most limit bytes of the regular file at path into out (a longer
// file gives its first limit bytes; callers that need the exact size pass
// one byte more than they expect).
FileReadResult fileReadWhole(const std::string& path, size_t limit, std::vector<uint8_t>& out);
