// The limits of the two touch layouts: which regions pass, which become
// absent, and where the game picture is pulled back to.
#include <gtest/gtest.h>

#include "frontend/screen_layout.h"

namespace {

// One parameter set for region 3. inLimits is both the expected answer of the check and the switch
// for what must remain afterwards: the given x, or RegionAbsent.
struct RegionCase {
    int layout, x, y, w, h;
    bool inLimits;
};

class LayoutLimits : public ::testing::TestWithParam<RegionCase> {
protected:
    // ScreenLayout is global and the cases overwrite it, so the defaults are put back before each
    // one.
    void SetUp() override { layoutSetDefaults(); }
};

// The cases sit in pairs on the edges. In LayoutH a 48 x 48 region passes at (192, 272) and fails
// one step right or down, y 31 fails where 32 passes, and width 15 or height 49 fails.
TEST_P(LayoutLimits, RegionIsKeptOrMadeAbsent) {
    const RegionCase c = GetParam();
    ScreenLayoutRecord& l = ScreenLayout[c.layout];
    l.x[3] = c.x;
    l.y[3] = c.y;
    l.width[3] = c.w;
    l.height[3] = c.h;
    EXPECT_EQ(layoutRegionInLimits(c.layout, 3), c.inLimits);
    layoutKeepInLimits(c.layout);
    EXPECT_EQ(l.x[3], c.inLimits ? c.x : RegionAbsent);
    // Absence is marked in x alone, so y must survive even in a rejected region.
    EXPECT_EQ(l.y[3], c.y);
}

INSTANTIATE_TEST_SUITE_P(
    BothLayouts, LayoutLimits,
    ::testing::Values(RegionCase{LayoutH, 0, 32, 16, 16, true}, RegionCase{LayoutH, 192, 272, 48, 48, true},
                      RegionCase{LayoutH, 193, 272, 48, 48, false}, RegionCase{LayoutH, 192, 273, 48, 48, false},
                      RegionCase{LayoutH, 0, 31, 16, 16, false}, RegionCase{LayoutH, 0, 40, 15, 16, false},
                      RegionCase{LayoutH, 0, 40, 16, 49, false}, RegionCase{LayoutH, 0, 40, 0, 0, false},
                      RegionCase{LayoutV, 0, 0, 16, 16, true}, RegionCase{LayoutV, 240, 192, 48, 48, true},
                      RegionCase{LayoutV, 241, 192, 48, 48, false}, RegionCase{LayoutV, 240, 193, 48, 48, false},
                      RegionCase{LayoutV, 0, 0, 56, 16, false}, RegionCase{LayoutV, 998, 0, 16, 16, false},
                      RegionCase{LayoutV, 65535, 65535, 65535, 65535, false}));

// A picture out of range is moved to the nearest bound, not made absent. LayoutH holds y in 32 to
// 152, so 0 becomes 32 and 153 becomes 152; LayoutV stops x at 48 and y at 72.
TEST(LayoutLimitsPicture, GamePictureIsClampedIntoItsRanges) {
    struct Case {
        int layout;
        uint16_t x, y, wantX, wantY;
    };
    const Case cases[] = {
        {LayoutH, 0, 0, 0, 32},       {LayoutH, 0, 152, 0, 152},  {LayoutH, 0, 153, 0, 152},
        {LayoutH, 5, 65535, 5, 152},  {LayoutH, 0, 76, 0, 76},    {LayoutV, 40, 39, 40, 39},
        {LayoutV, 49, 73, 48, 72},    {LayoutV, 999, 999, 48, 72}, {LayoutV, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        layoutSetDefaults();
        ScreenLayout[c.layout].x[RegionGameScreen] = c.x;
        ScreenLayout[c.layout].y[RegionGameScreen] = c.y;
        layoutKeepInLimits(c.layout);
        EXPECT_EQ(ScreenLayout[c.layout].x[RegionGameScreen], c.wantX) << c.layout << " " << c.x << "," << c.y;
        EXPECT_EQ(ScreenLayout[c.layout].y[RegionGameScreen], c.wantY) << c.layout << " " << c.x << "," << c.y;
    }
}

// Region 0 of LayoutH is absent by default, so a width of 0 and a height of 999 must neither fail
// the check nor be corrected.
TEST(LayoutLimitsPicture, AbsentRegionsStayAbsentWhateverTheirOtherFields) {
    layoutSetDefaults();
    ScreenLayout[LayoutH].width[0] = 0;
    ScreenLayout[LayoutH].height[0] = 999;
    EXPECT_TRUE(layoutRegionInLimits(LayoutH, 0));
    layoutKeepInLimits(LayoutH);
    EXPECT_EQ(ScreenLayout[LayoutH].x[0], RegionAbsent);
    EXPECT_EQ(ScreenLayout[LayoutH].height[0], 999);
}

}  // namespace
