// Random registers, VRAM, palette and OAM through all eighteen renderers:
// every read stays inside its buffer (checked by the sanitizer build), each
// renderer writes exactly its 240 pixels, and every pixel is a converted colour.
#include <gtest/gtest.h>

#include <random>

#include "video/video_scene.h"

using namespace scene;

TEST(VideoSafety, RandomStateInEveryRendererStaysInsideItsBuffers) {
    std::mt19937 rng(0x6B0B);
    auto any = [&](uint32_t bits) { return static_cast<uint32_t>(rng()) & ((1u << bits) - 1); };
    for (int round = 0; round < 64; ++round) {
        start();
        for (uint32_t i = 0; i < VramSize; i += 4) vram32(i, static_cast<uint32_t>(rng()));
        for (uint32_t i = 0; i < PaletteSize; i += 2) palette(i / 2, any(16));
        for (uint32_t i = 0; i < OamSize; i += 2) memStoreHost16(Oam + i, static_cast<uint16_t>(any(16)));
        for (int word = Shadow::BG0CNT; word <= Shadow::BLDY; ++word) reg(word, any(16));
        // Extreme transforms and reference points now and then.
        if (round & 1) {
            reg(Shadow::BG2PA, 0x8000);
            reg(Shadow::BG2PC, 0x7FFF);
            reg(Shadow::BG3X_H, 0x0800);
            reg(Shadow::BG2Y_H, 0x07FF);
        }
        const uint32_t dispcnt = (any(16) & ~0x0080u) | 0x1F00;
        for (int mode = 0; mode <= 5; ++mode)
            for (int variant = 0; variant < 3; ++variant) {
                reg(Shadow::DISPCNT, (dispcnt & ~7u) | static_cast<uint32_t>(mode));
                renderLine = LineRendererTable[mode][variant];
                for (uint32_t y = 0; y < 160; y += 1 + any(3)) {
                    if (y % 7 == 0) reg(Shadow::MOSAIC, any(16));
                    line(y);
                }
            }
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(FrameBuffer[0][x], 0);
            ASSERT_EQ(FrameBuffer[161][x], 0);
        }
        for (int y = 1; y <= 160; ++y)
            for (int x = 0; x < 240; ++x)  // the table copies green's top bit into its low bit
                ASSERT_EQ((FrameBuffer[y][x] >> 5) & 1, (FrameBuffer[y][x] >> 10) & 1) << "not from the colour table";
    }
}

TEST(VideoSafety, UnmaskedShadowWordsAndLineNumbersStayInsideTheBuffers) {
    // A loaded state restores the shadow words as they are in the file.
    std::mt19937 rng(0x5EED);
    for (int round = 0; round < 32; ++round) {
        start();
        for (uint32_t i = 0; i < VramSize; i += 4) vram32(i, static_cast<uint32_t>(rng()));
        for (uint32_t i = 0; i < OamSize; i += 4) memStoreHost32(Oam + i, static_cast<uint32_t>(rng()));
        for (int word = Shadow::BG0CNT; word <= Shadow::BLDY; ++word) CpuState.IoShadow[word] = static_cast<uint32_t>(rng());
        CpuState.IoShadow[Shadow::DISPCNT] = static_cast<uint32_t>(rng()) & ~0x80u;
        layerEnable = CpuState.IoShadow[Shadow::DISPCNT] & 0xFF00;
        buildWindowSpan(0);
        buildWindowSpan(1);
        for (int mode = 0; mode <= 5; ++mode)
            for (int variant = 0; variant < 3; ++variant) {
                CpuState.IoShadow[Shadow::DISPCNT] = (CpuState.IoShadow[Shadow::DISPCNT] & ~7u) | static_cast<uint32_t>(mode);
                renderLine = LineRendererTable[mode][variant];
                for (int n = 0; n < 6; ++n) {
                    CpuState.IoShadow[Shadow::VCOUNT] = n < 3 ? static_cast<uint32_t>(rng()) : static_cast<uint32_t>(rng()) % 160;
                    lineDest = FrameBuffer[1 + n];
                    renderLine();
                }
            }
        for (int x = 0; x < 240; ++x) {
            ASSERT_EQ(FrameBuffer[0][x], 0);
            ASSERT_EQ(FrameBuffer[7][x], 0);
        }
    }
}
