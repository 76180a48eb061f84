// The desktop player's settings file and lists: the view and the recent
// cartridges as text (read back whole, damaged lines skipped), the recent
// list's order and limit, and the screenshot names beside the battery file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frontend/keys.h"
#include "frontend/player.h"
#include "frontend/shell.h"
#include "support/machine.h"

namespace {

namespace fs = std::filesystem;

class Player : public testing::Test {
protected:
    // The view and the recent list are globals, so they are set to a known start here and again in
    // TearDown.
    void SetUp() override {
        playerView = ViewHandheld;
        recentCartridges.clear();
    }
    void TearDown() override {
        playerView = ViewHandheld;
        recentCartridges.clear();
        // The folder decides where the settings file goes, so it must not stay pointed at this
        // test's scratch folder.
        programFolder.clear();
    }
};

TEST_F(Player, TheSettingsTextReadsBackWhole) {
    playerView = ViewDesktop;
    recentAdd("/g/a.gba");
    recentAdd("/g/b.gba");
    const std::string text = playerSettingsText();
    // rfind with position 0 can match just at the start, so this checks that the view is the first
    // line.
    EXPECT_EQ(text.rfind("view=desktop\n", 0), 0u) << text;
    EXPECT_NE(text.find("recent=/g/b.gba\nrecent=/g/a.gba\n"), std::string::npos) << "newest first: " << text;
    // Both values are changed away first, so what is checked below can only have come from the
    // text.
    playerView = ViewHandheld;
    recentCartridges.clear();
    playerSettingsApply(text);
    EXPECT_EQ(playerView, ViewDesktop);
    EXPECT_EQ(recentCartridges, (std::vector<std::string>{"/g/b.gba", "/g/a.gba"}));
}

TEST_F(Player, DamagedLinesAreSkippedAndTheRestTaken) {
    // Starts on the desktop view, so ViewHandheld at the end proves that the later good line was
    // taken after the unknown value "sideways" was skipped.
    playerView = ViewDesktop;
    // In order: an unknown view, a relative path, an empty path, a line without a key and value, a
    // good path given twice, and a good view followed by an unknown key.
    playerSettingsApply("view=sideways\nrecent=relative.gba\nrecent=\ngarbage\x01\nrecent=/ok.gba\nrecent=/ok.gba\n"
                        "view=handheld\nfuture=1\n");
    EXPECT_EQ(playerView, ViewHandheld);
    EXPECT_EQ(recentCartridges, (std::vector<std::string>{"/ok.gba"})) << "only absolute paths, once each";
    playerSettingsApply("");
    EXPECT_EQ(playerView, ViewHandheld) << "a line it does not hold changes nothing";
}

TEST_F(Player, TheRecentListKeepsTheEightNewestOnceEach) {
    // Ten are added and eight kept, so 0 and 1 fall off the end and 2 becomes the oldest.
    for (int i = 0; i < 10; ++i) recentAdd("/g/" + std::to_string(i) + ".gba");
    ASSERT_EQ(recentCartridges.size(), 8u);
    EXPECT_EQ(recentCartridges.front(), "/g/9.gba");
    EXPECT_EQ(recentCartridges.back(), "/g/2.gba");
    recentAdd("/g/5.gba");  // loaded again: to the top, not twice
    EXPECT_EQ(recentCartridges.front(), "/g/5.gba");
    EXPECT_EQ(std::count(recentCartridges.begin(), recentCartridges.end(), "/g/5.gba"), 1);
    EXPECT_EQ(recentCartridges.size(), 8u);
    recentRemove("/g/5.gba");
    EXPECT_EQ(recentCartridges.size(), 7u);
    // Adding 5 again had pushed 9 to second place; with 5 removed it is first again.
    EXPECT_EQ(recentCartridges.front(), "/g/9.gba");
}

TEST_F(Player, TheFileIsWrittenBesideTheConfigurationAndReadAtStartUp) {
    // playerSettingsPath builds on this folder, so it is set before anything is written or read.
    programFolder = testScratchDir("player-file");
    playerView = ViewDesktop;
    recentAdd("/g/x.gba");
    ASSERT_TRUE(playerSettingsWrite());
    EXPECT_EQ(playerSettingsPath(), programFolder + "/Korvalink.ini");
    playerView = ViewHandheld;
    recentCartridges.clear();
    playerSettingsRead();
    EXPECT_EQ(playerView, ViewDesktop);
    EXPECT_EQ(recentCartridges, (std::vector<std::string>{"/g/x.gba"}));
}

TEST_F(Player, ScreenshotsAreNumberedBesideTheBatteryFile) {
    const std::string dir = testScratchDir("player-shots");
    // With no battery file there is no name to build on, and the result is empty.
    EXPECT_EQ(playerScreenshotPath(""), "");
    EXPECT_EQ(playerScreenshotPath(dir + "/game.crm"), dir + "/game-001.png");
    testWriteFile(dir + "/game-001.png", {1});
    testWriteFile(dir + "/game-002.png", {1});
    // Numbers whose file already exists are passed over, so an earlier screenshot is not
    // overwritten.
    EXPECT_EQ(playerScreenshotPath(dir + "/game.crm"), dir + "/game-003.png");
    EXPECT_EQ(playerScreenshotPath(dir + "/a.b/noext"), dir + "/a.b/noext-001.png") << "a dot in a folder is no extension";
}

TEST(KeyLabels, NamesAreShortenedAsKeyboardsLabelThem) {
    EXPECT_EQ(keyName(80), "Left");
    EXPECT_EQ(keyName(controllerCode(PadA)), "Pad A");
    // A code without a name shows as its hexadecimal digits, without a prefix.
    EXPECT_EQ(keyName(0x1234), "1234") << "no name: the code";
    EXPECT_EQ(keyLabel(42, 8), "Bksp");
    EXPECT_EQ(keyLabel(controllerCode(PadStickRight), 8), "StkRight");
    // The second argument is the room in characters: Return fits into 8 as it is and is cut to Ret
    // for 3.
    EXPECT_EQ(keyLabel(40, 8), "Return");
    EXPECT_EQ(keyLabel(40, 3), "Ret");
}

}  // namespace
