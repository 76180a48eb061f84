// The libretro core through a front end of our own: the pictures and the
// sound are the headless runner's frame for frame, states taken from it give
// the same later frames, the save RAM is the battery file, and a game loaded
// after another starts as it would in a fresh program.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "libretro/test_frontend.h"

namespace {

namespace fs = std::filesystem;

// The exact length of a state: the core reports it before a game is loaded, and each serialized
// state checked here must have it. The offsets patched in the refused-state test, 184 and 571280,
// belong to the same layout, so a change to the layout has to revisit all three numbers.
constexpr size_t StateSize = 571302;
// One size serves several chip kinds: the SRAM, Flash and EEPROM runs of state_backup below all
// expect 73728 bytes. Only io_flash1m expects the larger size, which is 65536 bytes more.
constexpr size_t BatterySize = 73728;
constexpr size_t BatteryFlash1MSize = 139264;

// Keys held over a span of frames (counted from 1 since the load), KEYINPUT bit order.
struct KeySpan {
    const char* keys;  // as the runner's --keys names them: "A", "START+A"
    // Both ends count as held, so {"A", 60, 62} presses A during three frames. The same numbers go
    // to the runner and to the core, which keeps the two runs in step.
    uint32_t first, last;
};

// Splits the text at each '+' and sets the bit of every name it finds in the table. "START+A"
// gives "START", bit 3, then "A", bit 0, so the result is 0x009. A name that is not in the table
// adds nothing and raises no error, and an empty text gives 0.
uint32_t keyBits(const std::string& names) {
    static const char* const Names[10] = {"A", "B", "SELECT", "START", "RIGHT", "LEFT", "UP", "DOWN", "R", "L"};
    uint32_t bits = 0;
    size_t at = 0;
    while (at <= names.size()) {
        // find returns npos once no '+' is left; the min turns that into the end of the text, so
        // the last name is cut out like the others.
        const size_t plus = std::min(names.find('+', at), names.size());
        const std::string name = names.substr(at, plus - at);
        for (uint32_t i = 0; i < 10; ++i)
            if (name == Names[i]) bits |= 1u << i;
        // After the last name this lies one past the text's size, which ends the loop. For
        // "START+A" the starts are 0, 6 and then 8, against a size of 7.
        at = plus + 1;
    }
    return bits;
}

// The key spans that scheduledKeys reads. It is a global because scheduledKeys is handed to
// frontRunWithKeys as a plain function of the frame number and has no other way to get them. A
// test sets it before running; SetUp empties it so that no keys carry over from the test before.
std::vector<KeySpan> Schedule;

// Looks through all spans for each frame, so spans may overlap: keys of overlapping spans are held
// together. A frame outside every span gives 0, no key held.
uint32_t scheduledKeys(uint32_t frame) {
    uint32_t keys = 0;
    for (const KeySpan& s : Schedule)
        if (frame >= s.first && frame <= s.last) keys |= keyBits(s.keys);
    return keys;
}

// Turns the spans into the runner's arguments, so that one list drives both sides of a comparison:
// {"A", 60, 62} becomes "--keys" followed by "A@60-62".
std::vector<std::string> keyArgs(const std::vector<KeySpan>& spans) {
    std::vector<std::string> args;
    for (const KeySpan& s : spans) {
        args.push_back("--keys");
        args.push_back(std::string(s.keys) + "@" + std::to_string(s.first) + "-" + std::to_string(s.last));
    }
    return args;
}

// The runner's pictures of frames every, 2 every, ... up to frames.
std::vector<Picture> runnerPictures(const std::string& cart, uint32_t frames, uint32_t every,
                                    const std::vector<KeySpan>& keys, const std::string& folder,
                                    const std::vector<std::string>& more = {}) {
    // The folder is the directory the runner writes its numbered pictures into. The keys and
    // further options follow it, so a caller can ask for a WAV file from the same run, as the
    // fresh-start test does.
    std::vector<std::string> args = {cart, "--frames", std::to_string(frames), "--screenshot-every",
                                     std::to_string(every), folder};
    for (const std::string& a : keyArgs(keys)) args.push_back(a);
    for (const std::string& a : more) args.push_back(a);
    std::string output;
    EXPECT_TRUE(runRunner(args, &output)) << output;
    std::vector<Picture> pictures;
    // Collects the files by the frame number in their names: with every 3 and frames 420 these are
    // frame-000003.png to frame-000420.png, 140 pictures. Picture i therefore shows frame (i + 1)
    // * every. The value of every must not be 0, or the loop would not advance.
    for (uint32_t f = every; f <= frames; f += every) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", f);
        Picture p;
        EXPECT_TRUE(readPng(folder + name, p)) << folder + name;
        // Pushed even when the file could not be read, so that the later pictures keep their
        // index. The failed expectation has already marked the test.
        pictures.push_back(p);
    }
    return pictures;
}

// Runs the runner once for a single picture at the end of the run, where runnerPictures collects a
// series. The arguments passed in have to name the cartridge and the number of frames.
Picture runnerLastPicture(const std::vector<std::string>& args, const std::string& file) {
    std::vector<std::string> all = args;
    all.push_back("--screenshot");
    all.push_back(file);
    std::string output;
    EXPECT_TRUE(runRunner(all, &output)) << output;
    Picture p;
    EXPECT_TRUE(readPng(file, p)) << file;
    return p;
}

// How many pixels differ (all of them when the picture is missing or a repeat).
size_t differingPixels(const CoreFrame& frame, const Picture& picture) {
    // The sizes are compared first because the loop below indexes both pictures with one counter.
    // A mismatch counts as 38400 differing pixels, a full picture, so a caller expecting 0 fails
    // instead of reading past an end.
    if (frame.pixels.size() != picture.pixels.size() || picture.width != 240 || picture.height != 160)
        return 240 * 160;
    size_t n = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) n += frame.pixels[i] != picture.pixels[i];
    return n;
}

// The repeat flag counts too: a frame drawn in one run and repeated in the other is a difference
// even when the pixels agree.
bool framesEqual(const CoreFrame& a, const CoreFrame& b) { return a.repeated == b.repeated && a.pixels == b.pixels; }

// Pictures that show something: more than one colour.
bool hasDetail(const CoreFrame& frame) {
    // Compares each pixel with the first one. With no pixels the lambda is not called, so
    // pixels[0] is not read and the answer is false.
    return std::any_of(frame.pixels.begin(), frame.pixels.end(), [&](uint16_t p) { return p != frame.pixels[0]; });
}

