// The battery file's naming, reading and writing rules, with their debug-log
// lines, and the writing thread that puts the game's saves on disk during play.
#include "frontend/battery_file.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "bus/backup.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "platform/clock.h"
#include "platform/file_io.h"

std::string batteryPath;
std::string batteryProblem;
std::string batteryNote;
std::string batteryNotice;
bool batteryUseSavesFolder;

namespace {

// The bytes of the file in use past its layout, written back after it.
std::vector<uint8_t> batteryTail;

// What the writing thread is given: the file and its contents (the tail is
// only changed while no copy is queued or being written).
struct BatteryCopy {
    std::string path;
    std::vector<uint8_t> bytes;
};

bool writeCopy(const std::string& path, const uint8_t* image, uint32_t size, std::string& error) {
    AtomicFile file;
    if (!fileAtomicBegin(path, file, error)) return false;
    fileAtomicWrite(file, image, size);
    if (!batteryTail.empty()) fileAtomicWrite(file, batteryTail.data(), batteryTail.size());
    return fileAtomicCommit(file, error);
}

// The writing thread. The game's thread fills `queued` under the mutex; the
// writer swaps it with its own copy and writes that outside the mutex.
std::mutex writerMutex;
std::condition_variable writerWake;  // the writer waits here for a copy or the end
std::condition_variable writerIdle;  // batteryFileSave waits here for a write in progress
std::thread writer;
BatteryCopy queued, writing;
bool copyQueued, writerBusy, writerEnd;  // under writerMutex
uint32_t handedOver;                    // under writerMutex

void writerBody() {
    std::unique_lock<std::mutex> lock(writerMutex);
    for (;;) {
        writerWake.wait(lock, [] { return copyQueued || writerEnd; });
        if (!copyQueued) return;
        std::swap(queued, writing);
        copyQueued = false;
        writerBusy = true;
        lock.unlock();
        std::string error;
        const bool written = writeCopy(writing.path, writing.bytes.data(), uint32_t(writing.bytes.size()), error);
        if (!written) debugLog(">> Battery file not written : %s (%s)\n", writing.path.c_str(), error.c_str());
        lock.lock();
        writerBusy = false;
        writerIdle.notify_all();
    }
}

// Drops a queued copy and waits for one being written; the caller then owns the file.
void writerSettle() {
    std::unique_lock<std::mutex> lock(writerMutex);
    copyQueued = false;
    writerIdle.wait(lock, [] { return !writerBusy; });
}

// The game's side: what the battery file lacks, and since when.
uint32_t changesSeen;   // backupChanges when last looked at
bool unsaved;           // changes not yet handed over
uint32_t firstUnsavedMs, lastChangeMs;

void autosaveRestart() {
    changesSeen = backupChanges;
    unsaved = false;
}

void handOver() {
    unsaved = false;
    std::lock_guard<std::mutex> lock(writerMutex);
    queued.path = batteryPath;
    queued.bytes.resize(BatteryImageCapacity);
    queued.bytes.resize(batteryImage(queued.bytes.data()));
    copyQueued = true;
    ++handedOver;
    if (!writer.joinable()) {
        writerEnd = false;
        writer = std::thread(writerBody);
        // Whatever way the program ends, the copy is written and the thread joined first.
        static const bool stopAtExit = std::atexit(batteryWriterStop) == 0;
        (void)stopAtExit;
    }
    writerWake.notify_one();
}

}  // namespace

