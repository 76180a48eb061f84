// The safe file helpers with real files: atomic writes that keep the old file
// on every failure, symlinked targets, planted temporary files, reads that
// refuse non-regular files without blocking, and same-file checks.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/file_io.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// Each byte depends on its index and the seed alone, modulo 256: seed 1 gives 1, 32, 63 and, at
// index 9, 280 - 256 = 24. Two different seeds therefore differ at every index, so a mixture of
// two versions matches neither, and a shorter pattern is the exact start of a longer one with the
// same seed.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
    return bytes;
}

// Hands the vector to fileWriteAtomic in one piece; an empty vector becomes a write of size 0.
bool write(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return fileWriteAtomic(path, bytes.data(), bytes.size(), error);
}

// Permission bits stop nothing for root, so those cases only run as a normal user.
bool permissionsApply() { return ::geteuid() != 0; }

TEST(FileWrite, CreatesAndReplacesTheFileWithNoTemporaryLeft) {
    const std::string dir = testScratchDir("file-write-plain");
    const std::string path = dir + "/save.crm";
    std::string error;
    ASSERT_TRUE(write(path, pattern(5000, 1), error)) << error;
    EXPECT_EQ(testReadFile(path), pattern(5000, 1));
    ::chmod(path.c_str(), 0640);
    // Shorter than the first version, so any of the old 5000 bytes left behind would show up in
    // the comparison.
    ASSERT_TRUE(write(path, pattern(300, 2), error)) << error;
    EXPECT_EQ(testReadFile(path), pattern(300, 2));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask removes the file type bits, so 0100640 compares as 0640. A file newly made with
    // default permissions would usually have 0644 and fail here.
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "the replaced file's permissions are kept";
    // An empty write gives an empty file.
    ASSERT_TRUE(write(path, {}, error)) << error;
    EXPECT_TRUE(testReadFile(path).empty());
}

