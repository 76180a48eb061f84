// The display service over an SDL window. The program draws into a 240 x 320
// RGB565 surface; the end of a draw publishes a copy under a lock and wakes
// the main thread, which alone uploads it to the textures and presents it.
//
// Two views. The desktop view shows the game picture alone while the game
// runs, at the largest whole scale that fits the window, with black bars;
// the menu and its pages are shown scaled to the window's height, centred
// over the dimmed picture (their black is see-through). The handheld view
// shows the handheld's screen (display rows 26 to 319) as a whole, turned a
// quarter clockwise in vertical drawing so that the picture is upright on
// the desktop. The game picture is taken from the surface at its place in
// the screen layout whenever the game draws, so both views show the same.
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "bus/scanline.h"
#include "cpu/cpu_state.h"
#include "frontend/menu.h"
#include "frontend/menu_toolkit.h"
#include "frontend/player.h"
#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "frontend/text.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sdl/sdl_window.h"

SdlWindowOptions sdlWindowOptions;
uint32_t sdlPublishEvent;

namespace {

constexpr int SurfaceWidth = 240, SurfaceHeight = 320;
enum : int { PictureWidth = 240, PictureHeight = 160, StatusRows = 8, PictureRows = PictureHeight + StatusRows };
// Room left on the desktop for the window's frame and title bar.
enum : int { FrameAllowanceX = 16, FrameAllowanceY = 48 };

using PicturePlane = uint16_t[PictureRows][PictureWidth];

uint16_t Surface[SurfaceHeight][SurfaceWidth];

std::mutex publishMutex;
uint16_t Published[SurfaceHeight][SurfaceWidth];  // under publishMutex
PicturePlane PublishedPicture;                    // under publishMutex: the game picture and the status rows below it
uint32_t publishedSerial;                         // under publishMutex
bool pictureTaken;                                // under publishMutex: a game picture was published
std::atomic<bool> wakePending{false};

struct Capture {
    uint32_t frame;
    std::string path;
    bool taken = false;  // the surface of its frame is in pixels (under publishMutex)
    bool written = false;
    std::vector<uint16_t> pixels;
    std::vector<uint16_t> picture;
};
std::vector<Capture> captures;  // the list is fixed before the emulation starts

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* menuTexture;     // display rows 26 to 319, black see-through
SDL_Texture* pictureTexture;  // the game picture
SDL_Texture* noticeTexture;   // a short notice over the top of the picture
uint32_t noticeUntil;         // tick count at which the notice goes
bool noticeShown;
uint32_t uploadedSerial = ~0u;
std::thread::id mainThread;

// The shape the window was last given: the view and, in the handheld view, the turn.
struct Shape {
    uint32_t view;
    bool turned;
    bool operator==(const Shape& o) const { return view == o.view && turned == o.turned; }
};
Shape shownShape{ViewHandheld, false};

// Full screen is asked of the window manager where there is one (it gave the
// window a frame); where there is none, the window covers its screen itself,
// without a frame, and gets its place back when full screen ends.
bool ownFullscreen;
SDL_Rect windowedPlace;

bool windowManaged() {
    int top = 0, left = 0, bottom = 0, right = 0;
    return SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && (top | left | bottom | right) != 0;
}

void fullscreenEnter() {
    if (windowManaged()) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &screen) != 0) return;
    SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
    SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    SDL_RaiseWindow(window);
    ownFullscreen = true;
}

void fullscreenLeave() {
    ownFullscreen = false;
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
    SDL_SetWindowPosition(window, windowedPlace.x, windowedPlace.y);
}

bool gameShowsNow() {
    const uint32_t state = RunState.load(std::memory_order_relaxed);
    return state == Running || state == StateBusy;
}

// What the window shows the game picture for: a running game, a quick save's notice, a game paused by P.
bool pictureShownNow() { return gameShowsNow() || shellKeyPaused.load(std::memory_order_relaxed); }

Shape wantedShape() { return {playerView, playerView == ViewHandheld && orientation == 1}; }

void contentSize(const Shape& shape, int& w, int& h) {
    if (shape.view == ViewDesktop) {
        w = PictureWidth;
        h = PictureHeight;
    } else {
        w = shape.turned ? ShownRows : ShownColumns;
        h = shape.turned ? ShownColumns : ShownRows;
    }
}

