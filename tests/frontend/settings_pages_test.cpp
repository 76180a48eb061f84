// The settings pages: what each row's tap changes, what the pages draw
// (texts, markers, highlights, the key prompt), the Return to the main menu,
// the folder listing, and the keyboard row cursor.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bus/frame_hooks.h"
#include "bus/memory.h"
#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/battery_file.h"
#include "frontend/cart_reader.h"
#include "frontend/frame_output.h"
#include "frontend/edit_screen.h"
#include "frontend/help_page.h"
#include "frontend/keys.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/screen_layout.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "platform/audio.h"
#include "sound/sound_output.h"
#include "support/machine.h"
#include "support/pages.h"

namespace {

// Pixel values the tests look for in the back buffer. The type is uint16_t so that they compare
// directly with what testPixel returns.
enum : uint16_t { White = 0xFFFF, Marker = 0xF884, Value = 0xFD14, Warning = 0xF945, PromptBox = 0x4284 };

// Window y of the middle of row r.
int rowTapY(int r) { return 28 + 16 * r + 8; }
// Back buffer y where the text of row r starts. It is 20 more than the tap y of the same row (row
// 3: tap 84, text 104), so the two helpers cannot stand in for each other.
int rowTextY(int r) { return 56 + 16 * r; }

// The ">" marker glyph lies in the 5 x 7 cell at (48, y).
bool markerAt(int y) { return testColourCount(48, y, 5, 7, Marker) > 0; }

// Each tap must both store the value and redraw. The inner loop looks at all five rows, so a
// marker left behind on the previous row fails as well as a missing new one.
TEST(VideoPage, FrameSkipRowsSetTheValueAndMoveTheMarker) {
    testPagesStart(VideoPage, Loaded);
    for (int row = 0; row <= 4; ++row) {
        videoPageTap(100, rowTapY(row));
        EXPECT_EQ(CpuState.frameSkip, uint32_t(row));
        for (int other = 0; other <= 4; ++other) EXPECT_EQ(markerAt(rowTextY(other)), other == row) << row << other;
        EXPECT_EQ(RunState, VideoPage);
    }
    EXPECT_TRUE(testTextAt(56, rowTextY(0), "No Frame Skipping", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(1), "1 Frame Skipping", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(4), "4 Frames Skipping", White));
}

// Drawing is not read-only here: it writes the limited value back, so 9 becomes 4 in CpuState
// before the marker row is chosen.
TEST(VideoPage, AFrameSkipAboveFourIsDrawnAndKeptAsFour) {
    testPagesStart(VideoPage, NoCartridge);
    CpuState.frameSkip = 9;
    drawVideoPage();
    EXPECT_EQ(CpuState.frameSkip, 4u);
    EXPECT_TRUE(markerAt(rowTextY(4)));
}

// One tap has to switch three things together: the orientation value, the copy routine for frames
// and the layout activeLayout() refers to. The marker heights are those of rowTextY: 56 + 16 * 6 =
// 152 and 56 + 16 * 7 = 168.
TEST(VideoPage, DrawingRowsSetOrientationCopyAndMarker) {
    testPagesStart(VideoPage, NoCartridge);
    videoPageTap(100, rowTapY(7));
    EXPECT_EQ(orientation, 1u);
    EXPECT_TRUE(frameOutput == &copyFrameLandscape);
    EXPECT_EQ(&activeLayout(), &ScreenLayout[LayoutV]);
    EXPECT_TRUE(markerAt(168));
    EXPECT_FALSE(markerAt(152));
    videoPageTap(100, rowTapY(6));
    EXPECT_EQ(orientation, 0u);
    EXPECT_TRUE(frameOutput == &copyFramePortrait);
    EXPECT_EQ(&activeLayout(), &ScreenLayout[LayoutH]);
    EXPECT_TRUE(markerAt(152));
    EXPECT_FALSE(markerAt(168));
    EXPECT_TRUE(testTextAt(56, rowTextY(6), "Horizontal Drawing", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(7), "Vertical Drawing", White));
}

// The label names the present state, not what the next tap will do: "Show FPS" is drawn while
// showFps is 1.
TEST(VideoPage, ShowFpsRowTogglesAndRenames) {
    testPagesStart(VideoPage, NoCartridge);
    drawVideoPage();
    EXPECT_TRUE(testTextAt(56, rowTextY(8), "Don't show FPS", White));
    videoPageTap(100, rowTapY(8));
    EXPECT_EQ(showFps, 1u);
    EXPECT_TRUE(testTextAt(56, rowTextY(8), "Show FPS", White));
    videoPageTap(100, rowTapY(8));
    EXPECT_EQ(showFps, 0u);
    EXPECT_TRUE(testTextAt(56, rowTextY(8), "Don't show FPS", White));
}

// The rows answer for x from 44 to 190 and from y 28 down. The misses lie one step outside those
// edges or on rows 5, 9 and 11, which hold nothing. frameSkip must keep the 2 that the page start
// gave it.
TEST(VideoPage, TapsOutsideTheRowsOrOnEmptyRowsChangeNothing) {
    testPagesStart(VideoPage, NoCartridge);
    const struct {
        int x, y;
    } misses[] = {{43, rowTapY(0)},     {191, rowTapY(1)}, {100, 27},
                  {100, rowTapY(5)}, {100, rowTapY(9)}, {100, rowTapY(11)}};
    for (const auto& m : misses) {
        videoPageTap(m.x, m.y);
        EXPECT_EQ(CpuState.frameSkip, 2u) << m.x << "," << m.y;
        EXPECT_EQ(showFps, 0u);
        EXPECT_EQ(RunState, VideoPage);
    }
    videoPageTap(44, rowTapY(0));
    EXPECT_EQ(CpuState.frameSkip, 0u);
    // y 76 is the top line of row 3, since (76 - 28) / 16 = 3, and x 190 is the last column that
    // answers.
    videoPageTap(190, 28 + 16 * 3);
    EXPECT_EQ(CpuState.frameSkip, 3u);
}

TEST(SettingsPages, ReturnGoesBackToTheMenuStateTheyCameFrom) {
    struct Case {
        uint32_t page;
        void (*tap)(int, int);
    };
    // systemPageTap returns a value and so does not fit the plain function pointer; the lambda
    // drops the result.
    const Case cases[] = {{VideoPage, videoPageTap}, {ControlPage, controlPageTap}, {SoundPage, soundPageTap},
                          {SystemPage, [](int x, int y) { systemPageTap(x, y); }}};
    for (const Case& c : cases)
        for (uint32_t from : {uint32_t(NoCartridge), uint32_t(Loaded), uint32_t(Paused)}) {
            testPagesStart(c.page, from);
            // With sound off, Return on the sound page needs no output to open. With sound on and
            // no device it would stay on the page, and the case would fail for a reason this test
            // is not about.
            soundOn = 0;
            soundApplySettings();
            c.tap(100, rowTapY(10));
            EXPECT_EQ(RunState, from) << c.page;
        }
}

// Rows 1, 7 and 9 have no text to check. The pixel probes fix the panel's corners at (40, 40) and
// (199, 247), with the untouched background one column to the left.
TEST(SystemPage, DrawsItsRowsAndTheBuildTag) {
    testPagesStart(SystemPage, NoCartridge);
    drawSystemPage();
    EXPECT_TRUE(testTextAt(48, 56, "Korvalink rel.DEBUG#", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(2), "Misc. Information", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(3), "Reset Game", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(4), "Don't Patch Cart.", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(5), "Edit Game Screen(H)", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(6), "Edit Game Screen(V)", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(8), "Escape from Korvalink", Warning));
    EXPECT_TRUE(testTextAt(48, rowTextY(10), "Return", White));
    // The panel lies solid around the rows.
    EXPECT_EQ(testPixel(40, 40), 0x208E);
    EXPECT_EQ(testPixel(199, 247), 0x208E);
    EXPECT_EQ(testPixel(39, 40), 0);
}

// The return value tells the caller whether to go on: 1 keeps the program running, and only the
// escape row gives 0.
TEST(SystemPage, PatchRowToggles) {
    testPagesStart(SystemPage, NoCartridge);
    EXPECT_EQ(systemPageTap(100, rowTapY(4)), 1);
    EXPECT_EQ(patchCartEntry, 1u);
    EXPECT_TRUE(testTextAt(48, rowTextY(4), "Patch Cart.", White));
    systemPageTap(100, rowTapY(4));
    EXPECT_EQ(patchCartEntry, 0u);
    EXPECT_TRUE(testTextAt(48, rowTextY(4), "Don't Patch Cart.", White));
}

// Without a cartridge there is nothing to restart, so the state must stay on the page and the row
// must be drawn again.
TEST(SystemPage, ResetWithoutCartridgeOnlyRedraws) {
    testPagesStart(SystemPage, NoCartridge);
    EXPECT_EQ(systemPageTap(100, rowTapY(3)), 1);
    EXPECT_EQ(RunState, SystemPage);
    EXPECT_TRUE(testTextAt(48, rowTextY(3), "Reset Game", White));
}

TEST(SystemPage, RowsLeadToTheirPages) {
    const struct {
        int row;
        uint32_t state;
    } cases[] = {{2, InfoPage}, {5, EditScreenH}, {6, EditScreenV}};
    for (const auto& c : cases) {
        testPagesStart(SystemPage, Paused);
        EXPECT_EQ(systemPageTap(100, rowTapY(c.row)), 1);
        EXPECT_EQ(RunState, c.state) << c.row;
    }
    // Rows without an action still return 1. A 0 here would end the program on a stray tap.
    for (int row : {0, 1, 7, 9}) {
        testPagesStart(SystemPage, Paused);
        EXPECT_EQ(systemPageTap(100, rowTapY(row)), 1);
        EXPECT_EQ(RunState, SystemPage) << row;
    }
    // Row 5 opened the editor at x 100 above, so at x 197 only the column can be the reason that
    // nothing happens.
    testPagesStart(SystemPage, Paused);
    systemPageTap(197, rowTapY(5));
    EXPECT_EQ(RunState, SystemPage);
}

// Escape returns 0 and sets focusGuard. The battery file takes the cartridge's path with the
// extension .crm, and it is written only when the page was entered with a cartridge loaded.
TEST(SystemPage, EscapeEndsTheProgramAndWritesTheBatteryOfALoadedCartridge) {
    testMachineStart();
    const std::string dir = testScratchDir("SystemPageEscape");
    const std::string cart = dir + "/game.gba";
    testPagesStart(SystemPage, Loaded);
    // Path and size are set after testPagesStart and before batteryFileLoad, which works from
    // them. The test writes no game.gba; the path alone is enough to name the battery file.
    cartPath = cart;
    cartSize = 0x4000;
    ASSERT_TRUE(batteryFileLoad());
    EXPECT_EQ(systemPageTap(100, rowTapY(8)), 0);
    EXPECT_TRUE(focusGuard);
    EXPECT_EQ(std::filesystem::file_size(dir + "/game.crm"), 73728u);

    testPagesStart(SystemPage, NoCartridge);
    // The file from the first half is removed, so that its absence at the end shows that the
    // second escape wrote nothing.
    std::filesystem::remove(dir + "/game.crm");
    EXPECT_EQ(systemPageTap(100, rowTapY(8)), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/game.crm"));
}

// Gives each test a scratch folder named after the test itself, so that files from one listing
// cannot turn up in another, and points FolderListing at it.
class InfoPageListing : public ::testing::Test {
protected:
    void SetUp() override {
        testPagesStart(SystemPage, NoCartridge);
        dir = testScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        FolderListing.folder = dir;
    }
    // One byte is enough, because the listing goes by names and these tests do not load the
    // cartridges.
    void file(const std::string& name) { testWriteFile(dir + "/" + name, {1}); }
    void folder(const std::string& name) { std::filesystem::create_directory(dir + "/" + name); }
    std::string dir;
};

// Folders come first and cartridges after them, each group sorted. A leading dot hides a folder,
// the extension matches in either case, and only the last extension counts, so c.gba.bak is left
// out.
TEST_F(InfoPageListing, ListsPlainFoldersThenTheCartridges) {
    folder("saves");
    folder("art");
    folder(".hidden");
    file("b.gba");
    file("A.GBA");
    file("notes.txt");
    file("c.gba.bak");
    ASSERT_TRUE(listProgramFolder());
    EXPECT_EQ(FolderListing.names, (std::vector<std::string>{"art", "saves", "A.GBA", "b.gba"}));
    EXPECT_EQ(FolderListing.entryCount, 4);
    EXPECT_EQ(FolderListing.folderCount, 2);
    systemPageTap(100, rowTapY(2));
    EXPECT_EQ(RunState, InfoPage);
    EXPECT_TRUE(testTextAt(22, 84, "art", White));
    // Entries are drawn 16 lines apart from y 84, so the fourth, at index 3, starts at 132.
    EXPECT_TRUE(testTextAt(22, 84 + 16 * 3, "b.gba", White));
    EXPECT_EQ(testPixel(6, 30), 0x294C);
    infoPageTap(10, 10);
    EXPECT_EQ(RunState, SystemPage);
    EXPECT_TRUE(testTextAt(48, rowTextY(3), "Reset Game", White));
}

// A hidden folder is not counted either: folderCount is 0 and the cartridge moves up to the first
// place.
TEST_F(InfoPageListing, WithoutPlainFoldersOnlyCartridgesAreListed) {
    folder(".cache");
    file("game.gba");
    ASSERT_TRUE(listProgramFolder());
    EXPECT_EQ(FolderListing.names, std::vector<std::string>{"game.gba"});
    EXPECT_EQ(FolderListing.folderCount, 0);
}

// Folders alone do not make a listing, so listProgramFolder fails. The state still changes to
// InfoPage, which is why one more tap is needed to get back.
TEST_F(InfoPageListing, AFolderWithoutCartridgesShowsNothingAndTheNextTapReturns) {
    folder("saves");
    file("notes.txt");
    EXPECT_FALSE(listProgramFolder());
    drawSystemPage();
    // The copy is taken after the system page is drawn, so a later difference can only come from
    // the tap. Pixels are indexed as y * 240 + x.
    const std::vector<uint16_t> before(testBackBufferCopy());
    systemPageTap(100, rowTapY(2));
    EXPECT_EQ(RunState, InfoPage);
    // The page's highlight of the row is all that changed: no panel.
    EXPECT_NE(testPixel(6, 30), 0x294C);
    EXPECT_EQ(testPixel(40, 40), before[40 * 240 + 40]);
    infoPageTap(100, 100);
    EXPECT_EQ(RunState, SystemPage);
}

// A folder with no entries and one that does not exist give the same plain false; the missing one
// must not throw.
TEST_F(InfoPageListing, AnEmptyOrMissingFolderFails) {
    EXPECT_FALSE(listProgramFolder());
    FolderListing.folder = dir + "/none";
    EXPECT_FALSE(listProgramFolder());
}

// The names run from gamea to gamet. All twenty are stored, but only fifteen fit: index 14 is
// gameo, drawn at 84 + 224 = 308.
TEST_F(InfoPageListing, TwentyCartridgesShowTheFirstFifteen) {
    for (int i = 0; i < 20; ++i) file("game" + std::string(1, char('a' + i)) + ".gba");
    systemPageTap(100, rowTapY(2));
    ASSERT_EQ(FolderListing.names.size(), 20u);
    EXPECT_TRUE(testTextAt(22, 84 + 16 * 14, "gameo.gba", White));
    // The sixteenth would start at row 324, past the back buffer: nothing
    // more is drawn below the fifteenth.
    EXPECT_EQ(testColourCount(6, 84 + 16 * 14 + 7, 228, 324 - (84 + 16 * 14 + 7), White), 0);
}

// Counting from 1000 gives every name four digits, so text order equals number order. The last
// name kept, g1255, is the 256th, which shows that the names kept are the first in order.
TEST_F(InfoPageListing, NamesBeyondTheLimitAreNotStored) {
    for (int i = 0; i < 300; ++i) file("g" + std::to_string(1000 + i) + ".gba");
    ASSERT_TRUE(listProgramFolder());
    EXPECT_EQ(FolderListing.names.size(), size_t(FolderListingMax));
    EXPECT_EQ(FolderListing.names.back(), "g1255.gba");
}

// A device that opens at the rate asked for and plays nothing.
uint32_t fakeOpen(uint32_t rate, uint32_t, AudioRender) { return rate; }
// Serves as three of the device's callbacks, since no test needs them to act.
void fakeNothing() {}
// Has static lifetime because audioDevice holds a bare pointer to it while the output is open.
const AudioDevice FakeDevice{fakeOpen, fakeNothing, fakeNothing, fakeNothing, false};

// Puts the fake device in place, so that opening the output succeeds without sound hardware. The
// retry time is 0, so that a failing open does not hold up the test.
class SoundPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        testPagesStart(SoundPage, NoCartridge);
        soundOpenRetryMs = 0;
        audioDevice = &FakeDevice;
    }
    void TearDown() override {
        // The output is closed while audioDevice still points to the device that opened it;
        // clearing the pointer first would leave the close without its device.
        soundOutputClose();
        audioDevice = nullptr;
    }
};

