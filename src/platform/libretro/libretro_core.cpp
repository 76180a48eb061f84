// korvalink_libretro: Korvalink as a libretro core. The front end owns the
// window, the keys, the sound device, the save and state files and the
// settings; this layer loads the cartridge, runs one emulated frame per
// retro_run and hands over its picture, its sound and the machine's state.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/backup.h"
#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "cpu/recompiler/recomp_pages.h"
#include "frontend/cart_reader.h"
#include "frontend/cart_zip.h"
#include "frontend/save_state.h"
#include "libretro-common/libretro.h"
#include "platform/file_io.h"
#include "platform/libretro/audio_libretro.h"
#include "platform/libretro/libretro_memory.h"
#include "platform/libretro/libretro_options.h"
#include "sound/sound.h"
#include "sound/sound_output.h"
#include "video/renderer.h"

namespace {

// Console cycles per second and per frame: 59.7275 frames a second.
constexpr double ClockRate = 16777216.0;
constexpr double FrameCycles = 280896.0;

retro_environment_t environment;
retro_video_refresh_t videoRefresh;
retro_audio_sample_batch_t audioBatch;
retro_input_poll_t inputPoll;
retro_input_state_t inputState;
retro_log_printf_t frontEndLog;

bool machineReady;        // the memories are allocated (from retro_init to retro_deinit)
CpuStateRecord StartCpu;  // the processor record as start-up leaves it, for every load
uint32_t romBytesUsed;    // the most of the ROM buffer any image filled
bool gameLoaded;
bool canDupe;
bool frameDone;
bool frameDrawn;

__attribute__((format(printf, 2, 3))) void coreLog(retro_log_level level, const char* format, ...) {
    char line[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (frontEndLog)
        frontEndLog(level, "%s\n", line);
    else
        std::fprintf(stderr, "%s\n", line);
}

// The console's keys in KEYINPUT bit order and the front end's pad buttons.
struct KeyButton {
    unsigned button;
    const char* name;
};
const KeyButton KeyButtons[10] = {
    {RETRO_DEVICE_ID_JOYPAD_A, "A"},         {RETRO_DEVICE_ID_JOYPAD_B, "B"},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, "Select"}, {RETRO_DEVICE_ID_JOYPAD_START, "Start"},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, "Right"}, {RETRO_DEVICE_ID_JOYPAD_LEFT, "Left"},
    {RETRO_DEVICE_ID_JOYPAD_UP, "Up"},       {RETRO_DEVICE_ID_JOYPAD_DOWN, "Down"},
    {RETRO_DEVICE_ID_JOYPAD_R, "R"},         {RETRO_DEVICE_ID_JOYPAD_L, "L"},
};

void declareInputs() {
    retro_input_descriptor descriptors[11];
    for (int i = 0; i < 10; ++i)
        descriptors[i] = {0, RETRO_DEVICE_JOYPAD, 0, KeyButtons[i].button, KeyButtons[i].name};
    descriptors[10] = {0, 0, 0, 0, nullptr};
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
}

uint32_t polledKeys() {
    inputPoll();
    uint32_t keys = 0;
    for (uint32_t i = 0; i < 10; ++i)
        if (inputState(0, RETRO_DEVICE_JOYPAD, 0, KeyButtons[i].button)) keys |= 1u << i;
    return keys;
}

uint32_t soundRate() { return mixerRate ? mixerRate : 44100; }

// At the start of every vertical blank: the frame's sound, and the end of the frame.
void coreVblank() {
    libretroAudioFrame(soundRate());
    frameDone = true;
    CpuState.stopRequest = 1;
}

void coreFrameOutput() { frameDrawn = true; }

// Why an image could not be loaded, in a few words.
std::string loadFailureReason(const std::string& path) {
    const FileReadResult check = fileReadCheck(path);
    if (check.status == FileReadMissing) return "no such file";
    if (check.status == FileReadNotRegular) return "not a regular file";
    if (check.status != FileReadOk) return "cannot be read (" + check.error + ")";
    if (cartHasExtension(path, ".zip")) return "the archive holds no readable .gba image that fits the ROM buffer";
    if (check.fileSize == 0) return "the image is empty";
    if (check.fileSize > romCapacity)
        return "the image (" + std::to_string(check.fileSize) + " bytes) is larger than the ROM buffer (" +
               std::to_string(romCapacity) + " bytes)";
    return "cannot be read";
}

// Everything a load finds as a fresh start of the program would: the
// processor record, the ROM buffer, the backup memories, the sound FIFOs and
// the sound settings.
void freshStart() {
    CpuState = StartCpu;
    std::memset(RomBuffer, 0, romBytesUsed);
    backupClearArrays();
    FifoState[FifoA] = FifoStateRecord{};
    FifoState[FifoB] = FifoStateRecord{};
    std::memset(WaveBuffer, 0, sizeof WaveBuffer);
    waveFill = 0;
    patchCartEntry = 0;
    soundSetDefaults();
    cartPath.clear();
    cartSize = 0;
}

}  // namespace

