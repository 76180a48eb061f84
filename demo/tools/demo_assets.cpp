// Builds the demo cartridge's data at build time: the font, the tile art of
// every scene, the tile maps, the plasma bitmap and the tables of the
// synthesiser, all generated here (nothing is read from outside), packed
// with our own LZ77 and run-length compressors in the console's BIOS formats,
// and written as one assembly file of labelled data.
//
//   demo_assets OUTPUT.s

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- packers

// The BIOS LZ77 format: header (size << 8 | 0x10), then groups of a flag
// byte and eight items, each a literal byte or a 2-byte back-reference of
// length 3 to 18 at a distance of 1 to 4096.
Bytes packLz77(const Bytes& in) {
    Bytes out;
    const uint32_t header = (static_cast<uint32_t>(in.size()) << 8) | 0x10;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
    size_t pos = 0;
    while (pos < in.size()) {
        const size_t flagAt = out.size();
        out.push_back(0);
        for (int bit = 7; bit >= 0 && pos < in.size(); --bit) {
            size_t bestLen = 0, bestDist = 0;
            // Distance 1 is left out: the VRAM variant reads back a byte that
            // is still waiting for its partner, so references must reach at
            // least two bytes back.
            const size_t maxDist = pos < 4096 ? pos : 4096;
            for (size_t dist = 2; dist <= maxDist; ++dist) {
                size_t len = 0;
                while (len < 18 && pos + len < in.size() && in[pos + len] == in[pos + len - dist]) ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = dist;
                    if (len == 18) break;
                }
            }
            if (bestLen >= 3) {
                out[flagAt] |= static_cast<uint8_t>(1 << bit);
                const size_t d = bestDist - 1;
                out.push_back(static_cast<uint8_t>(((bestLen - 3) << 4) | (d >> 8)));
                out.push_back(static_cast<uint8_t>(d & 0xFF));
                pos += bestLen;
            } else {
                out.push_back(in[pos++]);
            }
        }
    }
    while (out.size() % 4) out.push_back(0);
    return out;
}

Bytes unpackLz77(const Bytes& in) {
    const uint32_t size = (in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24) >> 8;
    Bytes out;
    size_t p = 4;
    while (out.size() < size) {
        const uint8_t flags = in[p++];
        for (int bit = 7; bit >= 0 && out.size() < size; --bit) {
            if (flags & (1 << bit)) {
                const uint8_t b1 = in[p++], b2 = in[p++];
                const size_t len = (b1 >> 4) + 3, dist = (((b1 & 15) << 8) | b2) + 1;
                for (size_t i = 0; i < len && out.size() < size; ++i) out.push_back(out[out.size() - dist]);
            } else {
                out.push_back(in[p++]);
            }
        }
    }
    return out;
}

// The BIOS run-length format: header (size << 8 | 0x30), then blocks: a flag
// byte with bit 7 set and one byte repeated (flag & 0x7F) + 3 times, or a flag
// byte below 0x80 and (flag + 1) literal bytes.
Bytes packRle(const Bytes& in) {
    Bytes out;
    const uint32_t header = (static_cast<uint32_t>(in.size()) << 8) | 0x30;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
    size_t pos = 0;
    Bytes literals;
    auto flush = [&] {
        size_t i = 0;
        while (i < literals.size()) {
            const size_t n = std::min<size_t>(128, literals.size() - i);
            out.push_back(static_cast<uint8_t>(n - 1));
            out.insert(out.end(), literals.begin() + static_cast<long>(i), literals.begin() + static_cast<long>(i + n));
            i += n;
        }
        literals.clear();
    };
    while (pos < in.size()) {
        size_t run = 1;
        while (run < 130 && pos + run < in.size() && in[pos + run] == in[pos]) ++run;
        if (run >= 3) {
            flush();
            out.push_back(static_cast<uint8_t>(0x80 | (run - 3)));
            out.push_back(in[pos]);
            pos += run;
        } else {
            literals.push_back(in[pos++]);
        }
    }
    flush();
    while (out.size() % 4) out.push_back(0);
    return out;
}

