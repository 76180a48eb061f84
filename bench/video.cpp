// Render benchmark: scenes of our own drawn line by line through renderLine,
// reporting nanoseconds per rendered line. bench/video.sh runs it under
// callgrind as well for host instructions per pixel and per frame.
//
//   bench-video [SCENE|all] [LINES] [best|sse2]
//
// The third argument picks the instruction set of the renderer's vector paths:
// the best the host has (AVX2 where it has it), or SSE2 alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_state.h"
#include "video/composite.h"
#include "video/renderer.h"

namespace {

// Writes a video register through the I/O dispatcher (shadow word DISPCNT to BLDY).
void reg(int word, uint32_t value) {
    const uint32_t offset = word == Shadow::DISPCNT ? 0 : 0x008 + 2 * (word - Shadow::BG0CNT) + (word >= Shadow::BLDCNT ? 2 : 0);
    ioWrite16(offset, value & 0xFFFF);
}

uint32_t seed = 12345;
uint32_t nextRandom() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// Palettes, 512 16-colour tiles of varied pixels (some empty) in character
// block 0, and four 32 x 32 maps at screen blocks 28 to 31.
void textScene() {
    for (uint32_t i = 0; i < 512; ++i) memStoreHost16(PaletteRam + i * 2, static_cast<uint16_t>(nextRandom() & 0x7FFF));
    for (uint32_t i = 0; i < 0x4000; i += 4) {
        uint32_t w = nextRandom() ^ (nextRandom() << 16);
        if ((i / 32) % 7 == 0) w = 0;         // some empty tiles
        else if ((i / 32) % 5 == 0) w &= 0x0F0F0F0F;  // some half-transparent ones
        memStoreHost32(Vram + i, w);
    }
    for (uint32_t bg = 0; bg < 4; ++bg) {
        for (uint32_t e = 0; e < 1024; ++e)
            memStoreHost16(Vram + (28 + bg) * 0x800 + e * 2, static_cast<uint16_t>(nextRandom() & 0xFDFF));
        reg(Shadow::BG0CNT + bg, ((28 + bg) << 8) | bg);
        reg(Shadow::BG0HOFS + 2 * bg, 13 * bg + 3);
        reg(Shadow::BG0VOFS + 2 * bg, 7 * bg);
    }
}

void hideSprites() {
    for (uint32_t i = 0; i < 128; ++i) memStoreHost16(Oam + i * 8, 0x0200);
}

// 128 sprites of 32 x 64 spread across the screen, moved down by 64 lines at
// lines 0, 64 and 128 (as a program does from its line interrupt): every line
// crosses all of them.
void moveSprites(uint32_t y) {
    if (y % 64 != 0) return;
    for (uint32_t i = 0; i < 128; ++i) memStoreHost16(Oam + i * 8, static_cast<uint16_t>(0x8000 | y));
}

void manySprites() {
    for (uint32_t i = 0x10000; i < 0x18000; i += 4) memStoreHost32(Vram + i, nextRandom() ^ (nextRandom() << 16));
    for (uint32_t i = 0; i < 128; ++i) {
        memStoreHost16(Oam + i * 8, static_cast<uint16_t>(0x8000));
        memStoreHost16(Oam + i * 8 + 2, static_cast<uint16_t>(0xC000 | ((i * 7) % 240)));
        memStoreHost16(Oam + i * 8 + 4, static_cast<uint16_t>(((i & 3) << 10) | ((i & 15) << 12) | (i * 4)));
    }
}

struct Scene {
    const char* name;
    void (*setUp)();
    void (*beforeLine)(uint32_t y);  // or null
};

const Scene Scenes[] = {
    // The text scene with every layer off: the backdrop alone, what compositing costs without layers.
    {"mode0-backdrop",
     [] {
         textScene();
         hideSprites();
         reg(Shadow::DISPCNT, 0x0000);
     },
     nullptr},
    {"mode0-4bg",
     [] {
         textScene();
         hideSprites();
         reg(Shadow::DISPCNT, 0x0F00);
     },
     nullptr},
    {"mode0-4bg-128obj",
     [] {
         textScene();
         manySprites();
         reg(Shadow::DISPCNT, 0x1F40);
     },
     moveSprites},
    {"mode1-affine",
     [] {
         textScene();
         hideSprites();
         for (uint32_t i = 0; i < 0x4000; ++i) Vram[0x8000 + i] = static_cast<uint8_t>(nextRandom());
         for (uint32_t i = 0; i < 1024; ++i) Vram[0x4000 + i] = static_cast<uint8_t>(nextRandom());
         reg(Shadow::BG2CNT, 0x6000 | (8 << 8) | (2 << 2) | 1);  // 256 x 256, wrap
         reg(Shadow::BG2PA, 0x00DD);
         reg(Shadow::BG2PB, 0xFF80);
         reg(Shadow::BG2PC, 0x0080);
         reg(Shadow::BG2PD, 0x00DD);
         reg(Shadow::DISPCNT, 0x0701);
     },
     nullptr},
    {"mode3-bitmap",
     [] {
         hideSprites();
         for (uint32_t i = 0; i < 240 * 160 * 2; i += 4) memStoreHost32(Vram + i, nextRandom() ^ (nextRandom() << 16));
         reg(Shadow::DISPCNT, 0x0403);
     },
     nullptr},
    {"mode0-windowed-blended",
     [] {
         textScene();
         hideSprites();
         reg(Shadow::WIN0H, (40 << 8) | 200);
         reg(Shadow::WIN0V, (30 << 8) | 130);
         reg(Shadow::WIN1H, (100 << 8) | 20);
         reg(Shadow::WIN1V, (240 << 8) | 240);
         reg(Shadow::WININ, 0x1F3F);
         reg(Shadow::WINOUT, 0x3F3B);
         reg(Shadow::BLDALPHA, 0x0A06);
         reg(Shadow::BLDCNT, 0x3E41);
         reg(Shadow::DISPCNT, 0x6F00);
     },
     nullptr},
};

// The measured part (callgrind collects only inside it): lines 0 to 159 over and over.
__attribute__((noinline)) void benchRenderLines(void (*beforeLine)(uint32_t), uint64_t lines) {
    uint32_t y = 0;
    for (uint64_t i = 0; i < lines; ++i) {
        if (beforeLine) beforeLine(y);
        CpuState.IoShadow[Shadow::VCOUNT] = y;
        lineDest = FrameBuffer[y + 1];
        renderLine();
        if (++y == VisibleLines) y = 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    const uint64_t lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200000;
    if (!memStartup()) {
        std::fprintf(stderr, "bench-video: Memory error\n");
        return 1;
    }
    cpuInitCondTable();
    videoBuildColourTable();
    if (argc > 3 && std::string(argv[3]) == "sse2") videoUseVectorLevel(VectorSse2);
    bool found = false;
    for (const Scene& scene : Scenes) {
        if (which != "all" && which != scene.name) continue;
        found = true;
        resetMachine();
        scene.setUp();
        benchRenderLines(scene.beforeLine, VisibleLines);  // warm-up
        const auto start = std::chrono::steady_clock::now();
        benchRenderLines(scene.beforeLine, lines);
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        std::printf("%-24s %9.1f ns/line  %7.2f ns/pixel\n", scene.name, ns / static_cast<double>(lines),
                    ns / static_cast<double>(lines) / 240.0);
    }
    if (!found) {
        std::fprintf(stderr, "bench-video: no scene %s\n", which.c_str());
        return 2;
    }
    return 0;
}
