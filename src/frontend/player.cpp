// The desktop player's settings file and its lists. The file is text, one
// "key=value" per line: "view=desktop" or "view=handheld", the sound's
// "mixer=unit" or "mixer=classic", "volume=0" to "volume=100" and "mute=on"
// or "mute=off", up to eight "recent=PATH" lines, newest first, the rewind
// setting ("rewind=off", "30s", "60s" or "3min") and the rewind key
// ("rewind-key=21", a host key code). Lines it does not know are skipped, so
// that a newer file still reads.
#include "frontend/player.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "frontend/debug_log.h"
#include "frontend/keys.h"
#include "frontend/rewind.h"
#include "frontend/shell.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"

uint32_t playerView = ViewHandheld;
std::vector<std::string> recentCartridges;

namespace {

constexpr size_t SettingsFileLimit = 64 * 1024;

bool fileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// The rewind setting's words in the file, by setting.
const char* const RewindWords[RewindSettings] = {"off", "30s", "60s", "3min"};

std::string playerSettingsPath() { return programFolder + "/Korvalink.ini"; }

std::string playerSettingsText() {
    std::string text = playerView == ViewHandheld ? "view=handheld\n" : "view=desktop\n";
    text += soundMixer == SoundMixerClassic ? "mixer=classic\n" : "mixer=unit\n";
    text += "volume=" + std::to_string(soundVolume > 100 ? 100 : soundVolume) + "\n";
    text += soundMute ? "mute=on\n" : "mute=off\n";
    for (const std::string& path : recentCartridges) text += "recent=" + path + "\n";
    text += std::string("rewind=") + RewindWords[rewindSetting < RewindSettings ? rewindSetting : Rewind60s] + "\n";
    text += "rewind-key=" + std::to_string(rewindKey) + "\n";
    return text;
}

void playerSettingsApply(const std::string& text) {
    std::vector<std::string> recent;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line == "view=desktop") playerView = ViewDesktop;
        else if (line == "view=handheld") playerView = ViewHandheld;
        else if (line == "mixer=unit") soundMixer = SoundMixerUnit;
        else if (line == "mixer=classic") soundMixer = SoundMixerClassic;
        else if (line == "mute=on") soundMute = 1;
        else if (line == "mute=off") soundMute = 0;
        else if (line.rfind("volume=", 0) == 0 && line.size() > 7 && line.size() <= 10 &&
                 line.find_first_not_of("0123456789", 7) == std::string::npos && std::stoul(line.substr(7)) <= 100)
            soundVolume = static_cast<uint32_t>(std::stoul(line.substr(7)));
        else if (line.rfind("rewind=", 0) == 0) {
            for (uint32_t setting = 0; setting < RewindSettings; ++setting)
                if (line.substr(7) == RewindWords[setting]) rewindSetting = setting;
        } else if (line.rfind("rewind-key=", 0) == 0 && line.size() > 11 && line.size() <= 16 &&
                   line.find_first_not_of("0123456789", 11) == std::string::npos) {
            const unsigned long code = std::stoul(line.substr(11));
            if (code <= 0xFFFF) rewindKey = uint16_t(code);
        } else if (line.rfind("recent=", 0) == 0 && line.size() > 7 && line[7] == '/' && recent.size() < RecentMax &&
                 std::find(recent.begin(), recent.end(), line.substr(7)) == recent.end())
            recent.push_back(line.substr(7));
    }
    recentCartridges = recent;
}

void playerSettingsRead() {
    std::vector<uint8_t> contents;
    const FileReadResult r = fileReadAll(playerSettingsPath(), contents, SettingsFileLimit);
    if (r.status != FileReadOk) return;
    playerSettingsApply(std::string(contents.begin(), contents.end()));
}

bool playerSettingsWrite() {
    // Without a program folder (the runner, the tests) there is no place of
    // ours for the file; "/Korvalink.ini" would land in the root folder.
    if (programFolder.empty()) return false;
    const std::string text = playerSettingsText();
    std::string error;
    if (fileWriteAtomic(playerSettingsPath(), text.data(), text.size(), error)) return true;
    debugLog("> Korvalink.ini not written: %s\n", error.c_str());
    return false;
}

void recentAdd(const std::string& path) {
    recentRemove(path);
    recentCartridges.insert(recentCartridges.begin(), path);
    if (recentCartridges.size() > RecentMax) recentCartridges.resize(RecentMax);
}

void recentRemove(const std::string& path) {
    recentCartridges.erase(std::remove(recentCartridges.begin(), recentCartridges.end(), path), recentCartridges.end());
}

std::string playerScreenshotPath(const std::string& batteryFile) {
    if (batteryFile.empty()) return "";
    const size_t slash = batteryFile.rfind('/');
    const size_t dot = batteryFile.rfind('.');
    const std::string base =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? batteryFile : batteryFile.substr(0, dot);
    for (int n = 1; n <= 999; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "-%03d", n);
        const std::string path = base + number + ".png";
        if (!fileExists(path)) return path;
    }
    return "";
}