Bytes unpackRle(const Bytes& in) {
    const uint32_t size = (in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24) >> 8;
    Bytes out;
    size_t p = 4;
    while (out.size() < size) {
        const uint8_t f = in[p++];
        if (f & 0x80) {
            const uint8_t v = in[p++];
            for (int i = 0; i < (f & 0x7F) + 3; ++i) out.push_back(v);
        } else {
            for (int i = 0; i < f + 1; ++i) out.push_back(in[p++]);
        }
    }
    out.resize(size);
    return out;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "demo_assets: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- output

std::string Output;

void emitBytes(const std::string& label, const Bytes& data) {
    Output += "    .balign 4\n    .global " + label + "\n" + label + ":\n";
    for (size_t i = 0; i < data.size(); i += 16) {
        Output += "    .byte ";
        for (size_t j = i; j < data.size() && j < i + 16; ++j) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%s%u", j == i ? "" : ",", data[j]);
            Output += buf;
        }
        Output += "\n";
    }
}

void emitLz77(const std::string& label, const Bytes& raw) {
    const Bytes packed = packLz77(raw);
    if (unpackLz77(packed) != raw) fail("LZ77 round trip failed for " + label);
    emitBytes(label, packed);
}

void emitRle(const std::string& label, const Bytes& raw) {
    const Bytes packed = packRle(raw);
    if (unpackRle(packed) != raw) fail("RLE round trip failed for " + label);
    emitBytes(label, packed);
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// ---------------------------------------------------------------- font

// Our 8x8 font: ASCII 32 to 95, seven rows of up to seven columns each.
struct Glyph {
    char ch;
    const char* rows[7];
};

const Glyph FontGlyphs[] = {
    {'!', {"..##...", "..##...", "..##...", "..##...", ".......", "..##...", "..##..."}},
    {'\'', {"..##...", "..##...", ".##....", ".......", ".......", ".......", "......."}},
    {'(', {"...##..", "..##...", ".##....", ".##....", ".##....", "..##...", "...##.."}},
    {')', {".##....", "..##...", "...##..", "...##..", "...##..", "..##...", ".##...."}},
    {'*', {".......", "##.#.##", ".#####.", "#######", ".#####.", "##.#.##", "......."}},
    {'+', {".......", "..##...", "..##...", "######.", "..##...", "..##...", "......."}},
    {',', {".......", ".......", ".......", ".......", "..##...", "..##...", ".##...."}},
    {'-', {".......", ".......", ".......", ".#####.", ".......", ".......", "......."}},
    {'.', {".......", ".......", ".......", ".......", ".......", "..##...", "..##..."}},
    {'/', {".....##", "....##.", "...##..", "..##...", ".##....", "##.....", "......."}},
    {'0', {".#####.", "##...##", "##..###", "##.#.##", "###..##", "##...##", ".#####."}},
    {'1', {"..##...", ".###...", "..##...", "..##...", "..##...", "..##...", ".####.."}},
    {'2', {".#####.", "##...##", ".....##", "..####.", ".##....", "##.....", "#######"}},
    {'3', {".#####.", "##...##", ".....##", "..####.", ".....##", "##...##", ".#####."}},
    {'4', {"...###.", "..####.", ".##.##.", "##..##.", "#######", "....##.", "....##."}},
    {'5', {"#######", "##.....", "######.", ".....##", ".....##", "##...##", ".#####."}},
    {'6', {"..####.", ".##....", "##.....", "######.", "##...##", "##...##", ".#####."}},
    {'7', {"#######", ".....##", "....##.", "...##..", "..##...", "..##...", "..##..."}},
    {'8', {".#####.", "##...##", "##...##", ".#####.", "##...##", "##...##", ".#####."}},
    {'9', {".#####.", "##...##", "##...##", ".######", ".....##", "....##.", ".####.."}},
    {':', {".......", "..##...", "..##...", ".......", "..##...", "..##...", "......."}},
    {'<', {"....##.", "...##..", "..##...", ".##....", "..##...", "...##..", "....##."}},
    {'=', {".......", ".......", "######.", ".......", "######.", ".......", "......."}},
    {'>', {".##....", "..##...", "...##..", "....##.", "...##..", "..##...", ".##...."}},
    {'?', {".#####.", "##...##", ".....##", "...###.", "..##...", ".......", "..##..."}},
    {'A', {"..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##"}},
    {'B', {"######.", "##...##", "##...##", "######.", "##...##", "##...##", "######."}},
    {'C', {"..####.", ".##..##", "##.....", "##.....", "##.....", ".##..##", "..####."}},
    {'D', {"#####..", "##..##.", "##...##", "##...##", "##...##", "##..##.", "#####.."}},
    {'E', {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "#######"}},
    {'F', {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "##....."}},
    {'G', {"..####.", ".##..##", "##.....", "##.####", "##...##", ".##..##", "..#####"}},
    {'H', {"##...##", "##...##", "##...##", "#######", "##...##", "##...##", "##...##"}},
    {'I', {"..####.", "...##..", "...##..", "...##..", "...##..", "...##..", "..####."}},
    {'J', {"....###", ".....##", ".....##", ".....##", "##...##", "##...##", ".#####."}},
    {'K', {"##...##", "##..##.", "##.##..", "####...", "##.##..", "##..##.", "##...##"}},
    {'L', {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######"}},
    {'M', {"##...##", "###.###", "#######", "##.#.##", "##...##", "##...##", "##...##"}},
    {'N', {"##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##"}},
    {'O', {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'P', {"######.", "##...##", "##...##", "######.", "##.....", "##.....", "##....."}},
    {'Q', {".#####.", "##...##", "##...##", "##...##", "##.#.##", "##..##.", ".###.##"}},
    {'R', {"######.", "##...##", "##...##", "######.", "##.##..", "##..##.", "##...##"}},
    {'S', {".#####.", "##...##", "##.....", ".#####.", ".....##", "##...##", ".#####."}},
    {'T', {"######.", "..##...", "..##...", "..##...", "..##...", "..##...", "..##..."}},
    {'U', {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},
    {'V', {"##...##", "##...##", "##...##", "##...##", ".##.##.", "..###..", "...#..."}},
    {'W', {"##...##", "##...##", "##...##", "##.#.##", "#######", "###.###", "##...##"}},
    {'X', {"##...##", "##...##", ".##.##.", "..###..", ".##.##.", "##...##", "##...##"}},
    {'Y', {"##..##.", "##..##.", "##..##.", ".####..", "..##...", "..##...", "..##..."}},
    {'Z', {"#######", ".....##", "....##.", "...##..", "..##...", ".##....", "#######"}},
};

// glyph rows of ASCII 32..95: bit x set = column x lit.
std::vector<uint8_t> fontBits() {
    std::vector<uint8_t> bits(64 * 8, 0);
    for (const Glyph& g : FontGlyphs) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (g.rows[y][x] == '#') bits[(g.ch - 32) * 8 + y] |= static_cast<uint8_t>(1 << x);
    }
    return bits;
}

bool fontPixel(const std::vector<uint8_t>& bits, char ch, int x, int y) {
    if (ch < 32 || ch > 95 || x < 0 || x > 7 || y < 0 || y > 7) return false;
    return (bits[(ch - 32) * 8 + y] >> x) & 1;
}

// ---------------------------------------------------------------- tiles

// A paletted picture cut into 8x8 tiles.
struct Picture {
    int w, h;
    std::vector<uint8_t> px;
    Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height), 0) {}
    uint8_t& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
    uint8_t get(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

Bytes tile4(const Picture& p, int tx, int ty) {
    Bytes t;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; x += 2)
            t.push_back(static_cast<uint8_t>((p.get(tx * 8 + x, ty * 8 + y) & 15) | (p.get(tx * 8 + x + 1, ty * 8 + y) & 15) << 4));
    return t;
}

// Tiles of a 4-bit picture in reading order, 8x8 tiles within blocks of
// bw x bh pixels (so a 16x16 sprite's four tiles stay together).
Bytes sheet4(const Picture& p, int bw, int bh) {
    Bytes out;
    for (int by = 0; by < p.h / bh; ++by)
        for (int bx = 0; bx < p.w / bw; ++bx)
            for (int ty = 0; ty < bh / 8; ++ty)
                for (int tx = 0; tx < bw / 8; ++tx) {
                    const Bytes t = tile4(p, bx * bw / 8 + tx, by * bh / 8 + ty);
                    out.insert(out.end(), t.begin(), t.end());
                }
    return out;
}

// A shared 4-bit tile set: identical tiles are stored once.
struct TileSet {
    int first;  // tile number of entry 0 in VRAM
    std::vector<Bytes> tiles;
    int add(const Bytes& t) {
        for (size_t i = 0; i < tiles.size(); ++i)
            if (tiles[i] == t) return first + static_cast<int>(i);
        tiles.push_back(t);
        return first + static_cast<int>(tiles.size()) - 1;
    }
    Bytes bytes() const {
        Bytes out;
        for (const Bytes& t : tiles) out.insert(out.end(), t.begin(), t.end());
        return out;
    }
};

// A 256x256 picture as a 32x32 text map in palette bank `bank`; empty tiles use tile `blank`.
Bytes mapPicture(const Picture& p, TileSet& set, int bank, int blank) {
    Bytes map;
    const Bytes empty(32, 0);
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) {
            const Bytes t = tile4(p, tx, ty);
            const int n = t == empty ? blank : set.add(t);
            put16(map, static_cast<uint32_t>(n | bank << 12));
        }
    return map;
}

uint32_t Seed = 0x1234567;
uint32_t rnd() {
    Seed = Seed * 1103515245u + 12345u;
    return Seed >> 16;
}

const double Pi = 3.14159265358979323846;

// A periodic ridge line over 256 columns: sums of whole-period sines.
double ridge(int x, double base, const double (*waves)[3], int count) {
    double h = base;
    for (int i = 0; i < count; ++i) h += waves[i][1] * std::sin(2 * Pi * waves[i][0] * x / 256.0 + waves[i][2]);
    return h;
}

void landscape() {
    TileSet set{256, {}};

    // Stars (BG3, bank 4): sparse dots of three brightnesses in the upper sky.
    Picture stars(256, 256);
    for (int i = 0; i < 140; ++i) {
        const int x = static_cast<int>(rnd() % 256), y = static_cast<int>(rnd() % 120);
        const int b = 1 + static_cast<int>(rnd() % 3);
        stars.at(x, y) = static_cast<uint8_t>(b);
        if (b == 3 && x > 0 && x < 255 && y > 0) {
            stars.at(x - 1, y) = 1;
            stars.at(x + 1, y) = 1;
            stars.at(x, y - 1) = 1;
            stars.at(x, y + 1) = 1;
        }
    }
    const Bytes starMap = mapPicture(stars, set, 4, 0);

    // Far mountains (BG2, bank 5): a jagged ridge, lit edge, snowy peaks, shading bands.
    const double mountWaves[][3] = {{1, 14, 0.3}, {3, 9, 1.1}, {7, 5, 2.0}, {13, 2.5, 0.7}, {29, 1.2, 1.9}};
    Picture mount(256, 256);
    for (int x = 0; x < 256; ++x) {
        const int top = static_cast<int>(ridge(x, 88, mountWaves, 5));
        for (int y = top; y < 256; ++y) {
            const int d = y - top;
            uint8_t c;
            if (d < 2) c = top < 78 ? 5 : 4;            // rim light, snow on the high peaks
            else if (d < 5 && top < 76) c = 5;            // snow cap
            else c = static_cast<uint8_t>(y < 104 ? 3 : y < 118 ? 2 : 1);
            if (c <= 3 && ((x + y) & 1) && (y == 104 || y == 118)) c = static_cast<uint8_t>(c + 1);  // dithered band edge
            mount.at(x, y) = c;
        }
    }
    const Bytes mountMap = mapPicture(mount, set, 5, 0);

    // Near hills (BG1, bank 6): rolling grass with a bright crest and dithered depth bands.
    const double hillWaves[][3] = {{2, 8, 0.0}, {5, 4, 1.3}, {11, 1.5, 0.4}};
    Picture hills(256, 256);
    for (int x = 0; x < 256; ++x) {
        const int top = static_cast<int>(ridge(x, 128, hillWaves, 3));
        for (int y = top; y < 256; ++y) {
            const int d = y - top;
            uint8_t c;
            if (d < 2) c = 6;
            else if (d < 4) c = 5;
            else {
                const int band = (y - 116) / 8;
                c = static_cast<uint8_t>(band < 1 ? 4 : band < 3 ? 3 : band < 5 ? 2 : 1);
                if ((y & 7) == 0 && ((x + y) & 1) && c < 4) c = static_cast<uint8_t>(c + 1);
            }
            hills.at(x, y) = c;
        }
        // little trees along the crest every 19 columns
        if (x % 19 == 7)
            for (int ty = 1; ty < 9; ++ty)
                for (int tx = -(ty / 3); tx <= ty / 3; ++tx)
                    if (x + tx >= 0 && x + tx < 256 && top - 10 + ty >= 0) hills.at(x + tx, top - 10 + ty) = 7;
    }
    const Bytes hillMap = mapPicture(hills, set, 6, 0);

    if (set.tiles.size() > 256) fail("landscape needs more than 256 tiles");
    emitLz77("demoLandTilesLz", set.bytes());
    emitRle("demoStarMapRle", starMap);
    emitRle("demoMountMapRle", mountMap);
    emitRle("demoHillMapRle", hillMap);
    std::fprintf(stderr, "demo_assets: %zu landscape tiles\n", set.tiles.size());
}

// The tile font: two bits a pixel, 1 the letter and 2 its shadow one pixel
// down and to the right, for the BIOS to widen to four bits.
Bytes shadowFont(const std::vector<uint8_t>& bits) {
    Bytes out;
    for (int g = 0; g < 64; ++g)
        for (int y = 0; y < 8; ++y) {
            uint32_t row = 0;
            for (int x = 0; x < 8; ++x) {
                const char ch = static_cast<char>(32 + g);
                const uint32_t v = fontPixel(bits, ch, x, y) ? 1 : fontPixel(bits, ch, x - 1, y - 1) ? 2 : 0;
                row |= v << (2 * x);
            }
            put16(out, row);
        }
    return out;
}

// Big letters: each glyph doubled to 14x14 inside a 16x16 block, shaded top
// to bottom (indices 1..7) with a dark outline (index 8); A..Z and space
// give 27 blocks of four tiles, from tile 96.
void bigFont(const std::vector<uint8_t>& bits) {
    Picture p(16 * 27, 16);
    auto lit = [&](int g, int x, int y) {
        if (x < 0 || y < 0 || x >= 14 || y >= 14) return false;
        return g < 26 && fontPixel(bits, static_cast<char>('A' + g), x / 2, y / 2);
    };
    for (int g = 0; g < 27; ++g)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int gx = x - 1, gy = y - 1;
                uint8_t c = 0;
                if (lit(g, gx, gy)) {
                    c = static_cast<uint8_t>(1 + gy / 2);
                } else {
                    for (int dy = -1; dy <= 1 && !c; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (lit(g, gx + dx, gy + dy)) { c = 8; break; }
                    if (!c && lit(g, gx - 1, gy - 2)) c = 8;
                }
                p.at(g * 16 + x, y) = c;
            }
    emitLz77("demoBigFontLz", sheet4(p, 16, 16));
}

// Sprite tiles from tile 512 of the sprite area, 16-colour, one-dimensional:
// 512 the ship (16x16), 516 the orb (16x16), 520 the sparkle (16x16),
// 524 the bubble (32x32).
void spriteTiles() {
    static const char* ship[16] = {
        ".......66.......",
        "......6336......",
        ".....633336.....",
        ".....634436.....",
        "....61444416....",
        "....61144116....",
        "...6111111116...",
        "..611111111116..",
        ".61112111121116.",
        "6111122112211116",
        "6111222222221116",
        "6612266666622166",
        ".66266.55.66266.",
        "..66..5555..66..",
        "......5..5......",
        "................",
    };
    Picture shipPic(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) shipPic.at(x, y) = static_cast<uint8_t>(ship[y][x] == '.' ? 0 : ship[y][x] - '0');

    Picture orb(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = x - 7.5, dy = y - 7.5, r = std::sqrt(dx * dx + dy * dy);
            if (r > 7.6) continue;
            // light from the upper left: brightness from the distance to the highlight
            const double hx = x - 5.0, hy = y - 4.5, hr = std::sqrt(hx * hx + hy * hy);
            int c = 15 - static_cast<int>(hr * 1.35);
            if (r > 6.8) c = 1;
            orb.at(x, y) = static_cast<uint8_t>(c < 2 ? 2 : c > 15 ? 15 : c);
            if (r > 6.8) orb.at(x, y) = 1;
        }

    Picture sparkle(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double dx = std::fabs(x - 7.5), dy = std::fabs(y - 7.5);
            const double arm = std::min(dx, dy) * (1.0 + 0.55 * std::max(dx, dy));
            if (arm < 3.2 && dx + dy < 9.5) {
                const double r = std::sqrt(dx * dx + dy * dy);
                sparkle.at(x, y) = static_cast<uint8_t>(r < 2.2 ? 3 : r < 4.5 ? 2 : 1);
            }
        }

    Picture bubble(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
            if (r > 15.4) continue;
            uint8_t c = r > 13.2 ? 3 : r > 11.5 ? 2 : 1;
            const double hx = x - 10.0, hy = y - 9.0;
            if (hx * hx + hy * hy < 9.0) c = 4;
            bubble.at(x, y) = c;
        }

    Bytes out = sheet4(shipPic, 16, 16);
    const Bytes o = sheet4(orb, 16, 16), s = sheet4(sparkle, 16, 16), b = sheet4(bubble, 32, 32);
    out.insert(out.end(), o.begin(), o.end());
    out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), b.begin(), b.end());
    emitLz77("demoObjTilesLz", out);
}

