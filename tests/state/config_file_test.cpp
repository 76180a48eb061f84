// The configuration file: every field at its offset and back, values out of
// their lists, short, long, random and unreadable files, and writes that
// fail without losing the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/config_file.h"
#include "frontend/frame_output.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "sound/sound_output.h"
#include "state/state_support.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

// Changes the live settings, passes them through a file or a byte image, and compares the outcome
// with raw bytes and with the globals. The settings are process-wide, so the fixture restores them
// around a test and points programFolder at a scratch folder, where the file lands. A typical test
// fills a 2712-byte record, reads it with configRead or configApplyImage, then calls
// configBuildImage to see what the settings now hold. Start values must be restored between making
// the input and reading it, or a read that changed nothing could pass.
uint32_t get32(const std::vector<uint8_t>& b, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

void put32(std::vector<uint8_t>& b, uint32_t offset, uint32_t value) { std::memcpy(b.data() + offset, &value, 4); }
void put16(std::vector<uint8_t>& b, uint32_t offset, uint16_t value) { std::memcpy(b.data() + offset, &value, 2); }

// The start values of every stored setting.
void setStartValues() {
    CpuState.frameSkip = 2;
    orientation = 0;
    frameOutputSetOrientation(0);
    showFps = 0;
    soundOn = 1;
    layoutSetDefaults();
    mixerRate = 44100;
    mixerQuality = 0;
    mixerBuffer = 50;
    waveBufferSize = 1024;
    loopBidirectional = 0;
    // The key map is reached only through the image here. configBuildImage fills a whole record,
    // hence the full-size buffer, and the length of 20 given to configApplyImage confines the
    // change to the ten 16-bit keys, leaving the settings just assigned alone.
    std::vector<uint8_t> zeroKeys(ConfigFileSize);
    configBuildImage(zeroKeys.data());
    std::memset(zeroKeys.data(), 0, 20);
    configApplyImage(zeroKeys.data(), 20);
}

// Layout field offsets inside the file.
constexpr uint32_t layoutX(uint32_t layout, uint32_t region) {
    // A layout is stored as its 40 by 30 tap map, one byte per cell, and then the x, y, width and
    // height arrays of 16 halves each. With layout H at 36, layoutX(0, 3) is 36 + 1200 + 6 = 1242.
    return (layout ? ConfigLayoutVOffset : ConfigLayoutHOffset) + 1200 + 2 * region;
}
// An array takes 16 * 2 = 32 bytes, so a region's y lies 32 bytes after its x: layoutY(0, 10) is
// 1256 + 32 = 1288.
constexpr uint32_t layoutY(uint32_t layout, uint32_t region) { return layoutX(layout, region) + 32; }
constexpr uint32_t layoutW(uint32_t layout, uint32_t region) { return layoutX(layout, region) + 64; }
constexpr uint32_t layoutH(uint32_t layout, uint32_t region) { return layoutX(layout, region) + 96; }

class ConfigFile : public testing::Test {
protected:
    void SetUp() override {
        savedFolder = programFolder;
        dir = testScratchDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        programFolder = dir;
        stateTestOpenLog(dir + "/gbaDebug.txt");
        setStartValues();
    }
    void TearDown() override {
        stateTestLog();
        setStartValues();
        frameOutput = frameHookNone;
        programFolder = savedFolder;
    }
    std::string path() const { return dir + "/Korvalink.cfg"; }
    // A file of the start values.
    std::vector<uint8_t> startImage() {
        // configBuildImage takes the settings as they are at the call, so this gives start values
        // only while nothing has changed since setStartValues; the range test calls it after
        // filling the layouts.
        std::vector<uint8_t> image(ConfigFileSize);
        configBuildImage(image.data());
        return image;
    }
    std::string dir, savedFolder;
};

TEST_F(ConfigFile, EveryFieldAtItsOffsetAndBackUnchanged) {
    std::vector<uint8_t> keys(ConfigFileSize);
    configBuildImage(keys.data());
    for (int i = 0; i < 10; ++i) put16(keys, 2 * i, static_cast<uint16_t>(0x4000 + 17 * i));
    configApplyImage(keys.data(), 20);
    CpuState.frameSkip = 3;
    orientation = 1;
    showFps = 1;
    soundOn = 0;
    ScreenLayout[LayoutH].x[0] = 8, ScreenLayout[LayoutH].y[0] = 200;
    ScreenLayout[LayoutH].width[0] = 32, ScreenLayout[LayoutH].height[0] = 24;
    ScreenLayout[LayoutH].y[RegionGameScreen] = 120;
    // The last cell of one map and the first of the other pin both ends: 36 + 39 * 30 + 29 = 1235
    // is the byte just before layout H's x array, and 1364 is where layout V begins.
    ScreenLayout[LayoutH].tapMap[39][29] = 7;
    ScreenLayout[LayoutV].x[9] = 250, ScreenLayout[LayoutV].y[9] = 190;
    ScreenLayout[LayoutV].width[9] = 16, ScreenLayout[LayoutV].height[9] = 48;
    ScreenLayout[LayoutV].x[RegionGameScreen] = 24, ScreenLayout[LayoutV].y[RegionGameScreen] = 39;
    ScreenLayout[LayoutV].tapMap[0][0] = 10;
    mixerRate = 22050;
    mixerQuality = 2;
    mixerBuffer = 200;
    waveBufferSize = 4096;
    loopBidirectional = 1;
    ASSERT_TRUE(configWrite());

    const std::vector<uint8_t> f = testReadFile(path());
    ASSERT_EQ(f.size(), 2712u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f[2 * i] | f[2 * i + 1] << 8, 0x4000 + 17 * i) << "key " << i;
    struct Word {
        uint32_t offset, value;
    };
    // These offsets are plain numbers, so a moved field fails here even if writer and reader moved
    // together and still agree.
    const Word words[] = {{20, 3}, {24, 1}, {28, 1}, {32, 0}, {2692, 22050}, {2696, 2}, {2700, 200}, {2704, 4096},
                          {2708, 1}};
    for (const Word& w : words) EXPECT_EQ(get32(f, w.offset), w.value) << "offset " << w.offset;
    struct Half {
        uint32_t offset;
        uint16_t value;
    };
    // The 999 entries are regions the test did not set: that x marks a region as absent. Index 15
    // lies past the game picture at 10 and shows that the array is stored to its end.
    const Half halves[] = {
        {layoutX(0, 0), 8},   {layoutY(0, 0), 200}, {layoutW(0, 0), 32},   {layoutH(0, 0), 24},
        {layoutX(0, 1), 999}, {layoutY(0, 10), 120}, {layoutX(1, 9), 250}, {layoutY(1, 9), 190},
        {layoutW(1, 9), 16},  {layoutH(1, 9), 48},  {layoutX(1, 10), 24},  {layoutY(1, 10), 39},
        {layoutX(1, 15), 999},
    };
    for (const Half& h : halves) EXPECT_EQ(f[h.offset] | f[h.offset + 1] << 8, h.value) << "offset " << h.offset;
    EXPECT_EQ(f[36 + 39 * 30 + 29], 7);
    EXPECT_EQ(f[1364], 10);

    setStartValues();
    ASSERT_TRUE(configRead());
    std::vector<uint8_t> back(ConfigFileSize);
    configBuildImage(back.data());
    EXPECT_EQ(back, f);
    EXPECT_EQ(orientation, 1u);
    // Storing the orientation is not enough: the read must also switch the frame copy function and
    // the active layout, which is layout V for orientation 1.
    EXPECT_EQ(frameOutput, copyFrameLandscape);
    EXPECT_EQ(&activeLayout(), &ScreenLayout[LayoutV]);
}

struct RangeCase {
    const char* what;
    uint32_t offset;
    uint32_t value;
    bool half;       // a 16-bit layout field instead of a 32-bit word
    uint32_t taken;  // what the read leaves in the field (as the file would hold it)
    uint32_t takenAt = 0;  // where taken is found when not in the field itself: an absent region's x
};

// Values out of range do not all fall back alike. Frame skip and orientation come down to their
// highest value, so 5 becomes 4 although the start value is 2, while the show-fps, sound and mixer
// words return to their start values. A refused region keeps its other fields: a width of 8 stays
// in place, but that region's x becomes 999.
const RangeCase RangeCases[] = {
    {"frame_skip_5", 20, 5, false, 4},
    {"frame_skip_huge", 20, 0xFFFFFFFF, false, 4},
    {"frame_skip_4_kept", 20, 4, false, 4},
    {"orientation_2", 24, 2, false, 1},
    {"orientation_all_ones", 24, 0xFFFFFFFF, false, 1},
    {"show_fps_2", 28, 2, false, 0},
    {"sound_on_7", 32, 7, false, 1},
    {"sound_off_kept", 32, 0, false, 0},
    {"mixer_rate_48000", 2692, 48000, false, 44100},
    {"mixer_rate_11025_kept", 2692, 11025, false, 11025},
    {"mixer_quality_3", 2696, 3, false, 0},
    {"mixer_quality_negative", 2696, 0xFFFFFFFF, false, 0},
    {"mixer_buffer_75", 2700, 75, false, 50},
    {"wave_buffer_8192", 2704, 8192, false, 1024},
    {"wave_buffer_0", 2704, 0, false, 1024},
    {"wave_buffer_512_kept", 2704, 512, false, 512},
    {"loop_2", 2708, 2, false, 0},
    // Touch regions: outside the editor's limits they become absent.
    {"h_region_past_the_right_edge", layoutX(0, 0), 230, true, 999},
    {"h_region_above_the_top", layoutY(0, 1), 16, true, 999, layoutX(0, 1)},
    {"h_region_past_the_bottom", layoutY(0, 2), 310, true, 999, layoutX(0, 2)},
    {"h_region_too_narrow", layoutW(0, 3), 8, true, 999, layoutX(0, 3)},
    {"h_region_too_tall", layoutH(0, 4), 56, true, 999, layoutX(0, 4)},
    {"h_region_zero_wide", layoutW(0, 5), 0, true, 999, layoutX(0, 5)},
    {"v_region_past_its_right_edge", layoutX(1, 6), 280, true, 999},
    {"v_region_past_the_bottom", layoutY(1, 7), 230, true, 999, layoutX(1, 7)},
    {"v_region_huge", layoutW(1, 8), 0xFFFF, true, 999, layoutX(1, 8)},
    {"h_region_inside_kept", layoutX(0, 9), 192, true, 192},
    // The game picture: its position clamped into the editor's ranges.
    {"h_picture_too_low", layoutY(0, 10), 200, true, 152},
    {"h_picture_too_high", layoutY(0, 10), 0, true, 32},
    {"v_picture_too_far_right", layoutX(1, 10), 999, true, 48},
    {"v_picture_too_low", layoutY(1, 10), 0xFFFF, true, 72},
};

class ConfigRange : public ConfigFile, public testing::WithParamInterface<RangeCase> {};

TEST_P(ConfigRange, AValueOutsideItsListTakesItsStartValue) {
    const RangeCase& c = GetParam();
    // Every region of both layouts present and inside its limits, so that one
    // bad field shows alone.
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < RegionGameScreen; ++i) {
            ScreenLayout[l].x[i] = static_cast<uint16_t>(16 * i);
            ScreenLayout[l].y[i] = 64;
            ScreenLayout[l].width[i] = 16;
            ScreenLayout[l].height[i] = 16;
        }
    std::vector<uint8_t> f = startImage();
    if (c.half)
        put16(f, c.offset, static_cast<uint16_t>(c.value));
    else
        put32(f, c.offset, c.value);
    testWriteFile(path(), f);
    setStartValues();
    ASSERT_TRUE(configRead());
    std::vector<uint8_t> back(ConfigFileSize);
    configBuildImage(back.data());
    // For h_region_too_narrow the 8 goes to layoutW(0, 3) = 1306, but the outcome is read at
    // layoutX(0, 3) = 1242, where 999 marks the region absent.
    const uint32_t at = c.takenAt ? c.takenAt : c.offset;
    const uint32_t taken = c.half ? static_cast<uint32_t>(back[at] | back[at + 1] << 8) : get32(back, at);
    EXPECT_EQ(taken, c.taken);
    // Nothing else moved.
    std::vector<uint8_t> expected = f;
    if (c.half)
        put16(expected, at, static_cast<uint16_t>(c.taken));
    else
        put32(expected, at, c.taken);
    EXPECT_TRUE(back == expected);
}

