// Random scenes of every mode (text, rotation/scaling and bitmap backgrounds,
// regular and rotation/scaling sprites with mosaic, windows, colour effects), checked
// pixel by pixel against a reference written here straight from the rules,
// one pixel at a time: the map and tile lookup of every background, the
// transform of each sampled point, the sprite walk over OAM pixel by pixel
// with the mosaic counter, the window control byte, the candidate search in
// layer order and the blend formulas per component.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "video/video_scene.h"

using namespace scene;

namespace {

// Renders random scenes and compares selected lines with a model that recomputes each pixel from
// registers, VRAM, OAM and palette. For a checked line, refSpriteLine runs twice, once for the
// sprites and once for the OBJ window marks; refPixel then fetches a word per background, picks
// the front layers and blends. The parts meet in one word format: priority key in bits 31 to 24,
// sprite mode from bit 16, colour in bits 15 to 0, with the lowest key in front. The model keeps
// no state between lines.
uint32_t shadow(int word) { return CpuState.IoShadow[word]; }
uint32_t vram8(uint32_t offset) { return Vram[offset]; }
uint32_t vramHalf(uint32_t offset) { return memLoadHost16(Vram + offset); }
uint32_t paletteEntry(uint32_t entry) { return memLoadHost16(PaletteRam + entry * 2); }
uint32_t key(uint32_t word) { return word >> 24; }

// Its key 0x80 lies above the backdrop's 0x30, so an empty pixel loses to the backdrop as well as
// to any drawn layer.
constexpr uint32_t Transparent = 0x80000000u;

uint32_t refTextPixel(int bg, uint32_t sx, uint32_t vcount) {
    const uint32_t cnt = shadow(Shadow::BG0CNT + bg);
    const uint32_t width = (cnt & 0x4000) ? 512 : 256, height = (cnt & 0x8000) ? 512 : 256;
    uint32_t line = vcount;
    if (cnt & 0x40) {
        const uint32_t v = ((shadow(Shadow::MOSAIC) >> 4) & 15) + 1, h = (shadow(Shadow::MOSAIC) & 15) + 1;
        line = v * (vcount / v);
        sx -= sx % h;
    }
    const uint32_t mx = (shadow(Shadow::BG0HOFS + 2 * bg) + sx) & (width - 1);
    const uint32_t my = (shadow(Shadow::BG0VOFS + 2 * bg) + line) & (height - 1);
    uint32_t block = ((cnt >> 8) & 31) + (mx >= 256 ? 1 : 0);
    // Each block holds 32 x 32 entries in 0x800 bytes. The lower half of the map starts two blocks
    // on when the map is 512 wide, but one block on when it is 256 wide.
    if (my >= 256) block += (width == 512) ? 2 : 1;
    const uint32_t entry = vramHalf(block * 0x800 + ((my & 255) / 8) * 64 + ((mx & 255) / 8) * 2);
    uint32_t r = my & 7, c = mx & 7;
    if (entry & 0x800) r = 7 - r;
    if (entry & 0x400) c = 7 - c;
    const uint32_t chars = ((cnt >> 2) & 3) * 0x4000, tile = entry & 0x3FF;
    uint32_t index, colour;
    if (cnt & 0x80) {
        index = vram8(chars + tile * 64 + r * 8 + c);
        colour = paletteEntry(index);
    } else {
        const uint32_t byte = vram8(chars + tile * 32 + r * 4 + c / 2);
        // The low nibble is the left pixel of each pair.
        index = (c & 1) ? byte >> 4 : byte & 15;
        colour = paletteEntry((entry >> 12) * 16 + index);
    }
    // Priorities 0 to 3 become the odd keys 1, 3, 5 and 7. Sprites use the even keys 0, 2, 4 and
    // 6, so a sprite is in front of a background of equal priority.
    return index == 0 ? Transparent : (((cnt & 3) * 2 + 1) << 24) | colour;
}

// Joins 16 low and 12 high bits and extends the sign from bit 27 by shifting up and back down. Low
// 0xFF00 with high 0xFFF gives -256, which is -1.0 with 8 fraction bits.
int32_t signed28(uint32_t low, uint32_t high) {
    return static_cast<int32_t>(((low & 0xFFFF) | ((high & 0xFFF) << 16)) << 4) >> 4;
}

// Rotation/scaling background 2 or 3 on line vcount, every line from 0 drawn.
uint32_t refAffinePixel(int bg, uint32_t sx, uint32_t vcount) {
    const int r = bg == 2 ? Shadow::BG2PA : Shadow::BG3PA;  // PA, PB, PC, PD, X_L, X_H, Y_L, Y_H follow
    const uint32_t cnt = shadow(Shadow::BG0CNT + bg);
    const int64_t pa = static_cast<int16_t>(shadow(r)), pb = static_cast<int16_t>(shadow(r + 1));
    const int64_t pc = static_cast<int16_t>(shadow(r + 2)), pd = static_cast<int16_t>(shadow(r + 3));
    uint32_t line = vcount;
    if (cnt & 0x40) {
        const uint32_t v = ((shadow(Shadow::MOSAIC) >> 4) & 15) + 1, h = (shadow(Shadow::MOSAIC) & 15) + 1;
        line = v * (vcount / v);
        sx -= sx % h;
    }
    // PB and PD move the reference point once per line, so multiplying by the line number gives
    // the sum directly, without walking the lines before it.
    const int64_t x0 = signed28(shadow(r + 4), shadow(r + 5)) + pb * line;
    const int64_t y0 = signed28(shadow(r + 6), shadow(r + 7)) + pd * line;
    int64_t px = (x0 + pa * sx) >> 8, py = (y0 + pc * sx) >> 8;
    const int64_t size = 128 << (cnt >> 14);
    if (cnt & 0x2000) {
        // The remainder of a negative number is negative in C++, hence the second step: -3 with
        // size 128 gives 125.
        px = ((px % size) + size) % size;
        py = ((py % size) + size) % size;
    } else if (px < 0 || py < 0 || px >= size || py >= size) {
        return Transparent;
    }
    // This map has one byte per tile and size / 8 tiles per row, so there are no flip or palette
    // bank bits, and tiles are read as 64 bytes with one byte per pixel.
    const uint32_t tile = vram8(((cnt >> 8) & 31) * 0x800 + static_cast<uint32_t>((py / 8) * (size / 8) + px / 8));
    const uint32_t index = vram8(((cnt >> 2) & 3) * 0x4000 + tile * 64 + static_cast<uint32_t>((py % 8) * 8 + px % 8));
    return index == 0 ? Transparent : (((cnt & 3) * 2 + 1) << 24) | paletteEntry(index);
}

// Both tables are indexed by shape, then size: shape 1 with size 3 is 64 x 32. There is no row for
// shape 3, which must be rejected before the lookup.
const uint32_t Widths[3][4] = {{8, 16, 32, 64}, {16, 32, 32, 64}, {8, 8, 16, 32}};
const uint32_t Heights[3][4] = {{8, 16, 32, 64}, {8, 8, 16, 32}, {16, 32, 32, 64}};

// One bitmap line (modes 3 to 5) of BG2, every line from 0 drawn.
uint32_t refBitmapPixel(uint32_t mode, uint32_t sx, uint32_t vcount) {
    const uint32_t cnt = shadow(Shadow::BG2CNT);
    const int64_t pa = static_cast<int16_t>(shadow(Shadow::BG2PA)), pb = static_cast<int16_t>(shadow(Shadow::BG2PB));
    const int64_t pc = static_cast<int16_t>(shadow(Shadow::BG2PC)), pd = static_cast<int16_t>(shadow(Shadow::BG2PD));
    uint32_t line = vcount;
    if (cnt & 0x40) {
        const uint32_t v = ((shadow(Shadow::MOSAIC) >> 4) & 15) + 1, h = (shadow(Shadow::MOSAIC) & 15) + 1;
        line = v * (vcount / v);
        sx -= sx % h;
    }
    const int64_t x0 = signed28(shadow(Shadow::BG2X_L), shadow(Shadow::BG2X_H)) + pb * line;
    const int64_t y0 = signed28(shadow(Shadow::BG2Y_L), shadow(Shadow::BG2Y_H)) + pd * line;
    const int64_t px = (x0 + pa * sx) >> 8, py = (y0 + pc * sx) >> 8;
    const int64_t width = mode == 5 ? 160 : 240, height = mode == 5 ? 128 : 160;
    if (px < 0 || py < 0 || px >= width || py >= height) return Transparent;
    // Mode 3 has a single frame, so the frame select bit counts only in modes 4 and 5.
    const uint32_t frame = (mode != 3 && (shadow(Shadow::DISPCNT) & 0x10)) ? 0xA000 : 0;
    const uint32_t keyBits = ((cnt & 3) * 2 + 1) << 24;
    const uint32_t offset = static_cast<uint32_t>(py * width + px);
    if (mode == 4) {
        const uint32_t index = vram8(frame + offset);
        return index == 0 ? Transparent : keyBits | paletteEntry(index);
    }
    return keyBits | vramHalf(frame + offset * 2);
}

// The sprite line, walked over OAM pixel by pixel with the mosaic counter.
// window: the OBJ window marks (1) of the mode-2 sprites instead, no mosaic.
void refSpriteLine(uint32_t vcount, bool window, uint32_t* out) {
    uint32_t line[241];  // line[1 + x]; line[0] is the entry left of column 0
    for (uint32_t& e : line) e = Transparent;
    const uint32_t dispcnt = shadow(Shadow::DISPCNT), mosaicReg = shadow(Shadow::MOSAIC);
    const bool oneDim = dispcnt & 0x40, bitmap = (dispcnt & 7) >= 3 && (dispcnt & 7) <= 5;
    const uint32_t mv = ((mosaicReg >> 12) & 15) + 1, mh = ((mosaicReg >> 8) & 15) + 1;
    // Declared outside the sprite loop on purpose of the walk: the count carries over from one
    // mosaic sprite to the next, so an earlier sprite can shift the blocks of a later one.
    uint32_t counter = 0;
    for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t a0 = memLoadHost16(Oam + i * 8), a1 = memLoadHost16(Oam + i * 8 + 2),
                       a2 = memLoadHost16(Oam + i * 8 + 4);
        const uint32_t gmode = (a0 >> 10) & 3, shape = a0 >> 14;
        const bool affine = a0 & 0x100, mosaic = !window && (a0 & 0x1000);
        // Mode-2 sprites appear only in the window pass and the others only in the normal pass.
        // Bit 9 hides a regular sprite, but doubles the box of a rotation/scaling one.
        if ((gmode == 2) != window || shape == 3 || (!affine && (a0 & 0x200))) continue;
        const uint32_t w = Widths[shape][a1 >> 14], h = Heights[shape][a1 >> 14];
        const uint32_t boxW = (affine && (a0 & 0x200)) ? 2 * w : w, boxH = (affine && (a0 & 0x200)) ? 2 * h : h;
        int y = a0 & 0xFF;
        if (y > 160) y -= 256;
        const int t0 = static_cast<int>(vcount) - y;
        const uint32_t x = a1 & 0x1FF;
        if (t0 < 0 || t0 >= static_cast<int>(boxH)) continue;
        // x wraps at 512: 500 with a box of 64 ends at 52 and is partly visible, while 300 ends at
        // 364 and is skipped. A skipped sprite does not advance the mosaic counter.
        if (x >= 240 && ((x + boxW) & 0x1FF) >= 240) continue;
        if (bitmap && (a2 & 0x3FF) < 512) continue;
        const bool colour256 = a0 & 0x2000;
        uint32_t tile = a2 & 0x3FF;
        if (colour256 && !oneDim) tile &= ~1u;
        // Tile numbers count units of 32 bytes, and a 256-colour tile takes two. A 32-wide sprite
        // in one-dimensional mapping therefore advances 8 units per tile row with 256 colours and
        // 4 with 16.
        const uint32_t stride = oneDim ? (colour256 ? w / 4 : w / 8) : 32;
        auto texelIndex = [&](uint32_t c, uint32_t t) {
            const uint32_t unit = tile + (t / 8) * stride + (c / 8) * (colour256 ? 2 : 1);
            // The mask wraps the address inside the 32 KB of sprite tiles instead of running past
            // them.
            if (colour256) return vram8(0x10000 + ((unit * 32 + (t % 8) * 8 + c % 8) & 0x7FFF));
            const uint32_t byte = vram8(0x10000 + ((unit * 32 + (t % 8) * 4 + (c % 8) / 2) & 0x7FFF));
            return (c & 1) ? byte >> 4 : byte & 15;
        };
        const uint32_t word = window ? 1 : ((((a2 >> 10) & 3) << 25) | (gmode << 16));
        auto plot = [&](uint32_t sx, uint32_t index) {
            if (index == 0) return;
            if (window) line[1 + sx] = 1;
            else if (word < (line[1 + sx] & 0xFF000000u))
                line[1 + sx] = word | paletteEntry(256 + (colour256 ? index : (a2 >> 12) * 16 + index));
        };
        auto mosaicStep = [&](uint32_t sx) {
            // Since line is offset by one, line[sx] is the entry to the left. With mh at 3, one
            // column keeps its pixel and the next two copy it. Column 0 copies line[0], which
            // stays transparent. This must run after plot, whose result it may overwrite.
            if (counter != 0 && sx < 240) line[1 + sx] = line[sx];
            if (++counter == mh) counter = 0;
        };
        uint32_t t = static_cast<uint32_t>(t0);
        if (affine) {
            if (mosaic) t -= t % mv;
            const uint32_t group = (a1 >> 9) & 31;
            const int pa = static_cast<int16_t>(memLoadHost16(Oam + group * 32 + 6));
            const int pb = static_cast<int16_t>(memLoadHost16(Oam + group * 32 + 14));
            const int pc = static_cast<int16_t>(memLoadHost16(Oam + group * 32 + 22));
            const int pd = static_cast<int16_t>(memLoadHost16(Oam + group * 32 + 30));
            const int dy = static_cast<int>(t) - static_cast<int>(boxH / 2);
            for (uint32_t j = 0; j < boxW; ++j) {
                const uint32_t sx = (x + j) & 0x1FF;
                const int dx = static_cast<int>(j) - static_cast<int>(boxW / 2);
                // w * 128 is half the width with 8 fraction bits, so the transform turns about the
                // centre. With w and boxW 16, pa 0x100 and dy 0, j = 0 gives 2048 - 2048, column
                // 0. A doubled box starts at dx -16 and gives column -8, outside the sprite.
                const int col = (static_cast<int>(w * 128) + pb * dy + pa * dx) >> 8;
                const int row = (static_cast<int>(h * 128) + pd * dy + pc * dx) >> 8;
                const bool inside = col >= 0 && row >= 0 && col < static_cast<int>(w) && row < static_cast<int>(h);
                if (inside && sx < 240) plot(sx, texelIndex(static_cast<uint32_t>(col), static_cast<uint32_t>(row)));
                // A 16-colour sprite counts every column of its box, even those off screen or
                // outside the texture; a 256-colour sprite counts only columns it can draw.
                if (mosaic && (!colour256 || (inside && sx < 240))) mosaicStep(sx);
            }
        } else {
            // The flip precedes the mosaic snap: with h 8, t 2 and mv 4, row 5 snaps to 4.
            // Snapping first would end at row 7.
            if (a1 & 0x2000) t = h - 1 - t;
            if (mosaic) t -= t % mv;
            for (uint32_t j = 0; j < w; ++j) {
                const uint32_t sx = (x + j) & 0x1FF;
                if (sx < 240) plot(sx, texelIndex((a1 & 0x1000) ? w - 1 - j : j, t));
                if (mosaic && (!colour256 || sx < 240)) mosaicStep(sx);
            }
        }
    }
    for (uint32_t x = 0; x < 240; ++x) out[x] = line[1 + x];
}

