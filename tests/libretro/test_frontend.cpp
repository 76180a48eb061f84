/*
 * Runs the core inside the test process and records what it does. The libretro callbacks carry no
 * user pointer, so they all share the global Front: they answer from its settings and append what
 * they receive to its lists. A test calls frontOpen first, which starts a fresh record, so
 * options, keys and flags are set after it; then it loads a game, runs frames, reads the record,
 * and ends with frontUnload and frontClose. The remaining helpers start the runner as a separate
 * process and turn PNG and WAV files into the same 16-bit values the callbacks record, so the two
 * can be compared directly.
 */
#include "libretro/test_frontend.h"

#include <dlfcn.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// frontClose only clears the handle in it, so the recorded pictures, sound and log can still be
// read after the core is gone.
FrontEndRecord Front;

namespace {

namespace fs = std::filesystem;

const char* const LevelNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};

// A message longer than 1023 characters is cut by vsnprintf, not overrun.
void logLine(retro_log_level level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The comparison keeps the index inside the four names; a higher level is logged as "LEVEL?".
    // Trailing newlines are then dropped, so "ready\n" at INFO is stored as "INFO ready".
    std::string line = std::string(level <= RETRO_LOG_ERROR ? LevelNames[level] : "LEVEL?") + " " + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    Front.log.push_back(line);
}

// False is libretro's answer for a command the front end does not support, so the core has to cope
// without anything that is not listed here.
bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = logLine;
        return true;
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool*>(data) = Front.canDupe;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // Refused before the store, so pixelFormat stays at -1 unless an earlier request was
        // accepted.
        if (Front.refuseRgb565) return false;
        Front.pixelFormat = *static_cast<const retro_pixel_format*>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        Front.inputs.clear();
        Front.inputNames.clear();
        // The array has no count; an entry with a null description ends it.
        for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; ++d) {
            Front.inputs.push_back(*d);
            // The descriptor copied above still points at the core's text. This copy of the text
            // is what outlives dlclose.
            Front.inputNames.push_back(d->description);
        }
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        Front.declared.clear();
        // A null key ends the array. If a key is declared twice, the last value stays.
        for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v) Front.declared[v->key] = v->value;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        const auto found = Front.options.find(v->key);
        // The core gets a pointer into the map's own string, so it holds only until that option is
        // changed or erased or frontOpen replaces the record.
        v->value = found == Front.options.end() ? nullptr : found->second.c_str();
        return found != Front.options.end();
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = Front.optionsChanged;
        // Asking clears the flag, so one change is reported once and the test must set it again
        // for the next.
        Front.optionsChanged = false;
        return true;
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto* map = static_cast<const retro_memory_map*>(data);
        // Copies the descriptors, not the memory they describe; their pointers still lead into the
        // core.
        Front.memoryMap.assign(map->descriptors, map->descriptors + map->num_descriptors);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    default: return false;
    }
}

void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
    CoreFrame frame;
    // Three outcomes can be told apart later: a repeat has repeated set and no pixels, a picture
    // of the wrong size has neither, and a good one has 38400 pixels.
    if (!data || width != 240 || height != 160) {
        frame.repeated = data == nullptr;
        Front.frames.push_back(frame);
        return;
    }
    frame.pixels.resize(240 * 160);
    // The pitch counts bytes and may exceed the 480 a row needs, so rows are copied one by one and
    // the padding is left out. With a pitch of 512, row 2 is read from byte 1024 and stored from
    // pixel 480.
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&frame.pixels[y * 240], static_cast<const uint8_t*>(data) + y * pitch, 240 * 2);
    Front.frames.push_back(std::move(frame));
}

// Sound from here and from audioBatch goes into one list; the counter is what shows that this path
// was used.
void audioSample(int16_t left, int16_t right) {
    Front.sound.push_back(left);
    Front.sound.push_back(right);
    ++Front.singleSamples;
}