// Gives each test a newly opened core, an empty key schedule and a folder of its own. A test sets
// options and Schedule first, then loads, then runs, because the load and the first frames already
// depend on them.
class Libretro : public ::testing::Test {
protected:
    void SetUp() override {
        Schedule.clear();
        std::string error;
        // A fatal failure here skips the test body, but TearDown still runs. That is why TearDown
        // looks at the handle before touching the core, and why the folder, still unset at that
        // point, is removed only after a test without failures.
        ASSERT_TRUE(frontOpen(error)) << error;
        // For a parameterised test this name includes the case's name after a slash, so the cases
        // of one suite do not share a folder name.
        folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        if (Front.core.handle) {
            // The unload comes before the close, and it is also called when the test has unloaded
            // its game already or never loaded one; frontUnload has to accept both.
            frontUnload();
            frontClose();
        }
        // After a failure the pictures, sound files and battery files stay on disk for comparison.
        if (!HasFailure()) fs::remove_all(folder);
    }
    // A copy of a cartridge in the test's folder, so that the runner's battery files land there.
    std::string cartCopy(const std::string& name) {
        const std::string path = folder + "/" + name + ".gba";
        // A failed run leaves its folder behind, so the copy may exist already. Without
        // overwrite_existing, copy_file would throw on the next run.
        fs::copy_file(romPath(name), path, fs::copy_options::overwrite_existing);
        return path;
    }
    std::string folder;
};

// Walks through the core's life in order: the description and options right after opening, the
// answers while no game is loaded, then a load and three frames. The middle part has to come
// before frontLoad, since it checks the state without a game.
TEST_F(Libretro, DescribesTheConsoleAndEveryEntryPointAnswers) {
    EXPECT_EQ(Front.core.apiVersion(), unsigned{RETRO_API_VERSION});
    retro_system_info info{};
    Front.core.getSystemInfo(&info);
    EXPECT_STREQ(info.library_name, "Korvalink");
    EXPECT_STREQ(info.library_version, KORVALINK_VERSION);
    EXPECT_STREQ(info.valid_extensions, "gba|zip");
    EXPECT_TRUE(info.need_fullpath);  // the zip reader opens the archive by its path

    retro_system_av_info av{};
    Front.core.getSystemAvInfo(&av);
    EXPECT_EQ(av.geometry.base_width, 240u);
    EXPECT_EQ(av.geometry.base_height, 160u);
    EXPECT_EQ(av.geometry.max_width, 240u);
    EXPECT_EQ(av.geometry.max_height, 160u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 1.5f);
    EXPECT_NEAR(av.timing.fps, 59.7275, 0.0001);
    EXPECT_EQ(av.timing.sample_rate, 44100.0);
    EXPECT_EQ(Front.core.getRegion(), unsigned{RETRO_REGION_NTSC});

    // The options, declared at set-up, first value the start value.
    ASSERT_EQ(Front.declared.count("korvalink_frameskip"), 1u);
    EXPECT_EQ(Front.declared["korvalink_frameskip"], "Frame skip; 0|1|2|3|4");
    ASSERT_EQ(Front.declared.count("korvalink_mixer_quality"), 1u);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". Only the label and the first choice are fixed here; the other mixer qualities may
    // change without breaking the test.
    EXPECT_EQ(Front.declared["korvalink_mixer_quality"].rfind("Mixer quality; Low Quality Mixer|", 0), 0u);
    EXPECT_EQ(Front.declared["korvalink_cpu"], "CPU; Interpreter|Recompiler");
    EXPECT_EQ(Front.declared["korvalink_mixer"], "Mixer; Sound Unit|Classic Mixer");
    EXPECT_EQ(Front.declared.size(), 4u);

    // No game: nothing to run, save or show.
    EXPECT_EQ(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM), nullptr);
    EXPECT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SAVE_RAM), 0u);
    // The size must be known without a game, so that a front end can allocate its buffer early.
    // Serializing into that buffer still has to fail, and a run must send no picture.
    std::vector<uint8_t> state(Front.core.serializeSize());
    EXPECT_EQ(state.size(), StateSize);
    EXPECT_FALSE(Front.core.serialize(state.data(), state.size()));
    Front.core.run();
    EXPECT_TRUE(Front.frames.empty());

    ASSERT_TRUE(frontLoad(romPath("demo")));
    EXPECT_EQ(Front.pixelFormat, int{RETRO_PIXEL_FORMAT_RGB565});
    // The same order as the bits in keyBits: A is bit 0 and L is bit 9.
    const std::vector<std::string> names = {"A", "B", "Select", "Start", "Right", "Left", "Up", "Down", "R", "L"};
    EXPECT_EQ(Front.inputNames, names);
    for (const retro_input_descriptor& d : Front.inputs) EXPECT_EQ(d.device, unsigned{RETRO_DEVICE_JOYPAD});
    // Special loads are refused. The three calls after it have no result to check; they only have
    // to return and leave the loaded game able to run the frames below.
    EXPECT_FALSE(Front.core.loadGameSpecial(0, nullptr, 0));
    Front.core.setControllerPortDevice(0, RETRO_DEVICE_JOYPAD);
    Front.core.cheatReset();
    Front.core.cheatSet(0, true, "02000000 00000001");

    // One run is one frame: one poll, one picture, the frame's sound (738 or 739 frames at 44100 Hz).
    frontRun(3);
    EXPECT_EQ(Front.polls, 3u);
    ASSERT_EQ(Front.frames.size(), 3u);
    // One picture lasts 44100 / 59.7275 = 738.35 sound frames. The running totals are 738.35,
    // 1476.71 and 2215.06, so whole frames come out as 738, 738 and 739. The factor 2 counts the
    // left and right samples separately.
    EXPECT_EQ(Front.sound.size(), 2u * (738 + 738 + 739));
    EXPECT_EQ(Front.singleSamples, 0u);
}

struct PictureCase {
    const char* cart;
    // frames must be a multiple of every: the test expects exactly frames / every pictures, for
    // example 420 / 3 = 140.
    uint32_t frames, every;
    std::vector<KeySpan> keys;
    const char* cpu = "Interpreter";  // the core's CPU option; the runner interprets
};

class LibretroPictures : public Libretro, public ::testing::WithParamInterface<PictureCase> {};