bool refWindowCovers(int window, uint32_t x, uint32_t y) {
    if (!(shadow(Shadow::DISPCNT) & (0x2000u << window))) return false;
    const uint32_t hreg = shadow(Shadow::WIN0H + window), vreg = shadow(Shadow::WIN0V + window);
    const uint32_t x1 = hreg >> 8, x2 = hreg & 0xFF, top = vreg >> 8, bottom = vreg & 0xFF;
    const bool across = x1 <= x2 ? (x1 <= x && x < x2) : (x >= x1 || x < x2);
    // Equal edges normally cover nothing, but from 232 up they cover every line. A bottom above
    // the top wraps round the end of the frame.
    const bool down = (top == bottom && top >= 232) || (bottom < top ? (y >= top || y < bottom) : (top <= y && y < bottom));
    return across && down;
}

uint32_t coefficient(uint32_t e) { return std::min(e & 31, 16u); }

// kind uses the numbering of the BLDCNT effect field: 1 mixes two colours, 2 brightens, 3 darkens.
// Components are shifted down separately before they are added: 31 and 31 at full coefficients
// give 62, capped at 31. At evy 8, brightening takes 10 to 20 and darkening takes 31 to 16.
uint32_t refBlend(uint32_t top, uint32_t second, int kind) {
    const uint32_t eva = coefficient(shadow(Shadow::BLDALPHA)), evb = coefficient(shadow(Shadow::BLDALPHA) >> 8);
    const uint32_t evy = coefficient(shadow(Shadow::BLDY));
    uint32_t out = top & 0xFFFF0000u;
    for (int shift = 0; shift <= 10; shift += 5) {
        const uint32_t a = (top >> shift) & 31, b = (second >> shift) & 31;
        uint32_t c;
        if (kind == 1) c = std::min(31u, ((a * eva) >> 4) + ((b * evb) >> 4));
        else if (kind == 2) c = std::min(31u, a + (((31 - a) * evy) >> 4));
        else c = a - ((a * evy) >> 4);
        out |= c << shift;
    }
    return out;
}