SDL_Rect usableDesktop() {
    SDL_Rect usable{0, 0, 1024, 768};
    const int index = window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) SDL_GetDisplayBounds(index, &usable);
    return usable;
}

bool scaleFits(const Shape& shape, int scale) {
    int w, h;
    contentSize(shape, w, h);
    const SDL_Rect usable = usableDesktop();
    return w * scale + FrameAllowanceX <= usable.w && h * scale + FrameAllowanceY <= usable.h;
}

// The scale asked for, or the largest whole one up to 4 that fits; an asked-for
// scale that would not fit the desktop is made smaller.
int windowScale(const Shape& shape) {
    int scale = sdlWindowOptions.scale > 0 ? sdlWindowOptions.scale : 4;
    const int asked = scale;
    while (scale > 1 && !scaleFits(shape, scale)) --scale;
    if (sdlWindowOptions.scale > 0 && scale != asked)
        std::fprintf(stderr, "korvalink: --scale %d does not fit the desktop; the window has scale %d\n", asked, scale);
    sdlWindowOptions.scale = 0;  // later shapes take what fits
    return scale;
}

SDL_Rect fitRect(int outW, int outH, int w, int h, bool wholeScale) {
    SDL_Rect r;
    const int scale = std::min(outW / w, outH / h);
    if (wholeScale && scale >= 1) {
        r.w = w * scale;
        r.h = h * scale;
    } else if (outW * h < outH * w) {
        r.w = outW;
        r.h = outW * h / w;
    } else {
        r.h = outH;
        r.w = outH * w / h;
    }
    r.x = (outW - r.w) / 2;
    r.y = (outH - r.h) / 2;
    return r;
}

void outputSize(int& w, int& h) {
    w = 1;
    h = 1;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    w = std::max(w, 1);
    h = std::max(h, 1);
}

// Where the content goes in the window's output.
SDL_Rect pictureRect() {
    int outW, outH;
    outputSize(outW, outH);
    return fitRect(outW, outH, PictureWidth, PictureHeight, true);
}

SDL_Rect menuRect() {
    int outW, outH;
    outputSize(outW, outH);
    return fitRect(outW, outH, ShownColumns, ShownRows, false);
}

SDL_Rect handheldRect(bool turned) {
    int outW, outH;
    outputSize(outW, outH);
    int w, h;
    contentSize({ViewHandheld, turned}, w, h);
    return fitRect(outW, outH, w, h, true);
}

bool windowIsFree() {
    const uint32_t flags = SDL_GetWindowFlags(window);
    return !ownFullscreen && !(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED));
}

// A new shape (the view or the orientation was chosen): the window keeps its
// whole scale where that fits the desktop, unless it is maximised or full screen.
void reshapeWindow(const Shape& from, const Shape& to) {
    if (!windowIsFree()) return;
    int w, h, winW = 0, winH = 0;
    contentSize(from, w, h);
    SDL_GetWindowSize(window, &winW, &winH);
    int scale = std::max(1, std::min(winW / w, winH / h));
    while (scale > 1 && !scaleFits(to, scale)) --scale;
    contentSize(to, w, h);
    SDL_SetWindowSize(window, w * scale, h * scale);
}

// The game picture at its place on the surface (upright or turned), with the status rows below it.
void takePicture(PicturePlane& out) {
    if (orientation == 0) {
        const int top = ScreenLayout[LayoutH].y[RegionGameScreen];
        for (int l = 0; l < PictureRows; ++l) {
            const int row = top + l;
            if (row >= 0 && row < SurfaceHeight)
                std::memcpy(out[l], Surface[row], sizeof out[l]);
            else
                std::memset(out[l], 0, sizeof out[l]);
        }
        return;
    }
    const int left = ScreenLayout[LayoutV].x[RegionGameScreen];
    const int top = ScreenLayout[LayoutV].y[RegionGameScreen];
    for (int l = 0; l < PictureRows; ++l) {
        const int column = top + l;
        for (int px = 0; px < PictureWidth; ++px) {
            const int row = SurfaceHeight - 1 - left - px;
            out[l][px] = column >= 0 && column < SurfaceWidth && row >= 0 ? Surface[row][column] : 0;
        }
    }
}