// Plays the same cartridge with the same keys in the runner and in the core, then compares the
// frames the runner wrote. The core's CPU is set before the load. The expected pictures do not
// depend on that option, so a Recompiler case also checks the recompiler against the interpreter.
TEST_P(LibretroPictures, EveryFrameIsTheRunnersFramePixelForPixel) {
    const PictureCase& c = GetParam();
    const std::vector<Picture> expected =
        runnerPictures(romPath(c.cart), c.frames, c.every, c.keys, folder);
    Schedule = c.keys;
    Front.options["korvalink_cpu"] = c.cpu;
    ASSERT_TRUE(frontLoad(romPath(c.cart)));
    frontRunWithKeys(c.frames, 1, scheduledKeys);
    ASSERT_EQ(Front.frames.size(), c.frames);
    ASSERT_EQ(expected.size(), c.frames / c.every);
    size_t detailed = 0;
    for (uint32_t i = 0; i < expected.size(); ++i) {
        // Front.frames counts from 0 and the runner's files from 1: with every 3, picture 0 is
        // frame 3, which is Front.frames[2].
        const CoreFrame& frame = Front.frames[(i + 1) * c.every - 1];
        EXPECT_EQ(differingPixels(frame, expected[i]), 0u) << c.cart << " frame " << (i + 1) * c.every;
        // Two blank pictures would agree as well. At least one compared frame must show more than
        // one colour, or the equality above proves nothing.
        detailed += hasDetail(frame);
    }
    EXPECT_GT(detailed, 0u) << "no frame of " << c.cart << " shows anything";
}