TEST_F(SoundPageTest, RowsStepThroughTheirValues) {
    // The settings differ in type, so each case reaches its variable through a getter and a setter
    // in int64_t. That also lets the quality of -1 share a table with the unsigned values.
    struct Case {
        int row;
        int64_t (*get)();
        void (*set)(int64_t);
        std::vector<int64_t> steps;  // start value, then after each tap
    };
    auto rate = [](int64_t v) { mixerRate = uint32_t(v); };
    auto buffer = [](int64_t v) { mixerBuffer = uint32_t(v); };
    auto quality = [](int64_t v) { mixerQuality = int32_t(v); };
    auto wave = [](int64_t v) { waveBufferSize = uint32_t(v); };
    auto loop = [](int64_t v) { loopBidirectional = uint32_t(v); };
    auto getRate = []() -> int64_t { return mixerRate; };
    auto getBuffer = []() -> int64_t { return mixerBuffer; };
    auto getQuality = []() -> int64_t { return mixerQuality; };
    auto getWave = []() -> int64_t { return waveBufferSize; };
    auto getLoop = []() -> int64_t { return loopBidirectional; };
    // Rate, buffer and wave size step through a fixed list and leave a value outside it alone:
    // 8000, 75 and 300 stay. Quality is different, as anything outside 0 to 2 goes to 0, and so
    // does the step after 2.
    const Case cases[] = {
        {2, getRate, rate, {11025, 22050, 44100, 11025}},
        {2, getRate, rate, {8000, 8000}},
        {3, getBuffer, buffer, {50, 100, 200, 50}},
        {3, getBuffer, buffer, {75, 75}},
        {4, getQuality, quality, {-1, 0, 1, 2, 0}},
        {4, getQuality, quality, {7, 0}},
        {4, getQuality, quality, {-5, 0}},
        {5, getWave, wave, {512, 1024, 2048, 4096, 512}},
        {5, getWave, wave, {300, 300}},
        {6, getLoop, loop, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh page, so the value set by one case does not carry into
        // the next.
        testPagesStart(SoundPage, NoCartridge);
        c.set(c.steps[0]);
        for (size_t i = 1; i < c.steps.size(); ++i) {
            soundPageTap(100, rowTapY(c.row));
            EXPECT_EQ(c.get(), c.steps[i]) << "row " << c.row << " step " << i;
        }
        EXPECT_EQ(RunState, SoundPage);
    }
}

// Follows the volume through both of its ways in. The row only steps down and wraps from 0 to 100,
// while soundVolumeStep stops at both ends.
TEST_F(SoundPageTest, TheMixerVolumeAndMuteRows) {
    drawSoundPage();
    EXPECT_TRUE(testTextAt(56, rowTextY(1), "Whole Sound Unit", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(7), "Volume=100%", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(9), "Not Muted", White));
    // The mixer changes at Return; the volume steps down by a tenth a tap, from 0 back to 100.
    soundPageTap(100, rowTapY(1));
    EXPECT_EQ(soundMixer, uint32_t(SoundMixerClassic));
    EXPECT_TRUE(testTextAt(56, rowTextY(1), "Classic Mixer", White));
    soundPageTap(100, rowTapY(1));
    EXPECT_EQ(soundMixer, uint32_t(SoundMixerUnit));
    // Twelve taps from 100 give ten steps down to 0, then the wrap to 100, then 90, so the wrap is
    // seen along with the step after it.
    std::vector<uint32_t> volumes;
    for (int i = 0; i < 12; ++i) {
        soundPageTap(100, rowTapY(7));
        volumes.push_back(soundVolume);
    }
    EXPECT_EQ(volumes, (std::vector<uint32_t>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 100, 90}));
    EXPECT_TRUE(testTextAt(56, rowTextY(7), "Volume=90%", White));
    soundVolume = 55;  // from the keys: the next tap goes to the tenth below
    soundPageTap(100, rowTapY(7));
    EXPECT_EQ(soundVolume, 50u);
    soundPageTap(100, rowTapY(9));
    EXPECT_EQ(soundMute, 1u);
    EXPECT_TRUE(testTextAt(56, rowTextY(9), "Muted", White));
    soundPageTap(100, rowTapY(9));
    EXPECT_EQ(soundMute, 0u);
    EXPECT_EQ(RunState, SoundPage);
    // The volume keys stay within 0 and 100 and take the mute away.
    soundMute = 1;
    // The volume is 50 here: +30 gives 80 and clears the mute, and the next +30 would be 110 and
    // is held at 100. Twelve steps of -10 then reach 0 after ten and stay there.
    soundVolumeStep(+30);
    EXPECT_EQ(soundVolume, 80u);
    EXPECT_EQ(soundMute, 0u);
    soundVolumeStep(+30);
    EXPECT_EQ(soundVolume, 100u);
    for (int i = 0; i < 12; ++i) soundVolumeStep(-10);
    EXPECT_EQ(soundVolume, 0u);
    soundMuteToggle();
    EXPECT_EQ(soundMute, 1u);
}

