// The file browser page: what a folder lists and in which order, odd file
// names, folders that cannot be read, scrolling by wheel, keys and the
// page's own buttons, and where it starts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu_state.h"
#include "frontend/cart_loading.h"
#include "frontend/cart_reader.h"
#include "frontend/debug_log.h"
#include "frontend/file_browser.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/shell.h"
#include "platform/display.h"
#include "support/machine.h"
#include "support/pages.h"
#include "support/shell_double.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::vector<BrowserEntry>& entries) {
    std::vector<std::string> n;
    for (const BrowserEntry& e : entries) n.push_back(e.name);
    return n;
}

class FileBrowserPage : public ::testing::Test {
protected:
    // RunState, cartSize and cartPath are globals that outlive a test, so they are reset here and
    // again in TearDown. The scratch folder takes the running test's name, which keeps the files
    // of one test out of another's listing.
    void SetUp() override {
        testMachineStart();
        displayOpen();
        shellDoubleReset();
        dir = testScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        RunState = NoCartridge;
        cartSize = 0;
        cartPath.clear();
    }
    void TearDown() override {
        RunState = NoCartridge;
        cartSize = 0;
        cartPath.clear();
    }
    // Writes the file straight into dir. The 256 bytes of 0x11 are enough where a listing needs
    // just the name, and they give the tests that go on to run a cartridge something to load.
    void touch(const std::string& name, size_t size = 0x100) {
        testWriteFile(dir + "/" + name, std::vector<uint8_t>(size, 0x11));
    }
    // Window row of list row i.
    static int rowY(int i) { return int{BrowserListTop} - int{PageTop} + i * BrowserRowHeight + 4; }
    // Holds no trailing slash: expected paths are built as dir + "/" + name, and Browser.folder is
    // compared with it as it stands.
    std::string dir;
};

TEST_F(FileBrowserPage, TheRecentListLoadsInOneClickAndDropsAGoneEntryWithANotice) {
    touch("kept.gba");
    // gone.gba is never created, so row 0 names a missing file while row 1 names a real one.
    recentCartridges = {dir + "/gone.gba", dir + "/kept.gba"};
    RunState = NoCartridge;
    browserOpenRecent();
    ASSERT_TRUE(Browser.recent);
    ASSERT_EQ(Browser.entries.size(), 2u);
    EXPECT_TRUE(testTextAt(18, BrowserListTop + 2, "gone.gba", 0xFFFF)) << "the file name, not the whole path";
    // Dropping the missing entry moves kept.gba from row 1 up to row 0, which is why the second
    // tap below goes to the same place and loads a different entry.
    browserTap(50, rowY(0));
    EXPECT_EQ(RunState, FileBrowser) << "the page stays";
    EXPECT_EQ(recentCartridges, (std::vector<std::string>{dir + "/kept.gba"}));
    // The expected notice passes through menuFitText with 38 characters because the scratch path
    // can be longer than the row.
    EXPECT_TRUE(testTextAt(6, 45, menuFitText("Gone, dropped: " + dir + "/gone.gba", 38), 0xF945));
    browserTap(50, rowY(0));
    EXPECT_EQ(RunState, Running) << "one click loads and runs";
    EXPECT_EQ(cartPath, dir + "/kept.gba");
    EXPECT_EQ(recentCartridges.front(), dir + "/kept.gba");
    // The fixture does not reset the recent list, so it is emptied here to keep this test's paths
    // out of later ones.
    recentCartridges.clear();
}

}  // namespace

TEST_F(FileBrowserPage, FoldersFirstThenCartridgesSortedWithoutCase) {
    for (const char* f : {"zeta.gba", "Alpha.GBA", "beta.zip", "notes.txt", "save.crm", ".hidden.gba", "Gamma.Zip"}) touch(f);
    for (const char* d : {"saves", "Archive", ".config", "m.gba"}) fs::create_directories(dir + "/" + d);
    // notes.txt, save.crm and the two dot names are left out. m.gba sorts among the folders
    // because it is one, whatever its ending. In plain byte order Gamma.Zip would come before
    // beta.zip.
    const std::vector<std::string> expected = {"..", "Archive", "m.gba", "saves", "Alpha.GBA", "beta.zip", "Gamma.Zip", "zeta.gba"};
    const std::vector<BrowserEntry> entries = browserList(dir);
    EXPECT_EQ(names(entries), expected);
    // The first four entries are the parent row and the three visible folders; from index 4 on
    // they are cartridges.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].folder, i < 4) << entries[i].name;
}

TEST_F(FileBrowserPage, TheRootHasNoParent) {
    const std::vector<BrowserEntry> root = browserList("/");
    // Stops the test before root[0] would read from an empty list.
    ASSERT_FALSE(root.empty());
    EXPECT_NE(root[0].name, "..");
}

TEST_F(FileBrowserPage, AFolderThatCannotBeReadListsOnlyItsParent) {
    // The parent row is there even though the folder does not exist, so the user still has a way
    // out of it.
    EXPECT_EQ(names(browserList(dir + "/absent")), std::vector<std::string>{".."});
    if (geteuid() == 0) return;  // the superuser reads every folder
    fs::create_directories(dir + "/locked");
    testWriteFile(dir + "/locked/x.gba", {1});
    ASSERT_EQ(chmod((dir + "/locked").c_str(), 0), 0);
    EXPECT_EQ(names(browserList(dir + "/locked")), std::vector<std::string>{".."});
    // The permissions are given back so that the folder and the file in it can be deleted later.
    chmod((dir + "/locked").c_str(), 0755);
}