// Drives the steps that a streaming writer uses: begin, any number of writes, then either commit
// or abandon.
TEST(FileWrite, PiecesAndAbandon) {
    const std::string dir = testScratchDir("file-write-pieces");
    const std::string path = dir + "/state.sav";
    // Old contents with their own length and seed, so the check before the commit can tell them
    // from either piece.
    testWriteFile(path, pattern(64, 9));
    std::string error;
    AtomicFile file;
    ASSERT_TRUE(fileAtomicBegin(path, file, error)) << error;
    const std::vector<uint8_t> first = pattern(100, 3), second = pattern(50, 4);
    ASSERT_TRUE(fileAtomicWrite(file, first.data(), first.size()));
    ASSERT_TRUE(fileAtomicWrite(file, second.data(), second.size()));
    EXPECT_EQ(testReadFile(path), pattern(64, 9)) << "the target changes only at commit";
    ASSERT_TRUE(fileAtomicCommit(file, error)) << error;
    std::vector<uint8_t> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(testReadFile(path), both);

    // The same AtomicFile object is used again after the commit, so a commit must leave it ready
    // for another begin.
    ASSERT_TRUE(fileAtomicBegin(path, file, error)) << error;
    // A partial write makes sure that there is something to throw away: the target must keep both
    // pieces and the 10 bytes must vanish with their temporary.
    ASSERT_TRUE(fileAtomicWrite(file, first.data(), 10));
    fileAtomicAbandon(file);
    EXPECT_EQ(testReadFile(path), both);
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

TEST(FileWrite, WhatLiesAtTheOldTemporaryNameIsNeitherUsedNorFollowed) {
    const std::string dir = testScratchDir("file-write-stale");
    const std::string path = dir + "/save.crm";
    const std::string victim = dir + "/victim";
    testWriteFile(victim, pattern(10, 7));
    std::string error;
    // A temporary left by an older copy's interrupted write, and a link
    // planted beside it: every write takes a fresh name of its own.
    testWriteFile(path + ".tmp", pattern(20, 8));
    // If a write opened this name, the bytes would land in the victim; if it moved the link into
    // place, the save itself would become a link. The checks below cover both.
    fs::create_symlink(victim, path + ".1-0-00000000.tmp");
    ASSERT_TRUE(write(path, pattern(40, 1), error)) << error;
    EXPECT_EQ(testReadFile(path), pattern(40, 1));
    EXPECT_EQ(testReadFile(path + ".tmp"), pattern(20, 8));
    EXPECT_EQ(testReadFile(victim), pattern(10, 7));
    EXPECT_FALSE(fs::is_symlink(path));
    // The planted files match what testTemporariesIn looks for, so a count of 3 would mean that
    // the write left its own behind.
    EXPECT_EQ(testTemporariesIn(dir).size(), 2u) << "only the two planted ones";
}

// Every write's temporary has a name of its own: writers of one file in
// several processes all succeed, and the file is always one of their versions, whole.
TEST(FileWrite, TwoProgramsWritingOneFileBothSucceedAndTheLastWins) {
    const std::string dir = testScratchDir("file-write-two");
    const std::string path = dir + "/game.crm";
    constexpr int Writes = 100;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child reports through its exit status, because a failed expectation in a forked
        // process would not reach the parent. It leaves with _exit so that it neither goes on into
        // the parent's checks nor runs its exit handlers.
        if (children[c] == 0) {
            // The seeds are 1 and 2, so the final contents show which writer they came from.
            const std::vector<uint8_t> mine = pattern(73728, uint8_t(c + 1));
            int failures = 0;
            for (int i = 0; i < Writes; ++i) {
                std::string error;
                if (!fileWriteAtomic(path, mine.data(), mine.size(), error)) ++failures;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    // Both writers must have ended before the file and folder are examined; a temporary still in
    // use would otherwise count as left over.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer reported a failure";
    }
    // Either process may finish last, so both versions are accepted, but only complete ones.
    const std::vector<uint8_t> now = testReadFile(path);
    EXPECT_TRUE(now == pattern(73728, 1) || now == pattern(73728, 2)) << "a whole version of one writer";
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// The longest name a folder takes still gets a temporary beside it.
TEST(FileWrite, ANameAsLongAsTheSystemAllowsIsWritten) {
    const std::string dir = testScratchDir("file-write-long");
    // 251 letters and the 4 of ".crm" make 255 bytes, the usual limit for one name. Adding a
    // suffix to the full name would go past it, so the temporary needs a shortened one.
    const std::string path = dir + "/" + std::string(251, 'g') + ".crm";
    std::string error;
    ASSERT_TRUE(write(path, pattern(100, 3), error)) << error;
    EXPECT_EQ(testReadFile(path), pattern(100, 3));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// Goes through a two-link chain, a link with no target yet, and a loop. In the first two the write
// must land on the file at the end while the links stay links.
TEST(FileWrite, ASymlinkedTargetIsWrittenThroughAndStaysALink) {
    const std::string dir = testScratchDir("file-write-symlink");
    fs::create_directories(dir + "/saves");
    fs::create_directories(dir + "/roms");
    const std::string real = dir + "/saves/game.crm";
    const std::string link = dir + "/roms/game.crm";
    testWriteFile(real, pattern(100, 1));
    fs::create_symlink("../saves/game.crm", link);  // relative to the link's folder
    // A second link in a chain.
    fs::create_symlink("game.crm", dir + "/roms/alias.crm");
    // Each link is read relative to its own folder: alias.crm leads to roms/game.crm, and that
    // leads to ../saves/game.crm seen from roms. The ".." stays in the result, so the expected
    // text has it too.
    EXPECT_EQ(fileWriteTarget(dir + "/roms/alias.crm"), dir + "/roms/../saves/game.crm");

    std::string error;
    ASSERT_TRUE(write(dir + "/roms/alias.crm", pattern(200, 2), error)) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(dir + "/roms/alias.crm"));
    EXPECT_EQ(testReadFile(real), pattern(200, 2));
    // Both folders are checked, since a temporary could have been made beside the link or beside
    // the real file.
    EXPECT_TRUE(testTemporariesIn(dir + "/roms").empty());
    EXPECT_TRUE(testTemporariesIn(dir + "/saves").empty());

    // A link whose target does not exist yet: the target is created.
    fs::create_symlink(dir + "/saves/new.crm", dir + "/roms/new.crm");
    ASSERT_TRUE(write(dir + "/roms/new.crm", pattern(30, 3), error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir + "/roms/new.crm"));
    EXPECT_EQ(testReadFile(dir + "/saves/new.crm"), pattern(30, 3));

    // A loop of links is an error, not a hang.
    fs::create_symlink(dir + "/loop-b", dir + "/loop-a");
    fs::create_symlink(dir + "/loop-a", dir + "/loop-b");
    EXPECT_FALSE(write(dir + "/loop-a", pattern(5, 1), error));
    EXPECT_FALSE(error.empty());
}

// Each refused write must return false and give a reason. The contents made here are compared
// again at the end, after all of the failures.
TEST(FileWrite, FailuresLeaveTheOldFileAndSayWhy) {
    const std::string dir = testScratchDir("file-write-fail");
    const std::string path = dir + "/save.crm";
    testWriteFile(path, pattern(100, 5));
    std::string error;

    // No temporary can be made (no file descriptor left; root is held by that too).
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    rlimit none = files;
    // New descriptors must be numbered below the soft limit, so with 0 every open fails, while
    // those already open keep working. The hard limit is left alone so that the old value can be
    // put back.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // The result is only stored here. The limit has to be restored before the checks, because
    // reading the file back needs a descriptor itself.
    const bool written = write(path, pattern(10, 1), error);
    ::setrlimit(RLIMIT_NOFILE, &files);
    EXPECT_FALSE(written);
    // Finding the prefix at position 0 means "starts with". The dot after the path is there
    // because the message names the temporary, whose ending differs from write to write.
    EXPECT_EQ(error.rfind("cannot create " + path + ".", 0), 0u) << error;
    EXPECT_EQ(testReadFile(path), pattern(100, 5));

    // Targets that are not regular files.
    fs::create_directory(dir + "/folder");
    // Cleared before each case, so that a message from the previous failure cannot pass for a new
    // one.
    error.clear();
    EXPECT_FALSE(write(dir + "/folder", pattern(10, 1), error));
    EXPECT_EQ(error, "a folder, not a file");
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so the
    // refusal has to come without such an open.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    error.clear();
    EXPECT_FALSE(write(dir + "/fifo", pattern(10, 1), error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_EQ(filePathKind(dir + "/fifo"), FileOther);

    // No such folder, and no name at all.
    error.clear();
    EXPECT_FALSE(write(dir + "/none/save.crm", pattern(10, 1), error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(write("", pattern(10, 1), error));
    EXPECT_FALSE(error.empty());

    // Mode 0555 takes away the right to add names to the folder. The save itself is still
    // writable, so a write straight into it would succeed and be caught here. The mode is put back
    // afterwards so that the folder can be changed again.
    if (permissionsApply()) {
        ::chmod(dir.c_str(), 0555);
        error.clear();
        EXPECT_FALSE(write(path, pattern(10, 1), error));
        EXPECT_FALSE(error.empty());
        ::chmod(dir.c_str(), 0755);
    }
    EXPECT_EQ(testReadFile(path), pattern(100, 5));
}

TEST(FileWrite, AFileSizeLimitMidWriteLeavesTheOldFile) {
    const std::string dir = testScratchDir("file-write-limit");
    const std::string path = dir + "/save.crm";
    testWriteFile(path, pattern(1000, 6));
    // In a child, so the limit and the ignored signal stay there; it stands in
    // for a disk that fills up during the write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going past the limit raises SIGXFSZ, which ends the process by default. With it ignored,
        // the write call returns an error that the code under test has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Room for 8192 of the 100000 bytes, so the failure comes after part of the data is
        // already out. An exit status of 10 means that this limit could not be set.
        rlimit limit{8192, 8192};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        std::string error;
        const std::vector<uint8_t> big = pattern(100000, 1);
        const bool written = fileWriteAtomic(path, big.data(), big.size(), error);
        ::_exit(written ? 11 : error.empty() ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to judge, so the test stops here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: the write claimed success, 12: it gave no reason";
    EXPECT_EQ(testReadFile(path), pattern(1000, 6));
    EXPECT_TRUE(testTemporariesIn(dir).empty());
}

// Covers a buffer larger than the file, one smaller than it, and the whole-file read with its size
// limit.
TEST(FileRead, ReadsRegularFilesAsFarAsTheBufferGoes) {
    const std::string dir = testScratchDir("file-read");
    const std::string path = dir + "/data";
    testWriteFile(path, pattern(1000, 4));
    // The check reports the size without reading, hence 0 bytes read beside a size of 1000.
    const FileReadResult check = fileReadCheck(path);
    EXPECT_EQ(check.status, FileReadOk);
    EXPECT_EQ(check.fileSize, 1000u);
    EXPECT_EQ(check.bytesRead, 0u);
    // The filler shows that nothing is written after the file's end: index 1000 must still hold
    // 0xAA.
    std::vector<uint8_t> buffer(2000, 0xAA);
    FileReadResult result = fileReadInto(path, buffer.data(), buffer.size());
    EXPECT_EQ(result.status, FileReadOk);
    EXPECT_EQ(result.bytesRead, 1000u);
    EXPECT_EQ(result.fileSize, 1000u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 1000), pattern(1000, 4));
    EXPECT_EQ(buffer[1000], 0xAA);

    // A buffer that is too small is no error. The status stays ok, and a caller notices the cut by
    // comparing 300 bytes read with a file size of 1000.
    std::vector<uint8_t> small(300);
    result = fileReadInto(path, small.data(), small.size());
    EXPECT_EQ(result.status, FileReadOk);
    EXPECT_EQ(result.bytesRead, 300u);
    EXPECT_EQ(result.fileSize, 1000u);
    EXPECT_EQ(small, pattern(300, 4));

    std::vector<uint8_t> all;
    // The limit is inclusive: 1000 bytes pass with a limit of 1000 and fail with 999.
    EXPECT_EQ(fileReadAll(path, all, 1000).status, FileReadOk);
    EXPECT_EQ(all, pattern(1000, 4));
    result = fileReadAll(path, all, 999);
    EXPECT_EQ(result.status, FileReadTooLarge);
    EXPECT_FALSE(result.error.empty());
    // The vector held 1000 bytes from the call before, so being empty shows that a refusal clears
    // it.
    EXPECT_TRUE(all.empty());
}

TEST(FileRead, RefusesWhatIsNotAReadableRegularFile) {
    const std::string dir = testScratchDir("file-read-refused");
    fs::create_directory(dir + "/folder");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    fs::create_symlink(dir + "/fifo", dir + "/fifo-link");
    // Keeps two expected results for each path, because a file can look fine when checked and
    // still fail when read.
    struct Case {
        std::string path;
        FileReadStatus status;
        FileReadStatus check;  // what fileReadCheck sees without reading
    };
    // The link to the FIFO is there to show that the kind is judged after following links.
    std::vector<Case> cases = {
        {dir + "/none", FileReadMissing, FileReadMissing},
        {dir + "/folder", FileReadNotRegular, FileReadNotRegular},
        {dir + "/fifo", FileReadNotRegular, FileReadNotRegular},
        {dir + "/fifo-link", FileReadNotRegular, FileReadNotRegular},
        {"/dev/null", FileReadNotRegular, FileReadNotRegular},
        // A regular file whose reads fail with an I/O error (address 0 is not mapped).
        {"/proc/self/mem", FileReadFailed, FileReadOk},
    };
    if (permissionsApply()) {
        testWriteFile(dir + "/locked", pattern(10, 1));
        ::chmod((dir + "/locked").c_str(), 0);
        // With mode 0 the open itself is denied, so the check fails as well, unlike the case above
        // where only the reading fails.
        cases.push_back({dir + "/locked", FileReadFailed, FileReadFailed});
    }
    // A FIFO with no writer must not block: a hang ends the test program.
    ::alarm(10);
    for (const Case& c : cases) {
        uint8_t buffer[64];
        const FileReadResult into = fileReadInto(c.path, buffer, sizeof buffer);
        EXPECT_EQ(into.status, c.status) << c.path;
        EXPECT_FALSE(into.error.empty()) << c.path;
        std::vector<uint8_t> all;
        // The limit of 1 MiB keeps the size from being the reason for a refusal, so both ways of
        // reading must give the same status.
        EXPECT_EQ(fileReadAll(c.path, all, 1 << 20).status, c.status) << c.path;
        EXPECT_EQ(fileReadCheck(c.path).status, c.check) << c.path;
    }
    ::alarm(0);
    EXPECT_EQ(filePathKind(dir + "/none"), FileAbsent);
    // A folder counts as "other", the same as a FIFO; only a missing path is absent.
    EXPECT_EQ(filePathKind(dir + "/folder"), FileOther);
    testWriteFile(dir + "/plain", pattern(1, 1));
    EXPECT_EQ(filePathKind(dir + "/plain"), FileRegular);
}

TEST(FileStream, OpensRegularFilesFromTheStartAndRefusesOthersWithoutBlocking) {
    const std::string dir = testScratchDir("file-stream");
    const std::string path = dir + "/gbaDebug.txt";
    // 100 old bytes against the 9 of the new line: without truncation, 91 of them would follow it.
    testWriteFile(path, pattern(100, 1));
    std::string error;
    std::FILE* f = fileOpenStream(path, error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("one line\n", f);
    std::fclose(f);
    const std::vector<uint8_t> text = testReadFile(path);
    EXPECT_EQ(std::string(text.begin(), text.end()), "one line\n");  // the old contents are gone
    f = fileOpenStream(dir + "/new.txt", error);
    ASSERT_NE(f, nullptr) << error;
    std::fclose(f);
    EXPECT_TRUE(fs::exists(dir + "/new.txt"));

    fs::create_directory(dir + "/folder");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ::alarm(10);  // a FIFO no one reads must not block
    // The last path lies in a folder that does not exist. The stream opener creates a missing file
    // but not a missing folder.
    for (const std::string& other : {dir + "/folder", dir + "/fifo", std::string(dir + "/none/x.txt")}) {
        error.clear();
        EXPECT_EQ(fileOpenStream(other, error), nullptr) << other;
        EXPECT_FALSE(error.empty()) << other;
    }
    ::alarm(0);
    // The FIFO must still be one, not replaced by a regular file of that name.
    EXPECT_EQ(fs::status(dir + "/fifo").type(), fs::file_type::fifo);
}

TEST(FilePaths, SamePathSeesThroughSpellingsAndLinks) {
    const std::string dir = testScratchDir("file-same");
    testWriteFile(dir + "/game.gba", pattern(10, 1));
    // Has the same bytes as game.gba, so an answer based on contents would wrongly call them the
    // same.
    testWriteFile(dir + "/other.gba", pattern(10, 1));
    fs::create_symlink(dir + "/game.gba", dir + "/game.crm");
    // A hard link is a second name for one file. No resolving of paths shows that, only the file's
    // identity on the disk.
    fs::create_hard_link(dir + "/game.gba", dir + "/hard.gba");
    fs::create_directory(dir + "/sub");
    EXPECT_TRUE(fileSamePath(dir + "/game.gba", dir + "/game.gba"));
    EXPECT_TRUE(fileSamePath(dir + "/game.gba", dir + "/sub/../game.gba"));
    EXPECT_TRUE(fileSamePath(dir + "/game.gba", dir + "/./game.crm"));
    EXPECT_TRUE(fileSamePath(dir + "/game.gba", dir + "/hard.gba"));
    EXPECT_FALSE(fileSamePath(dir + "/game.gba", dir + "/other.gba"));
    // One of the two exists and the other does not, so they cannot be the same file.
    EXPECT_FALSE(fileSamePath(dir + "/game.gba", dir + "/game.sav"));
    // Neither file exists yet, so there is no identity to compare, and the answer has to come from
    // the folder and the last name. The next line has the same last name in another folder and
    // must differ.
    EXPECT_TRUE(fileSamePath(dir + "/new.sav", dir + "/sub/../new.sav"));
    EXPECT_FALSE(fileSamePath(dir + "/new.sav", dir + "/sub/new.sav"));
}

}  // namespace

namespace {

// Temporary files left by writers that were killed mid-write are removed once
// they are a minute old and their process is gone; nothing else is touched.
TEST(FileWrite, TemporariesOfKilledWritersAreRemoved) {
    const std::string dir = testScratchDir("file-write-leftovers");
    const std::string path = dir + "/game.crm";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Until it is waited for, an ended child still holds its process id and would look alive.
    // Waiting here releases the id.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // a process id that no longer runs
    // A 32-bit id takes at most 8 hex digits and the final zero, so 16 bytes are enough.
    char gone[16], alive[16];
    std::snprintf(gone, sizeof gone, "%x", unsigned(child));
    std::snprintf(alive, sizeof alive, "%x", unsigned(::getpid()));
    // The form is the target's name, the writer's id in hex, a number, eight hex digits and
    // ".tmp". For id 4660 that is "game.crm.1234-0-0000abcd.tmp". This one meets every condition
    // for removal.
    const std::string old = "game.crm." + std::string(gone) + "-0-0000abcd.tmp";
    // Each name misses one condition that the removable one meets, so a cleanup that skipped that
    // test would delete it and fail the last loop.
    const std::vector<std::string> kept = {
        "game.crm." + std::string(alive) + "-1-00000000.tmp",  // its writer runs
        "game.crm." + std::string(gone) + "-2-00000000.tmp",   // too new to be sure
        "game.crm.tmp",                                        // not of this form
        "other.crm." + std::string(gone) + "-3-00000000.tmp",  // another file's
    };
    for (const std::string& name : kept) testWriteFile(dir + "/" + name, pattern(10, 1));
    testWriteFile(dir + "/" + old, pattern(10, 1));
    const time_t hourAgo = ::time(nullptr) - 3600;
    // kept[1] is left out on purpose: its writer is gone, so its fresh time is all that protects
    // it. The others are set an hour back, far beyond the minute, so age cannot be what saves
    // them.
    for (const std::string& name : {old, kept[0], kept[2], kept[3]}) {
        // The first entry is the access time and the second the modification time.
        const struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0);
    }
    fileRemoveStaleTemporaries(path);
    EXPECT_FALSE(fs::exists(dir + "/" + old));
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir + "/" + name)) << name;
}

}  // namespace
