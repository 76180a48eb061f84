// Safe file helpers for everything Korvalink keeps on disk (battery files,
// save states, the configuration file, screenshots, dumps).
//
// Writing is atomic: the data goes to an exclusive temporary file beside the
// target ("NAME.P-N-R.tmp", a name of its own for every write, created with
// O_CREAT | O_EXCL, never through a symlink), is flushed to disk and renamed
// over the target, so a failed write leaves the old file whole and two
// writers of one file never disturb each other: the last one's file wins whole. A target that is a symlink stays one: the file it points to
// is replaced. Reading opens without blocking and refuses anything but a
// regular file (a FIFO, a device, a folder), so no path can hang the program.
// Every failure comes with a short reason ("not a regular file", the system's
// error text) for the caller's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What is at a path, following symlinks.
enum FilePathKind : uint32_t { FileAbsent = 0, FileRegular = 1, FileOther = 2 };
FilePathKind filePathKind(const std::string& path);

enum FileReadStatus : uint32_t {
    FileReadOk = 0,
    FileReadMissing = 1,     // nothing at the path
    FileReadNotRegular = 2,  // a folder, FIFO, device or socket
    FileReadFailed = 3,      // exists but cannot be read (permission, I/O error)
    FileReadTooLarge = 4,    // fileReadAll only: larger than the limit
};

struct FileReadResult {
    FileReadStatus status;
    size_t bytesRead;   // bytes placed in the buffer
    uint64_t fileSize;  // size of the file; more than bytesRead when the buffer was too small
    std::string error;  // why, when status is not FileReadOk
};

// Checks without reading that path is a regular file that can be opened for
// reading, and gives its size (bytesRead stays 0).
FileReadResult fileReadCheck(const std::string& path);
// Reads up to capacity bytes of the regular file at path into buffer. A file
// larger than the buffer is read as far as the buffer goes and still counts
// as read (fileSize tells the caller).
FileReadResult fileReadInto(const std::string& path, void* buffer, size_t capacity);
// Reads the whole regular file at path, refusing one larger than limit bytes.
FileReadResult fileReadAll(const std::string& path, std::vector<uint8_t>& contents, size_t limit);

// An atomic write in progress: begin, write any number of pieces, then commit
// (or abandon, which removes the temporary file and leaves the target as it was).
struct AtomicFile {
    int fd = -1;
    std::string target;     // the file that will be replaced (a symlink's final target)
    std::string temporary;  // the exclusive temporary file beside it
    std::string error;      // the first failure, kept until commit reports it
};

bool fileAtomicBegin(const std::string& path, AtomicFile& file, std::string& error);
// Appends bytes; a failure is remembered and reported by fileAtomicCommit.
bool fileAtomicWrite(AtomicFile& file, const void* data, size_t size);
bool fileAtomicCommit(AtomicFile& file, std::string& error);
void fileAtomicAbandon(AtomicFile& file);
// The whole write in one call.
bool fileWriteAtomic(const std::string& path, const void* data, size_t size, std::string& error);

// Opens the regular file at path (created if missing) for writing from its
// start, as a stream that is written as it goes (a log); nullptr, with a
// reason in error, for a folder, FIFO or device, without blocking on them.
std::FILE* fileOpenStream(const std::string& path, std::string& error);

// Removes the temporary files that writes to path left behind when their
// program was killed mid-write: those of a process that no longer runs,
// older than a minute. The others are left to the writers they belong to.
void fileRemoveStaleTemporaries(const std::string& path);

// The path a write to path replaces: path itself, or the final target of the
// symlinks it names (which need not exist yet).
std::string fileWriteTarget(const std::string& path);
// Whether the two paths name the same file: the same file on disk when both
// exist, otherwise the same absolute path once "." and ".." are resolved.
bool fileSamePath(const std::string& a, const std::string& b);
