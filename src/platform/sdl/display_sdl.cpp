// The display service over an SDL window. The program draws into a 240 x 320
// RGB565 surface; the end of a draw publishes a copy under a lock and wakes
// the main thread, which alone uploads it to the texture and presents it.
// While the game picture is drawn turned, the window shows the display a
// quarter turned clockwise, so that the picture is upright on the desktop.
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "frontend/screen_layout.h"
#include "frontend/shell.h"
#include "platform/display.h"
#include "platform/sdl/sdl_window.h"

SdlWindowOptions sdlWindowOptions;
uint32_t sdlPublishEvent;

namespace {

constexpr int SurfaceWidth = 240, SurfaceHeight = 320;

uint16_t Surface[SurfaceHeight][SurfaceWidth];

std::mutex publishMutex;
uint16_t Published[SurfaceHeight][SurfaceWidth];  // under publishMutex
uint32_t publishedSerial;                         // under publishMutex
std::atomic<bool> wakePending{false};

struct Capture {
    uint32_t frame;
    std::string path;
    bool taken = false;  // the surface of its frame is in pixels (under publishMutex)
    bool written = false;
    std::vector<uint16_t> pixels;
};
std::vector<Capture> captures;  // the list is fixed before the emulation starts

SDL_Window* window;
SDL_Renderer* renderer;
SDL_Texture* texture;
uint32_t uploadedSerial = ~0u;
bool shownTurned;
std::thread::id mainThread;

// The picture is turned while a game runs (or shows a quick-save notice) in vertical drawing.
bool turnedNow() {
    const uint32_t state = RunState.load(std::memory_order_relaxed);
    return orientation == 1 && (state == Running || state == StateBusy);
}

void contentSize(bool turned, int& w, int& h) {
    w = turned ? ShownRows : ShownColumns;
    h = turned ? ShownColumns : ShownRows;
}

// The largest whole scale up to 4 at which both shapes of the content fit the usable desktop.
int fittingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    for (int s = 4; s > 1; --s)
        if (ShownRows * s <= usable.w && ShownRows * s <= usable.h) return s;
    return 1;
}

int windowScale() { return sdlWindowOptions.scale > 0 ? sdlWindowOptions.scale : fittingScale(); }

// Where the content goes in the window's output: centred at the largest
// whole scale that fits, or shrunk to fit when not even scale 1 does.
SDL_Rect contentRect(bool turned) {
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    int w, h;
    contentSize(turned, w, h);
    const int scale = std::min(outW / w, outH / h);
    SDL_Rect r;
    if (scale >= 1) {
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

void resizeForContent(bool turned) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
    int w, h;
    contentSize(turned, w, h);
    const int scale = windowScale();
    SDL_SetWindowSize(window, w * scale, h * scale);
}

// RGB565 to 8 bits a component with each field's top bits copied into its new
// low bits, so that 0xFFFF shows as (255, 255, 255); SDL's own conversion of
// RGB565 textures gives green 63 as 254.
uint32_t Rgb888Table[0x10000];
uint32_t Converted[ShownRows][ShownColumns];  // main thread only

void buildRgb888Table() {
    for (uint32_t p = 0; p < 0x10000; ++p) {
        const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        Rgb888Table[p] = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
    }
}

void upload(const uint16_t* pixels) {
    pixels += ShownTop * SurfaceWidth;
    for (int y = 0; y < ShownRows; ++y)
        for (int x = 0; x < ShownColumns; ++x) Converted[y][x] = Rgb888Table[pixels[y * SurfaceWidth + x]];
    SDL_UpdateTexture(texture, nullptr, Converted, ShownColumns * 4);
}

void render(bool turned) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const SDL_Rect dest = contentRect(turned);
    if (turned) {
        // Turned a quarter clockwise about the centre: the box before turning has the unturned shape.
        const SDL_Rect box{dest.x + (dest.w - dest.h) / 2, dest.y + (dest.h - dest.w) / 2, dest.h, dest.w};
        SDL_RenderCopyEx(renderer, texture, nullptr, &box, 90.0, nullptr, SDL_FLIP_NONE);
    } else {
        SDL_RenderCopy(renderer, texture, nullptr, &dest);
    }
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

// Reads the presented picture back and writes it.
void writeCapture(Capture& c) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // Written beside the target and renamed over it, so that the picture appears whole.
    const std::string part = c.path + ".part";
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0 ||
        !writePng(part, w, h, rgb) || std::rename(part.c_str(), c.path.c_str()) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "korvalink: cannot write the window picture %s\n", c.path.c_str());
    }
    c.written = true;
}

}  // namespace

