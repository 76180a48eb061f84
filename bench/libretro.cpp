// The libretro core's cost per frame as a front end with rewind on sees it:
// the core (build/*/korvalink_libretro.so) is opened with dlopen, the demo
// runs for a warm-up, then every measured frame is retro_run, retro_serialize
// (the rewind buffer's state of the frame) and, every --load-every frames
// (2; 0 never), retro_unserialize of the state before (a rewind step). Prints
// the median and slowest time of each call.
//
//   bench-libretro [--frames N] [--warmup N] [--cartridge FILE] [--cpu interpreter|recompiler] [--load-every N]
//
// Host instructions per call, the figure that holds on every machine, come
// from callgrind with collection limited to one entry point, e.g.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect=retro_serialize build/release/bench/bench-libretro
// (the total divided by --frames; --toggle-collect=retro_unserialize counts
// frames / --load-every loads).
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libretro-common/libretro.h"

namespace {

// Entry points of the core, looked up by name with dlsym. They start out null and main calls none
// of them until every one has been found. The pointers lead into the loaded library, so they are
// valid only until dlclose.
struct Core {
    void (*setEnvironment)(retro_environment_t);
    void (*setVideoRefresh)(retro_video_refresh_t);
    void (*setAudioSampleBatch)(retro_audio_sample_batch_t);
    void (*setAudioSample)(retro_audio_sample_t);
    void (*setInputPoll)(retro_input_poll_t);
    void (*setInputState)(retro_input_state_t);
    void (*init)();
    void (*deinit)();
    bool (*loadGame)(const retro_game_info*);
    void (*unloadGame)();
    void (*run)();
    size_t (*serializeSize)();
    bool (*serialize)(void*, size_t);
    bool (*unserialize)(const void*, size_t);
};

// The value handed to the core when it asks for its CPU option, and the name printed in the
// report. It points at a string literal, so the core may keep the pointer. main sets it before the
// core is initialised.
const char* cpuOption = "Interpreter";

// Answers the core's questions to its front end. Returning false tells the core that a command is
// unsupported, which it gets for every command not handled here.
bool environment(unsigned command, void* data) {
    if (command == RETRO_ENVIRONMENT_GET_VARIABLE) {
        auto* v = static_cast<retro_variable*>(data);
        // Any other option gets a null value and false, which leaves the core to its own default.
        v->value = std::strcmp(v->key, "korvalink_cpu") == 0 ? cpuOption : nullptr;
        return v->value != nullptr;
    }
    // Lets the core pass a null picture for a repeated frame; video ignores its arguments, so null
    // is harmless there.
    if (command == RETRO_ENVIRONMENT_GET_CAN_DUPE) {
        *static_cast<bool*>(data) = true;
        return true;
    }
    // Whatever pixel format the core proposes is accepted, as no pixel is ever read.
    return command == RETRO_ENVIRONMENT_SET_PIXEL_FORMAT;
}
void video(const void*, unsigned, unsigned, size_t) {}
// Reports the whole batch as consumed, so that a core which resends the remainder has nothing left
// to send.
size_t audioBatch(const int16_t*, size_t frames) { return frames; }
void audioSample(int16_t, int16_t) {}
void inputPoll() {}
// No button is ever held, so input does not vary between runs.
int16_t inputState(unsigned, unsigned, unsigned, unsigned) { return 0; }

// F is deduced from the slot, which gives the untyped address its signature. Nothing checks that
// signature against the library: name and slot must be paired correctly by the caller.
template <typename F>
bool bind(void* handle, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot) std::fprintf(stderr, "bench-libretro: no %s in the core\n", name);
    return slot != nullptr;
}

// Collects the durations of one kind of call, in microseconds.
struct Timing {
    std::vector<double> us;
    // The caller's clock reading is an argument, taken before push_back runs, so growth of the
    // vector stays out of the measured time.
    void add(std::chrono::steady_clock::duration d) { us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
    void print(const char* name) {
        if (us.empty()) return;
        // The median and the slowest are picked by position, so sorting comes first. With 600
        // samples the median is us[300], the upper of the two middle ones.
        std::sort(us.begin(), us.end());
        std::printf("%-18s %6zu calls: median %8.1f us, slowest %8.1f us\n", name, us.size(), us[us.size() / 2],
                    us.back());
    }
};

}  // namespace

