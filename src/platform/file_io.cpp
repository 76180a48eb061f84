// Atomic writes through an exclusive temporary file, and non-blocking reads of
// regular files, over the POSIX file calls.
#include "platform/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Links followed before a chain counts as a loop, as the kernel does.
constexpr int SymlinkLimit = 40;

std::string systemReason(int error) { return std::strerror(error); }

// Gives a folder that can be opened as it stands: "a/b.sav" gives "a", "/b.sav" gives "/", and a
// bare "b.sav" gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Opens path for reading without blocking (a FIFO with no writer would
// otherwise hang) and checks that it is a regular file.
int openRegular(const std::string& path, FileReadResult& result, struct stat& info) {
    // Clears whatever an earlier call left in result. On success the caller owns the returned
    // descriptor and must close it; on -1 there is nothing to close and result says why.
    result = FileReadResult{FileReadOk, 0, 0, {}};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A missing file is kept apart from other failures, so that callers can treat it as a
        // normal case.
        result.status = error == ENOENT ? FileReadMissing : FileReadFailed;
        result.error = systemReason(error);
        return -1;
    }
    // Asks about the open descriptor, not the path, so the checks hold for the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        result.status = FileReadFailed;
        result.error = systemReason(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = FileReadNotRegular;
        result.error = S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return -1;
    }
    result.fileSize = static_cast<uint64_t>(info.st_size);
    return fd;
}