bool batteryFileLoad() {
    writerSettle();
    batteryPath.clear();
    batteryProblem.clear();
    batteryNote.clear();
    batteryTail.clear();
    autosaveRestart();
    std::string path, error;
    if (!cartCompanionPath("crm", path, error)) {
        batteryProblem = "the battery file " + path + " is the cartridge itself: not used";
        debugLog(">> Battery file is the cartridge itself, not used : %s\n", path.c_str());
        return false;
    }
    // A save that had to go to the per-user saves folder is found there while none is beside the cartridge.
    const std::string fallback = batteryFallbackPath(path);
    std::error_code ec;
    if (!fallback.empty() && !std::filesystem::exists(path, ec) && std::filesystem::is_regular_file(fallback, ec))
        path = fallback;
    const uint32_t layout = batteryFileSize();
    const FileReadResult check = fileReadCheck(path);
    if (check.status == FileReadOk && check.fileSize > uint64_t(layout) + BatteryTailLimit) {
        batteryProblem = "the battery file " + path + " is " + std::to_string(check.fileSize) +
                         " bytes, far more than a game's: it is left as it is and will not be written";
        debugLog(">> Battery file too large, left as it is : %s (%llu bytes)\n", path.c_str(),
                 static_cast<unsigned long long>(check.fileSize));
        return false;
    }
    // Whole, with the bytes past the layout, before anything changes.
    std::vector<uint8_t> whole;
    if (check.status == FileReadOk && check.fileSize > layout) {
        const FileReadResult all = fileReadAll(path, whole, size_t(layout) + BatteryTailLimit);
        if (all.status != FileReadOk) {
            batteryProblem = "cannot read the battery file " + path + " (" + all.error +
                             "): it is left as it is and will not be written";
            debugLog(">> Battery file cannot be read, left as it is : %s (%s)\n", path.c_str(), all.error.c_str());
            return false;
        }
    }
    const BatteryReadResult read = batteryRead(path);
    if (read.status == BatteryUnreadable) {
        batteryProblem = "cannot read the battery file " + path + " (" + read.error +
                         "): it is left as it is and will not be written";
        debugLog(">> Battery file cannot be read, left as it is : %s (%s)\n", path.c_str(), read.error.c_str());
        return false;
    }
    if (read.status == BatteryLoaded && whole.size() > layout) {
        batteryTail.assign(whole.begin() + layout, whole.end());
        batteryNote = "the battery file " + path + " is " + std::to_string(whole.size()) + " bytes, longer than the " +
                      std::to_string(layout) + " of its layout: the " + std::to_string(batteryTail.size()) +
                      " bytes past them are kept as they are";
        debugLog(">> Battery file is larger than %u bytes, the rest is kept as it is : %s (%zu bytes)\n", layout,
                 path.c_str(), whole.size());
    }
    fileRemoveStaleTemporaries(path);
    batteryPath = path;
    return true;
}

BatterySaveResult batteryFileSave() {
    batteryNotice.clear();
    if (batteryPath.empty()) return BatteryNotInUse;
    writerSettle();
    autosaveRestart();
    static uint8_t image[BatteryImageCapacity];
    std::string error;
    const uint32_t size = batteryImage(image);
    if (writeCopy(batteryPath, image, size, error)) return BatterySaved;
    debugLog(">> Battery file not written : %s (%s)\n", batteryPath.c_str(), error.c_str());
    // A folder that cannot be written (read-only, full) does not lose the save: the per-user saves folder takes it.
    const std::string fallback = batteryFallbackPath(batteryPath);
    std::string fallbackError;
    std::error_code ec;
    if (!fallback.empty()) std::filesystem::create_directories(std::filesystem::path(fallback).parent_path(), ec);
    if (!fallback.empty() && fallback != batteryPath && writeCopy(fallback, image, size, fallbackError)) {
        debugLog(">> Battery file written instead to : %s\n", fallback.c_str());
        batteryNotice = "Battery file saved in " + fallback;
        batteryPath = fallback;
        return BatterySaved;
    }
    batteryProblem = "cannot write the battery file " + batteryPath + ": " + error;
    return BatterySaveFailed;
}

void batteryAutosave(uint32_t nowMs) {
    if (backupChanges != changesSeen) {
        changesSeen = backupChanges;
        if (!unsaved) firstUnsavedMs = nowMs;
        unsaved = true;
        lastChangeMs = nowMs;
    }
    if (!unsaved || batteryPath.empty()) return;
    if (nowMs - lastChangeMs >= BatteryQuietMs || nowMs - firstUnsavedMs >= BatteryBusyMs) handOver();
}

void batteryAutosaveFrame() { batteryAutosave(platformTickCount()); }

void batteryAutosaveNow() {
    if (backupChanges != changesSeen) {
        changesSeen = backupChanges;
        unsaved = true;
    }
    if (unsaved && !batteryPath.empty()) handOver();
}

void batteryWriterStop() {
    {
        std::lock_guard<std::mutex> lock(writerMutex);
        writerEnd = true;
    }
    writerWake.notify_one();
    if (writer.joinable()) writer.join();
}

uint32_t batteryCopiesHandedOver() {
    std::lock_guard<std::mutex> lock(writerMutex);
    return handedOver;
}

std::string batterySavesFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (data && data[0] == '/')
        base = data;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else
        return "";
    return base + "/korvalink/saves";
}

std::string batteryFallbackPath(const std::string& path) {
    const std::string folder = batteryUseSavesFolder ? batterySavesFolder() : "";
    if (folder.empty()) return "";
    return folder + "/" + std::filesystem::path(path).filename().string();
}