// objLine, objWindowLine: the 240 entries of refSpriteLine for this line.
uint32_t refPixel(uint32_t x, uint32_t y, const uint32_t* objLine, const uint32_t* objWindowLine) {
    const uint32_t dispcnt = shadow(Shadow::DISPCNT), bldcnt = shadow(Shadow::BLDCNT);
    // With no window enabled, all five layers and the colour effects are allowed.
    uint32_t control = 0x3F;
    if (dispcnt & 0xE000) {
        control = shadow(Shadow::WINOUT) & 0x3F;
        if (refWindowCovers(0, x, y)) control = shadow(Shadow::WININ) & 0x3F;
        else if (refWindowCovers(1, x, y)) control = (shadow(Shadow::WININ) >> 8) & 0x3F;
        if ((dispcnt & 0x8000) && objWindowLine[x] == 1) control = (shadow(Shadow::WINOUT) >> 8) & 0x3F;
    }
    uint32_t words[5];
    const uint32_t mode = dispcnt & 7;
    // One bit per background the mode can show: mode 1 has BG0 to BG2, mode 2 has BG2 and BG3, and
    // the bitmap modes have BG2 alone. An enable bit for another background is ignored.
    const uint32_t modeBgs = mode == 0 ? 0xF : mode == 1 ? 0x7 : mode == 2 ? 0xC : 0x4;
    for (int bg = 0; bg < 4; ++bg) {
        words[bg] = Transparent;
        if ((dispcnt & (0x100u << bg)) && ((modeBgs >> bg) & 1))
            words[bg] = mode >= 3 ? refBitmapPixel(mode, x, y)
                     : (bg < 2 || mode == 0) ? refTextPixel(bg, x, y)
                                             : refAffinePixel(bg, x, y);
    }
    words[4] = (dispcnt & 0x1000) ? objLine[x] : Transparent;
    const uint32_t backdrop = paletteEntry(0) | 0x30000000u;
    // The candidate search over the allowed layers in order, leaving out one layer (or none: -1).
    auto search = [&](int skip, bool withObj, uint32_t& id) {
        uint32_t best = backdrop;
        id = 32;
        for (int layer = 0; layer < (withObj ? 5 : 4); ++layer)
            if (layer != skip && (control & (1u << layer)) && key(words[layer]) < key(best)) {
                best = words[layer];
                id = 1u << layer;
            }
        return best;
    };
    uint32_t topId, secondId;
    const uint32_t top = search(-1, true, topId);
    const int topLayer = topId == 32 ? -1 : __builtin_ctz(topId);
    const uint32_t effect = (bldcnt >> 6) & 3;
    uint32_t result = top;
    // Bit 16 marks a semi-transparent sprite. It blends with the layer behind whenever that is a
    // second target, whatever the effect field or the control's effect bit says. The search leaves
    // out sprites, because the sprite line holds just one pixel per column.
    if (top & 0x10000) {
        const uint32_t second = search(-1, false, secondId);
        if (secondId & (bldcnt >> 8)) result = refBlend(top, second, 1);
        else if ((bldcnt & 0x10) && effect >= 2) result = refBlend(top, 0, static_cast<int>(effect));
    } else if ((control & 0x20) && (topId & bldcnt & 0x3F)) {
        if (effect == 1) {
            // A backdrop on top has nothing behind it and serves as its own second colour. The
            // search is then skipped, so secondId has to be set by hand.
            const uint32_t second = topLayer < 0 ? backdrop : search(topLayer, true, secondId);
            if (topLayer < 0) secondId = 32;
            if (secondId & (bldcnt >> 8)) result = refBlend(top, second, 1);
        } else if (effect >= 2) {
            result = refBlend(top, 0, static_cast<int>(effect));
        }
    }
    return result;
}

}  // namespace