// The rotation scene's plane: 256-colour tiles (palette 224..255) in a
// 32x32 byte map: two checker tiles, a ring tile and a gem tile.
void affinePlane() {
    Bytes tiles;
    for (int t = 0; t < 4; ++t)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const double dx = x - 3.5, dy = y - 3.5, r = std::sqrt(dx * dx + dy * dy);
                int c;
                switch (t) {
                case 0: c = 224 + ((x == 0 || y == 0) ? 2 : 1); break;                   // dark square
                case 1: c = 232 + ((x == 0 || y == 0) ? 1 : (x == 7 || y == 7) ? 3 : 2); break;  // light square
                case 2: c = r < 1.6 ? 247 : r < 2.9 ? 244 : r < 3.9 ? 242 : 225; break;  // ring on dark
                default: c = std::fabs(dx) + std::fabs(dy) < 3.6 ? 250 + static_cast<int>(r) : 233; break;  // gem on light
                }
                tiles.push_back(static_cast<uint8_t>(c));
            }
    Bytes map;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int t = (x + y) & 1;
            if ((x & 3) == 1 && (y & 3) == 1) t = 2;
            if ((x & 7) == 4 && (y & 7) == 4) t = 3;
            map.push_back(static_cast<uint8_t>(t));
        }
    emitLz77("demoAffTilesLz", tiles);
    emitLz77("demoAffMapLz", map);
}

