// The game screen editor of both layouts: the region strip, the size line,
// the preview, and the placement of a region by a tap on the preview. Every
// position it stores lies inside the layout limits of screen_layout.h.
#include "frontend/edit_screen.h"

#include <algorithm>

#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/screen_layout.h"
#include "frontend/settings_pages.h"
#include "frontend/shell.h"
#include "frontend/text.h"

// The selection and the two size indices are shared: drawEditPage shows them, editPageTap changes
// them and placeRegion uses them. They are not kept per layout, so both pages work with the same
// values.
int selectedRegion = RegionGameScreen;
int regionWidthIndex = 0;
int regionHeightIndex = 0;

namespace {

void drawAt(int x, int y, const char* text, uint16_t colour) {
    drawText(x, y, text, colour, backBuffer, BackBufferHeight);
}

enum : uint16_t {
    Grey = 0x630C,
    PreviewStrip = 0x631F,
    PreviewPlain = 0x1184,
    PreviewGrid = 0x2206,
    PreviewPicture = 0xC618,
};

const char* const RegionNames[RegionCount] = {
    "A button",     "B button",      "Shoulder L",   "Shoulder R",   "Start button", "Select button",
    "Quick Save 1", "Quick Save 2",  "Quick Load 1", "Quick Load 2", "Game Screen",
};
const char* const SizeNames[5] = {"16", "24", "32", "40", "48"};

// The preview of each page in back-buffer pixels, and its tap area in window
// coordinates (inclusive).
struct PreviewGeometry {
    // Both previews are half the real size: 120 x 160 stands for 240 x 320, and 160 x 120 for 320
    // x 240. Window rows are back-buffer rows less 28, so the sideways preview drawn at row 128 is
    // tapped from row 100. The upright tap area begins 14 rows below the preview's top, past the
    // 12-row strip.
    int originX, originY, width, height;
    int tapLeft, tapRight, tapTop, tapBottom;
};
const PreviewGeometry Previews[2] = {
    {60, 112, 120, 160, 60, 180, 98, 244},
    {40, 128, 160, 120, 40, 200, 100, 220},
};

// Index 0 to 4 gives 16, 24, 32, 40 and 48, in step with SizeNames; the two must change together.
int regionSize(int index) { return (index + 2) * 8; }

void drawPreviewBackground(int layout) {
    const PreviewGeometry& g = Previews[layout];
    for (int r = 0; r < g.height; ++r)
        for (int c = 0; c < g.width; ++c) {
            // Twelve preview pixels are 24 real ones: the top rows when upright, the right-hand
            // columns when sideways.
            const bool strip = layout == LayoutH ? r < 12 : c >= 148;
            uint16_t colour = PreviewPlain;
            if (strip) colour = PreviewStrip;
            else if (c % 4 == 0 || r % 4 == 0) colour = PreviewGrid;
            backBuffer[(g.originY + r) * BackBufferWidth + g.originX + c] = colour;
        }
}

void drawPreviewRegions(int layout) {
    const PreviewGeometry& g = Previews[layout];
    const ScreenLayoutRecord& l = ScreenLayout[layout];
    for (int i = 0; i < RegionGameScreen; ++i) {
        // A place outside the limits is passed over here, not corrected in the record.
        if (l.x[i] == RegionAbsent || !layoutRegionInLimits(layout, i)) continue;
        drawRegionPicture(g.originX + l.x[i] / 2, g.originY + l.y[i] / 2, l.width[i] / 2, l.height[i] / 2, 0,
                          backBuffer, i);
    }
    if (l.x[RegionGameScreen] == RegionAbsent) return;
    // 168 real rows of picture and status line; all 240 columns upright,
    // 240 real columns along the sideways view.
    if (layout == LayoutH) {
        const int top = std::clamp<int>(l.y[RegionGameScreen], LayoutHPictureYMin, LayoutHPictureYMax) / 2;
        blendRect(g.originX, g.originY + top, 120, 84, PreviewPicture, backBuffer, 32);
    } else {
        const int left = std::min<int>(l.x[RegionGameScreen], LayoutVPictureXMax) / 2;
        const int top = std::min<int>(l.y[RegionGameScreen], LayoutVPictureYMax) / 2;
        blendRect(g.originX + left, g.originY + top, 120, 84, PreviewPicture, backBuffer, 32);
    }
}

void placeRegion(int x, int y, int layout) {
    const PreviewGeometry& g = Previews[layout];
    if (x < g.tapLeft || x > g.tapRight || y < g.tapTop || y > g.tapBottom) return;
    ScreenLayoutRecord& l = ScreenLayout[layout];
    const int w = regionSize(regionWidthIndex), h = regionSize(regionHeightIndex);
    // Doubling turns preview pixels into real ones, and the mask rounds down to a multiple of 8
    // before a quarter of the size is taken off. Upright with size 16, a tap at (120, 164) gives
    // px = 120 - 4 = 116 and py = 160 - 4 = 156.
    int px = (((x - g.originX) * 2) & ~7) - w / 4;
    int py = (((y - (g.originY - 28)) * 2) & ~7) - h / 4;
    if (selectedRegion == RegionGameScreen) {
        // The picture is centred on the tap: 240 by 168 real pixels.
        if (layout == LayoutH) {
            // Upright, only the row is stored and x keeps its value. A py of 156 gives row 72, if
            // the limits allow it.
            l.y[RegionGameScreen] = std::clamp(py - 84, int(LayoutHPictureYMin), int(LayoutHPictureYMax)) & ~7;
        } else {
            l.x[RegionGameScreen] = std::clamp(px - 120, 0, int(LayoutVPictureXMax)) & ~7;
            l.y[RegionGameScreen] = std::clamp(py - 84, 0, int(LayoutVPictureYMax)) & ~7;
        }
    } else {
        const int right = layout == LayoutH ? LayoutHRegionRight : LayoutVRegionRight;
        const int bottom = layout == LayoutH ? LayoutHRegionBottom : LayoutVRegionBottom;
        const int top = layout == LayoutH ? LayoutHRegionTop : 0;
        // The far edges are applied before the near ones, so 0 and top have the last word. A tap
        // on the left edge of the upright preview with size 16 gives px -4, which becomes 0.
        if (px + w > right) px = right - w;
        if (py + h > bottom) py = bottom - h;
        px = std::max(px, 0);
        py = std::max(py, top);
        l.x[selectedRegion] = px;
        l.y[selectedRegion] = py;
        l.width[selectedRegion] = w;
        l.height[selectedRegion] = h;
    }
    drawEditPage(layout);
}

}  // namespace