// The buffer of 50 and the wave size of 1024 come from the page start; only rate and quality are
// set here, to get texts that differ from it.
TEST_F(SoundPageTest, DrawsTheSettingsOnlyWhileSoundIsOn) {
    mixerRate = 22050;
    mixerQuality = 2;
    drawSoundPage();
    EXPECT_TRUE(testTextAt(56, rowTextY(0), "Sound On", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(2), "Mixer Rate=22050Hz", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(3), "Mixer Buffer=50Byte", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(4), "High Quality Mixer", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(5), "Wave Buffer=1024Byte", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(6), "Loop Normal", White));
    EXPECT_TRUE(testTextAt(56, rowTextY(10), "Return", White));
    EXPECT_EQ(testColourCount(44, rowTextY(8), 150, 7, Warning), 0);
    soundPageTap(100, rowTapY(0));
    EXPECT_EQ(soundOn, 0u);
    EXPECT_TRUE(testTextAt(56, rowTextY(0), "Sound Off", White));
    // The area starts at y 88 and is 80 lines high, so it covers rows 2 to 6 exactly. Volume, mute
    // and Return lie below it and are not tested for hiding.
    EXPECT_EQ(testColourCount(44, rowTextY(2), 150, 80, White), 0);
    // Hidden rows still answer.
    soundPageTap(100, rowTapY(6));
    EXPECT_EQ(loopBidirectional, 1u);
    soundPageTap(100, rowTapY(0));
    EXPECT_TRUE(testTextAt(56, rowTextY(6), "Loop Bidirection", White));
    // The quality is still 2, so neither the sound row nor the hidden loop row may have stepped
    // it.
    EXPECT_TRUE(testTextAt(56, rowTextY(4), "Medium Quality Mixer", White) == false);
    mixerQuality = 0;
    drawSoundPage();
    EXPECT_TRUE(testTextAt(56, rowTextY(4), "Low Quality Mixer", White));
}

