// The comparing observer: before the renderer draws a line, the reference
// draws it into its own frame buffer with the renderer that corresponds to
// the one in force; the line the renderer drew before is compared then.
#include "video/reference/harness.h"

#include <cstdio>
#include <cstring>

#include "video/layers.h"
#include "video/reference/layers.h"
#include "video/reference/renderer.h"
#include "video/renderer.h"

namespace {

RefReport report;
int pendingLine = -1;

void refCompare() {
    if (pendingLine < 0) return;
    const int y = pendingLine;
    pendingLine = -1;
    ++report.lines;
    const uint16_t* real = FrameBuffer[y + 1];
    const uint16_t* ref = videoref::FrameBuffer[y + 1];
    if (std::memcmp(real, ref, FrameWidth * 2) == 0) return;
    if (report.differing++ != 0) return;
    int x = 0;
    while (real[x] == ref[x]) ++x;
    char text[160];
    std::snprintf(text, sizeof text, "line %d (comparison %llu), column %d: 0x%04X, reference 0x%04X", y,
                  static_cast<unsigned long long>(report.lines), x, real[x], ref[x]);
    report.first = text;
}

void observeLine() {
    refCompare();
    const uint32_t y = CpuState.IoShadow[Shadow::VCOUNT];
    if (y >= VisibleLines) return;
    // The renderer's selection, mapped onto the reference's table.
    for (int mode = 0; mode < 6; ++mode)
        for (int variant = 0; variant < 3; ++variant)
            if (renderLine == LineRendererTable[mode][variant])
                videoref::renderLine = videoref::LineRendererTable[mode][variant];
    // The state the bus keeps for the renderer at register writes: the
    // buffers of disabled backgrounds and the window spans.
    videoref::clearDisabledBgLines();
    videoref::buildWindowSpan(0);
    videoref::buildWindowSpan(1);
    videoref::lineDest = videoref::FrameBuffer[y + 1];
    videoref::renderLine();
    pendingLine = static_cast<int>(y);
}

}  // namespace

void refAttach() {
    report = {};
    pendingLine = -1;
    videoref::videoClearBgLines();
    for (int i = 0; i < 2; ++i) {
        videoref::AffineRefs[i].x = AffineRefs[i].x;
        videoref::AffineRefs[i].y = AffineRefs[i].y;
    }
    videoref::affineLastLine = affineLastLine;
    videoLineObserver = observeLine;
}

void refDetach() {
    refFlush();
    videoLineObserver = nullptr;
}

void refFlush() { refCompare(); }

RefReport refReport() { return report; }