TEST_F(FileBrowserPage, OddNamesListAndLoad) {
    // The second name holds UTF-8 sequences of two and three bytes. The third is 251 + 4 = 255
    // bytes long, the usual limit for one file name on Linux.
    const std::vector<std::string> odd = {"with spaces.gba", "caf\xC3\xA9 \xE2\x98\x95.gba", std::string(251, 'x') + ".gba"};
    for (const std::string& n : odd) touch(n);
    const std::vector<BrowserEntry> entries = browserList(dir);
    ASSERT_EQ(entries.size(), 4u);
    browserOpen(dir);
    // Row 0 is the parent, so the three files are rows 1 to 3. The page is opened afresh on each
    // pass because loading a cartridge leaves it. Row i matches entries[i] since both come from
    // the same folder.
    for (int i = 1; i <= 3; ++i) {
        browserOpen(dir);
        browserTap(50, rowY(i));
        ASSERT_EQ(RunState, Running) << entries[i].name;
        EXPECT_EQ(cartPath, dir + "/" + entries[i].name);
    }
}

TEST_F(FileBrowserPage, ScrollsByWheelKeysAndButtons) {
    // The two-digit numbers make name order equal to number order: behind the parent row, gNN.gba
    // is entry NN + 1, and the last of the 46 entries has index 45.
    for (int i = 0; i < 45; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "g%02d.gba", i);
        touch(name);
    }
    browserOpen(dir);
    ASSERT_EQ(Browser.entries.size(), 46u);
    ASSERT_TRUE(browserScroll(3));
    EXPECT_EQ(Browser.top, 3);
    EXPECT_EQ(Browser.cursor, 0) << "the wheel moves the view, not the cursor";
    // A step far past the end stops where the last entry sits on the last visible row, so no empty
    // rows come into view.
    browserScroll(1000);
    EXPECT_EQ(Browser.top, 46 - BrowserVisibleRows);
    browserScroll(-1000);
    EXPECT_EQ(Browser.top, 0);

    // A cursor key brings the cursor back into view.
    browserScroll(10);
    // The view starts at row 10 with the cursor still on 0. The key moves the cursor to 1, which
    // lies above the view, so the top jumps back to 1.
    browserKey(BrowserDown);
    EXPECT_EQ(Browser.cursor, 1);
    EXPECT_EQ(Browser.top, 1);

    browserOpen(dir);
    // The window shows rows 0 to BrowserVisibleRows - 1, so this many steps put the cursor one row
    // below it and the view has to follow by one.
    for (int i = 0; i < BrowserVisibleRows; ++i) browserKey(BrowserDown);
    EXPECT_EQ(Browser.cursor, BrowserVisibleRows);
    EXPECT_EQ(Browser.top, 1) << "moving the cursor past the last row scrolls";
    // The two page steps end on the last entry, index 45, without running past it or wrapping
    // round.
    browserKey(BrowserPageDown);
    browserKey(BrowserPageDown);
    EXPECT_EQ(Browser.cursor, 45);
    browserKey(BrowserUp);
    EXPECT_EQ(Browser.cursor, 44);

    // The page's Up and Down buttons.
    browserScroll(-1000);
    // Both buttons share the footer row: x = 100 hits Down and x = 20 hits Up. A tap moves the
    // view by one whole window. Tap positions count from the page's top, hence the subtraction of
    // PageTop.
    browserTap(100, int{BrowserFooterTop} - int{PageTop} + 5);
    EXPECT_EQ(Browser.top, BrowserVisibleRows);
    browserTap(20, int{BrowserFooterTop} - int{PageTop} + 5);
    EXPECT_EQ(Browser.top, 0);

    // Enter opens the cursor's entry: a cartridge.
    browserOpen(dir);
    // Opening the page again put the cursor back on the parent row, so two steps reach entry 2,
    // which is g01.gba.
    browserKey(BrowserDown);
    browserKey(BrowserDown);
    browserKey(BrowserEnter);
    EXPECT_EQ(RunState, Running);
    EXPECT_EQ(cartPath, dir + "/g01.gba");
}

TEST_F(FileBrowserPage, KeysAndWheelAreRefusedWhileThePageIsNotShown) {
    // In any state but FileBrowser the page must refuse the input by returning false; Loaded
    // serves as the example.
    RunState = Loaded;
    EXPECT_FALSE(browserScroll(1));
    EXPECT_FALSE(browserKey(BrowserDown));
    EXPECT_EQ(RunState, Loaded);
}

TEST_F(FileBrowserPage, BackAndParentRowGoUp) {
    fs::create_directories(dir + "/a/b");
    browserOpen(dir + "/a/b");
    EXPECT_EQ(Browser.folder, dir + "/a/b");
    browserKey(BrowserBack);
    EXPECT_EQ(Browser.folder, dir + "/a");
    browserTap(50, rowY(0));  // the parent row
    EXPECT_EQ(Browser.folder, dir);
}

TEST_F(FileBrowserPage, StartsInTheHomeFolderWithoutACartridge) {
    // The value is copied because setenv may invalidate the pointer that getenv returned. The
    // pointer itself is kept just to tell an unset HOME from an empty one when the environment is
    // put back.
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", dir.c_str(), 1);
    browserOpen("");
    EXPECT_EQ(Browser.folder, dir);
    browserOpen(dir + "/gone");
    EXPECT_EQ(Browser.folder, dir) << "a folder that is gone falls back to home";
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(FileBrowserPage, CancelButtonLeavesThePage) {
    browserOpen(dir);
    // x = 200 lies on Cancel, the footer's third button. With no cartridge loaded, leaving the
    // page leads back to NoCartridge.
    browserTap(200, int{BrowserFooterTop} - int{PageTop} + 5);
    EXPECT_EQ(RunState, NoCartridge);
}
