// Text (tiled, scrolling) backgrounds, drawn a whole 8-pixel tile at a time.
// Every map and tile address stays below 0x1C000, inside the 128 KB VRAM
// buffer, whatever BGxCNT and the map entries hold.
#include "video/layers.h"

void videoHorizontalMosaic(LayerPixel* dest, uint32_t h) {
    if (h <= 1) return;
    uint32_t counter = 0;
    for (int x = 0; x < 240; ++x) {
        if (counter != 0) dest[x] = dest[x - 1];
        if (++counter == h) counter = 0;
    }
}

namespace {

// 16-colour row of eight 4-bit pixels, leftmost in the low nibble.
inline void drawTile16(LayerPixel* out, uint32_t bits, uint32_t key, uint32_t palBase, bool hflip) {
    if (bits == 0) {
        for (int i = 0; i < 8; ++i) out[i] = PixelTransparent;
        return;
    }
    const uint8_t* pal = PaletteRam + palBase * 2;
    for (int i = 0; i < 8; ++i) {
        const uint32_t index = (bits >> ((hflip ? 7 - i : i) * 4)) & 15;
        out[i] = index ? key | memLoadHost16(pal + index * 2) : PixelTransparent;
    }
}

// 256-colour row of eight byte pixels, leftmost first.
inline void drawTile256(LayerPixel* out, uint64_t bits, uint32_t key, bool hflip) {
    if (bits == 0) {
        for (int i = 0; i < 8; ++i) out[i] = PixelTransparent;
        return;
    }
    for (int i = 0; i < 8; ++i) {
        const uint32_t index = (bits >> ((hflip ? 7 - i : i) * 8)) & 255;
        out[i] = index ? key | memLoadHost16(PaletteRam + index * 2) : PixelTransparent;
    }
}

}  // namespace

void drawTextBgLine(LayerPixel* dest, uint32_t bgcnt, uint32_t hofs, uint32_t vofs) {
    const uint32_t width = (bgcnt & 0x4000) ? 512 : 256;
    const uint32_t height = (bgcnt & 0x8000) ? 512 : 256;
    const uint32_t vcount = videoReg(Shadow::VCOUNT);
    const uint32_t mosaic = videoReg(Shadow::MOSAIC);
    const bool mosaicOn = bgcnt & 0x40;

    uint32_t line = vcount;
    if (mosaicOn) {
        const uint32_t v = ((mosaic >> 4) & 15) + 1;
        line = v * (vcount / v);
    }
    const uint32_t y = (vofs + line) & (height - 1);
    uint32_t rowBase = ((bgcnt >> 8) & 31) * 0x800 + ((y & 255) >> 3) * 64;
    if (y >= 256) rowBase += (width == 512) ? 0x1000 : 0x800;
    const uint32_t tileRow = y & 7;
    const uint32_t charBase = ((bgcnt >> 2) & 3) * 0x4000;
    const uint32_t key = ((bgcnt & 3) * 2 + 1) << 24;

    uint32_t x = hofs & (width - 1);
    LayerPixel* out = dest - (x & 7);
    x &= ~7u;
    if (bgcnt & 0x80) {
        for (int tile = 0; tile < 31; ++tile, out += 8) {
            const uint32_t entry = memLoadHost16(Vram + rowBase + ((x >> 3) & 31) * 2 + (x >> 8) * 0x800);
            const uint32_t row = (entry & 0x800) ? 7 - tileRow : tileRow;
            uint64_t bits;
            std::memcpy(&bits, Vram + charBase + (entry & 0x3FF) * 64 + row * 8, 8);
            drawTile256(out, bits, key, entry & 0x400);
            x = (x + 8) & (width - 1);
        }
    } else {
        for (int tile = 0; tile < 31; ++tile, out += 8) {
            const uint32_t entry = memLoadHost16(Vram + rowBase + ((x >> 3) & 31) * 2 + (x >> 8) * 0x800);
            const uint32_t row = (entry & 0x800) ? 7 - tileRow : tileRow;
            const uint32_t bits = memLoadHost32(Vram + charBase + (entry & 0x3FF) * 32 + row * 4);
            drawTile16(out, bits, key, (entry >> 12) * 16, entry & 0x400);
            x = (x + 8) & (width - 1);
        }
    }
    if (mosaicOn) videoHorizontalMosaic(dest, (mosaic & 15) + 1);
}