INSTANTIATE_TEST_SUITE_P(
    Cartridges, LibretroPictures,
    ::testing::Values(
        // The demo's scenes: A for the next scene, the ship moved right and up, START.
        PictureCase{"demo", 420, 3, {{"A", 60, 62}, {"RIGHT", 90, 140}, {"A", 180, 181}, {"UP+LEFT", 200, 260},
                                     {"START", 300, 302}, {"A", 340, 341}}},
        PictureCase{"video_gradient", 12, 1, {}}, PictureCase{"video_screen", 12, 1, {}},
        PictureCase{"state_backup", 90, 1, {{"A", 1, 1}, {"RIGHT+B", 20, 50}, {"L+R", 60, 70}}},
        PictureCase{"demo_halted", 60, 2, {}},
        // The recompiler gives the same results.
        PictureCase{"demo", 240, 4, {{"A", 60, 62}, {"RIGHT+UP", 90, 140}, {"A", 180, 181}}, "Recompiler"},
        PictureCase{"state_backup", 90, 1, {{"B", 1, 1}, {"LEFT+A", 20, 50}}, "Recompiler"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
        // GoogleTest needs unique names made of letters, digits and underscores. Cartridge plus
        // CPU is enough for this list; a second demo case on the same CPU would need something
        // more in its name.
        return std::string(info.param.cart) + "_" + info.param.cpu;
    });

// The core's stereo frames against the runner's WAV file (mono: both sides hold it).
void expectSoundIsTheRunners(const std::vector<int16_t>& stereo, const WavSound& wav) {
    // The channel count is checked before it is used as a divisor. These assertions leave only
    // this helper, not the test that called it; the failure is still recorded there.
    ASSERT_GE(wav.channels, 1u);
    ASSERT_LE(wav.channels, 2u);
    const size_t frames = wav.samples.size() / wav.channels;
    ASSERT_EQ(stereo.size(), 2 * frames);
    size_t differing = 0;
    for (size_t i = 0; i < frames; ++i) {
        // The right sample is the last one of its frame. With one channel that index equals the
        // left one, so both sides are compared with the same sample; with two channels frame i
        // uses samples 2i and 2i + 1.
        const int16_t left = wav.samples[wav.channels * i], right = wav.samples[wav.channels * i + wav.channels - 1];
        differing += stereo[2 * i] != left || stereo[2 * i + 1] != right;
    }
    EXPECT_EQ(differing, 0u) << "of " << frames << " frames";
}

// Both members must name the same mixer, once as the core's option value and once as the runner's
// argument; a mismatched pair would compare two different sounds.
struct SoundCase {
    const char* mixer;     // the core's option
    const char* runnerMixer;  // the runner's --sound
};

class LibretroSound : public Libretro, public ::testing::WithParamInterface<SoundCase> {};

// Records 300 frames of the demo as a WAV file in the runner and compares them sample for sample
// with what the core sent. The count that follows rules out two silent recordings, and the last
// check expects about 221506 stereo frames, 300 times 738.35.
TEST_P(LibretroSound, TheSoundOfEveryFrameIsTheRunnersWav) {
    const SoundCase& c = GetParam();
    const std::vector<KeySpan> keys = {{"A", 100, 101}, {"A", 200, 201}};
    const std::string wavPath = folder + "/demo.wav";
    std::vector<std::string> args = {romPath("demo"), "--frames", "300", "--wav", wavPath, "--sound", c.runnerMixer};
    for (const std::string& a : keyArgs(keys)) args.push_back(a);
    std::string output;
    ASSERT_TRUE(runRunner(args, &output)) << output;
    WavSound wav;
    ASSERT_TRUE(readWav(wavPath, wav));
    EXPECT_EQ(wav.rate, 44100u);

    Schedule = keys;
    Front.options["korvalink_mixer"] = c.mixer;
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRunWithKeys(300, 1, scheduledKeys);
    expectSoundIsTheRunners(Front.sound, wav);
    // Sound, not silence: the demo plays.
    const auto loud = std::count_if(Front.sound.begin(), Front.sound.end(), [](int16_t s) { return std::abs(s) > 256; });
    EXPECT_GT(loud, 1000);
    // The sound keeps pace with the pictures: 44100 frames a second at 59.7275 pictures a second.
    EXPECT_NEAR(double(Front.sound.size() / 2), 300 * 44100 / 59.7275, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Mixers, LibretroSound,
                         ::testing::Values(SoundCase{"Sound Unit", "unit"}, SoundCase{"Classic Mixer", "classic"}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             // The runner's word names the case because the core's option values
                             // contain spaces, which a GoogleTest name may not.
                             return std::string(info.param.runnerMixer);
                         });

// Compares two stretches of one session, frames 121 to 180 and 181 to 240, with the option changed
// between them and no reload.
TEST_F(Libretro, TheMixerOptionChangesWhileTheGamePlays) {
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRun(120);
    frontForget();
    frontRun(60);
    const std::vector<int16_t> unit = Front.sound;
    Front.options["korvalink_mixer"] = "Classic Mixer";
    // A new value in Front.options is not enough while a game runs: this flag tells the core that
    // options changed, and it is raised before the next frame.
    Front.optionsChanged = true;
    frontForget();
    frontRun(60);
    const std::vector<int16_t> classic = Front.sound;
    // Sixty frames are 44301.2 sound frames, so depending on where the fraction falls a stretch
    // holds 44301 or 44302. One stereo frame is two samples, hence the tolerance.
    EXPECT_NEAR(double(unit.size()), double(classic.size()), 2.0);
    EXPECT_NE(unit, classic);
    EXPECT_GT(std::count_if(classic.begin(), classic.end(), [](int16_t s) { return s != 0; }), 1000)
        << "the classic mixer plays once chosen";
}

TEST_F(Libretro, TheMixerQualityOptionChangesTheResamplingOfTheSameStream) {
    // Loads the demo afresh for each quality, so that all three recordings start at the same point
    // of the game and can be compared by index. The load is checked with EXPECT because an ASSERT
    // contains a plain return, which a lambda that returns a value cannot have.
    auto soundWith = [&](const char* quality) {
        Front.options["korvalink_mixer_quality"] = quality;
        frontForget();
        EXPECT_TRUE(frontLoad(romPath("demo")));
        frontRun(120);
        frontUnload();
        return Front.sound;
    };
    const std::vector<int16_t> low = soundWith("Low Quality Mixer");
    const std::vector<int16_t> high = soundWith("High Quality Mixer");
    const std::vector<int16_t> lowAgain = soundWith("Low Quality Mixer");
    ASSERT_EQ(low.size(), high.size());
    EXPECT_NE(low, high);
    EXPECT_EQ(low, lowAgain);  // and the option's effect does not outlive the game
    // The same stream: the two resamplings stay close on average.
    double difference = 0, level = 0;
    for (size_t i = 0; i < low.size(); ++i) {
        // The samples are widened to int before the subtraction, so even -32768 against 32767 does
        // not overflow.
        difference += std::abs(low[i] - high[i]);
        level += std::abs(low[i]);
    }
    EXPECT_GT(level, 0);
    // The summed distance between the two recordings must stay below the summed loudness of the
    // first. Unrelated sound of similar loudness would generally not pass this.
    EXPECT_LT(difference, level);
}

// Lets the runner and the core both skip two frames out of three. RIGHT is held throughout both
// runs, with the same span on each side.
TEST_F(Libretro, FrameSkipDrawsOneFrameInThreeAndTheOthersRepeat) {
    Front.options["korvalink_frameskip"] = "2";
    std::string output;
    ASSERT_TRUE(runRunner({romPath("demo"), "--frames", "60", "--frameskip", "2", "--keys", "RIGHT@1-60",
                           "--screenshot-every", "1", folder},
                          &output))
        << output;
    Schedule = {{"RIGHT", 1, 60}};
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRunWithKeys(60, 1, scheduledKeys);
    ASSERT_EQ(Front.frames.size(), 60u);
    // Two frames skipped, then one drawn: the runner writes a picture of frames 3, 6, 9, ...
    for (uint32_t f = 1; f <= 60; ++f) {
        const CoreFrame& frame = Front.frames[f - 1];
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", f);
        Picture expected;
        // With a picture asked for at every frame, the runner still writes files only for the
        // frames it drew. A failed read is therefore an expected answer here and not an error, and
        // it says which frames the core must mark as repeated.
        const bool drawn = readPng(folder + name, expected);
        EXPECT_EQ(drawn, f % 3 == 0) << "frame " << f;
        EXPECT_EQ(frame.repeated, !drawn) << "frame " << f;
        if (drawn) {
            EXPECT_EQ(differingPixels(frame, expected), 0u) << "frame " << f;
        }
    }

    // Changed while running: every frame is drawn from the next one on.
    Front.options["korvalink_frameskip"] = "0";
    Front.optionsChanged = true;
    frontForget();
    frontRun(4);
    for (const CoreFrame& frame : Front.frames) EXPECT_FALSE(frame.repeated);
    // The picture must also move on within these four frames; otherwise sending one old picture
    // again as if newly drawn would pass the check above.
    EXPECT_FALSE(framesEqual(Front.frames[0], Front.frames[3]));
}

TEST_F(Libretro, WithoutRepeatsASkippedFrameSendsTheLastDrawnPictureAgain) {
    // Starts from a newly opened core and sets canDupe before the load. A front end without
    // repeats has to receive full pixels for a skipped frame, so the repeat flag must stay false
    // and the pixels must equal the previous picture.
    frontClose();
    std::string error;
    ASSERT_TRUE(frontOpen(error)) << error;
    Front.canDupe = false;
    Front.options["korvalink_frameskip"] = "1";
    Schedule = {{"RIGHT", 1, 20}};
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRunWithKeys(20, 1, scheduledKeys);
    ASSERT_EQ(Front.frames.size(), 20u);
    // Frames 2, 4, 6, ... are drawn; each skipped one after them shows the picture before it.
    for (uint32_t f = 2; f < 20; f += 2) {
        // Index f is frame f + 1: for f = 2 this is the skipped frame 3, compared with the drawn
        // frame 2 at index 1. Frame 1 is skipped before anything has been drawn, so the loop
        // leaves it out.
        EXPECT_FALSE(Front.frames[f].repeated);
        EXPECT_TRUE(framesEqual(Front.frames[f], Front.frames[f - 1])) << "frame " << f + 1;
    }
    // Frames 2 and 20 are both drawn and must differ, or the equalities above would hold for a
    // picture that never changes.
    EXPECT_FALSE(framesEqual(Front.frames[1], Front.frames[19]));
}

// state_backup changes every memory a state carries once a frame, mixed with the keys.
const std::vector<KeySpan> StateKeys = {{"B", 1, 1}, {"RIGHT", 150, 230}, {"A+L", 240, 260}, {"R", 280, 290}};

// Runs to frame 200, takes a state, plays 100 frames, goes back and plays them again. RIGHT is
// held from 150 to 230, so the state is taken while a key is down. Pictures and the state at frame
// 300 must both match, as memory can differ without showing on screen.
TEST_F(Libretro, AStateTakenAtFrame200GivesTheSameLaterFrames) {
    for (const char* cart : {"state_backup", "demo"}) {
        SCOPED_TRACE(cart);
        frontForget();
        Schedule = StateKeys;
        ASSERT_TRUE(frontLoad(romPath(cart)));
        frontRunWithKeys(200, 1, scheduledKeys);
        const std::vector<uint8_t> at200 = frontSerialize();
        ASSERT_EQ(at200.size(), StateSize);
        frontForget();
        frontRunWithKeys(100, 201, scheduledKeys);
        const std::vector<CoreFrame> first = Front.frames;
        const std::vector<uint8_t> at300 = frontSerialize();

        ASSERT_TRUE(Front.core.unserialize(at200.data(), at200.size()));
        frontForget();
        // Starts the schedule at frame 201 again. The schedule belongs to the test and not to the
        // state, so counting from 1 here would press other keys and the frames would differ.
        frontRunWithKeys(100, 201, scheduledKeys);
        ASSERT_EQ(Front.frames.size(), first.size());
        size_t differing = 0;
        for (size_t i = 0; i < first.size(); ++i) differing += !framesEqual(first[i], Front.frames[i]);
        EXPECT_EQ(differing, 0u);
        EXPECT_TRUE(frontSerialize() == at300) << "the machine after the same 100 frames differs";

        // The blob is the quick-save file: the runner loads it and shows the same frame 300.
        const std::string stateFile = folder + "/" + cart + ".sv0";
        writeFileBytes(stateFile, at200);
        std::vector<std::string> args = {romPath(cart), "--load-state", stateFile, "--frames", "100"};
        // The runner counts from 1 after loading the state, so the spans move down by 200 and
        // those that ended by then drop out. RIGHT, 150 to 230, becomes 1 to 30; A+L becomes 40 to
        // 60; R becomes 80 to 90; B at frame 1 is gone.
        std::vector<KeySpan> later;
        for (const KeySpan& s : StateKeys)
            if (s.last > 200) later.push_back({s.keys, std::max(s.first, 201u) - 200, s.last - 200});
        for (const std::string& a : keyArgs(later)) args.push_back(a);
        const Picture p = runnerLastPicture(args, folder + "/" + cart + "-300.png");
        EXPECT_EQ(differingPixels(first.back(), p), 0u);
        frontUnload();
    }
}

// Records frames 51 to 70 after a good state as the reference. For each bad state it restores the
// good one, tries the bad one and plays the same 20 frames. A state that was partly taken over
// before being refused would show up as differing frames.
TEST_F(Libretro, AStateOfTheWrongSizeOrContentIsRefusedAndChangesNothing) {
    Schedule = StateKeys;
    ASSERT_TRUE(frontLoad(romPath("state_backup")));
    frontRunWithKeys(50, 1, scheduledKeys);
    const std::vector<uint8_t> good = frontSerialize();
    frontForget();
    frontRunWithKeys(20, 51, scheduledKeys);
    const std::vector<CoreFrame> expected = Front.frames;

    struct BadState {
        const char* what;
        std::vector<uint8_t> blob;
    };
    std::vector<BadState> cases;
    cases.push_back({"empty", {}});
    // The size has to match exactly: one byte less and one byte more are both refused, even though
    // the content that is there is valid.
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte long", longer});
    std::vector<uint8_t> badMode = good;
    // The length stays right in this case and the next, so only a check of the content can refuse
    // them. 0x55 is 85, above the highest allowed 31.
    badMode[184] = 0x55;  // the processor mode word
    cases.push_back({"a processor mode beyond 0x1F", badMode});
    std::vector<uint8_t> badKind = good;
    badKind[571280] = 7;  // the backup kind
    cases.push_back({"backup kind 7", badKind});
    std::vector<uint8_t> noise(StateSize);
    uint32_t seed = 12345;
    // A fixed seed gives the same bytes in every run, so a failure can be repeated. The unsigned
    // product wraps at 32 bits, and bits 16 to 23 become the byte.
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    cases.push_back({"random bytes", noise});

    for (const BadState& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Front.core.unserialize(good.data(), good.size()));
        frontForget();
        EXPECT_FALSE(Front.core.unserialize(c.blob.empty() ? nullptr : c.blob.data(), c.blob.size()));
        ASSERT_FALSE(Front.log.empty());
        EXPECT_NE(Front.log.back().find("state refused"), std::string::npos) << Front.log.back();
        EXPECT_EQ(Front.log.back().rfind("WARN ", 0), 0u) << Front.log.back();
        frontRunWithKeys(20, 51, scheduledKeys);
        ASSERT_EQ(Front.frames.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) differing += !framesEqual(expected[i], Front.frames[i]);
        EXPECT_EQ(differing, 0u) << "the refused state changed the machine";
    }
    // A buffer too small to hold the state is not written.
    std::vector<uint8_t> small(StateSize - 1, 0xAA);
    EXPECT_FALSE(Front.core.serialize(small.data(), small.size()));
    // The buffer was filled with 0xAA, so a single written byte of another value lowers the count.
    // The core must check the size before it writes anything.
    EXPECT_EQ(std::count(small.begin(), small.end(), 0xAA), std::ptrdiff_t(small.size()));
}

struct SaveCase {
    const char* cart;
    std::vector<KeySpan> keys;
    size_t size;
};

class LibretroSaves : public Libretro, public ::testing::WithParamInterface<SaveCase> {};

// Plays 60 frames in the runner and in the core and compares the battery file with the save RAM,
// then does the same for a second session that starts from that save. The expected bytes are read
// before the second runner session, which works on the same file.
TEST_P(LibretroSaves, TheSaveRamIsTheBatteryFileAndComesBackInTheNextSession) {
    const SaveCase& c = GetParam();
    const std::string cart = cartCopy(c.cart);
    const std::string battery = folder + "/" + c.cart + ".crm";
    std::vector<std::string> args = {cart, "--frames", "60", "--battery"};
    for (const std::string& a : keyArgs(c.keys)) args.push_back(a);
    std::string output;
    ASSERT_TRUE(runRunner(args, &output)) << output;
    const std::vector<uint8_t> expected = readFileBytes(battery);
    ASSERT_EQ(expected.size(), c.size);

    Schedule = c.keys;
    // The runner's battery file now lies beside this cartridge, yet the save RAM must still be
    // blank below: the core does not read the file, the front end brings the content.
    ASSERT_TRUE(frontLoad(cart));
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SAVE_RAM), c.size);
    const auto* save = static_cast<const uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM));
    ASSERT_NE(save, nullptr);
    // Before the game has run: a blank chip.
    EXPECT_EQ(std::count(save, save + c.size, 0xFF), std::ptrdiff_t(c.size));
    frontRunWithKeys(60, 1, scheduledKeys);
    // Copied while the game is loaded, since the core gives up the save RAM at the unload. The
    // same pointer is read before and after the run, so the core has to keep the save at one place
    // while it plays.
    const std::vector<uint8_t> saved(save, save + c.size);
    EXPECT_TRUE(saved == expected) << "the save RAM is not the runner's battery file";
    EXPECT_NE(std::count(saved.begin(), saved.end(), 0xFF), std::ptrdiff_t(c.size)) << "the game saved nothing";
    frontUnload();
    EXPECT_EQ(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM), nullptr);

    // The next session: the front end writes its file into the save RAM after the load.
    const Picture second = runnerLastPicture({cart, "--frames", "40", "--battery"}, folder + "/second.png");
    ASSERT_TRUE(frontLoad(cart));
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SAVE_RAM), c.size);
    // The order is load, copy, run. The load determines the size and provides the buffer, and the
    // game must find its save there from the first frame.
    std::memcpy(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM), saved.data(), c.size);
    frontForget();
    frontRun(40);
    EXPECT_EQ(differingPixels(Front.frames.back(), second), 0u);
    const auto* again = static_cast<const uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM));
    EXPECT_TRUE(std::vector<uint8_t>(again, again + c.size) == readFileBytes(battery));
}

