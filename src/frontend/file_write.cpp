/*
 * Reads and writes whole files with POSIX calls, the writer going through a temporary file that
 * takes the target's name as the last step.
 */
#include "frontend/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The temporary file must share the target's folder, as rename can't cross file systems. "a.bin"
// gives "." and "/a.bin" gives "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A write may take only part of the data, so the loop goes on from there; a result of 0 counts as
// failure rather than looping forever.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool fileWriteAtomic(const std::string& path, const uint8_t* data, size_t size) {
    std::string temporary = folderOf(path) + "/.korvalink-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; the renamed file gets the usual rights.
    bool ok = ::fchmod(fd, 0644) == 0 && writeAll(fd, data, size) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed step.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

FileReadResult fileReadWhole(const std::string& path, size_t limit, std::vector<uint8_t>& out) {
    out.clear();
    // O_NONBLOCK keeps the open from waiting on a pipe, which fstat then rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? FileReadResult::Missing : FileReadResult::Failed;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileReadResult::NotRegular;
    }
    out.resize(limit);
    size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.clear();
            return FileReadResult::Failed;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return FileReadResult::Read;
}
