#include "frontend/cart_loading.h"

#include <cstdio>
#include <filesystem>

#include "bus/backup.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/cart_zip.h"
#include "frontend/debug_log.h"
#include "frontend/file_browser.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/rewind.h"
#include "frontend/shell.h"
#include "platform/file_io.h"

const char* const CartOpenError = "-File Open Error!!";

namespace {

// The cartridge whose save data the backup arrays hold (empty: none).
std::string backupOwner;
// The folder of the cartridge picked last.
std::string lastCartFolder;

// The steps after a file is known: read, reset, battery file, menu.
bool loadChosenFile(const std::string& path) {
    debugLog("> Cart selected :\n>>%s\n", path.c_str());
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!folder.empty()) lastCartFolder = folder;
    focusGuard = false;
    CpuState.stopRequest = 0;
    cartPath = path;
    const bool loaded = cartLoadImage(path);
    rewindDrop();  // the frames kept were of the game the image replaced
    if (loaded) {
        debugLog(">> Loaded cart : %s\n", cartPath.c_str());
        // Another game's save must never reach this game's battery file.
        if (backupOwner.empty() || !fileSamePath(backupOwner, cartPath)) backupClearArrays();
        backupOwner = cartPath;
        flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
        resetMachine();
        batteryFileLoad();
        RunState = Loaded;
        recentAdd(path);
        playerSettingsWrite();
    } else {
        cartPath = CartOpenError;
        cartSize = 0;
        batteryPath.clear();
        RunState = NoCartridge;
    }
    drawMainMenu();
    // A battery file that cannot be used is left alone; the user is told why.
    if (loaded && !batteryProblem.empty()) shellShowNotice(batteryProblem);
    if (loaded && !batteryNote.empty()) std::fprintf(stderr, "korvalink: %s\n", batteryNote.c_str());
    return loaded;
}

// The old game's battery file written before another load or a reset; said when it had to go elsewhere.
void saveBatteryBefore() {
    if (cartSize == 0) return;
    batteryFileSave();
    if (!batteryNotice.empty()) pictureNoticeHook(batteryNotice, false);
}

}  // namespace

bool cartLoadImage(const std::string& path) {
    return browserHasExtension(path, ".zip") ? zipLoadCart(path) : emulLoadCart(path);
}

std::string cartBrowserFolder() {
    if (!lastCartFolder.empty() || recentCartridges.empty()) return lastCartFolder;
    return std::filesystem::path(recentCartridges.front()).parent_path().string();
}

void loadCartridge() {
    focusGuard = true;
    mainMenuDrawButton(0, ButtonPressed);
    showPage();
    saveBatteryBefore();
    waitMs(100);
    selectCartridgeFile();
}

void selectCartridgeFile() { browserOpen(cartBrowserFolder()); }

void cartridgeFileChosen(const std::string& path) {
    RunState = Browser.returnState;
    focusGuard = false;
    std::string error;
    // One click: the game runs at once; a file that cannot be loaded leaves the old game as it was.
    if (cartLoadChecked(path, error)) {
        shellResumeGame();
        return;
    }
    drawMainMenu();
    shellShowNotice("Cannot load: " + error);
}

void cartridgeSelectCancelled() {
    RunState = Browser.returnState;
    drawMainMenu();
    focusGuard = false;
}

bool loadCartridgeFromPath(const std::string& path) {
    if (RunState == FileBrowser) RunState = Browser.returnState;
    saveBatteryBefore();
    return loadChosenFile(path);
}

bool cartCheckFile(const std::string& path, std::string& error) {
    const FileReadResult check = fileReadCheck(path);
    if (check.status != FileReadOk) {
        error = check.error.empty() ? "cannot be read" : check.error;
        return false;
    }
    if (check.fileSize == 0) {
        error = "the image is empty";
        return false;
    }
    if (!browserHasExtension(path, ".zip") && check.fileSize > romCapacity) {
        error = "the image is larger than the ROM buffer";
        return false;
    }
    return true;
}

bool cartLoadChecked(const std::string& path, std::string& error) {
    if (!cartCheckFile(path, error)) return false;
    if (loadCartridgeFromPath(path)) return true;
    error = "cannot be loaded";
    return false;
}

void resetGame() {
    if (cartSize == 0) return;
    saveBatteryBefore();
    flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
    resetMachine();
    rewindDrop();
    batteryFileLoad();
}
