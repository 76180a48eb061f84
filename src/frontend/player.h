// The desktop player's own settings and comforts, kept apart from the fixed
// layout of Korvalink.cfg: the view the window shows (the game picture alone,
// or the handheld's whole screen), the sound's mixer, volume and mute
// (sound/sound_output.h), the eight most recent cartridges, and the
// names of screenshots. They live in "Korvalink.ini" beside Korvalink.cfg, a
// few lines of text read at start-up and written whenever they change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t { ViewDesktop = 0, ViewHandheld = 1 };
// What the window shows: ViewDesktop (the game picture alone, filling the
// window) or ViewHandheld (the 240 x 294 screen with its touch regions).
extern uint32_t playerView;

enum : int { RecentMax = 8 };
// The most recent cartridges, newest first, full paths.
extern std::vector<std::string> recentCartridges;

// programFolder + "/Korvalink.ini".
std::string playerSettingsPath();
// Reads the file over the settings in force; a missing or damaged file (or
// damaged lines) changes nothing it does not hold.
void playerSettingsRead();
// Writes the file atomically; false when it could not be written.
bool playerSettingsWrite();
// The file's text for the settings in force, and the reading of such a text.
std::string playerSettingsText();
void playerSettingsApply(const std::string& text);

// A cartridge that loaded goes to the top of the list (once, at most eight).
void recentAdd(const std::string& path);
// Drops an entry (its file is gone).
void recentRemove(const std::string& path);

// The next free screenshot name beside the battery file: the battery file's
// path with "-NNN.png" in place of its extension, NNN from 001. Empty when
// no cartridge is loaded or all thousand are taken.
std::string playerScreenshotPath(const std::string& batteryFile);