INSTANTIATE_TEST_SUITE_P(
    Chips, LibretroSaves,
    ::testing::Values(SaveCase{"demo", {{"A", 20, 20}}, BatterySize},
                      SaveCase{"state_backup", {}, BatterySize},                 // SRAM
                      SaveCase{"state_backup", {{"A", 1, 1}}, BatterySize},      // Flash
                      SaveCase{"state_backup", {{"B", 1, 1}}, BatterySize},      // EEPROM
                      SaveCase{"io_flash1m", {}, BatteryFlash1MSize}),
    [](const ::testing::TestParamInfo<SaveCase>& info) {
        // state_backup appears three times with different keys, so the index keeps the names
        // apart: state_backup_1, state_backup_2 and state_backup_3.
        return std::string(info.param.cart) + "_" + std::to_string(info.index);
    });

// The offset kept in a clock cartridge's save RAM: the clock's seconds minus the host's local seconds.
int64_t clockOffset(const uint8_t* part) {
    // The offset is stored lowest byte first in bytes 4 to 11 of the part, so the loop starts at
    // the highest byte. Bytes 0x10, 0x0E and six zeros give 0x0E10 = 3600, a clock one hour ahead
    // of the host.
    int64_t offset = 0;
    for (int i = 7; i >= 0; --i) offset = offset << 8 | part[4 + i];
    return offset;
}