// The new wave size takes effect at Return, when the output opens: soundBlockSize must then give
// 4096. With sound off, Return leaves the page and the output must end up closed.
TEST_F(SoundPageTest, ReturnReopensTheOutputWithTheNewSettings) {
    testPagesStart(SoundPage, Paused);
    waveBufferSize = 4096;
    soundPageTap(100, rowTapY(10));
    EXPECT_EQ(RunState, Paused);
    EXPECT_TRUE(soundOutputIsOpen());
    EXPECT_EQ(soundBlockSize(), 4096u);

    testPagesStart(SoundPage, Loaded);
    soundOn = 0;
    soundPageTap(100, rowTapY(10));
    EXPECT_EQ(RunState, Loaded);
    EXPECT_FALSE(soundOutputIsOpen());
}

// A failed open must not lose the user's choice: soundOn stays 1, the page stays, and the notice
// appears in row 8. Turning the sound off removes the notice and gives a way out.
TEST_F(SoundPageTest, AnOutputThatCannotOpenKeepsThePageWithANotice) {
    audioDevice = nullptr;
    testPagesStart(SoundPage, Paused);
    soundPageTap(100, rowTapY(10));
    EXPECT_EQ(soundOn, 1u);
    EXPECT_EQ(RunState, SoundPage);
    EXPECT_TRUE(testTextAt(56, rowTextY(8), "Cannot open sound output", Warning));
    // Sound off, then Return, always leaves.
    soundPageTap(100, rowTapY(0));
    EXPECT_EQ(testColourCount(44, rowTextY(8), 150, 7, Warning), 0);
    soundPageTap(100, rowTapY(10));
    EXPECT_EQ(RunState, Paused);
    // A device that opens again clears the notice.
    audioDevice = &FakeDevice;
    testPagesStart(SoundPage, Paused);
    soundPageTap(100, rowTapY(10));
    EXPECT_EQ(RunState, Paused);
    // Return has left the page, so the state is put back by hand to draw it again and see that the
    // notice is not remembered.
    RunState = SoundPage;
    drawSoundPage();
    EXPECT_EQ(testColourCount(44, rowTextY(8), 150, 7, Warning), 0);
}