// Repaints the whole page from the shared selection and the layout record, so callers change the
// state first and then call it. The order matters: panel, preview background, then the regions
// laid over that background.
void drawEditPage(int layout) {
    blendRect(6, 30, 228, 276, ColourTallPanel, backBuffer, 32);
    for (int i = 0; i < 12; ++i) drawRegionPicture(22 + 16 * i, 32, 16, 16, i == selectedRegion ? 0 : 1, backBuffer, i);
    drawAt(76, 56, RegionNames[selectedRegion], ColourValue);
    // The game picture has a fixed size, so its width and height are greyed.
    const uint16_t sizeColour = selectedRegion < RegionGameScreen ? uint16_t(ColourWhite) : uint16_t(Grey);
    drawAt(18, 84, "Width =", sizeColour);
    drawAt(66, 84, SizeNames[regionWidthIndex], sizeColour);
    drawAt(126, 84, "Height=", sizeColour);
    drawAt(174, 84, SizeNames[regionHeightIndex], sizeColour);
    drawPreviewBackground(layout);
    drawPreviewRegions(layout);
    drawAt(22, 276, "Return", ColourWhite);
    drawAt(142, 276, "Clear", ColourWhite);
    showPage();
}

// Tests the page's bands in window rows, 28 less than the rows drawn: the strip at 32 is tapped
// from 4, the footer highlight at 272 from 244. What no band takes goes to placeRegion, which
// ignores taps off the preview. Row 244 belongs to the footer although the upright tap area
// includes it.
void editPageTap(int x, int y, int layout) {
    if (y >= 4 && y <= 19) {
        if (x < 22 || x > 197) return;
        // Sixteen pixels a picture: x 22 gives 0 and x 197 gives 10, the game picture. The limits
        // above keep the index inside RegionNames.
        selectedRegion = (x - 22) / 16;
        drawEditPage(layout);
        return;
    }
    if (y >= 52 && y <= 67) {
        if (x < 12) return;
        // Cells are 18 pixels wide from x 12: cell 3 covers 66 to 83 and cell 9 covers 174 to 191,
        // where the width and height values are drawn.
        const int q = (x - 12) / 18;
        if (q == 3) {
            // Size 48 wraps round to 16. A region already placed keeps its stored size until it is
            // placed again.
            regionWidthIndex = (regionWidthIndex + 1) % 5;
            blendRect(63, 80, 16, 16, ColourHighlight, backBuffer, 16);
        } else if (q == 9) {
            regionHeightIndex = (regionHeightIndex + 1) % 5;
            blendRect(171, 80, 16, 16, ColourHighlight, backBuffer, 16);
        } else {
            return;
        }
        showPage();
        waitMs(100);
        drawEditPage(layout);
        return;
    }
    if (y >= 244 && y <= 259) {
        if (x < 60) {
            blendRect(20, 272, 40, 16, ColourHighlight, backBuffer, 16);
            showPage();
            waitMs(200);
            drawMainMenu();
            RunState = SystemPage;
            drawSystemPage();
        } else if (x >= 140 && x <= 190) {
            blendRect(140, 272, 48, 16, ColourHighlight, backBuffer, 16);
            showPage();
            waitMs(200);
            clearLayout(layout);
            drawEditPage(layout);
        }
        return;
    }
    placeRegion(x, y, layout);
}

// Changes the record only; the caller redraws the page.
void clearLayout(int layout) {
    ScreenLayoutRecord& l = ScreenLayout[layout];
    for (int i = 0; i < RegionSlots; ++i) {
        l.x[i] = RegionAbsent;
        l.y[i] = RegionAbsent;
        l.width[i] = RegionAbsent;
    }
    // The picture's width and height stay RegionAbsent, since the preview takes only its position
    // and draws a fixed 120 x 84. Upright, row 76 leaves 76 rows above and below the 168 in a
    // height of 320.
    if (layout == LayoutH) {
        l.x[RegionGameScreen] = 0;
        l.y[RegionGameScreen] = 76;
    } else {
        l.x[RegionGameScreen] = 40;
        l.y[RegionGameScreen] = 39;
    }
}