int main(int argc, char** argv) {
    uint32_t frames = 600, warmup = 120, loadEvery = 2;
    std::string cartridge = std::string(KORVALINK_ROM_DIR) + "/demo.gba";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--frames") frames = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (arg == "--warmup") warmup = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (arg == "--cartridge") cartridge = argv[i + 1];
        else if (arg == "--load-every") loadEvery = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (arg == "--cpu" && std::strcmp(argv[i + 1], "recompiler") == 0) cpuOption = "Recompiler";
        else if (arg == "--cpu" && std::strcmp(argv[i + 1], "interpreter") == 0) cpuOption = "Interpreter";
        else {
            std::fprintf(stderr,
                         "usage: bench-libretro [--frames N] [--warmup N] [--cartridge FILE] [--cpu interpreter|recompiler] [--load-every N]\n");
            return 2;
        }
    }
    const std::string path = std::string(KORVALINK_BINARY_DIR) + "/korvalink_libretro.so";
    // RTLD_NOW resolves the core's symbols here, so an unresolved one fails at once and no lazy
    // binding falls into a timed call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "bench-libretro: %s\n", dlerror());
        return 1;
    }
    Core c{};
    bool ok = bind(handle, c.setEnvironment, "retro_set_environment") &&
              bind(handle, c.setVideoRefresh, "retro_set_video_refresh") &&
              bind(handle, c.setAudioSampleBatch, "retro_set_audio_sample_batch") &&
              bind(handle, c.setAudioSample, "retro_set_audio_sample") &&
              bind(handle, c.setInputPoll, "retro_set_input_poll") &&
              bind(handle, c.setInputState, "retro_set_input_state") && bind(handle, c.init, "retro_init") &&
              bind(handle, c.deinit, "retro_deinit") && bind(handle, c.loadGame, "retro_load_game") &&
              bind(handle, c.unloadGame, "retro_unload_game") && bind(handle, c.run, "retro_run") &&
              bind(handle, c.serializeSize, "retro_serialize_size") &&
              bind(handle, c.serialize, "retro_serialize") && bind(handle, c.unserialize, "retro_unserialize");
    if (!ok) return 1;
    // libretro wants the environment callback in place before retro_init; the others must be there
    // before the first retro_run.
    c.setEnvironment(environment);
    c.setVideoRefresh(video);
    c.setAudioSampleBatch(audioBatch);
    c.setAudioSample(audioSample);
    c.setInputPoll(inputPoll);
    c.setInputState(inputState);
    c.init();
    // Only the path is given, with no data and size 0, so the core has to read the file itself.
    const retro_game_info game{cartridge.c_str(), nullptr, 0, nullptr};
    if (!c.loadGame(&game)) {
        std::fprintf(stderr, "bench-libretro: cannot load %s\n", cartridge.c_str());
        return 1;
    }
    for (uint32_t i = 0; i < warmup; ++i) c.run();

    // Asked once, after the warm-up; both buffers and every later save and load use this size.
    const size_t size = c.serializeSize();
    std::vector<uint8_t> state(size), previous(size);
    // The first load goes back to the state before the first measured frame.
    if (!c.serialize(state.data(), size)) {
        std::fprintf(stderr, "bench-libretro: the core gave no state after the warm-up\n");
        return 1;
    }
    Timing run, save, load;
    using Clock = std::chrono::steady_clock;
    for (uint32_t i = 0; i < frames; ++i) {
        auto t = Clock::now();
        c.run();
        run.add(Clock::now() - t);
        // Exchanges the buffers without copying, outside the timed spans: previous now holds the
        // last save, and state is free to be overwritten. With loadEvery 2, step i = 1 saves frame
        // 2 and loads frame 1, so step i = 2 runs frame 2 again.
        std::swap(state, previous);
        t = Clock::now();
        ok = c.serialize(state.data(), size);
        save.add(Clock::now() - t);
        // Testing loadEvery first keeps 0 from reaching the modulo. With 2, loads happen at i = 1,
        // 3, 5 and so on: 300 in 600 frames.
        if (loadEvery && i % loadEvery == loadEvery - 1) {
            t = Clock::now();
            // The load stands before ok, so it is carried out and timed even after a failed save,
            // and that failure is still kept.
            ok = c.unserialize(previous.data(), size) && ok;
            load.add(Clock::now() - t);
        }
        if (!ok) {
            std::fprintf(stderr, "bench-libretro: the core refused its own state at frame %u\n", warmup + i + 1);
            return 1;
        }
    }
    std::printf("%s on the %s, %u frames after %u of warm-up, state of %zu bytes\n", cartridge.c_str(), cpuOption,
                frames, warmup, size);
    run.print("retro_run");
    save.print("retro_serialize");
    load.print("retro_unserialize");
    // The game is unloaded before the core is shut down, and the library is closed last because
    // both calls run code inside it.
    c.unloadGame();
    c.deinit();
    dlclose(handle);
    return 0;
}