// Covers the forms a mapping can be drawn in: a key name, a shortened controller name, "-" for 0,
// and four hexadecimal digits for a code without a name, so 0x0041 keeps its leading zeros.
TEST(ControlPage, DrawsNamesCodesAndDeleteMarks) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[0] = 0x0041;
    keyMap[9] = 0xBEEF;
    drawControlPage();
    EXPECT_TRUE(testTextAt(48, rowTextY(0), "A button", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(2), "Select button", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(7), "D-pad Down", White));
    EXPECT_TRUE(testTextAt(48, rowTextY(9), "Shoulder L", White));
    keyMap[1] = 0;
    keyMap[2] = 80;  // the headless layer's Left
    keyMap[3] = controllerCode(PadStickRight);
    drawControlPage();
    // Keys by name where the platform has one, else by code; none is "-"; long names are shortened.
    EXPECT_TRUE(testTextAt(130, rowTextY(0), "0041", Value));
    EXPECT_TRUE(testTextAt(130, rowTextY(1), "-", Value));
    EXPECT_TRUE(testTextAt(130, rowTextY(2), "Left", Value));
    EXPECT_TRUE(testTextAt(130, rowTextY(3), "StkRight", Value));
    EXPECT_TRUE(testTextAt(130, rowTextY(9), "BEEF", Value));
    for (int row = 0; row < 10; ++row) EXPECT_TRUE(testTextAt(180, rowTextY(row), "<X", Warning)) << row;
    EXPECT_TRUE(testTextAt(48, 216, "Return", White));
}