// RGB565 to 8 bits a component with each field's top bits copied into its new
// low bits, so that 0xFFFF shows as (255, 255, 255) (SDL's own conversion of
// RGB565 textures gives green 63 as 254).
uint32_t argbOf(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    const uint32_t alpha = p ? 0xFF000000u : 0;  // black is see-through over the desktop view's picture
    return alpha | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

void uploadMenu(const uint16_t* surface) {
    static uint32_t argb[ShownRows * ShownColumns];
    const uint16_t* src = surface + ShownTop * SurfaceWidth;
    for (int i = 0; i < ShownRows * ShownColumns; ++i) argb[i] = argbOf(src[i]);
    SDL_UpdateTexture(menuTexture, nullptr, argb, ShownColumns * 4);
}

// The picture with the status text (while it is shown) over its bottom rows, on black as far as the text goes.
void uploadPicture(const PicturePlane& plane) {
    static uint16_t picture[PictureHeight][PictureWidth];
    static uint32_t argb[PictureHeight][PictureWidth];
    std::memcpy(picture, plane, sizeof picture);
    if (showFps) {
        int end = 0;
        for (int l = 0; l < StatusRows; ++l)
            for (int x = 0; x < PictureWidth; ++x)
                if (plane[PictureHeight + l][x]) end = std::max(end, x + 2);
        end = std::min(end, int(PictureWidth));
        for (int l = 0; l < StatusRows; ++l)
            std::memcpy(picture[PictureHeight - StatusRows + l], plane[PictureHeight + l], size_t(end) * 2);
    }
    for (int y = 0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) argb[y][x] = argbOf(picture[y][x]) | 0xFF000000u;
    SDL_UpdateTexture(pictureTexture, nullptr, argb, PictureWidth * 4);
}

enum : int { NoticeRows = 11 };

// The notice across the top of the picture (desktop view) or of the screen (handheld view).
void renderNotice() {
    if (!noticeShown) return;
    SDL_Rect box = shownShape.view == ViewDesktop ? pictureRect() : handheldRect(shownShape.turned);
    box.h = NoticeRows * box.w / PictureWidth;
    SDL_RenderCopy(renderer, noticeTexture, nullptr, &box);
}

void render() {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (shownShape.view == ViewDesktop) {
        const SDL_Rect picture = pictureRect();
        if (pictureShownNow()) {
            SDL_SetTextureColorMod(pictureTexture, 255, 255, 255);
            SDL_RenderCopy(renderer, pictureTexture, nullptr, &picture);
            renderNotice();
            return;
        }
        if (CpuState.stopRequest != 0 && pictureTaken) {  // a paused game: its picture, dimmed
            SDL_SetTextureColorMod(pictureTexture, 56, 56, 56);
            SDL_RenderCopy(renderer, pictureTexture, nullptr, &picture);
        }
        const SDL_Rect menu = menuRect();
        const bool whole = menu.h % ShownRows == 0;
        SDL_SetTextureScaleMode(menuTexture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(menuTexture, SDL_BLENDMODE_BLEND);
        SDL_RenderCopy(renderer, menuTexture, nullptr, &menu);
        return;
    }
    SDL_SetTextureScaleMode(menuTexture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(menuTexture, SDL_BLENDMODE_NONE);
    const SDL_Rect dest = handheldRect(shownShape.turned);
    if (shownShape.turned) {
        // Turned a quarter clockwise about the centre: the box before turning has the unturned shape.
        const SDL_Rect box{dest.x + (dest.w - dest.h) / 2, dest.y + (dest.h - dest.w) / 2, dest.h, dest.w};
        SDL_RenderCopyEx(renderer, menuTexture, nullptr, &box, 90.0, nullptr, SDL_FLIP_NONE);
    } else {
        SDL_RenderCopy(renderer, menuTexture, nullptr, &dest);
    }
    if (pictureShownNow()) renderNotice();
}

bool writePng(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) png_write_row(png, rgb.data() + size_t(y) * w * 3);
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

// Written beside the target and renamed over it, so that the picture appears whole.
bool writePngWhole(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    const std::string part = path + ".part";
    if (writePng(part, w, h, rgb) && std::rename(part.c_str(), path.c_str()) == 0) return true;
    std::remove(part.c_str());
    return false;
}

// Reads the presented picture back and writes it.
void writeCapture(Capture& c) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0 ||
        !writePngWhole(c.path, w, h, rgb))
        std::fprintf(stderr, "korvalink: cannot write the window picture %s\n", c.path.c_str());
    c.written = true;
}

}  // namespace