// Reads until the buffer is full or the file ends; false on a read error.
bool readFully(int fd, uint8_t* buffer, size_t capacity, size_t& got, std::string& error) {
    got = 0;
    while (got < capacity) {
        const ssize_t n = ::read(fd, buffer + got, capacity - got);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before any byte came; nothing is lost by asking again.
            if (errno == EINTR) continue;
            error = systemReason(errno);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// A short write is not an error: the rest is offered again from where it stopped. After a failure
// part of the data may be in the file, which is why callers write to a temporary one.
bool writeFully(int fd, const uint8_t* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = systemReason(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Temporary names taken before a folder full of them counts as a failure.
constexpr int TemporaryAttempts = 100;

// "NAME.P-N-R.tmp" beside the target: the process, its count of writes and a
// random part (a process id can come back after a reboot). A name too long
// for that becomes "korvalink.P-N-R.tmp" in the same folder.
std::string temporaryName(const std::string& target) {
    // Shared by all threads. Relaxed order is enough, as only the uniqueness of the number
    // matters.
    static std::atomic<uint32_t> serial{0};
    // Seeded without opening a device, so that it works with no file descriptor to spare.
    thread_local std::mt19937 random(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                     uint32_t(::getpid()) << 16);
    // Three numbers of at most 8 hex digits with their separators and ".tmp" make 31 characters,
    // so nothing is cut off.
    char unique[48];
    const int length = std::snprintf(unique, sizeof unique, ".%x-%x-%08x.tmp", unsigned(::getpid()),
                                     unsigned(serial.fetch_add(1, std::memory_order_relaxed)), unsigned(random()));
    const size_t slash = target.rfind('/');
    const size_t nameLength = slash == std::string::npos ? target.size() : target.size() - slash - 1;
    // NAME_MAX limits the last part of a path, so the folder is not counted.
    if (nameLength + size_t(length) <= NAME_MAX) return target + unique;
    return target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "korvalink" + unique;
}

// Makes the rename itself durable; a folder that cannot be synced is no error.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FilePathKind filePathKind(const std::string& path) {
    struct stat info;
    // stat follows links, so a link to nothing counts as absent. Other errors, such as a folder
    // that may not be searched, give FileOther and are not taken for a free name.
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? FileAbsent : FileOther;
    return S_ISREG(info.st_mode) ? FileRegular : FileOther;
}

// Really opens the file, so a lack of read permission shows up here and not at the later read.
// bytesRead stays 0.
FileReadResult fileReadCheck(const std::string& path) {
    FileReadResult result;
    struct stat info;
    const int fd = openRegular(path, result, info);
    if (fd >= 0) ::close(fd);
    return result;
}

// A file longer than capacity is no error: the first capacity bytes are read and the status stays
// FileReadOk. Comparing fileSize with bytesRead shows whether it was cut or came up short.
FileReadResult fileReadInto(const std::string& path, void* buffer, size_t capacity) {
    FileReadResult result;
    struct stat info;
    const int fd = openRegular(path, result, info);
    if (fd < 0) return result;
    if (!readFully(fd, static_cast<uint8_t*>(buffer), capacity, result.bytesRead, result.error))
        result.status = FileReadFailed;
    ::close(fd);
    return result;
}

FileReadResult fileReadAll(const std::string& path, std::vector<uint8_t>& contents, size_t limit) {
    FileReadResult result;
    struct stat info;
    // Emptied before anything can fail, so an error does not leave old contents behind.
    contents.clear();
    const int fd = openRegular(path, result, info);
    if (fd < 0) return result;
    // Tested before the buffer is sized, so a huge file costs no memory.
    if (result.fileSize > limit) {
        result.status = FileReadTooLarge;
        result.error = "too large (" + std::to_string(result.fileSize) + " bytes, at most " + std::to_string(limit) +
                       ")";
        ::close(fd);
        return result;
    }
    // One byte more than the size seen, to notice a file that grew meanwhile.
    contents.resize(static_cast<size_t>(result.fileSize) + 1);
    if (!readFully(fd, contents.data(), contents.size(), result.bytesRead, result.error)) {
        result.status = FileReadFailed;
        // Makes the resize below empty contents, so that a partial read is not handed out.
        result.bytesRead = 0;
    } else if (result.bytesRead > limit) {
        result.status = FileReadTooLarge;
        result.error = "too large (more than " + std::to_string(limit) + " bytes)";
        result.bytesRead = 0;
    }
    contents.resize(result.bytesRead);
    ::close(fd);
    return result;
}

// Follows links to the file they end at. The rename of an atomic write then replaces that file,
// where renaming over path itself would replace the link.
std::string fileWriteTarget(const std::string& path) {
    std::string current = path;
    for (int i = 0; i < SymlinkLimit; ++i) {
        struct stat info;
        // A name that does not exist yet ends the walk too, so a new file can be created through a
        // link.
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        // readlink adds no end mark and cuts silently, so a result that fills the buffer may be
        // incomplete and is not used.
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return current;
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder of the link: "/a/s" pointing to "../b/s" becomes
        // "/a/../b/s".
        current = link[0] == '/' ? link : folderOf(current) + "/" + link;
    }
    // Still a link after 40 steps; fileAtomicBegin sees that and reports a loop.
    return current;
}

// First of three steps: begin, any number of fileAtomicWrite calls, then fileAtomicCommit or
// fileAtomicAbandon. The target is not touched before the commit.
bool fileAtomicBegin(const std::string& path, AtomicFile& file, std::string& error) {
    file = AtomicFile{};
    if (path.empty()) {
        error = "no file name";
        return false;
    }
    file.target = fileWriteTarget(path);
    struct stat target;
    if (::lstat(file.target.c_str(), &target) == 0 && S_ISLNK(target.st_mode)) {
        error = systemReason(ELOOP);
        return false;
    }
    // A missing target is fine and is created by the commit.
    const bool targetExists = ::stat(file.target.c_str(), &target) == 0;
    if (targetExists && !S_ISREG(target.st_mode)) {
        error = S_ISDIR(target.st_mode) ? "a folder, not a file" : "not a regular file";
        return false;
    }
    // A name of its own for every write, so that two writers of one file
    // (two programs on one cartridge) never share a temporary file.
    for (int attempt = 0;; ++attempt) {
        file.temporary = temporaryName(file.target);
        // O_EXCL makes the call fail if the name exists, even as a link, so a file of another
        // writer is not opened or emptied.
        file.fd = ::open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; any other error leaves the loop at once, with
        // errno still set for the message.
        if (file.fd >= 0 || errno != EEXIST || attempt == TemporaryAttempts) break;
    }
    if (file.fd < 0) {
        error = "cannot create " + file.temporary + ": " + systemReason(errno);
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    if (targetExists) ::fchmod(file.fd, target.st_mode & 07777);
    return true;
}

bool fileAtomicWrite(AtomicFile& file, const void* data, size_t size) {
    // The first error sticks: later writes do nothing, and the commit reports it. A caller may
    // therefore write several pieces and check once at the end.
    if (file.fd < 0 || !file.error.empty()) return false;
    return writeFully(file.fd, static_cast<const uint8_t*>(data), size, file.error);
}

bool fileAtomicCommit(AtomicFile& file, std::string& error) {
    if (file.fd < 0) {
        error = file.error.empty() ? "no write in progress" : file.error;
        return false;
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. EINVAL means that the file cannot be synced at all, which is let pass.
    if (file.error.empty() && ::fsync(file.fd) != 0 && errno != EINVAL) file.error = systemReason(errno);
    // Closed whatever happened before; close can itself report a write that failed late.
    if (::close(file.fd) != 0 && file.error.empty()) file.error = systemReason(errno);
    // Marks the write as finished, so that a later fileAtomicAbandon does nothing.
    file.fd = -1;
    // Replaces the target in one step: a reader finds the old file or the new one, not a mixture.
    // The temporary file lies in the target's folder because a rename cannot cross file systems.
    if (file.error.empty() && ::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        file.error = systemReason(errno);
    // On any failure the temporary file goes and the old target stays as it was.
    if (!file.error.empty()) {
        error = file.error;
        ::unlink(file.temporary.c_str());
        return false;
    }
    syncFolder(folderOf(file.target));
    return true;
}

void fileRemoveStaleTemporaries(const std::string& path) {
    const std::string target = fileWriteTarget(path);
    const std::string folder = folderOf(target);
    // For "/s/game.sav" this is "game.sav.", the start that temporaryName gives its names.
    const std::string prefix = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        unsigned pid = 0, serial = 0, random = 0;
        char end = 0;
        // sscanf does not report a mismatch in the text after the last number, so the final %c has
        // to deliver the p of ".tmp" as proof. Process 0 is refused because kill would take it for
        // the caller's own process group.
        if (std::sscanf(name.c_str() + prefix.size(), "%x-%x-%8x.tm%c", &pid, &serial, &random, &end) != 4 ||
            end != 'p' || pid == 0)
            continue;
        // Signal 0 sends nothing and only asks whether the process exists. An error other than
        // ESRCH, such as a lack of permission, means that it does.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its writer may still run
        const std::string full = folder + "/" + name;
        struct stat info;
        // Files changed within the last minute are kept even when their process is gone, as are
        // those dated in the future.
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && now - info.st_mtime >= 60)
            ::unlink(full.c_str());
    }
    ::closedir(dir);
}

void fileAtomicAbandon(AtomicFile& file) {
    // Does nothing after a commit or a failed begin, so it can be called on every way out.
    if (file.fd < 0) return;
    ::close(file.fd);
    file.fd = -1;
    ::unlink(file.temporary.c_str());
}

bool fileWriteAtomic(const std::string& path, const void* data, size_t size, std::string& error) {
    AtomicFile file;
    if (!fileAtomicBegin(path, file, error)) return false;
    // The result can be ignored: an error is kept in file, and the commit returns it and cleans
    // up.
    fileAtomicWrite(file, data, size);
    return fileAtomicCommit(file, error);
}

std::FILE* fileOpenStream(const std::string& path, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO that no one reads would wait for ever.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = systemReason(errno);
        return nullptr;
    }
    struct stat info;
    // Opened without O_TRUNC, so an existing file keeps its contents until this check has passed;
    // ftruncate empties it afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::ftruncate(fd, 0) != 0) {
        error = systemReason(errno);
        ::close(fd);
        return nullptr;
    }
    // From here the stream owns the descriptor, and fclose closes both. If fdopen fails it is
    // still ours to close.
    std::FILE* stream = ::fdopen(fd, "w");
    if (!stream) {
        error = systemReason(errno);
        ::close(fd);
    }
    return stream;
}

bool fileSamePath(const std::string& a, const std::string& b) {
    struct stat first, second;
    // When both exist, device and inode decide, so two names for one file match through links of
    // either kind.
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code error;
    // At least one file could not be examined, so the names are compared instead. Resolving what
    // exists and tidying the rest makes "./x.sav" and "x.sav" equal.
    const std::filesystem::path left = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    // Without a usable absolute form, only identical spelling counts as the same.
    if (error) return a == b;
    const std::filesystem::path right = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    if (error) return a == b;
    return left == right;
}