// Adds the zone's distance from UTC, daylight saving included, to the seconds since 1970. The
// result counts local wall-clock time as if it were UTC, so it can be set against plain sums of
// days * 86400 plus the time of day.
int64_t hostLocalSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return int64_t(now) + local.tm_gmtoff;
}

TEST_F(Libretro, AClockCartridgesSaveRamKeepsTheClockAfterTheArrays) {
    const std::string cart = cartCopy("io_rtc");
    ASSERT_TRUE(frontLoad(cart));
    const size_t size = BatterySize + 16;
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SAVE_RAM), size);
    auto* save = static_cast<uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM));
    ASSERT_NE(save, nullptr);
    // The 16 bytes after the arrays hold the mark "RTC1" in bytes 0 to 3, the offset in bytes 4 to
    // 11, the status in byte 12 and a weekday value in byte 13.
    const uint8_t* part = save + BatterySize;
    EXPECT_EQ(std::string(part, part + 4), "RTC1");
    EXPECT_EQ(part[12], 0x80) << "a fresh chip: power lost";
    // The game sets the clock to 2024-02-29 and leaves it at 23:30:00 of that day.
    frontRun(240);
    EXPECT_EQ(part[12], 0x40);
    const int64_t set = 19782LL * 86400 + 23 * 3600 + 30 * 60;  // 2024-02-29 23:30:00
    // The game set the clock some moments before the host time is read here, so the two offsets
    // differ by the time in between; five seconds leave room for a slow run.
    EXPECT_NEAR(double(clockOffset(part)), double(set - hostLocalSeconds()), 5.0);
    std::vector<uint8_t> saved(save, save + size);
    frontUnload();

    // The next session's file says 2030-01-02 (a Wednesday), with the minute interrupt enabled:
    // the game finds the clock running and leaves the date alone.
    const int64_t kept = 21916LL * 86400 + 8 * 3600;  // 2030-01-02 08:00:00
    const int64_t offset = kept - hostLocalSeconds();
    // The reverse of clockOffset. The offset may be negative; as an unsigned value it keeps its
    // two's complement bytes, which clockOffset reads back.
    for (int i = 0; i < 8; ++i) saved[BatterySize + 4 + i] = uint8_t(uint64_t(offset) >> (8 * i));
    saved[BatterySize + 12] = 0x48;
    saved[BatterySize + 13] = 0;  // the weekday as the calendar's
    ASSERT_TRUE(frontLoad(cart));
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SAVE_RAM), size);
    // The earlier pointers ended with the unload, so save is fetched anew here, and part after the
    // run.
    save = static_cast<uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM));
    std::memcpy(save, saved.data(), size);
    frontRun(240);
    part = save + BatterySize;
    EXPECT_EQ(part[12], 0x40) << "the game wrote its status again at the end";
    // The game sets the time of day again but keeps the date it found, so the day must be 21916
    // from the copied save and the hour 23:30 from the game. A lost save would show another date.
    const int64_t evening = 21916LL * 86400 + 23 * 3600 + 30 * 60;  // 2030-01-02 23:30:00
    EXPECT_NEAR(double(clockOffset(part)), double(evening - hostLocalSeconds()), 5.0) << "the date came from the save RAM";
    frontUnload();
}