INSTANTIATE_TEST_SUITE_P(Config, ConfigRange, testing::ValuesIn(RangeCases),
                         [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.what); });

TEST_F(ConfigFile, AShortFileSetsOnlyWhatItHolds) {
    std::vector<uint8_t> full = startImage();
    // The keys become the bytes 1 to 20, and the words after them differ from the start values 2,
    // 0, 0 and 1, which tells a field taken from the file from one left alone.
    for (int i = 0; i < 20; ++i) full[i] = static_cast<uint8_t>(i + 1);
    put32(full, 20, 0);
    put32(full, 24, 1);
    put32(full, 28, 1);
    put32(full, 32, 0);
    put32(full, 2704, 2048);
    struct ShortCase {
        size_t size;
        uint32_t frameSkip, orientation, showFps, soundOn;
    };
    // At 30 bytes the file holds the low two bytes of show-fps, 1 and 0; the upper two keep their
    // zeros from memory, which gives 1. Sound stays at 1, since its word begins at 32.
    const ShortCase cases[] = {
        {24, 0, 0, 0, 1},  // key map and frame skip only
        {28, 0, 1, 0, 1},  // orientation too
        {30, 0, 1, 1, 1},  // show-fps in part: its low bytes from the file
        {36, 0, 1, 1, 0},  // the first two groups whole; the layouts and sound settings stay
    };
    for (const ShortCase& c : cases) {
        setStartValues();
        testWriteFile(path(), std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(c.size)));
        ASSERT_TRUE(configRead());
        std::vector<uint8_t> back(ConfigFileSize);
        configBuildImage(back.data());
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 20), std::vector<uint8_t>(full.begin(), full.begin() + 20))
            << c.size;
        EXPECT_EQ(CpuState.frameSkip, c.frameSkip) << c.size;
        EXPECT_EQ(orientation, c.orientation) << c.size;
        EXPECT_EQ(frameOutput, c.orientation ? copyFrameLandscape : copyFramePortrait) << c.size;
        EXPECT_EQ(showFps, c.showFps) << c.size;
        EXPECT_EQ(soundOn, c.soundOn) << c.size;
        EXPECT_EQ(waveBufferSize, 1024u) << c.size;
        EXPECT_EQ(ScreenLayout[LayoutH].y[RegionGameScreen], 76u) << c.size;
    }

    // A file that ends inside a field replaces only that field's first bytes:
    // key 5 was 0xABCD, the file's 11 bytes reach its low byte.
    setStartValues();
    std::vector<uint8_t> keys = startImage();
    put16(keys, 10, 0xABCD);
    configApplyImage(keys.data(), 20);
    CpuState.frameSkip = 3;
    testWriteFile(path(), std::vector<uint8_t>(full.begin(), full.begin() + 11));
    ASSERT_TRUE(configRead());
    std::vector<uint8_t> back(ConfigFileSize);
    configBuildImage(back.data());
    // Byte i of full holds i + 1, so byte 10 brings 0x0B into the low half of key 5 while 0xAB
    // stays from memory. Byte 9 is the last of key 4 and comes from the file.
    EXPECT_EQ(back[10] | back[11] << 8, 0xAB0B);
    EXPECT_EQ(back[9], 10);
    EXPECT_EQ(CpuState.frameSkip, 3u);
}