extern "C" {

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    retro_log_callback log{};
    frontEndLog = callback(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
    bool noGame = false;
    callback(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    libretroOptionsDeclare(callback);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { videoRefresh = callback; }
// The frame's sound goes in one batch; the one-frame callback is not needed.
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audioBatch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { inputPoll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { inputState = callback; }

RETRO_API void retro_init() {
    if (machineReady) return;
    if (!memStartup()) {
        memRelease();
        coreLog(RETRO_LOG_ERROR, "Korvalink: Memory error");
        return;
    }
    cpuInitCondTable();
    videoBuildColourTable();
    StartCpu = CpuState;
    machineReady = true;
}

RETRO_API void retro_deinit() {
    if (gameLoaded) retro_unload_game();
    if (machineReady) memRelease();
    recompRelease();
    machineReady = false;
    romBytesUsed = 0;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "Korvalink";
    info->library_version = KORVALINK_VERSION;
    info->valid_extensions = "gba|zip";
    // The zip reader opens the archive itself, by its path.
    info->need_fullpath = true;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    info->geometry.base_width = info->geometry.max_width = FrameWidth;
    info->geometry.base_height = info->geometry.max_height = VisibleLines;
    info->geometry.aspect_ratio = 3.0f / 2.0f;
    info->timing.fps = ClockRate / FrameCycles;
    info->timing.sample_rate = soundRate();
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    if (!gameLoaded) return;
    flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
    resetMachine();
}

RETRO_API void retro_run() {
    if (!gameLoaded) return;
    // The front end may have written code into RAM (cheats, memory editors) past the store hooks.
    recompRevalidateRam();
    libretroOptionsPoll(environment);
    libretroSaveRamTake();
    CpuState.pressedKeys = polledKeys();
    frameDone = false;
    frameDrawn = false;
    while (!frameDone) {
        CpuState.stopRequest = 0;
        cpuRun(CpuState);
    }
    CpuState.stopRequest = 2;
    libretroSaveRamShow();

    // A skipped frame leaves the last drawn picture in the frame buffer.
    if (frameDrawn || !canDupe)
        videoRefresh(&FrameBuffer[1][0], FrameWidth, VisibleLines, FrameWidth * sizeof(uint16_t));
    else
        videoRefresh(nullptr, FrameWidth, VisibleLines, FrameWidth * sizeof(uint16_t));
    const int16_t* frames = libretroAudioFrames();
    for (size_t left = libretroAudioFrameCount(); left > 0;) {
        const size_t taken = audioBatch(frames, left);
        if (taken == 0) break;
        frames += 2 * taken;
        left -= taken < left ? taken : left;
    }
    libretroAudioTaken();
}

RETRO_API size_t retro_serialize_size() { return StateFileSize; }

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!gameLoaded || size < StateFileSize) return false;
    stateBuildImage(static_cast<uint8_t*>(data));
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!gameLoaded) return false;
    if (!stateLoadImage(static_cast<const uint8_t*>(data), size)) {
        coreLog(RETRO_LOG_WARN, "Korvalink: state refused: %s", stateRefusalReason().c_str());
        return false;
    }
    libretroSaveRamShow();
    return true;
}

// The front end applies cheats by writing memory itself.
RETRO_API void retro_cheat_reset() { recompRevalidateRam(); }
RETRO_API void retro_cheat_set(unsigned, bool, const char*) { recompRevalidateRam(); }

RETRO_API bool retro_load_game(const retro_game_info* game) {
    if (gameLoaded) retro_unload_game();
    if (!machineReady) {
        coreLog(RETRO_LOG_ERROR, "Korvalink: cannot load a game: the memories could not be allocated");
        return false;
    }
    if (!game || !game->path) {
        coreLog(RETRO_LOG_ERROR, "Korvalink: cannot load a game without a file path");
        return false;
    }
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        coreLog(RETRO_LOG_ERROR, "Korvalink: the front end does not take RGB565 pictures");
        return false;
    }

    freshStart();
    const std::string path = game->path;
    cartPath = path;
    const bool loaded = cartHasExtension(path, ".zip") ? zipLoadCart(path) : emulLoadCart(path);
    if (cartSize > romBytesUsed) romBytesUsed = cartSize;
    if (!loaded) {
        // A partly read image is cleared by the next load: at most the file's
        // length reached the buffer (an archive's entry: up to all of it).
        uint64_t reached = romCapacity;
        if (!cartHasExtension(path, ".zip")) {
            const FileReadResult check = fileReadCheck(path);
            reached = check.status == FileReadOk ? std::min<uint64_t>(check.fileSize, romCapacity) : 0;
        }
        romBytesUsed = std::max(romBytesUsed, static_cast<uint32_t>(reached));
        coreLog(RETRO_LOG_ERROR, "Korvalink: cannot load %s: %s", path.c_str(), loadFailureReason(path).c_str());
        cartPath.clear();
        cartSize = 0;
        return false;
    }
    flashSelectChip(flashChipSizeFor(RomBuffer, cartSize));
    resetMachine();

    libretroOptionsApply(environment);
    canDupe = false;
    environment(RETRO_ENVIRONMENT_GET_CAN_DUPE, &canDupe);
    declareInputs();
    libretroMemoryMapDeclare(environment);
    vblankHook = coreVblank;
    frameOutput = coreFrameOutput;
    libretroAudioStart();
    if (soundOn) soundOutputOpen();
    libretroSaveRamLoaded();
    gameLoaded = true;
    coreLog(RETRO_LOG_INFO, "Korvalink: loaded %s (%u bytes)", path.c_str(), cartSize);
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() {
    if (!gameLoaded) return;
    soundOutputClose();
    vblankHook = frameHookNone;
    frameOutput = frameHookNone;
    gameLoaded = false;
    cartPath.clear();
    cartSize = 0;
}

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

RETRO_API void* retro_get_memory_data(unsigned id) { return libretroMemoryData(id); }
RETRO_API size_t retro_get_memory_size(unsigned id) { return libretroMemorySize(id); }

}  // extern "C"