// x 179 is the first column of the delete box; 178 on the same page starts a capture instead. The
// neighbouring mapping is set too, to catch a clear that hits the wrong row.
TEST(ControlPage, DeleteBoxClearsTheMapping) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[3] = 0x1234;
    keyMap[4] = 0x5678;
    controlPageTap(179, rowTapY(3));
    EXPECT_EQ(keyMap[3], 0);
    EXPECT_EQ(keyMap[4], 0x5678);
    EXPECT_FALSE(captureActive);
    EXPECT_TRUE(testTextAt(130, rowTextY(3), "-", Value));
}

// A tap only arms the capture: captureIndex remembers the row, and the old mapping stays until a
// key arrives. Until then the prompt holds back both the taps and the cursor keys.
TEST(ControlPage, CaptureStoresTheNextKeyAndIgnoresTapsMeanwhile) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[5] = 0x0025;
    drawControlPage();
    controlPageTap(178, rowTapY(5));
    EXPECT_TRUE(captureActive);
    EXPECT_EQ(captureIndex, 5u);
    EXPECT_EQ(keyMap[5], 0x0025);
    EXPECT_TRUE(testTextAt(60, 156, "Press Button to map", White));
    // This pixel lies inside the prompt, where the box colour is blended over the panel. It must
    // be the bare panel colour again once the key has been stored.
    EXPECT_EQ(testPixel(189, 199), blendColour(PromptBox, 0x208E, 28));
    // Taps on the page do nothing until a key comes: not the delete box, not Return.
    controlPageTap(185, rowTapY(5));
    controlPageTap(100, rowTapY(10));
    EXPECT_EQ(keyMap[5], 0x0025);
    EXPECT_EQ(RunState, ControlPage);
    EXPECT_TRUE(pageKeyDown() == false);
    keyEvent(0x0061, true);
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(keyMap[5], 0x0061);
    EXPECT_TRUE(testTextAt(130, rowTextY(5), "0061", Value));
    EXPECT_EQ(testPixel(189, 199), 0x208E);
}

// Storing a key clears it from the place that had it, so 27 leaves KeyA as it goes to KeyB. B's
// earlier 29 is simply replaced. The KeyA and KeyB indices serve as row numbers too, since row r
// maps keyMap[r].
TEST(ControlPage, AKeyMappedElsewhereMovesAndThePageSaysSo) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[KeyA] = 27;  // X
    keyMap[KeyB] = 29;  // Z
    drawControlPage();
    controlPageTap(100, rowTapY(KeyB));
    keyEvent(27, true);
    // The release comes after the capture has ended and must not alter the mapping just made.
    keyEvent(27, false);
    EXPECT_EQ(keyMap[KeyB], 27);
    EXPECT_EQ(keyMap[KeyA], 0) << "one key plays one console key";
    EXPECT_TRUE(testTextAt(130, rowTextY(KeyA), "-", Value));
    EXPECT_TRUE(testTextAt(48, rowTextY(12), "X moved from A button", Value));
}

// Escape acts on the innermost thing first: while a capture waits it ends that and keeps the old
// mapping, and only with none waiting does it leave the page.
TEST(ControlPage, EscapeCancelsTheCaptureAndMapsNothing) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[KeyStart] = 40;
    drawControlPage();
    controlPageTap(100, rowTapY(KeyStart));
    ASSERT_TRUE(captureActive);
    pageEscape();  // Escape on the page: the program's key handling calls this for it
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(keyMap[KeyStart], 40);
    EXPECT_EQ(RunState, ControlPage);
    EXPECT_TRUE(testTextAt(48, rowTextY(12), "Mapping cancelled", Value));
    EXPECT_EQ(testPixel(189, 199), 0x208E) << "the prompt is gone";
    pageEscape();  // and a second Escape goes back, as Return does
    EXPECT_EQ(RunState, NoCartridge);
}

// Controller buttons come in through keyEvent with a code from controllerCode, so capture, storing
// and naming take the same path as for keys.
TEST(ControlPage, AGameControllerButtonIsCapturedLikeAKey) {
    testPagesStart(ControlPage, NoCartridge);
    drawControlPage();
    controlPageTap(100, rowTapY(8));
    ASSERT_TRUE(captureActive);
    keyEvent(controllerCode(PadRightShoulder), true);
    EXPECT_EQ(keyMap[8], controllerCode(PadRightShoulder));
    EXPECT_TRUE(testTextAt(130, rowTextY(8), "Pad R", Value));
    // A release or a second press after the capture changes nothing more.
    keyEvent(controllerCode(PadA), false);
    // PadB is a fresh press, which would be stored if the capture were still waiting.
    keyEvent(controllerCode(PadB), true);
    EXPECT_EQ(keyMap[8], controllerCode(PadRightShoulder));
}