TEST_F(Libretro, ASecondGameStartsExactlyAsAFreshStart) {
    // The first game runs a while, with keys, saves and sound, on the
    // recompiler, whose translated blocks must not reach the next game.
    Schedule = StateKeys;
    Front.options["korvalink_cpu"] = "Recompiler";
    ASSERT_TRUE(frontLoad(romPath("state_backup")));
    frontRunWithKeys(150, 1, scheduledKeys);
    frontUnload();

    const std::vector<KeySpan> keys = {{"A", 20, 21}, {"RIGHT", 30, 60}};
    const std::string wavPath = folder + "/fresh.wav";
    const std::vector<Picture> fresh =
        runnerPictures(romPath("demo"), 90, 1, keys, folder, {"--wav", wavPath});
    WavSound wav;
    ASSERT_TRUE(readWav(wavPath, wav));
    for (const char* cpu : {"Recompiler", "Interpreter"}) {
        SCOPED_TRACE(cpu);
        Front.options["korvalink_cpu"] = cpu;
        frontForget();
        Schedule = keys;
        ASSERT_TRUE(frontLoad(romPath("demo")));
        frontRunWithKeys(90, 1, scheduledKeys);
        ASSERT_EQ(Front.frames.size(), fresh.size());
        size_t differing = 0;
        for (size_t i = 0; i < fresh.size(); ++i) differing += differingPixels(Front.frames[i], fresh[i]) != 0;
        EXPECT_EQ(differing, 0u);
        expectSoundIsTheRunners(Front.sound, wav);
        frontUnload();
    }

    // A smaller image after a larger one: the ROM beyond it reads as in a fresh start.
    ASSERT_TRUE(frontLoad(romPath("video_screen")));
    const size_t small = fs::file_size(romPath("video_screen"));
    // Needed for the check to mean anything: only a smaller image leaves an end where bytes of the
    // demo could remain.
    ASSERT_LT(small, fs::file_size(romPath("demo")));
    const retro_memory_descriptor* rom = nullptr;
    for (const retro_memory_descriptor& d : Front.memoryMap)
        if (d.start == 0x08000000) rom = &d;
    ASSERT_NE(rom, nullptr);
    ASSERT_GE(rom->len, small);
    const auto* bytes = static_cast<const uint8_t*>(rom->ptr);
    EXPECT_TRUE(std::vector<uint8_t>(bytes, bytes + small) == readFileBytes(romPath("video_screen")));
    // Past the image the mapped ROM must hold zeros up to its length, with nothing left over from
    // the demo.
    EXPECT_EQ(std::count(bytes + small, bytes + rom->len, 0), std::ptrdiff_t(rom->len - small));
}

TEST_F(Libretro, AfterDeinitAndInitAgainAGamePlaysAsAFreshStart) {
    const std::vector<Picture> fresh = runnerPictures(romPath("demo"), 30, 10, {{"A", 5, 6}}, folder);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Schedule = {{"A", 5, 6}};
        ASSERT_TRUE(frontLoad(romPath("demo")));
        frontRunWithKeys(30, 1, scheduledKeys);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(differingPixels(Front.frames[10 * i + 9], fresh[i]), 0u);
        // The front end closes the core without unloading the game first.
        frontClose();
        std::string error;
        // Opening the core again serves the next round, and after the last round it leaves
        // TearDown an open core to close.
        ASSERT_TRUE(frontOpen(error)) << error;
    }
}

TEST_F(Libretro, ResetStartsTheGameAgainWithItsSave) {
    const std::string cart = cartCopy("demo");
    // The first runner session writes the battery file and the second starts from it. The core
    // does the same in one session: 100 frames, a reset, 40 more. The frame counts must match for
    // the pictures to be comparable.
    ASSERT_TRUE(runRunner({cart, "--frames", "100", "--battery"}));
    const Picture rebooted = runnerLastPicture({cart, "--frames", "40", "--battery"}, folder + "/rebooted.png");
    ASSERT_TRUE(frontLoad(cart));
    frontRun(100);
    Front.core.reset();
    frontForget();
    frontRun(40);
    // The demo counts its boots in its save: the second boot shows 2.
    EXPECT_EQ(differingPixels(Front.frames.back(), rebooted), 0u);
}

TEST_F(Libretro, SystemAndVideoRamAndTheMemoryMapAreTheMachines) {
    const std::string ewram = folder + "/ewram.bin", vram = folder + "/vram.bin";
    std::string output;
    // Dumps both memories from the runner after the same 120 frames without keys, 256 KB and 96
    // KB, as the bytes the core's pointers must show.
    ASSERT_TRUE(runRunner({romPath("demo"), "--frames", "120", "--dump", "0x02000000:0x40000:" + ewram, "--dump",
                           "0x06000000:0x18000:" + vram},
                          &output))
        << output;
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRun(120);
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_SYSTEM_RAM), 0x40000u);
    ASSERT_EQ(Front.core.getMemorySize(RETRO_MEMORY_VIDEO_RAM), 0x18000u);
    const auto* system = static_cast<const uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SYSTEM_RAM));
    const auto* video = static_cast<const uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_VIDEO_RAM));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(std::vector<uint8_t>(system, system + 0x40000) == readFileBytes(ewram));
    EXPECT_TRUE(std::vector<uint8_t>(video, video + 0x18000) == readFileBytes(vram));
    // The clock is not offered as a memory of its own; for a clock cartridge it travels at the end
    // of the save RAM.
    EXPECT_EQ(Front.core.getMemoryData(RETRO_MEMORY_RTC), nullptr);

    struct Expected {
        size_t start, len;
    };
    // Compared by position, so the order of the core's map counts. The 0 for the ROM means that
    // its length depends on the image and is checked separately below. Video RAM spans 0x20000
    // here, more than the 0x18000 bytes offered as video memory.
    const Expected map[] = {{0x02000000, 0x40000}, {0x03000000, 0x8000}, {0x04000000, 0x400}, {0x05000000, 0x400},
                            {0x06000000, 0x20000}, {0x07000000, 0x400},  {0x08000000, 0x0}};
    ASSERT_EQ(Front.memoryMap.size(), std::size(map));
    for (size_t i = 0; i < std::size(map); ++i) {
        EXPECT_EQ(Front.memoryMap[i].start, map[i].start);
        if (map[i].len) {
            EXPECT_EQ(Front.memoryMap[i].len, map[i].len);
        }
    }
    EXPECT_EQ(Front.memoryMap[0].ptr, system);
    // The ROM's length is the image's address mask plus one, a power of two that holds it.
    const size_t romLen = Front.memoryMap[6].len;
    EXPECT_EQ(romLen & (romLen - 1), 0u);
    EXPECT_GE(romLen, fs::file_size(romPath("demo")));
    // Half the length must be too small, which makes it the smallest power of two that fits: an
    // image of 0x9000 bytes needs 0x10000, and 0x20000 would fail here.
    EXPECT_LT(romLen / 2, fs::file_size(romPath("demo")));
}