TEST_F(ConfigFile, EmptyLongRandomAndUnreadableFiles) {
    // Empty: nothing changes.
    testWriteFile(path(), {});
    CpuState.frameSkip = 3;
    EXPECT_TRUE(configRead());
    EXPECT_EQ(CpuState.frameSkip, 3u);

    // Longer than the record: its first 2712 bytes are the settings.
    std::vector<uint8_t> f = startImage();
    put32(f, 20, 1);
    f.resize(5000, 0xEE);
    testWriteFile(path(), f);
    EXPECT_TRUE(configRead());
    EXPECT_EQ(CpuState.frameSkip, 1u);
    EXPECT_EQ(waveBufferSize, 1024u);

    // A folder in the file's place: not read, logged, and a write leaves it alone.
    fs::remove(path());
    fs::create_directory(path());
    CpuState.frameSkip = 2;
    EXPECT_FALSE(configRead());
    EXPECT_FALSE(configWrite());
    EXPECT_TRUE(fs::is_directory(path()));
    const std::string log = stateTestLog();
    EXPECT_NE(log.find(">> Configuration file not read: "), std::string::npos) << log;
    EXPECT_NE(log.find(">> Configuration file not written: "), std::string::npos) << log;
    stateTestOpenLog(dir + "/gbaDebug.txt");
    fs::remove(path());

    // Missing: nothing changes, nothing logged.
    EXPECT_FALSE(configRead());
    EXPECT_EQ(CpuState.frameSkip, 2u);
}