bool displayOpen() {
    if (window) return true;
    mainThread = std::this_thread::get_id();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (!sdlPublishEvent) sdlPublishEvent = SDL_RegisterEvents(1);
    shownShape = wantedShape();
    int w, h;
    contentSize(shownShape, w, h);
    const int scale = windowScale(shownShape);
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    window = SDL_CreateWindow("Korvalink", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale, h * scale, flags);
    if (!window) {
        std::fprintf(stderr, "korvalink: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, PictureWidth, PictureHeight);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer) {
        menuTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ShownColumns,
                                        ShownRows);
        pictureTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, PictureWidth,
                                           PictureHeight);
        noticeTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, PictureWidth,
                                          NoticeRows);
    }
    if (!renderer || !menuTexture || !pictureTexture || !noticeTexture) {
        std::fprintf(stderr, "korvalink: cannot draw into the window: %s\n", SDL_GetError());
        displayClose();
        return false;
    }
    std::memset(Surface, 0, sizeof Surface);
    uploadedSerial = ~0u;
    if (sdlWindowOptions.fullscreen) {
        // The frame's answer from a window manager comes once the window is shown.
        SDL_PumpEvents();
        SDL_Delay(100);
        SDL_PumpEvents();
        fullscreenEnter();
    }
    pictureNoticeHook = sdlShowNotice;
    return true;
}

void displayClose() {
    if (menuTexture) SDL_DestroyTexture(menuTexture);
    if (pictureTexture) SDL_DestroyTexture(pictureTexture);
    if (noticeTexture) SDL_DestroyTexture(noticeTexture);
    noticeTexture = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    menuTexture = nullptr;
    pictureTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

DisplayProperties displayGetProperties() { return {SurfaceWidth, SurfaceHeight, 2, SurfaceWidth * 2}; }

// SDL scancodes: Up, Down, Left, Right, X, Z, Return, Backspace, S, A.
DefaultKeyList displayGetDefaultKeys() {
    return {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_X,
            SDL_SCANCODE_Z,  SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_S, SDL_SCANCODE_A};
}

std::string displayKeyName(uint16_t code) {
    const char* name = code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(SDL_Scancode(code)) : "";
    return name ? name : "";
}

uint16_t* displayBeginDraw() { return window ? &Surface[0][0] : nullptr; }

void displayEndDraw() {
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        std::memcpy(Published, Surface, sizeof Surface);
        if (gameShowsNow()) {
            takePicture(PublishedPicture);
            pictureTaken = true;
        }
        ++publishedSerial;
        // A game frame is output at the start of its vertical blank, before the count of frames run moves on.
        if (std::this_thread::get_id() != mainThread) {
            const uint32_t frame = shellFramesRun.load(std::memory_order_relaxed) + 1;
            for (Capture& c : captures)
                if (!c.taken && c.frame == frame) {
                    c.pixels.assign(&Surface[0][0], &Surface[0][0] + SurfaceWidth * SurfaceHeight);
                    c.picture.assign(&PublishedPicture[0][0], &PublishedPicture[0][0] + PictureWidth * PictureRows);
                    c.taken = true;
                }
        }
    }
    if (!wakePending.exchange(true)) {
        SDL_Event e{};
        e.type = sdlPublishEvent;
        SDL_PushEvent(&e);
    }
}

void displaySuspend() {}

void displayResume() {}

void sdlPresent(bool force) {
    if (!renderer) return;
    wakePending.store(false);
    const Shape wanted = wantedShape();
    if (!(wanted == shownShape)) {
        reshapeWindow(shownShape, wanted);
        shownShape = wanted;
        force = true;
    }
    if (noticeShown && int32_t(platformTickCount() - noticeUntil) >= 0) {
        noticeShown = false;
        force = true;
    }
    const char* title = shellKeyPaused.load(std::memory_order_relaxed) ? "Korvalink (paused)" : "Korvalink";
    if (std::strcmp(SDL_GetWindowTitle(window), title) != 0) SDL_SetWindowTitle(window, title);
    std::vector<Capture*> ready;
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        for (Capture& c : captures)
            if (c.taken && !c.written) ready.push_back(&c);
        if (publishedSerial != uploadedSerial) {
            uploadMenu(&Published[0][0]);
            uploadPicture(PublishedPicture);
            uploadedSerial = publishedSerial;
            force = true;
        }
    }
    for (Capture* c : ready) {
        uploadMenu(c->pixels.data());
        uploadPicture(*reinterpret_cast<const PicturePlane*>(c->picture.data()));
        render();
        writeCapture(*c);
        SDL_RenderPresent(renderer);
        uploadedSerial = ~0u;  // the newest surface goes up again next time
    }
    if (!force) return;
    render();
    SDL_RenderPresent(renderer);
}

