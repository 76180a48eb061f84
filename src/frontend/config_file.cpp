// The configuration file: the settings image, its read rules and checks.
#include "frontend/config_file.h"

#include <cstring>
#include <initializer_list>

#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/debug_log.h"
#include "frontend/frame_output.h"
#include "frontend/keys.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "platform/file_io.h"
#include "sound/sound_output.h"

namespace {

// Writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) becomes 44 AC 00 00.
void put32(uint8_t* out, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never lands in
// the sign bit of an int.
uint32_t get32(const uint8_t* in, uint32_t offset) {
    return uint32_t(in[offset]) | uint32_t(in[offset + 1]) << 8 | uint32_t(in[offset + 2]) << 16 |
           uint32_t(in[offset + 3]) << 24;
}

// Lays a record out as the tap map, then all x values, all y values, all widths and all heights,
// two bytes each, low byte first. The header's offsets leave 1,328 bytes for a record (1364 - 36),
// so a change to RegionSlots or to the tap map's size needs new offsets for everything behind it.
void putLayout(uint8_t* out, uint32_t offset, const ScreenLayoutRecord& layout) {
    std::memcpy(out + offset, layout.tapMap, sizeof layout.tapMap);
    offset += sizeof layout.tapMap;
    const uint16_t* fields[4] = {layout.x, layout.y, layout.width, layout.height};
    for (const uint16_t* field : fields)
        for (int i = 0; i < RegionSlots; ++i, offset += 2) {
            out[offset] = static_cast<uint8_t>(field[i]);
            out[offset + 1] = static_cast<uint8_t>(field[i] >> 8);
        }
}

// The reverse of putLayout, with the same field order and stride; the two must change together or
// old files are read into the wrong fields.
void getLayout(const uint8_t* in, uint32_t offset, ScreenLayoutRecord& layout) {
    std::memcpy(layout.tapMap, in + offset, sizeof layout.tapMap);
    offset += sizeof layout.tapMap;
    uint16_t* fields[4] = {layout.x, layout.y, layout.width, layout.height};
    for (uint16_t* field : fields)
        for (int i = 0; i < RegionSlots; ++i, offset += 2)
            field[i] = static_cast<uint16_t>(in[offset] | in[offset + 1] << 8);
}

// A value from the file when it is one of the list, else the start value.
uint32_t fromList(const char* name, uint32_t value, std::initializer_list<uint32_t> list, uint32_t start) {
    for (uint32_t allowed : list)
        if (value == allowed) return value;
    debugLog(">> Configuration: %s %u is not allowed, %u taken\n", name, value, start);
    return start;
}

}  // namespace

std::string configFilePath() { return programFolder + "/Korvalink.cfg"; }

// out needs room for ConfigFileSize bytes. The image is both what configWrite stores and the base
// that configApplyImage lays a file over, so a setting added here must be read there at the same
// offset.
void configBuildImage(uint8_t* out) {
    std::memset(out, 0, ConfigFileSize);
    for (int i = 0; i < ConsoleKeys; ++i) {
        out[ConfigKeyMapOffset + 2 * i] = static_cast<uint8_t>(keyMap[i]);
        out[ConfigKeyMapOffset + 2 * i + 1] = static_cast<uint8_t>(keyMap[i] >> 8);
    }
    put32(out, ConfigFrameSkipOffset, CpuState.frameSkip);
    put32(out, ConfigOrientationOffset, orientation);
    put32(out, ConfigShowFpsOffset, showFps);
    put32(out, ConfigSoundOnOffset, soundOn);
    putLayout(out, ConfigLayoutHOffset, ScreenLayout[LayoutH]);
    putLayout(out, ConfigLayoutVOffset, ScreenLayout[LayoutV]);
    put32(out, ConfigMixerRateOffset, mixerRate);
    put32(out, ConfigMixerQualityOffset, static_cast<uint32_t>(mixerQuality));
    put32(out, ConfigMixerBufferOffset, mixerBuffer);
    put32(out, ConfigWaveBufferSizeOffset, waveBufferSize);
    put32(out, ConfigLoopBidirectionalOffset, loopBidirectional);
}

// A short file ends a read inside some field: the fields before it are
// taken, the field it ends in takes the bytes it holds, and the fields after
// it keep their values, which is what laying the file's bytes over the
// settings in force gives.
void configApplyImage(const uint8_t* in, size_t size) {
    // Bounds the copy into image below; bytes past the layout are ignored.
    if (size > ConfigFileSize) size = ConfigFileSize;
    uint8_t image[ConfigFileSize];
    configBuildImage(image);
    // With 2,694 bytes, mixerRate takes its low two bytes from the file and its high two from the
    // rate in force; the combined value still has to pass the list check below.
    std::memcpy(image, in, size);

    for (int i = 0; i < ConsoleKeys; ++i)
        keyMap[i] = static_cast<uint16_t>(image[ConfigKeyMapOffset + 2 * i] | image[ConfigKeyMapOffset + 2 * i + 1] << 8);
    uint32_t frameSkip = get32(image, ConfigFrameSkipOffset);
    if (frameSkip > 4) {
        debugLog(">> Configuration: frameSkip %u is above 4, 4 taken\n", frameSkip);
        frameSkip = 4;
    }
    CpuState.frameSkip = frameSkip;
    // The orientation group is read only when the first group was whole.
    if (size < ConfigOrientationOffset) return;
    // Reached from 24 bytes up. A 22-byte file sets the keys and the low half of frameSkip, then
    // returns above, so the later settings are not even checked again.
    orientation = get32(image, ConfigOrientationOffset) != 0 ? 1 : 0;
    frameOutputSetOrientation(orientation);
    showFps = fromList("showFps", get32(image, ConfigShowFpsOffset), {0, 1}, 0);
    soundOn = fromList("soundOn", get32(image, ConfigSoundOnOffset), {0, 1}, 1);
    getLayout(image, ConfigLayoutHOffset, ScreenLayout[LayoutH]);
    getLayout(image, ConfigLayoutVOffset, ScreenLayout[LayoutV]);
    // The file can hold any 16-bit position or size, so the limits are applied once both records
    // are filled in.
    layoutKeepInLimits(LayoutH);
    layoutKeepInLimits(LayoutV);
    mixerRate = fromList("mixerRate", get32(image, ConfigMixerRateOffset), {11025, 22050, 44100}, 44100);
    // A stored -1 arrives as 0xFFFFFFFF, matches nothing in the list and becomes 0, so no negative
    // quality gets through the cast.
    mixerQuality = static_cast<int32_t>(fromList("mixerQuality", get32(image, ConfigMixerQualityOffset), {0, 1, 2}, 0));
    mixerBuffer = fromList("mixerBuffer", get32(image, ConfigMixerBufferOffset), {50, 100, 200}, 50);
    waveBufferSize =
        fromList("waveBufferSize", get32(image, ConfigWaveBufferSizeOffset), {512, 1024, 2048, 4096}, 1024);
    loopBidirectional = fromList("loopBidirectional", get32(image, ConfigLoopBidirectionalOffset), {0, 1}, 0);
}

bool configRead() {
    uint8_t image[ConfigFileSize];
    const FileReadResult read = fileReadInto(configFilePath(), image, sizeof image);
    // A missing file is no error and gets no log line: there may be none until configWrite first
    // succeeds.
    if (read.status == FileReadMissing) return false;
    if (read.status != FileReadOk) {
        debugLog(">> Configuration file not read: %s\n", read.error.c_str());
        return false;
    }
    // The array is not initialised, so the count of bytes read keeps whatever lies behind them out
    // of the settings.
    configApplyImage(image, read.bytesRead);
    return true;
}

bool configWrite() {
    uint8_t image[ConfigFileSize];
    configBuildImage(image);
    std::string error;
    if (fileWriteAtomic(configFilePath(), image, sizeof image, error)) return true;
    debugLog(">> Configuration file not written: %s\n", error.c_str());
    return false;
}
