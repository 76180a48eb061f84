// The game screen editor: region selection, sizes, placement and its clamps
// at both extremes of both layouts, the preview it draws, Clear and Return.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/edit_screen.h"
#include "frontend/menu_toolkit.h"
#include "frontend/screen_layout.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "support/pages.h"

namespace {

// Text colours as 16-bit pixels: Value for the selected region's name, Grey for the size line
// while the game picture is selected, White for ordinary text.
enum : uint16_t { White = 0xFFFF, Grey = 0x630C, Value = 0xFD14 };

// Starts the pages in the run state that matches the layout and draws the editor once. The tests
// below rely on the state this leaves: the game picture selected and both size indexes at 0.
void startEditor(int layout) {
    testPagesStart(layout == LayoutH ? EditScreenH : EditScreenV, Loaded);
    drawEditPage(layout);
}

// The tap is in page coordinates, while the expected position and size are in the full-size layout
// that the preview shows at half scale. A size index i stands for 16 + 8i pixels, so 4 means 48.
struct Placement {
    int layout, region, widthIndex, heightIndex, tapX, tapY;
    int x, y, w, h;  // expected; w, h unused for the game picture
};

class EditPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(EditPlacement, TapPlacesTheRegionInsideTheLimits) {
    const Placement p = GetParam();
    startEditor(p.layout);
    // Sets the selection and sizes directly, so that a case depends on the preview tap alone and
    // not on the strip or the size line.
    selectedRegion = p.region;
    regionWidthIndex = p.widthIndex;
    regionHeightIndex = p.heightIndex;
    editPageTap(p.tapX, p.tapY, p.layout);
    const ScreenLayoutRecord& l = ScreenLayout[p.layout];
    EXPECT_EQ(l.x[p.region], p.x);
    EXPECT_EQ(l.y[p.region], p.y);
    if (p.region != RegionGameScreen) {
        EXPECT_EQ(l.width[p.region], p.w);
        EXPECT_EQ(l.height[p.region], p.h);
        EXPECT_TRUE(layoutRegionInLimits(p.layout, p.region));
    }
}

// The clamps follow from the sizes: upright, a 48-pixel region ends at 240 and 320, so it stops at
// 192 and 272. Sideways it ends at 288 and 240, so it stops at 240 and 192. Two upright picture
// rows share the tap (100, 160) and differ only in height index, yet y goes from 64 to 56: the
// index still shifts the tap although the picture's own size is fixed.
INSTANTIATE_TEST_SUITE_P(
    BothLayouts, EditPlacement,
    ::testing::Values(
        // Upright: pulled back at the right and bottom edges, held below the top strip.
        Placement{LayoutH, 0, 4, 4, 180, 243, 192, 272, 48, 48}, Placement{LayoutH, 0, 0, 0, 60, 98, 0, 32, 16, 16},
        Placement{LayoutH, 5, 1, 2, 100, 150, 74, 120, 24, 32}, Placement{LayoutH, 9, 0, 4, 179, 240, 224, 272, 16, 48},
        // Upright game picture: centred vertically, its top a multiple of 8 from 32 to 152, x kept.
        Placement{LayoutH, 10, 0, 0, 100, 98, 0, 32, 0, 0}, Placement{LayoutH, 10, 0, 0, 100, 243, 0, 152, 0, 0},
        Placement{LayoutH, 10, 0, 0, 100, 160, 0, 64, 0, 0}, Placement{LayoutH, 10, 0, 1, 100, 160, 0, 56, 0, 0},
        // Sideways: pulled back to end at 288 and 240, both at least 0.
        Placement{LayoutV, 3, 4, 4, 200, 220, 240, 192, 48, 48}, Placement{LayoutV, 3, 0, 0, 40, 100, 0, 0, 16, 16},
        Placement{LayoutV, 6, 2, 1, 120, 160, 152, 114, 32, 24},
        // Sideways game picture: x 0 to 48, y 0 to 72, multiples of 8.
        Placement{LayoutV, 10, 0, 0, 200, 220, 48, 72, 0, 0}, Placement{LayoutV, 10, 0, 0, 40, 100, 0, 0, 0, 0},
        Placement{LayoutV, 10, 0, 0, 110, 150, 8, 8, 0, 0}, Placement{LayoutV, 10, 0, 0, 116, 150, 24, 8, 0, 0}));

TEST(EditPlacementArea, TapsOutsideThePreviewPlaceNothing) {
    // Most of these lie one pixel outside the area that accepts taps: x 60 to 180 and y 98 to 243
    // upright, x 40 to 200 and y 100 to 220 sideways.
    const struct {
        int layout, x, y;
    } misses[] = {{LayoutH, 59, 150}, {LayoutH, 181, 150}, {LayoutH, 100, 97}, {LayoutH, 100, 84}, {LayoutH, 100, 270},
                  {LayoutV, 39, 150}, {LayoutV, 201, 150}, {LayoutV, 100, 99}, {LayoutV, 100, 221}, {LayoutV, 100, 30}};
    for (const auto& m : misses) {
        startEditor(m.layout);
        selectedRegion = 0;
        // Taken before the tap, so the comparison also catches a miss that changes what is drawn.
        const std::vector<uint16_t> before = testBackBufferCopy();
        editPageTap(m.x, m.y, m.layout);
        EXPECT_EQ(ScreenLayout[m.layout].x[0], RegionAbsent) << m.layout << " " << m.x << "," << m.y;
        // These are the picture's starting positions, which a miss must leave alone in both
        // layouts.
        EXPECT_EQ(ScreenLayout[LayoutH].y[RegionGameScreen], 76);
        EXPECT_EQ(ScreenLayout[LayoutV].x[RegionGameScreen], 40);
        EXPECT_EQ(testBackBufferCopy(), before);
    }
}

// Taps along the edges of each tap area (where the clamps bite) and on a
// coarse grid inside it, for the smallest and largest region and the picture.
TEST(EditPlacementArea, EveryTapKeepsEveryRegionAndThePictureInsideTheLimits) {
    // Indexed by the layout number, so the upright area has to come first.
    const struct {
        int left, right, top, bottom;
    } areas[2] = {{60, 180, 98, 243}, {40, 200, 100, 220}};
    // The size is used as both width and height index, giving regions of 16 by 16 and 48 by 48.
    const struct {
        int region, size;
    } choices[] = {{0, 0}, {0, 4}, {RegionGameScreen, 4}};
    for (int layout : {LayoutH, LayoutV}) {
        const auto& a = areas[layout];
        std::vector<std::pair<int, int>> taps;
        for (int x = a.left; x <= a.right; x += 4) taps.insert(taps.end(), {{x, a.top}, {x, a.bottom}});
        for (int y = a.top; y <= a.bottom; y += 4) taps.insert(taps.end(), {{a.left, y}, {a.right, y}});
        // Upright, this grid ends at x 172 and y 242, short of the right and bottom edges, which
        // the two loops above cover.
        for (int y = a.top; y <= a.bottom; y += 16)
            for (int x = a.left; x <= a.right; x += 16) taps.push_back({x, y});
        taps.push_back({a.right, a.bottom});
        for (const auto& c : choices) {
            // Restarted for each choice but not for each tap, so a tap moves what the previous one
            // placed.
            startEditor(layout);
            selectedRegion = c.region;
            regionWidthIndex = regionHeightIndex = c.size;
            for (const auto& [x, y] : taps) {
                editPageTap(x, y, layout);
                const ScreenLayoutRecord& l = ScreenLayout[layout];
                // While the picture is being moved, region 0 stays absent, so the limit check has
                // to accept an absent region.
                ASSERT_TRUE(layoutRegionInLimits(layout, 0)) << layout << " " << x << "," << y;
                if (c.region == 0) {
                    ASSERT_NE(l.x[0], RegionAbsent);
                }
                if (layout == LayoutH) {
                    ASSERT_GE(l.y[RegionGameScreen], LayoutHPictureYMin);
                    ASSERT_LE(l.y[RegionGameScreen], LayoutHPictureYMax);
                    // Checked only when the taps move the picture, because its starting y of 76 is
                    // not a multiple of 8.
                    if (c.region == RegionGameScreen) {
                        ASSERT_EQ(l.y[RegionGameScreen] % 8, 0);
                    }
                } else {
                    ASSERT_LE(l.x[RegionGameScreen], LayoutVPictureXMax);
                    ASSERT_LE(l.y[RegionGameScreen], LayoutVPictureYMax);
                }
            }
        }
    }
}

TEST(EditStrip, TapsSelectTheRegionAndDimTheOthers) {
    startEditor(LayoutH);
    // The strip has eleven cells of 16 pixels from x 22 to 197, and the region is (x - 22) / 16: x
    // 37 gives 0, x 38 gives 1. The order of the rows matters, as the last three miss the strip
    // and must keep the 4 chosen just before them.
    const struct {
        int x, y, selected;
    } cases[] = {{22, 4, 0},   {37, 19, 0},  {38, 10, 1},  {197, 10, 10},
                 {100, 12, 4}, {21, 10, 4},  {198, 10, 4}, {100, 3, 4}};
    for (const auto& c : cases) {
        editPageTap(c.x, c.y, LayoutH);
        EXPECT_EQ(selectedRegion, c.selected) << c.x << "," << c.y;
    }
    // Region 4 drawn plain, region 3 dimmed: compare with the toolkit's pictures.
    std::vector<uint16_t> plain(240 * 324, 0), dimmed(240 * 324, 0);
    // The pictures are drawn at rows 32 to 47 but tapped at y 4 to 19. Tap coordinates run 28 rows
    // above the drawn ones throughout this page.
    drawRegionPicture(22 + 16 * 4, 32, 16, 16, 0, plain.data(), 4);
    drawRegionPicture(22 + 16 * 3, 32, 16, 16, 1, dimmed.data(), 3);
    for (int j = 32; j < 48; ++j) {
        for (int i = 0; i < 16; ++i) {
            // Column 86 is 22 + 16 * 4, the left edge of region 4, and 70 is the same for region
            // 3.
            EXPECT_EQ(testPixel(86 + i, j), plain[j * 240 + 86 + i]);
            EXPECT_EQ(testPixel(70 + i, j), dimmed[j * 240 + 70 + i]);
        }
    }
    EXPECT_TRUE(testTextAt(76, 56, "Start button", Value));
    editPageTap(197, 10, LayoutH);
    EXPECT_TRUE(testTextAt(76, 56, "Game Screen", Value));
}

TEST(EditSizes, SizeLineStepsAndWrapsAndGreysForTheGamePicture) {
    startEditor(LayoutV);
    EXPECT_TRUE(testTextAt(18, 84, "Width =", Grey));
    EXPECT_TRUE(testTextAt(66, 84, "16", Grey));
    // The width box takes taps from (66, 52) to (83, 67). This is one corner and the next taps use
    // the opposite one. Grey text does not stop the size from changing.
    editPageTap(66, 52, LayoutV);
    EXPECT_EQ(regionWidthIndex, 1);
    EXPECT_TRUE(testTextAt(66, 84, "24", Grey));
    // There are five sizes, so four more steps from index 1 go through 2, 3 and 4 and wrap to 0.
    for (int i = 0; i < 4; ++i) editPageTap(83, 67, LayoutV);
    EXPECT_EQ(regionWidthIndex, 0);
    editPageTap(174, 60, LayoutV);
    editPageTap(191, 60, LayoutV);
    EXPECT_EQ(regionHeightIndex, 2);
    // Taps just beside either box, or well away from both, leave the indexes as they were.
    for (int x : {65, 84, 173, 192, 10, 120}) editPageTap(x, 60, LayoutV);
    EXPECT_EQ(regionWidthIndex, 0);
    EXPECT_EQ(regionHeightIndex, 2);
    // Picking region 0 turns the line white and keeps the sizes set before it: height index 2
    // shows as 32.
    editPageTap(22, 10, LayoutV);
    EXPECT_TRUE(testTextAt(18, 84, "Width =", White));
    EXPECT_TRUE(testTextAt(126, 84, "Height=", White));
    EXPECT_TRUE(testTextAt(174, 84, "32", White));
}

TEST(EditPreview, BackgroundStripGridAndPicture) {
    startEditor(LayoutH);
    // Upright preview at (60, 112): rows 0 to 11 marked, a 4-pixel grid below.
    EXPECT_EQ(testPixel(60, 112), 0x631F);
    // Column 179 and row 123 are the far corner of the marked strip, 119 columns and 11 rows from
    // the preview's origin.
    EXPECT_EQ(testPixel(179, 123), 0x631F);
    EXPECT_EQ(testPixel(61, 125), 0x1184);
    // Offset (4, 13) from the origin lies on a grid column, and (1, 16) below on a grid row. The
    // pixel at (1, 13) is on neither and shows the background.
    EXPECT_EQ(testPixel(64, 125), 0x2206);
    EXPECT_EQ(testPixel(61, 128), 0x2206);
    // The game picture at y 76: preview rows 38 to 121, all columns.
    EXPECT_EQ(testPixel(60, 112 + 38), 0xC618);
    // The picture's y of 76 is halved to give preview row 38. The checks after this one look one
    // row above and below it, and one column past the right edge.
    EXPECT_EQ(testPixel(179, 112 + 121), 0xC618);
    EXPECT_NE(testPixel(61, 112 + 37), 0xC618);
    EXPECT_NE(testPixel(61, 112 + 122), 0xC618);
    EXPECT_NE(testPixel(180, 150), 0xC618);

    startEditor(LayoutV);
    // Sideways preview at (40, 128): columns 148 to 159 marked.
    EXPECT_EQ(testPixel(40 + 148, 128), 0x631F);
    // Offset (147, 1) is on no grid line, so it shows plain background right beside the marked
    // columns.
    EXPECT_EQ(testPixel(40 + 147, 129), 0x1184);
    EXPECT_EQ(testPixel(40 + 20, 128 + 20), 0xC618);
    // The picture's x of 40 halves to column 20, and its 240 pixels fill 120 columns, ending at
    // 139.
    EXPECT_EQ(testPixel(40 + 139, 128 + 103), 0xC618);
    EXPECT_NE(testPixel(40 + 19, 128 + 20), 0xC618);
    EXPECT_NE(testPixel(40 + 140, 128 + 20), 0xC618);
    EXPECT_TRUE(testTextAt(22, 276, "Return", White));
    EXPECT_TRUE(testTextAt(142, 276, "Clear", White));
}

TEST(EditPreview, PlacedRegionIsDrawnAtHalfSizeUnrotated) {
    for (int layout : {LayoutH, LayoutV}) {
        startEditor(layout);
        ScreenLayoutRecord& l = ScreenLayout[layout];
        // Takes the picture out of the preview, so that the region lies on bare background and the
        // colour count at the end can be zero.
        l.x[RegionGameScreen] = RegionAbsent;
        l.x[1] = 100;
        l.y[1] = 200;
        l.width[1] = 32;
        l.height[1] = 24;
        drawEditPage(layout);
        const int ox = layout == LayoutH ? 60 : 40, oy = layout == LayoutH ? 112 : 128;
        std::vector<uint16_t> expected = testBackBufferCopy();
        // Draws the region again over a copy of the finished page. The copy stays equal only if
        // the page already showed it there, at half of 100, 200, 32 and 24, and not rotated.
        drawRegionPicture(ox + 50, oy + 100, 16, 12, 0, expected.data(), 1);
        EXPECT_EQ(testBackBufferCopy(), expected) << layout;
        EXPECT_EQ(testColourCount(ox, oy, layout == LayoutH ? 120 : 160, layout == LayoutH ? 160 : 120, 0xC618), 0);
    }
}

TEST(EditBottomLine, ClearEmptiesTheLayoutAndPutsThePictureBack) {
    for (int layout : {LayoutH, LayoutV}) {
        startEditor(layout);
        ScreenLayoutRecord& l = ScreenLayout[layout];
        // Fills every slot, the picture's too, so Clear has something to undo in each.
        for (int i = 0; i < RegionSlots; ++i) {
            l.x[i] = 16;
            l.y[i] = 40;
            l.width[i] = 24;
            l.height[i] = 24;
        }
        editPageTap(140, 244, layout);
        EXPECT_EQ(RunState, layout == LayoutH ? EditScreenH : EditScreenV);
        for (int i = 0; i < RegionSlots; ++i) {
            // The picture is not made absent like the others; it returns to its starting position,
            // checked below.
            if (i == RegionGameScreen) continue;
            EXPECT_EQ(l.x[i], RegionAbsent);
            EXPECT_EQ(l.y[i], RegionAbsent);
            EXPECT_EQ(l.width[i], RegionAbsent);
        }
        EXPECT_EQ(l.x[RegionGameScreen], layout == LayoutH ? 0 : 40);
        EXPECT_EQ(l.y[RegionGameScreen], layout == LayoutH ? 76 : 39);
        // The other layout is untouched.
        EXPECT_EQ(ScreenLayout[1 - layout].x[0], RegionAbsent);
    }
    // After Clear the sideways page shows no region and the picture at x 40, y 39.
    EXPECT_EQ(testPixel(40 + 20, 128 + 19), 0xC618);
    // A y of 39 halves to 19, rounding down, so row 18 is still above the picture.
    EXPECT_NE(testPixel(40 + 20, 128 + 18), 0xC618);
    // The regions filled in at (16, 40) would have been drawn from this pixel. It shows the grid
    // again, so they are gone from the page as well as from the layout.
    EXPECT_EQ(testPixel(40 + 8, 128 + 20), 0x2206);
}

TEST(EditBottomLine, ReturnGoesBackToTheSystemPageAndOtherXDoNothing) {
    startEditor(LayoutV);
    // A mark that Clear would wipe, so its survival shows that no tap in this test acted as Clear.
    ScreenLayout[LayoutV].x[0] = 8;
    // The first tap falls between Return and Clear, the second to the right of Clear.
    editPageTap(100, 250, LayoutV);
    editPageTap(191, 250, LayoutV);
    EXPECT_EQ(ScreenLayout[LayoutV].x[0], 8);
    EXPECT_EQ(RunState, EditScreenV);
    editPageTap(59, 259, LayoutV);
    EXPECT_EQ(RunState, SystemPage);
    EXPECT_TRUE(testTextAt(48, 56 + 16 * 5, "Edit Game Screen(H)", White));
    // Leaving through Return keeps the layout as edited.
    EXPECT_EQ(ScreenLayout[LayoutV].x[0], 8);
}

TEST(EditKeys, ArrowsPickTheRegionAndEnterReturns) {
    startEditor(LayoutH);
    EXPECT_TRUE(pageKeyDown());
    // The selection starts on the game picture, region 10, so one step down wraps to 0. The two
    // steps up then go back to 10 and on to 9.
    EXPECT_EQ(selectedRegion, 0);
    EXPECT_TRUE(pageKeyUp());
    EXPECT_TRUE(pageKeyUp());
    EXPECT_EQ(selectedRegion, 9);
    EXPECT_TRUE(testTextAt(76, 56, "Quick Load 2", Value));
    // Enter leaves the editor whichever region is selected, here region 9, and goes to the same
    // page as a tap on Return.
    EXPECT_EQ(pageKeyEnter(), 1);
    EXPECT_EQ(RunState, SystemPage);
}

}  // namespace