void sdlRaiseWindow() {
    if (!window) return;
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}

void sdlToggleFullscreen() {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)
        SDL_SetWindowFullscreen(window, 0);
    else if (ownFullscreen)
        fullscreenLeave();
    else
        fullscreenEnter();
    sdlPresent(true);
}

bool sdlWindowToProgram(int wx, int wy, int& x, int& y) {
    if (!window || !renderer) return false;
    // Window points to output pixels (they differ on high-density screens).
    int winW = 1, winH = 1, outW = 1, outH = 1;
    SDL_GetWindowSize(window, &winW, &winH);
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const int px = wx * outW / std::max(winW, 1), py = wy * outH / std::max(winH, 1);
    if (shownShape.view == ViewDesktop) {
        if (pictureShownNow()) return false;  // the picture takes no taps: sdlPictureHit
        const SDL_Rect r = menuRect();
        if (px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) return false;
        x = (px - r.x) * ShownColumns / r.w;
        y = (py - r.y) * ShownRows / r.h;
        return true;
    }
    const SDL_Rect r = handheldRect(shownShape.turned);
    if (px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) return false;
    int w, h;
    contentSize(shownShape, w, h);
    const int cx = (px - r.x) * w / r.w, cy = (py - r.y) * h / r.h;
    if (shownShape.turned) {
        // Content column cx shows display row 319 - cx; content row cy shows display column cy.
        x = cy;
        y = (SurfaceHeight - 1 - cx) - ShownTop;
    } else {
        x = cx;
        y = cy;
    }
    return true;
}

bool sdlPictureHit(int wx, int wy) {
    if (!window || !renderer || shownShape.view != ViewDesktop || !pictureShownNow()) return false;
    int winW = 1, winH = 1, outW = 1, outH = 1;
    SDL_GetWindowSize(window, &winW, &winH);
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const int px = wx * outW / std::max(winW, 1), py = wy * outH / std::max(winH, 1);
    const SDL_Rect r = pictureRect();
    return px >= r.x && py >= r.y && px < r.x + r.w && py < r.y + r.h;
}

bool sdlWriteScreenshot(const std::string& path) {
    std::vector<uint8_t> rgb(size_t(PictureWidth) * PictureHeight * 3);
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        if (!pictureTaken) return false;
        uint8_t* p = rgb.data();
        for (int y = 0; y < PictureHeight; ++y)
            for (int x = 0; x < PictureWidth; ++x, p += 3) {
                const uint32_t argb = argbOf(PublishedPicture[y][x]);
                p[0] = uint8_t(argb >> 16);
                p[1] = uint8_t(argb >> 8);
                p[2] = uint8_t(argb);
            }
    }
    return writePngWhole(path, PictureWidth, PictureHeight, rgb);
}

void sdlShowNotice(const std::string& text, bool warning) {
    if (!noticeTexture) return;
    static uint16_t band[int(NoticeRows) * int(PictureWidth)];
    for (uint16_t& p : band) p = 0x0841;
    drawTextPitched(2, 2, menuFitText(text, (PictureWidth - 4) / 6).c_str(), warning ? ColourWarning : ColourWhite, band,
                    PictureWidth, NoticeRows);
    SDL_UpdateTexture(noticeTexture, nullptr, band, PictureWidth * 2);
    noticeShown = true;
    noticeUntil = platformTickCount() + 2000;
    sdlPresent(true);
}

void sdlAddCapture(uint32_t frame, const std::string& path) {
    Capture c;
    c.frame = frame;
    c.path = path;
    captures.push_back(c);
}

bool sdlCapturesDone() {
    std::lock_guard<std::mutex> lock(publishMutex);
    for (const Capture& c : captures)
        if (!c.written) return false;
    return true;
}