bool displayOpen() {
    if (window) return true;
    mainThread = std::this_thread::get_id();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (!sdlPublishEvent) sdlPublishEvent = SDL_RegisterEvents(1);
    const int scale = windowScale();
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (sdlWindowOptions.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window = SDL_CreateWindow("Korvalink", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ShownColumns * scale,
                              ShownRows * scale, flags);
    if (!window) {
        std::fprintf(stderr, "korvalink: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window, ShownColumns, ShownColumns);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer)
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, ShownColumns,
                                    ShownRows);
    if (!renderer || !texture) {
        std::fprintf(stderr, "korvalink: cannot draw into the window: %s\n", SDL_GetError());
        displayClose();
        return false;
    }
    std::memset(Surface, 0, sizeof Surface);
    buildRgb888Table();
    uploadedSerial = ~0u;
    shownTurned = false;
    return true;
}

void displayClose() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

DisplayProperties displayGetProperties() { return {SurfaceWidth, SurfaceHeight, 2, SurfaceWidth * 2}; }

// SDL scancodes: Up, Down, Left, Right, X, Z, Return, Backspace, S, A.
DefaultKeyList displayGetDefaultKeys() {
    return {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_X,
            SDL_SCANCODE_Z,  SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_S, SDL_SCANCODE_A};
}

uint16_t* displayBeginDraw() { return window ? &Surface[0][0] : nullptr; }

void displayEndDraw() {
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        std::memcpy(Published, Surface, sizeof Surface);
        ++publishedSerial;
        // A game frame is output at the start of its vertical blank, before the count of frames run moves on.
        if (std::this_thread::get_id() != mainThread) {
            const uint32_t frame = shellFramesRun.load(std::memory_order_relaxed) + 1;
            for (Capture& c : captures)
                if (!c.taken && c.frame == frame) {
                    c.pixels.assign(&Surface[0][0], &Surface[0][0] + SurfaceWidth * SurfaceHeight);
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
    const bool turned = turnedNow();
    if (turned != shownTurned) {
        shownTurned = turned;
        resizeForContent(turned);
        force = true;
    }
    std::vector<Capture*> ready;
    {
        std::lock_guard<std::mutex> lock(publishMutex);
        for (Capture& c : captures)
            if (c.taken && !c.written) ready.push_back(&c);
        if (publishedSerial != uploadedSerial) {
            upload(&Published[0][0]);
            uploadedSerial = publishedSerial;
            force = true;
        }
    }
    for (Capture* c : ready) {
        upload(c->pixels.data());
        render(turned);
        writeCapture(*c);
        SDL_RenderPresent(renderer);
        uploadedSerial = ~0u;  // the newest surface goes up again next time
    }
    if (!force) return;
    render(turned);
    SDL_RenderPresent(renderer);
}

void sdlToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full) resizeForContent(shownTurned);
    sdlPresent(true);
}

bool sdlWindowToProgram(int wx, int wy, int& x, int& y) {
    if (!window || !renderer) return false;
    // Window points to output pixels (they differ on high-density screens).
    int winW = 1, winH = 1, outW = 1, outH = 1;
    SDL_GetWindowSize(window, &winW, &winH);
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const int px = wx * outW / std::max(winW, 1), py = wy * outH / std::max(winH, 1);
    const SDL_Rect r = contentRect(shownTurned);
    if (px < r.x || py < r.y || px >= r.x + r.w || py >= r.y + r.h) return false;
    int w, h;
    contentSize(shownTurned, w, h);
    const int cx = (px - r.x) * w / r.w, cy = (py - r.y) * h / r.h;
    if (shownTurned) {
        // Content column cx shows display row 319 - cx; content row cy shows display column cy.
        x = cy;
        y = (SurfaceHeight - 1 - cx) - ShownTop;
    } else {
        x = cx;
        y = cy;
    }
    return true;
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
