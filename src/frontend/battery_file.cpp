// The battery file's naming, reading and writing rules, with their debug-log lines.
#include "frontend/battery_file.h"

#include "bus/backup.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"

std::string batteryPath;
std::string batteryProblem;

bool batteryFileLoad() {
    batteryPath.clear();
    batteryProblem.clear();
    std::string path, error;
    if (!cartCompanionPath("crm", path, error)) {
        batteryProblem = "the battery file " + path + " is the cartridge itself: not used";
        debugLog(">> Battery file is the cartridge itself, not used : %s\n", path.c_str());
        return false;
    }
    const BatteryReadResult read = batteryRead(path);
    if (read.status == BatteryUnreadable) {
        batteryProblem = "cannot read the battery file " + path + " (" + read.error +
                         "): it is left as it is and will not be written";
        debugLog(">> Battery file cannot be read, left as it is : %s (%s)\n", path.c_str(), read.error.c_str());
        return false;
    }
    if (read.status == BatteryLoaded && read.fileSize > batteryFileSize())
        debugLog(">> Battery file is larger than %u bytes, the rest is ignored : %s (%llu bytes)\n",
                 static_cast<unsigned>(batteryFileSize()), path.c_str(), static_cast<unsigned long long>(read.fileSize));
    batteryPath = path;
    return true;
}

BatterySaveResult batteryFileSave() {
    if (batteryPath.empty()) return BatteryNotInUse;
    std::string error;
    if (batteryWrite(batteryPath, error)) return BatterySaved;
    batteryProblem = "cannot write the battery file " + batteryPath + ": " + error;
    debugLog(">> Battery file not written : %s (%s)\n", batteryPath.c_str(), error.c_str());
    return BatterySaveFailed;
}