TEST_F(ConfigFile, RandomFilesGiveOnlyAllowedValues) {
    std::mt19937 rng(2712);
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 2999, so files may end inside a field or exceed the 2712-byte
        // record. In odd rounds the high byte of a 16-bit half is cut to 0 or 1, which keeps the
        // half at 511 or less, near the layout limits.
        std::vector<uint8_t> f(rng() % 3000);
        for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
        // Some files hold small values, which reach the lists and the limits more often.
        if (round % 2)
            for (size_t i = 0; i + 1 < f.size(); i += 2) f[i + 1] = static_cast<uint8_t>(f[i + 1] % 2);
        setStartValues();
        configApplyImage(f.data(), f.size());
        ASSERT_LE(CpuState.frameSkip, 4u);
        ASSERT_LE(orientation, 1u);
        ASSERT_LE(showFps, 1u);
        ASSERT_LE(soundOn, 1u);
        ASSERT_TRUE(mixerRate == 11025 || mixerRate == 22050 || mixerRate == 44100);
        ASSERT_TRUE(mixerQuality >= 0 && mixerQuality <= 2);
        ASSERT_TRUE(mixerBuffer == 50 || mixerBuffer == 100 || mixerBuffer == 200);
        ASSERT_TRUE(waveBufferSize == 512 || waveBufferSize == 1024 || waveBufferSize == 2048 || waveBufferSize == 4096);
        ASSERT_LE(loopBidirectional, 1u);
        for (int l = 0; l < 2; ++l) {
            for (int i = 0; i < RegionGameScreen; ++i) ASSERT_TRUE(layoutRegionInLimits(l, i)) << l << " " << i;
            const ScreenLayoutRecord& layout = ScreenLayout[l];
            if (l == LayoutH) {
                ASSERT_GE(layout.y[RegionGameScreen], 32);
                ASSERT_LE(layout.y[RegionGameScreen], 152);
            } else {
                ASSERT_LE(layout.x[RegionGameScreen], 48);
                ASSERT_LE(layout.y[RegionGameScreen], 72);
            }
        }
    }
}