// A frame is a left and right pair, so 800 frames add 1600 values. Returning the full count tells
// the core that nothing is left to send again.
size_t audioBatch(const int16_t* data, size_t frames) {
    Front.sound.insert(Front.sound.end(), data, data + 2 * frames);
    return frames;
}

void inputPoll() { ++Front.polls; }

int16_t inputState(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD || index != 0) return 0;
    // The position in this table is the bit number in Front.keys, where a set bit means held. With
    // keys at 9, bits 0 and 3 are set, so A and START answer 1. Buttons outside the table, such as
    // X, answer 0.
    static const unsigned Order[10] = {RETRO_DEVICE_ID_JOYPAD_A,     RETRO_DEVICE_ID_JOYPAD_B,
                                       RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_START,
                                       RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_LEFT,
                                       RETRO_DEVICE_ID_JOYPAD_UP,    RETRO_DEVICE_ID_JOYPAD_DOWN,
                                       RETRO_DEVICE_ID_JOYPAD_R,     RETRO_DEVICE_ID_JOYPAD_L};
    for (int bit = 0; bit < 10; ++bit)
        if (Order[bit] == id) return (Front.keys >> bit) & 1;
    return 0;
}

// The cast takes its signature from the slot's declaration in CoreApi; dlsym checks no types, so
// the two must agree. A failed lookup does not stop the others, and the first missing name is
// kept.
template <typename F>
void bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(Front.core.handle, name));
    if (!slot && Front.missingSymbol.empty()) Front.missingSymbol = name;
}

}  // namespace

std::string coreLibraryPath() { return std::string(KORVALINK_BINARY_DIR) + "/korvalink_libretro.so"; }
std::string romPath(const std::string& name) { return std::string(KORVALINK_ROM_DIR) + "/" + name + ".gba"; }