// The bitmap scene's picture: a 240x160 plasma of indices 1..223, whose
// palette the cartridge rotates, with a caption in 254 (shadow) and 255 (white).
void plasma(const std::vector<uint8_t>& bits) {
    Picture p(240, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const double v = std::sin(x / 19.0) + std::sin(y / 13.0) + std::sin((x + y) / 27.0) +
                             std::sin(std::sqrt((x - 120.0) * (x - 120.0) + (y - 70.0) * (y - 70.0)) / 11.0);
            int c = static_cast<int>((v + 4.0) / 8.0 * 222.0 * 2.0) % 222;
            p.at(x, y) = static_cast<uint8_t>(1 + c);
        }
    const char* caption = "BITMAP MODE 4";
    const int cx = (240 - 13 * 16) / 2, cy = 14;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; caption[i]; ++i)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (fontPixel(bits, caption[i], x / 2, y / 2)) {
                        const int px = cx + i * 16 + x + (pass ? 0 : 2), py = cy + y + (pass ? 0 : 2);
                        p.at(px, py) = pass ? 255 : 254;
                    }
    emitLz77("demoPlasmaLz", p.px);
}

void tables() {
    Bytes sine;
    for (int i = 0; i < 256; ++i) put16(sine, static_cast<uint32_t>(static_cast<int>(std::lround(16384.0 * std::sin(2 * Pi * i / 256.0)))) & 0xFFFF);
    emitBytes("demoSine", sine);
    // Phase steps of the synthesiser's 32-bit accumulators for MIDI notes 0..127
    // at the stream's rate of 16777216 / 1254 samples per second (224 a frame).
    Bytes steps;
    const double rate = 16777216.0 / 1254.0;
    for (int n = 0; n < 128; ++n) {
        const double f = 440.0 * std::pow(2.0, (n - 69) / 12.0);
        put32(steps, static_cast<uint32_t>(std::llround(f / rate * 4294967296.0) & 0xFFFFFFFFu));
    }
    emitBytes("demoNoteStep", steps);
    // White noise for the drums.
    Bytes noise;
    for (int i = 0; i < 1024; ++i) noise.push_back(static_cast<uint8_t>(rnd() >> 3));
    emitBytes("demoNoise", noise);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: demo_assets OUTPUT.s");
    Output = "@ Generated by demo/tools/demo_assets.cpp at build time.\n    .section .rodata\n";
    const std::vector<uint8_t> bits = fontBits();
    emitLz77("demoFontLz", bits);
    emitLz77("demoFont2Lz", shadowFont(bits));
    bigFont(bits);
    landscape();
    spriteTiles();
    affinePlane();
    plasma(bits);
    tables();
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) fail(std::string("cannot write ") + argv[1]);
    std::fputs(Output.c_str(), f);
    std::fclose(f);
    return 0;
}