// A front end that writes new code into RAM between frames (a cheat, a
// memory editor) sees it run: cpu_ram_code calls an ARM routine in IWRAM and
// a THUMB routine in EWRAM once a frame, each adding its step to a counter;
// the steps are rewritten from 1 to 16 through the memory map (IWRAM) and
// retro_get_memory_data (EWRAM) after translated code ran from both.
TEST_F(Libretro, CodeTheFrontEndWritesIntoRamBetweenFramesRuns) {
    bool loaded = false;
    for (const char* cpu : {"Recompiler", "Interpreter"}) {
        SCOPED_TRACE(cpu);
        // Unloads the first round's game before the second load. The game of the last round is
        // left to TearDown.
        if (loaded) frontUnload();
        Front.options["korvalink_cpu"] = cpu;
        ASSERT_TRUE(frontLoad(romPath("cpu_ram_code")));
        loaded = true;
        uint8_t* iwram = nullptr;
        for (const retro_memory_descriptor& d : Front.memoryMap)
            if (d.start == 0x03000000) iwram = static_cast<uint8_t*>(d.ptr);
        auto* ewram = static_cast<uint8_t*>(Front.core.getMemoryData(RETRO_MEMORY_SYSTEM_RAM));
        ASSERT_NE(iwram, nullptr);
        ASSERT_NE(ewram, nullptr);
        // Reads one of the program's counters in IWRAM: word 1 counts for the ARM routine, word 2
        // for the THUMB routine and word 3 the frames.
        const auto word = [&](uint32_t index) {
            uint32_t v;
            std::memcpy(&v, iwram + 4 * index, 4);
            return v;
        };
        frontRun(20);
        const uint32_t frames = word(3), armCount = word(1), thumbCount = word(2);
        // Some of the 20 frames may pass before the program counts, so the test requires 15 and
        // compares the counters with each other, not with 20.
        ASSERT_GE(frames, 15u);
        EXPECT_EQ(armCount, frames);
        EXPECT_EQ(thumbCount, frames);
        const uint32_t armStep = 0xE2811010;  // add r1, r1, #16
        const uint16_t thumbStep = 0x3110;     // add r1, #16
        // The new instructions go straight into memory with no call that announces them. The core
        // has to notice by itself that code it may have translated has changed.
        std::memcpy(iwram + 0x1004, &armStep, 4);
        std::memcpy(ewram + 0x1002, &thumbStep, 2);
        frontRun(20);
        const uint32_t more = word(3) - frames;
        ASSERT_GE(more, 15u);
        // Only the growth since the rewrite counts. If 20 frames pass, the new code adds 320 and
        // the old would add 20, so a stale translation is plain to see.
        EXPECT_EQ(word(1) - armCount, 16 * more);
        EXPECT_EQ(word(2) - thumbCount, 16 * more);
    }
}

// A zip archive holding one entry.
bool writeZip(const std::string& path, const std::string& entry, const std::vector<uint8_t>& bytes) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    // The last argument 0 leaves the buffer with the caller. libzip reads it only when the archive
    // is closed, so bytes must live until zip_close returns.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (!source || zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
        // Once zip_file_add succeeds the archive owns the source. Only when it fails does the
        // source still belong to this function and have to be freed here.
        zip_source_free(source);
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

TEST_F(Libretro, AZippedCartridgeLoadsAndPlaysAsThePlainImage) {
    // The extension is in capitals and the cartridge lies in a folder inside the archive, so the
    // load must depend on neither.
    const std::string zipped = folder + "/Demo.ZIP";
    ASSERT_TRUE(writeZip(zipped, "games/demo.gba", readFileBytes(romPath("demo"))));
    const std::vector<Picture> expected = runnerPictures(romPath("demo"), 30, 10, {}, folder);
    ASSERT_TRUE(frontLoad(zipped));
    frontRun(30);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(differingPixels(Front.frames[10 * i + 9], expected[i]), 0u);
}

// Tries each bad file on the same open core. A refusal must return false, write an error line with
// the path and leave no game behind: no save RAM and no picture from a run. A good game is loaded
// at the end to show that nothing of the failed loads remains.
TEST_F(Libretro, AGameTheCoreCannotLoadIsRefusedWithALogLine) {
    struct BadGame {
        const char* what;
        std::string path;
    };
    std::vector<BadGame> cases = {{"a missing file", folder + "/missing.gba"},
                                  {"an empty file", folder + "/empty.gba"},
                                  {"a folder", folder + "/folder.gba"},
                                  {"an image larger than the ROM buffer", folder + "/huge.gba"},
                                  {"a zip without a cartridge", folder + "/notes.zip"},
                                  {"a damaged zip", folder + "/broken.zip"}};
    writeFileBytes(folder + "/empty.gba", {});
    fs::create_directories(folder + "/folder.gba");
    {
        std::vector<uint8_t> nothing;
        writeFileBytes(folder + "/huge.gba", nothing);
        // Growing the empty file sets its length without this program having to build 32 MB of
        // data in memory.
        fs::resize_file(folder + "/huge.gba", 0x2000001);  // 32 MB and one byte: more than any ROM buffer
    }
    ASSERT_TRUE(writeZip(folder + "/notes.zip", "readme.txt", {'h', 'i'}));
    std::vector<uint8_t> broken = readFileBytes(folder + "/notes.zip");
    // Flips bits in every third byte, beginning with the first, so the archive's opening signature
    // is damaged along with its directory.
    for (size_t i = 0; i < broken.size(); i += 3) broken[i] ^= 0x5A;
    writeFileBytes(folder + "/broken.zip", broken);

    for (const BadGame& c : cases) {
        SCOPED_TRACE(c.what);
        frontForget();
        EXPECT_FALSE(frontLoad(c.path));
        ASSERT_FALSE(Front.log.empty());
        const std::string& line = Front.log.back();
        EXPECT_EQ(line.rfind("ERROR Korvalink: cannot load " + c.path + ": ", 0), 0u) << line;
        EXPECT_EQ(Front.core.getMemoryData(RETRO_MEMORY_SAVE_RAM), nullptr);
        Front.core.run();
        EXPECT_TRUE(Front.frames.empty());
    }
    frontForget();
    // No path, no data and size 0. There is no name to report, so only the beginning of the error
    // line is checked.
    retro_game_info noPath{nullptr, nullptr, 0, nullptr};
    EXPECT_FALSE(Front.core.loadGame(&noPath));
    ASSERT_FALSE(Front.log.empty());
    EXPECT_EQ(Front.log.back().rfind("ERROR Korvalink: ", 0), 0u);

    // A front end that cannot take RGB565 pictures is told so.
    Front.refuseRgb565 = true;
    frontForget();
    EXPECT_FALSE(frontLoad(romPath("demo")));
    ASSERT_FALSE(Front.log.empty());
    EXPECT_NE(Front.log.back().find("RGB565"), std::string::npos);
    // Taken back before the last load, which would otherwise be refused for the pixel format.
    Front.refuseRgb565 = false;

    // After all that, a good game plays as in a fresh start.
    const std::vector<Picture> expected = runnerPictures(romPath("demo"), 20, 20, {}, folder);
    frontForget();
    ASSERT_TRUE(frontLoad(romPath("demo")));
    frontRun(20);
    EXPECT_EQ(differingPixels(Front.frames.back(), expected[0]), 0u);
}

}  // namespace