// The process id keeps test programs running at once apart. Asking for the same name again in one
// process empties the folder.
std::string scratchFolder(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("korvalink-libretro-" + std::to_string(getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

bool frontOpen(std::string& error) {
    Front = FrontEndRecord{};
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run; RTLD_LOCAL
    // keeps the core's symbols from being used to resolve those of other libraries.
    Front.core.handle = dlopen(coreLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Front.core.handle) {
        error = dlerror();
        return false;
    }
    CoreApi& c = Front.core;
    bind(c.apiVersion, "retro_api_version");
    bind(c.setEnvironment, "retro_set_environment");
    bind(c.setVideoRefresh, "retro_set_video_refresh");
    bind(c.setAudioSample, "retro_set_audio_sample");
    bind(c.setAudioSampleBatch, "retro_set_audio_sample_batch");
    bind(c.setInputPoll, "retro_set_input_poll");
    bind(c.setInputState, "retro_set_input_state");
    bind(c.init, "retro_init");
    bind(c.deinit, "retro_deinit");
    bind(c.getSystemInfo, "retro_get_system_info");
    bind(c.getSystemAvInfo, "retro_get_system_av_info");
    bind(c.setControllerPortDevice, "retro_set_controller_port_device");
    bind(c.reset, "retro_reset");
    bind(c.run, "retro_run");
    bind(c.serializeSize, "retro_serialize_size");
    bind(c.serialize, "retro_serialize");
    bind(c.unserialize, "retro_unserialize");
    bind(c.cheatReset, "retro_cheat_reset");
    bind(c.cheatSet, "retro_cheat_set");
    bind(c.loadGame, "retro_load_game");
    bind(c.loadGameSpecial, "retro_load_game_special");
    bind(c.unloadGame, "retro_unload_game");
    bind(c.getRegion, "retro_get_region");
    bind(c.getMemoryData, "retro_get_memory_data");
    bind(c.getMemorySize, "retro_get_memory_size");
    // Checked before the first call into the core, since any slot could be null until then.
    if (!Front.missingSymbol.empty()) {
        error = "no " + Front.missingSymbol + " in the core";
        return false;
    }
    // The order a front end follows: the environment first, then the callbacks and init.
    c.setEnvironment(environment);
    c.setVideoRefresh(videoRefresh);
    c.setAudioSample(audioSample);
    c.setAudioSampleBatch(audioBatch);
    c.setInputPoll(inputPoll);
    c.setInputState(inputState);
    c.init();
    return true;
}

void frontClose() {
    // Makes a second close, or one after a failed dlopen, do nothing. The deinit below must come
    // first because dlclose may unmap its code.
    if (!Front.core.handle) return;
    Front.core.deinit();
    dlclose(Front.core.handle);
    Front.core.handle = nullptr;
}

bool frontLoad(const std::string& path) {
    // Only the path is given, with no data and size 0, so the core has to read the file itself.
    retro_game_info game{path.c_str(), nullptr, 0, nullptr};
    return Front.core.loadGame(&game);
}

void frontUnload() { Front.core.unloadGame(); }

void frontRun(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) Front.core.run();
}

// The keys are set before each run, so the core sees them in that same frame. Starting at 61 for 3
// frames asks keysAt for 61, 62 and 63, which lets one key script be spread over several calls.
// All keys are released at the end.
void frontRunWithKeys(uint32_t frames, uint32_t firstFrame, uint32_t (*keysAt)(uint32_t frame)) {
    for (uint32_t i = 0; i < frames; ++i) {
        Front.keys = keysAt(firstFrame + i);
        Front.core.run();
    }
    Front.keys = 0;
}

// An empty result means the core refused to serialize.
std::vector<uint8_t> frontSerialize() {
    std::vector<uint8_t> state(Front.core.serializeSize());
    if (!Front.core.serialize(state.data(), state.size())) state.clear();
    return state;
}

// The poll count, keys, options and declarations are kept.
void frontForget() {
    Front.frames.clear();
    Front.sound.clear();
    Front.log.clear();
    Front.singleSamples = 0;
}

bool readPng(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Must be set before PNG_IMAGE_SIZE, which works from it. The finishing read converts to 8-bit
    // RGB whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels.resize(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t* p = &rgb[3 * i];
        // Keeps the top 5, 6 and 5 bits. (255, 130, 8) becomes 31, 32 and 1, packed as 0xFC01.
        picture.pixels[i] = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    }
    return true;
}

// Inside single quotes the shell changes nothing, but a quote cannot appear there, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty
// argument becomes '' and is not lost.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool runRunner(const std::vector<std::string>& args, std::string* output) {
    std::string command = quoted(std::string(KORVALINK_BINARY_DIR) + "/korvalink-run");
    for (const std::string& a : args) command += " " + quoted(a);
    // popen captures standard output only, so error messages are joined to it.
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    // Reached after reading to the end of the output, so the runner is never stuck on a full pipe.
    // The output is handed over even when the run failed.
    const int status = pclose(pipe);
    if (output) *output = out;
    // An end by signal counts as failure too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be opened gives an empty vector, just like an empty file.
std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool readWav(const std::string& path, WavSound& wav) {
    const std::vector<uint8_t> b = readFileBytes(path);
    // Puts the bytes together low byte first, whatever the host's order: 0x44 0xAC gives 44100.
    auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 44 bytes is the least that holds the 12-byte header, a 24-byte format chunk and an 8-byte
    // data header. Testing the size first keeps the comparisons within the buffer.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return false;
    // Walk the chunks: "fmt " then "data".
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= b.size()) {
        const uint32_t size = u32(at + 4);
        // A chunk that claims more than the file holds is refused, which keeps the reads below in
        // range.
        if (at + 8 + size > b.size()) return false;
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16) {
            // Accepts format 1, plain PCM, with 16 bits per sample; the samples are read as 16-bit
            // values below.
            if (u16(at + 8) != 1 || u16(at + 22) != 16) return false;
            wav.channels = u16(at + 10);
            wav.rate = u32(at + 12);
            haveFormat = true;
        } else if (std::memcmp(&b[at], "data", 4) == 0 && haveFormat) {
            // An odd last byte is dropped.
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = int16_t(u16(at + 8 + 2 * i));
            return true;
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 takes 8 + 5
        // + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return false;
}
