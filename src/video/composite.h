// The compositing passes of the line renderers: the visible layer of every
// column and the colour effects the pass can apply itself, converted to
// RGB565. One set of passes per instruction set (plain C++, SSE2, AVX2 when
// the host has it), chosen once through function pointers, with the AVX2
// tile rows of sprites and text backgrounds.
#pragma once

#include <cstdint>

#include "video/layers.h"

// The line's enabled backgrounds of the mode, front to back: by priority,
// then by number. Taking the first opaque entry in this order picks the same
// background as comparing keys in the order BG0 to BG3 with ties kept.
struct BgOrder {
    const LayerPixel* line[4];
    uint32_t id[4];
    int count;
};

// While compositing, a top word carries its layer identifier in bits 23..18,
// which layer pixels leave zero; the colour conversion ignores them.
constexpr int TopIdShift = 18;

// What the top-only pass does besides picking the top: the top words with a
// bit of fix mark their column for the full rule; the top words with a bit of
// shadeIds (first targets where the control allows effects) that are not
// semi-transparent sprites are brightened (or darkened) by the coefficient evy.
// With semi set, semi-transparent sprite tops take their rule in the pass
// too: blended with the background below (the top without OBJ) when that is
// a second target (secondIds) with the coefficients eva and evb, else shaded
// when semiShade is set, else left.
struct TopRule {
    uint32_t fix;
    uint32_t shadeIds;
    bool darken;
    uint32_t evy;
    bool semi;
    bool semiShade;
    uint32_t secondIds;
    uint32_t eva, evb;
    // Alpha blending (effect mode 1) of the tops with a bit of alphaIds (first
    // targets where the control allows effects, not semi-transparent sprites)
    // with the layer below them when that is a second target.
    uint32_t alphaIds;
    // The caller reads every column's top word afterwards, not only those marked.
    bool keepTops;
};

// Plain line without semi-transparent sprites, all 240 columns: only the top
// layer matters. obj: the OBJ line, or null when no sprite crossed the line.
using CompositeTopOnlyFn = void (*)(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj);
// Top-only compositing of the layers of order (and OBJ when obj is not null)
// over the columns first to end - 1 (multiples of 4), that also keeps each
// column's top word with its identifier in tops, applies what rule says and
// sets bit x of need (four 64-bit words) where the top word has a bit of
// rule.fix: those columns take the full rule.
using CompositeTaggedFn = void (*)(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop,
                                   const BgOrder& order, const LayerPixel* obj, const TopRule& rule, int first,
                                   int end);

extern CompositeTopOnlyFn compositeTopOnly;
extern CompositeTaggedFn compositeTagged;

// Whole tile rows of a regular sprite onto out, eight pixels each where they
// win by priority: the first row at byte address of the 32 KB sprite area
// (wrapped), each next one step bytes on; colours: the 16 words of the
// sprite's palette bank or the 256 words, index 0 the transparent word. Null
// unless the AVX2 set is in use (the sprite drawer has its own rows otherwise).
using DrawSpriteTilesFn = void (*)(LayerPixel* out, const uint8_t* area, uint32_t address, int32_t step,
                                   uint32_t tiles, uint32_t word, const LayerPixel* colours, bool colour256,
                                   bool hflip);
extern DrawSpriteTilesFn drawSpriteTiles;

// count pixels of a rotation/scaling sprite onto out (consecutive screen
// columns), each where it wins by priority; every one samples inside the
// sprite: texel (tx >> 8, ty >> 8), tx and ty stepping by pa and pc. tile and
// stride address its tile data as the sprite drawer does; colours as for
// drawSpriteTiles. Null unless the AVX2 set is in use.
using DrawSpriteAffineFn = void (*)(LayerPixel* out, const uint8_t* area, uint32_t count, int32_t tx, int32_t ty,
                                    int32_t pa, int32_t pc, uint32_t tile, uint32_t stride, uint32_t word,
                                    const LayerPixel* colours, bool colour256);
extern DrawSpriteAffineFn drawSpriteAffine;