// The row under Return maps the rewind key: a tap waits for a key, the
// delete box clears it, and a key mapped to a console key moves to it.
TEST(ControlPage, TheRewindRowMapsTheRewindKey) {
    testPagesStart(ControlPage, NoCartridge);
    // rewindKey is global and this test changes it, so its value is kept here and put back at the
    // end.
    const uint16_t kept = rewindKey;
    drawControlPage();
    EXPECT_TRUE(testTextAt(48, rowTextY(11), "Rewind", White));
    controlPageTap(100, 28 + 16 * 11 + 8);
    ASSERT_TRUE(captureActive);
    // The clash is set up after the capture has begun, so the check for a key in use has to be
    // made when the key arrives, not when the row is tapped.
    keyMap[0] = 27;
    keyEvent(27, true);
    keyEvent(27, false);
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(rewindKey, 27);
    EXPECT_EQ(keyMap[0], 0) << "a key plays one thing";
    EXPECT_TRUE(testTextAt(48, rowTextY(12), "X moved from A button", Value));
    // Mapped to a console key again, it leaves the rewind row.
    controlPageTap(100, 28 + 8);
    keyEvent(27, true);
    keyEvent(27, false);
    EXPECT_EQ(keyMap[0], 27);
    EXPECT_EQ(rewindKey, 0);
    EXPECT_TRUE(testTextAt(48, rowTextY(12), "X moved from Rewind", Value));
    rewindKey = 21;
    controlPageTap(190, 28 + 16 * 11 + 8);
    EXPECT_FALSE(captureActive);
    EXPECT_EQ(rewindKey, 0) << "the delete box";
    rewindKey = kept;
}

// The band runs from x 44 to 196. y 220 is the first line of a row 12, since (220 - 28) / 16 = 12,
// and that row shows messages only. The mapping of 1 would reveal a delete by the point just right
// of the delete box.
TEST(ControlPage, TapsOutsideItsBandDoNothing) {
    testPagesStart(ControlPage, NoCartridge);
    keyMap[0] = 1;
    // Below the rewind key's row (the last, under Return).
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{43, 36}, {197, 36}, {100, 27}, {100, 220}}) {
        controlPageTap(x, y);
        EXPECT_FALSE(captureActive) << x << "," << y;
        EXPECT_EQ(keyMap[0], 1);
        EXPECT_EQ(RunState, ControlPage);
    }
}

// The first Down on a fresh page places the cursor on row 0 and does not step past it. Enter then
// acts as a tap on that row.
TEST(PageKeys, ArrowsAndEnterWorkTheRows) {
    testPagesStart(VideoPage, NoCartridge);
    drawVideoPage();
    EXPECT_TRUE(pageKeyDown());  // row 0
    EXPECT_TRUE(pageKeyDown());  // row 1
    EXPECT_TRUE(pageKeyDown());  // row 2
    EXPECT_TRUE(pageKeyUp());    // row 1
    EXPECT_EQ(pageKeyEnter(), 1);
    EXPECT_EQ(CpuState.frameSkip, 1u);
    // From row 1 the five steps end on row 7, because the empty row 5 takes no step. Counting it
    // would stop on row 6 and leave orientation at 0.
    for (int i = 0; i < 5; ++i) pageKeyDown();  // rows 2, 3, 4, 6 (row 5 is skipped), 7
    pageKeyEnter();
    EXPECT_EQ(orientation, 1u);
    EXPECT_EQ(CpuState.frameSkip, 1u);
    // Up from the first row wraps to Return.
    testPagesStart(VideoPage, Paused);
    drawVideoPage();
    // A single Up on the newly started page must land on Return, which Enter then uses to go back
    // to Paused.
    pageKeyUp();
    pageKeyEnter();
    EXPECT_EQ(RunState, Paused);
}

// Enter with no row chosen returns 1 and changes nothing. On this page the cursor can stand on
// rows 2, 3, 4, 5, 6, 8 and so on, so three Downs reach the patch row and three more the escape
// row.
TEST(PageKeys, EnterWithoutACursorDoesNothingAndTheCursorIsDrawn) {
    testPagesStart(SystemPage, NoCartridge);
    drawSystemPage();
    EXPECT_EQ(pageKeyEnter(), 1);
    EXPECT_EQ(RunState, SystemPage);
    // x 44 and y 52 + 16 * r is a spot in row r that its text does not cover, so its colour shows
    // the tint alone.
    EXPECT_EQ(testPixel(44, 52 + 16 * 2), 0x208E);
    pageKeyDown();
    // The cursor row is tinted, the others keep the panel's colour.
    EXPECT_NE(testPixel(44, 52 + 16 * 2), 0x208E);
    EXPECT_EQ(testPixel(44, 52 + 16 * 3), 0x208E);
    pageKeyDown();
    pageKeyDown();
    EXPECT_EQ(pageKeyEnter(), 1);
    EXPECT_EQ(patchCartEntry, 1u);
    pageKeyDown();
    pageKeyDown();
    pageKeyDown();  // rows 5, 6, 8
    EXPECT_EQ(pageKeyEnter(), 0);
    EXPECT_TRUE(focusGuard);
}

