// The configuration file "Korvalink.cfg" in the program's folder: the key
// map, frame skipping, drawing orientation, status line, sound settings and
// both screen layouts, 2,712 bytes in a fixed order with no header. Read once
// at start-up, after the defaults are set; written on every orderly way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum : uint32_t {
    ConfigKeyMapOffset = 0,  // ten 16-bit host key codes
    ConfigFrameSkipOffset = 20,
    ConfigOrientationOffset = 24,
    ConfigShowFpsOffset = 28,
    ConfigSoundOnOffset = 32,
    ConfigLayoutHOffset = 36,
    ConfigLayoutVOffset = 1364,
    ConfigMixerRateOffset = 2692,
    ConfigMixerQualityOffset = 2696,
    ConfigMixerBufferOffset = 2700,
    ConfigWaveBufferSizeOffset = 2704,
    ConfigLoopBidirectionalOffset = 2708,
    ConfigFileSize = 2712,
};

// programFolder + "/Korvalink.cfg".
std::string configFilePath();

// Reads the file over the settings in force. A missing file changes nothing;
// a file that is not a regular file or cannot be read changes nothing and is
// logged; a short file sets only the fields it holds (a field it holds in
// part takes those bytes). Every value is checked before use: out of its
// list it takes its start value (frameSkip above 4 becomes 4, an orientation
// other than 0 becomes 1), and the layouts are held to the editor's limits.
// True if the file was read.
bool configRead();
// Writes every setting atomically; false (and a debug-log line) if the file
// could not be written, in which case the old file stays whole.
bool configWrite();

// The settings as the file holds them; configApplyImage takes size bytes of a
// file over the settings in force, with the read's checks.
void configBuildImage(uint8_t* out);
void configApplyImage(const uint8_t* in, size_t size);
