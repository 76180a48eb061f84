// The PNG screenshot writer: picture size, line placement and colour expansion,
// read back with libpng; an unwritable path fails.
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "platform/headless/screenshot.h"
#include "support/machine.h"
#include "video/renderer.h"

TEST(Screenshot, WritesEmulatedLinesAsEightBitRgb) {
    // 0x0841 is red 1, green 2, blue 1, which expands to 8 in all three channels, so untouched
    // pixels differ from true black.
    for (auto& row : FrameBuffer)
        for (auto& p : row) p = 0x0841;
    for (int x = 0; x < FrameWidth; ++x) {
        // White in the rows on either side of the picture exposes a writer that starts or ends one
        // row off.
        FrameBuffer[0][x] = 0xFFFF;    // not part of the picture
        FrameBuffer[161][x] = 0xFFFF;  // status text area
    }
    FrameBuffer[1][0] = 0xF800;    // emulated line 0
    FrameBuffer[1][239] = 0x07E0;
    FrameBuffer[160][0] = 0x001F;  // emulated line 159
    FrameBuffer[80][120] = 0xF81F;

    const std::string path = testScratchDir("screenshot") + "/frame.png";
    ASSERT_TRUE(screenshotWrite(path));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 160u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(240 * 160 * 3);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 240 * 3, nullptr));
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgb[(y * 240 + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(239, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(0, 159), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(120, 79), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(at(5, 5), (std::vector<int>{8, 8, 8}));
    // The last pixel keeps the fill colour; reading one row too far would give 255 from the status
    // area.
    EXPECT_EQ(at(239, 159), (std::vector<int>{8, 8, 8}));
}

// The parent folder does not exist, and the writer must report that through its result instead of
// creating it.
TEST(Screenshot, UnwritablePathFails) {
    EXPECT_FALSE(screenshotWrite(testScratchDir("screenshot-bad") + "/missing-folder/frame.png"));
}
