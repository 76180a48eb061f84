// The scanline clock. The phase of the current line lives only in DISPSTAT:
// HBlank flag clear = drawing period, set = horizontal blank; VBlank flag set
// = lines 160 to 227.
#include "bus/scanline.h"

#include "bios/bios_work.h"
#include "bus/dma.h"
#include "bus/frame_hooks.h"
#include "bus/io.h"
#include "platform/clock.h"
#include "video/renderer.h"

uint32_t lineRestarted;
uint32_t showFps;
uint32_t fpsFrameCount;
uint32_t framesDrawn;
uint32_t fpsStartTicks;
uint32_t measuredFps;
uint32_t speedPercent;

namespace {

constexpr uint32_t ConsoleSixtyFramesMicros = 1004562;  // 60 x 280,896 / 16,777,216 s

CpuStateRecord& S = CpuState;

void setDispstat(uint32_t value) { ioStore(Shadow::DISPSTAT, value); }
void setVcount(uint32_t value) {
    ioStore(Shadow::VCOUNT, value);
    lineRestarted = 0;
}

void measureSpeed() {
    if (++fpsFrameCount < 60) return;
    const uint32_t now = platformTickCount();
    if (now == fpsStartTicks) {
        speedPercent = 0;
        measuredFps = 0;
    } else {
        // Against the console's own time for 60 frames, 1004.56 ms (280,896 cycles a frame at 16.78 MHz), rounded.
        const uint32_t elapsed = now - fpsStartTicks;
        speedPercent = (ConsoleSixtyFramesMicros / 10 + elapsed / 2) / elapsed;
        measuredFps = framesDrawn * 1000 / elapsed;
    }
    fpsFrameCount = 0;
    framesDrawn = 0;
    drawStatusLine();
    fpsStartTicks = now;
}

void sampleKeys() {
    const uint32_t keyinput = (S.pressedKeys & 0x3FF) ^ 0x3FF;
    ioStore(Shadow::KEYINPUT, keyinput);
    const uint32_t keycnt = ioImageRead16(IoKEYCNT);
    if (!(keycnt & 0x4000)) return;
    const uint32_t pressed = ~keyinput & 0x3FF;
    const bool raise = (keycnt & 0x8000) ? pressed == (keycnt & 0x3FF) : (pressed & keycnt) != 0;
    if (raise) ioRaiseInterrupt(0x1000);
}

void verticalBlankBegins() {
    biosWorkNewFrame();
    if (showFps) measureSpeed();
    sampleKeys();
    setDispstat((S.IoShadow[Shadow::DISPSTAT] | 1) & ~2u);
    if (S.IoShadow[Shadow::DISPSTAT] & 0x08) ioRaiseInterrupt(0x01);
    dmaStartCheck(1, 0xF);
    if (S.frameSkipCount >= S.frameSkip) {
        ++framesDrawn;
        frameOutput();
        S.frameSkipCount = 0;
    } else {
        ++S.frameSkipCount;
    }
    vblankHook();
}

}  // namespace

void scanlineEvent() {
    uint32_t* sh = S.IoShadow;
    const uint32_t dispstat = sh[Shadow::DISPSTAT];
    if (dispstat & 1) {
        // A vertical-blank line: no rendering and no DMA.
        if (dispstat & 2) {
            S.lineCycles += LineDrawCycles;
            setVcount(sh[Shadow::VCOUNT] + 1);
            setDispstat(dispstat & ~2u);
            lineMatchCheck();
        } else {
            setDispstat(dispstat | 2);
            S.lineCycles += LineBlankCycles;
            if (dispstat & 0x10) ioRaiseInterrupt(0x02);
        }
        if (sh[Shadow::VCOUNT] >= FrameLineCount) {
            setDispstat(sh[Shadow::DISPSTAT] & ~3u);
            setVcount(0);
            lineMatchCheck();
        }
    } else if (!(dispstat & 2)) {
        // The drawing period of a visible line ends: draw it, then its HBlank DMA.
        const uint32_t line = sh[Shadow::VCOUNT];
        if (S.frameSkipCount >= S.frameSkip && line < VisibleLines) {
            lineDest = FrameBuffer[line + 1];
            renderLine();
        }
        setDispstat(sh[Shadow::DISPSTAT] | 2);
        S.lineCycles += LineBlankCycles;
        dmaStartCheck(2, 0xF);
        if (sh[Shadow::DISPSTAT] & 0x10) ioRaiseInterrupt(0x02);
    } else {
        // The horizontal blank of a visible line ends.
        setVcount(sh[Shadow::VCOUNT] + 1);
        S.lineCycles += LineDrawCycles;
        setDispstat(dispstat & ~2u);
        if (sh[Shadow::VCOUNT] >= VisibleLines) verticalBlankBegins();
        lineMatchCheck();
    }
}