// The 31 tiles of a text background line onto out, eight entries each, from
// the 31 map entries at entries (32 readable): the tile's row at chars + tile
// x 32 (16 colours) or x 64 (256 colours) + rowOffset[vertical flip]; words:
// the 16 banks' 16 words (16 colours) or the 256 words of the background's
// priority. Null unless the AVX2 set is in use.
// Returns the TextRows flags of the tiles drawn.
using DrawTextTilesFn = uint32_t (*)(LayerPixel* out, const uint8_t* entries, const uint8_t* chars,
                                     const uint32_t* rowOffset, const LayerPixel* words, bool colour256);
extern DrawTextTilesFn drawTextTiles;

// One line of a rotation/scaling background onto dest: column i samples
// texel ((x0 + i dx) >> 8, (y0 + i dy) >> 8) of the 2^sizeShift-pixel square
// map (wrapped, or transparent outside it); map and chars as BGxCNT places
// them, words: the 256 words of the background's priority. Null unless the
// AVX2 set is in use.
using DrawAffineMapFn = void (*)(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy, const uint8_t* map,
                                 const uint8_t* chars, const LayerPixel* words, uint32_t sizeShift, bool wrap);
extern DrawAffineMapFn drawAffineMap;

// count entries of dest from the palette indices at pixels through words.
// Null unless the AVX2 set is in use.
using DrawPaletteRowFn = void (*)(LayerPixel* dest, const uint8_t* pixels, int32_t count, const LayerPixel* words);
extern DrawPaletteRowFn drawPaletteRow;

// One line of a direct-colour bitmap of width x height pixels at frame onto
// dest, sampled as a rotation/scaling background (transparent outside), each
// colour ORed with key. Null unless the AVX2 set is in use.
using DrawDirectBitmapFn = void (*)(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy,
                                    const uint8_t* frame, int32_t width, int32_t height, uint32_t key);
extern DrawDirectBitmapFn drawDirectBitmap;

// The instruction sets of the passes.
enum VectorLevel : int { VectorPlain = 0, VectorSse2 = 1, VectorAvx2 = 2 };
// The best level that this build and host offer (AVX2 only where the colour
// table ignores bit 15, which its gathered look-ups rely on).
VectorLevel videoBestVectorLevel();
// Points the passes at a level (clamped to the best one); start-up picks the
// best with the colour table, the tests run each.
void videoUseVectorLevel(VectorLevel level);

#if defined(__SSE2__)
void compositeTopOnlyAvx2(uint16_t* out, LayerPixel backdrop, const BgOrder& order, const LayerPixel* obj);
void compositeTaggedAvx2(uint16_t* out, LayerPixel* tops, uint64_t* need, LayerPixel backdrop, const BgOrder& order,
                         const LayerPixel* obj, const TopRule& rule, int first, int end);
void drawSpriteTilesAvx2(LayerPixel* out, const uint8_t* area, uint32_t address, int32_t step, uint32_t tiles,
                         uint32_t word, const LayerPixel* colours, bool colour256, bool hflip);
uint32_t drawTextTilesAvx2(LayerPixel* out, const uint8_t* entries, const uint8_t* chars, const uint32_t* rowOffset,
                           const LayerPixel* words, bool colour256);
void drawAffineMapAvx2(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy, const uint8_t* map,
                       const uint8_t* chars, const LayerPixel* words, uint32_t sizeShift, bool wrap);
void drawPaletteRowAvx2(LayerPixel* dest, const uint8_t* pixels, int32_t count, const LayerPixel* words);
void drawDirectBitmapAvx2(LayerPixel* dest, int32_t x0, int32_t y0, int32_t dx, int32_t dy, const uint8_t* frame,
                          int32_t width, int32_t height, uint32_t key);
void drawSpriteAffineAvx2(LayerPixel* out, const uint8_t* area, uint32_t count, int32_t tx, int32_t ty, int32_t pa,
                          int32_t pc, uint32_t tile, uint32_t stride, uint32_t word, const LayerPixel* colours,
                          bool colour256);
#endif