TEST_F(ConfigFile, AFailedWriteKeepsTheOldFileWhole) {
    CpuState.frameSkip = 1;
    ASSERT_TRUE(configWrite());
    const std::vector<uint8_t> old = testReadFile(path());
    CpuState.frameSkip = 4;

    // Root is not held back by permission bits, so the write would succeed and this check is left
    // out.
    if (::geteuid() != 0) {
        // Without write permission on the folder no file can be created or renamed in it, though
        // Korvalink.cfg itself could still be overwritten in place; the expected failure therefore
        // rests on the write going through a new file.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(configWrite());
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(testReadFile(path()), old);
    }

    // A full disk: a child process may write no more than 1,000 bytes per file.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills a process that passes the limit; ignored, it lets the write
        // return an error that configWrite can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1,000 bytes is less than the 2712 of a record, so the file is cut short partway. The
        // child leaves with _exit, which skips the exit handlers and buffered output inherited
        // from the test program; code 0 means that configWrite reported failure.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(configWrite() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success on a full disk";
    EXPECT_EQ(testReadFile(path()), old);
    // A partly written temporary file must be gone as well; the log is allowed because SetUp
    // opened it in this folder.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_TRUE(entry.path().filename() == "Korvalink.cfg" || entry.path().filename() == "gbaDebug.txt")
            << "left behind: " << entry.path();
}

}  // namespace