// A false from Up or Down says that the page took no key, while Enter still returns 1, because 0
// would end the program.
TEST(PageKeys, MainMenuStatesTakeNoPageKeys) {
    for (uint32_t state : {uint32_t(NoCartridge), uint32_t(Loaded), uint32_t(Paused), uint32_t(Running)}) {
        testPagesStart(state, NoCartridge);
        EXPECT_FALSE(pageKeyDown());
        EXPECT_FALSE(pageKeyUp());
        EXPECT_EQ(pageKeyEnter(), 1);
        EXPECT_EQ(RunState, state);
    }
}

// Goes through tapDispatch for both the way in and the way out, so it tests the choice by RunState
// and not just the page functions. The menu must record its own state in menuReturnState before
// changing it, or Return would have nowhere to go.
TEST(PageDispatch, MainMenuButtonsOpenThePagesAndTheDispatcherReachesThem) {
    const struct {
        int x, y;
        uint32_t page;
    } buttons[] = {{184, 92, ControlPage}, {56, 156, VideoPage}, {120, 156, SoundPage}, {184, 156, SystemPage}};
    for (const auto& b : buttons) {
        testPagesStart(Paused, NoCartridge);
        // Sound is off so that Return also leaves the sound page, with no device set up in this
        // test.
        soundOn = 0;
        EXPECT_EQ(tapDispatch(b.x, b.y), 1);
        EXPECT_EQ(RunState, b.page);
        EXPECT_EQ(menuReturnState, uint32_t(Paused));
        EXPECT_EQ(tapDispatch(100, rowTapY(10)), 1);
        EXPECT_EQ(RunState, Paused) << b.page;
    }
    testPagesStart(SystemPage, Loaded);
    // The 0 from the escape row has to come through the dispatcher unchanged, as it is what ends
    // the program.
    EXPECT_EQ(tapDispatch(100, rowTapY(8)), 0);
    // Both editors go back to SystemPage, not to the menu state. The first tap selects region 0,
    // which shows that the tap reached the editor and not some other page.
    for (uint32_t editor : {uint32_t(EditScreenH), uint32_t(EditScreenV)}) {
        testPagesStart(editor, Loaded);
        tapDispatch(22, 10);
        EXPECT_EQ(selectedRegion, 0);
        tapDispatch(10, 250);
        EXPECT_EQ(RunState, SystemPage);
    }
    testPagesStart(InfoPage, Loaded);
    tapDispatch(100, 100);
    EXPECT_EQ(RunState, SystemPage);
}

// redrawPage gets no argument and picks the page from RunState alone. One text for each state is
// enough to tell that the right page was drawn.
TEST(PageDispatch, RepaintDrawsThePageShown) {
    const struct {
        uint32_t state;
        int x, y;
        const char* text;
    } pages[] = {{ControlPage, 48, 56, "A button"},
                 {VideoPage, 56, 56, "No Frame Skipping"},
                 {SoundPage, 56, 56, "Sound On"},
                 {SystemPage, 48, 88, "Misc. Information"},
                 {EditScreenH, 142, 276, "Clear"},
                 {EditScreenV, 142, 276, "Clear"}};
    for (const auto& p : pages) {
        testPagesStart(p.state, NoCartridge);
        redrawPage();
        EXPECT_TRUE(testTextAt(p.x, p.y, p.text, White)) << p.state;
    }
}

// The page has two blocks: ten console keys in keyMap order, then the program's own keys two lines
// further down. Row positions are taken from the page's own functions, so the row height may
// change as long as the last row ends by y 290.
TEST(HelpPage, TheMenusHelpButtonListsTheKeysAndAnyTapGoesBack) {
    testPagesStart(Paused, Paused);
    keyMap[KeyA] = 27;  // the headless layer's X
    keyMap[KeySelect] = 42;
    keyMap[KeyL] = 0;
    drawMainMenu();
    mainMenuTap(20, 13);  // Help, above the buttons
    ASSERT_EQ(RunState, HelpPage);
    const int first = helpFirstRow(), step = helpRowHeight();
    EXPECT_GE(step, 8) << "rows of the 5 x 7 font do not overlap";
    EXPECT_TRUE(testTextAt(12, first, "X", Value));
    EXPECT_TRUE(testTextAt(96, first, "A button", White));
    // Select is index 2, hence two steps down. The key column here runs from x 12 to 96, so the
    // name is not cut as on the control page.
    EXPECT_TRUE(testTextAt(12, first + 2 * step, "Backspace", Value)) << "the whole name where it fits";
    EXPECT_TRUE(testTextAt(12, first + 9 * step, "-", Value)) << "L has no key";
    const int program = first + 10 * step + 2;
    for (int k = 0; k < ProgramKeyCount; ++k) {
        EXPECT_TRUE(testTextAt(12, program + step * k, ProgramKeys[k].keys, Value)) << k;
        EXPECT_TRUE(testTextAt(96, program + step * k, ProgramKeys[k].action, White)) << k;
    }
    EXPECT_LE(program + step * (ProgramKeyCount - 1) + 7, 290) << "the last row above the footer";
    helpPageTap(100, 100);
    EXPECT_EQ(RunState, Paused);
    // The about text shares the HelpPage state, so the same way back serves both and Escape
    // returns to Paused.
    aboutPageOpen();  // where no message box can be shown
    EXPECT_EQ(RunState, HelpPage);
    EXPECT_TRUE(testTextAt(12, 36, "About Korvalink", White));
    EXPECT_TRUE(testTextAt(12, 36 + 22, AboutLines[0], Value));
    pageEscape();  // Esc goes back as a tap does
    EXPECT_EQ(RunState, Paused);
}

}  // namespace