TEST(VideoReference, RandomScenesOfEveryModeMatchThePixelRules) {
    std::mt19937 rng(2024);
    auto any = [&](uint32_t bits) { return static_cast<uint32_t>(rng()) & ((1u << bits) - 1); };
    for (int scene = 0; scene < 60; ++scene) {
        // Sixty scenes give each of the modes 0 to 5 ten rounds.
        const uint32_t mode = static_cast<uint32_t>(scene % 6);
        start();
        // Tile data with plenty of zero pixels; maps and palettes random.
        for (uint32_t i = 0; i < 0x10000; ++i) Vram[i] = static_cast<uint8_t>(any(8) & any(8));
        for (uint32_t i = 0x10000; i < 0x18000; ++i) Vram[i] = static_cast<uint8_t>(any(8) & any(8) & any(8));
        for (uint32_t i = 0; i < 512; ++i) palette(i, any(16));
        // Sprites, rotation/scaling ones among them; with mosaic in every other round of the modes.
        const uint32_t mosaicMask = (scene / 6) % 2 ? 0xFFFFu : ~0x1000u;
        for (uint32_t i = 0; i < 128; ++i) oamEntry(i, any(16) & mosaicMask, any(16), any(16));
        for (uint32_t n = 0; n < 32; ++n)
            oamGroup(n, static_cast<int>(any(10)) - 512, static_cast<int>(any(10)) - 512, static_cast<int>(any(10)) - 512,
                     static_cast<int>(any(10)) - 512);
        for (int bg = 0; bg < 4; ++bg) {
            reg(Shadow::BG0CNT + bg, any(16));
            reg(Shadow::BG0HOFS + 2 * bg, any(16));
            reg(Shadow::BG0VOFS + 2 * bg, any(16));
        }
        // Fills the transform, window, mosaic and blend registers in one sweep. It has to come
        // before the gentle values below, which replace some of them.
        for (int word = Shadow::BG2PA; word <= Shadow::BLDY; ++word) reg(word, any(16));
        if (scene & 1) {  // gentle transforms now and then, so that the maps show
            reg(Shadow::BG2PA, 0x100 + any(6));
            reg(Shadow::BG2PD, 0x100 - any(6));
            reg(Shadow::BG3PA, 0x80 + any(8));
            reg(Shadow::BG2X_H, 0);
            reg(Shadow::BG3Y_H, 0);
            if (mode >= 3) reg(Shadow::BG2Y_H, 0);
        }
        // The mask clears the mode bits and bit 7, forced blank, which would turn the whole line
        // white. Every fourth scene switches on all four backgrounds and the sprites.
        reg(Shadow::DISPCNT, (any(16) & 0xFF50) | ((scene & 3) == 0 ? 0x1F00 : 0) | mode);
        // Every line is drawn, so that the reference points advance line by line; some are checked.
        for (uint32_t y = 0; y < 160; ++y) {
            line(y);
            // Checks 32 of the 160 lines, starting at a different line from scene to scene.
            if (y % 5 != static_cast<uint32_t>(scene % 5)) continue;
            uint32_t objLine[240], objWindowLine[240];
            refSpriteLine(y, false, objLine);
            refSpriteLine(y, true, objWindowLine);
            for (uint32_t x = 0; x < 240; ++x)
                ASSERT_EQ(pixel(x, y), rgb565(refPixel(x, y, objLine, objWindowLine)))
                    << "scene " << scene << " at " << x << "," << y << std::hex << " DISPCNT " << shadow(Shadow::DISPCNT)
                    << " BLDCNT " << shadow(Shadow::BLDCNT);
        }
    }
}
