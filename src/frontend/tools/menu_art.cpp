// Draws the overlay menu's pictures at build time and writes them as a C++
// table source: the 80 x 16 title and the six 32 x 32 button icons
// (MenuIcons, 0 = transparent) and the eleven 24 x 24 touch-region pictures
// (RegionPictures). Every picture is made of shapes and stroked letters
// drawn here with 4 x 4 supersampling; nothing is read from outside.
//
//   menu_art OUTPUT.cpp [PREVIEW.ppm]
//
// The optional preview is a sheet of every picture, four times enlarged, on
// the backgrounds the menu draws them on.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- canvas

struct Rgb {
    // Channels run from 0 to 1. Values outside that range are not stopped here; rgb565 clamps them
    // at the very end.
    float r, g, b;
};

// Takes 0xRRGGBB: 0xFF7A8A gives r = 255/255 = 1 and g = 122/255, about 0.48.
Rgb hex(uint32_t v) { return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f}; }
// t = 0 gives a and t = 1 gives b. t is not clamped here, so the gradients clamp it before they
// call.
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Premultiplied colour and coverage per pixel.
struct Canvas {
    int w, h;
    // Row by row, pixel (x, y) at y * w + x, with a laid out the same way. A half-covered white
    // pixel holds 0.5 in each channel here and 0.5 in a.
    std::vector<Rgb> c;
    std::vector<float> a;
    // Shapes are given in a box of w x h units drawn scaled by scale, its top-left at (left, 0).
    float scale = 1, left = 0;
    // Starts as transparent black, the state that fill builds on and that solidPixels relies on
    // for a black ground.
    Canvas(int width, int height) : w(width), h(height), c(width * height, Rgb{0, 0, 0}), a(width * height, 0) {}
};

// A button icon: its shapes are drawn in 32 x 32 units but kept to the top 26
// rows, so that the button's label below them does not cover them.
Canvas iconCanvas() {
    Canvas cv(32, 32);
    // 26/32 = 0.8125, so unit row 32 lands on pixel row 26 and rows 26 to 31 stay empty.
    cv.scale = 26.0f / 32;
    // The 32 units are 26 pixels wide after scaling; 3 pixels on each side centre them in the 32.
    cv.left = 3;
    return cv;
}

using Shape = std::function<bool(float, float)>;
using Paint = std::function<Rgb(float, float)>;

// Ignores the position, so it suits a shape of any size.
Paint solid(Rgb colour) {
    return [colour](float, float) { return colour; };
}
// From top (y0) to bottom (y1).
Paint vertical(Rgb top, Rgb bottom, float y0, float y1) {
    // Works in the shape's units, not in pixels. y0 and y1 must differ, or this divides by zero.
    // Between 2 and 14, y = 8 gives t = 0.5; rows beyond either end keep that end's colour.
    return [=](float, float y) { return mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f)); };
}
// Light from the upper left on a round body.
Paint sphere(Rgb light, Rgb dark, float cx, float cy, float r) {
    return [=](float x, float y) {
        // The highlight sits 0.35 r left of and 0.4 r above the centre. The rim opposite it is
        // about 1.53 r away, beyond the 1.45 r divisor, so t passes 1 there and the clamp holds it
        // at full dark.
        const float d = std::hypot(x - (cx - r * 0.35f), y - (cy - r * 0.4f)) / (r * 1.45f);
        return mix(light, dark, std::clamp(d, 0.0f, 1.0f));
    };
}

// Lays one shape over what the canvas already holds, so the order of calls is the order from back
// to front. The canvas is scanned whole for each shape, and parts of a shape that fall outside it
// are simply cut off.
void fill(Canvas& cv, const Shape& inside, const Paint& paint, float opacity = 1.0f) {
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) {
            // Turns a pixel position back into the shape's units, the inverse of the scale and
            // left shift. For an icon, pixel x = 16 gives (16 - 3) / 0.8125 = 16, the middle of
            // the box.
            const auto unitX = [&](float px) { return (px - cv.left) / cv.scale; };
            const auto unitY = [&](float py) { return py / cv.scale; };
            int hits = 0;
            // The 16 samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions. The
            // share that falls inside becomes the edge's coverage.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside(unitX(x + (sx + 0.5f) / 4), unitY(y + (sy + 0.5f) / 4));
            if (!hits) continue;
            // Coverage times opacity: 8 hits of 16 at opacity 0.6 give k = 0.3.
            const float k = hits / 16.0f * opacity;
            // The paint is asked once per pixel, at its centre, which at an edge may lie just
            // outside the shape. The gradients must therefore give a sensible colour there too,
            // which their clamps see to.
            const Rgb p = paint(unitX(x + 0.5f), unitY(y + 0.5f));
            Rgb& c = cv.c[y * cv.w + x];
            // The old colour keeps the share 1 - k and the new one is multiplied by k as it comes
            // in, which keeps the stored colour premultiplied.
            c = {c.r * (1 - k) + p.r * k, c.g * (1 - k) + p.g * k, c.b * (1 - k) + p.b * k};
            float& a = cv.a[y * cv.w + x];
            // Coverage grows towards 1 without passing it: two layers of 0.5 give 0.5 * 0.5 + 0.5
            // = 0.75.
            a = a * (1 - k) + k;
        }
}

// ---------------------------------------------------------------- shapes

Shape circle(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
// Compares squared distances, which needs no square root; both edges belong to the ring.
Shape ring(float cx, float cy, float r0, float r1) {
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    };
}
Shape roundRect(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        if (x < x0 || x > x1 || y < y0 || y > y1) return false;
        // How far the point reaches into a corner strip, 0 between the strips. With x0 = 3 and r =
        // 2, x = 3.5 gives 1.5. Only where dx and dy are both above 0 does the circle test below
        // cut anything off, unless r exceeds half a side. With r = 0 both stay 0 and the box
        // remains a plain rectangle.
        const float dx = std::max({x0 + r - x, 0.0f, x - (x1 - r)});
        const float dy = std::max({y0 + r - y, 0.0f, y - (y1 - r)});
        return dx * dx + dy * dy <= r * r;
    };
}
Shape rect(float x0, float y0, float x1, float y1) { return roundRect(x0, y0, x1, y1, 0); }

struct Point {
    float x, y;
};
// Counts the edges crossed by a ray going right from the point; an odd count means inside. The
// points may run in either direction, and the last is joined to the first without being repeated.
Shape polygon(std::vector<Point> pts) {
    return [pts](float x, float y) {
        bool in = false;
        // j trails i by one and starts at the last point, so the first pass tests the closing
        // edge.
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const Point& a = pts[i];
            const Point& b = pts[j];
            // An edge counts when exactly one of its ends lies below the point. A corner shared by
            // two edges is thus not counted twice on the way through, and a horizontal edge fails
            // the first test, which keeps the division by b.y - a.y from dividing by zero.
            if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    };
}

float segmentDistance(float x, float y, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The squared length, which is what the projection below has to be divided by.
    const float len = dx * dx + dy * dy;
    // Position along the segment of the point nearest to (x, y). The clamp holds it between the
    // ends, which is what rounds the ends of a stroke; a segment of no length falls back to point
    // a.
    const float t = len > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}
// A polyline of the given width with round ends and joints.
Shape stroke(std::vector<Point> pts, float width) {
    return [pts, width](float x, float y) {
        // Near any one segment is enough, so the joints are round where two segments share an end.
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (segmentDistance(x, y, pts[i], pts[i + 1]) <= width / 2) return true;
        // A single point has no segment and becomes a dot of the given width, as for the dot of
        // the i. An empty list draws nothing.
        return pts.size() == 1 && std::hypot(x - pts[0].x, y - pts[0].y) <= width / 2;
    };
}
// Points along an arc, angles in degrees, 0 = right, 90 = down.
std::vector<Point> arc(float cx, float cy, float r, float from, float to) {
    std::vector<Point> pts;
    const int n = 16;
    for (int i = 0; i <= n; ++i) {
        const float t = (from + (to - from) * i / n) * 3.14159265f / 180;
        pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return pts;
}
// The union: a point in either shape counts. Filling the union once gives one gradient and no
// visible seam, where two fills would blend twice along the overlap.
Shape both(Shape a, Shape b) {
    return [a, b](float x, float y) { return a(x, y) || b(x, y); };
}
// The intersection, used to clip one shape by another.
Shape within(Shape a, Shape b) {
    return [a, b](float x, float y) { return a(x, y) && b(x, y); };
}
// Moves the shape by (dx, dy) by asking the original about the point moved back by as much.
Shape moved(Shape a, float dx, float dy) {
    return [a, dx, dy](float x, float y) { return a(x - dx, y - dy); };
}

// ---------------------------------------------------------------- letters

// Stroked letters in a box whose cap height is 10 units, baseline at 10;
// each letter gives its strokes and its advance. x-height is 6.5 units.
struct Letter {
    // Each inner list is one polyline, drawn without lifting the pen; a list of one point is a
    // dot.
    std::vector<std::vector<Point>> strokes;
    // Distance from this letter's left edge to the next one's, so it includes the gap between
    // them.
    float advance;
};

// The joined list is one polyline, so a straight line runs from the last point of a to the first
// of b. a is taken by value because it is extended here.
std::vector<Point> cat(std::vector<Point> a, const std::vector<Point>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the characters listed have strokes. A new word for a picture may need a new case here
// first.
Letter letter(char ch) {
    switch (ch) {
    case 'K': return {{{{0.5f, 0}, {0.5f, 10}}, {{6.5f, 0}, {0.8f, 5.8f}}, {{2.6f, 4.1f}, {7, 10}}}, 9};
    case 'o': return {{arc(3.3f, 6.75f, 3.1f, 0, 360)}, 8.5f};
    case 'r': return {{{{0.5f, 3.5f}, {0.5f, 10}}, cat({{0.5f, 6.5f}}, arc(3.7f, 6.9f, 3.2f, 195, 280))}, 5.6f};
    case 'v': return {{{{0, 3.5f}, {3, 10}, {6, 3.5f}}}, 7.4f};
    case 'a': return {{arc(3.2f, 6.75f, 3.0f, 0, 360), {{6.3f, 3.5f}, {6.3f, 10}}}, 8.6f};
    case 'l': return {{{{0.5f, 0}, {0.5f, 10}}}, 3.4f};
    case 'i': return {{{{0.5f, 3.6f}, {0.5f, 10}}, {{0.5f, 0.6f}}}, 3.4f};
    // The arch ends at (3.4 + 2.9, 6.8) = (6.3, 6.8), right above the foot at (6.3, 10), so the
    // joining line is the vertical right leg.
    case 'n': return {{{{0.5f, 3.5f}, {0.5f, 10}}, cat(arc(3.4f, 6.8f, 2.9f, 180, 360), {{6.3f, 10}})}, 8.4f};
    case 'k': return {{{{0.5f, 0}, {0.5f, 10}}, {{5.5f, 3.5f}, {0.8f, 7.6f}}, {{2.6f, 6.2f}, {5.9f, 10}}}, 7.2f};
    case 'A': return {{{{0, 10}, {3.5f, 0}, {7, 10}}, {{1.5f, 6.6f}, {5.5f, 6.6f}}}, 8};
    case 'B':
        // The first stroke runs up the stem, round the upper bowl to (3.6, 4.9), on to the lower
        // bowl at (3.9, 4.8) and back along the baseline. The second is the middle bar.
        return {{cat(cat({{0.5f, 10}, {0.5f, 0}, {3.6f, 0}}, arc(3.6f, 2.45f, 2.45f, 270, 450)),
                     cat(arc(3.9f, 7.4f, 2.6f, 270, 450), {{0.5f, 10}})),
                 {{0.5f, 4.9f}, {3.6f, 4.9f}}},
                8};
    case 'L': return {{{{0.5f, 0}, {0.5f, 10}, {6, 10}}}, 7};
    case 'R':
        return {{cat(cat({{0.5f, 10}, {0.5f, 0}, {3.6f, 0}}, arc(3.6f, 2.6f, 2.6f, 270, 450)), {{0.5f, 5.2f}}),
                 {{3.2f, 5.2f}, {6.5f, 10}}},
                8};
    case '1': return {{{{1.2f, 2.2f}, {3.6f, 0}, {3.6f, 10}}, {{1.2f, 10}, {6, 10}}}, 7};
    case '2': return {{cat(arc(3.3f, 3, 2.8f, 200, 360), {{3.3f, 6.4f}, {0.5f, 10}, {6.3f, 10}})}, 7.5f};
    // Ends the program with an error, so a missing letter fails the run instead of leaving a gap
    // in a picture.
    default: std::fprintf(stderr, "menu_art: no letter %c\n", ch); std::exit(1);
    }
}

// A word of stroked letters: top-left (x, y), scale in pixels per unit.
Shape word(const std::string& text, float x, float y, float scale, float width) {
    // One stroke shape per polyline, all placed now, so that the returned shape has only to test
    // them.
    std::vector<Shape> parts;
    float pen = x;
    for (char ch : text) {
        const Letter l = letter(ch);
        for (const std::vector<Point>& s : l.strokes) {
            std::vector<Point> pts;
            // Scales the points but not width, which is given in the units of the canvas and stays
            // the same at any letter size.
            for (const Point& p : s) pts.push_back({pen + p.x * scale, y + p.y * scale});
            parts.push_back(stroke(pts, width));
        }
        pen += l.advance * scale;
    }
    return [parts](float px, float py) {
        // One union for the whole word: a sample under two crossing strokes counts once, so
        // crossings do not come out heavier at their edges.
        for (const Shape& s : parts)
            if (s(px, py)) return true;
        return false;
    };
}
// Includes the gap after the last letter, which centred takes off again in part.
float wordWidth(const std::string& text, float scale) {
    float w = 0;
    for (char ch : text) w += letter(ch).advance * scale;
    return w;
}
// A letter centred on (cx, cy), cap height h.
Shape centred(const std::string& text, float cx, float cy, float h, float width) {
    // Letters are 10 units high, hence h / 10.
    const float scale = h / 10;
    // back() needs at least one character, so text must not be empty.
    const float last = letter(text.back()).advance * scale;
    // Counts a fifth of the last advance as the gap behind the letter. For "A" at height 10 that
    // is 8 - 1.6 = 6.4.
    const float w = wordWidth(text, scale) - last * 0.2f;
    // Points lie on the middle of a stroke, so ink reaches half a width further left; a quarter
    // width to the right makes up for part of that. "A" at cx = 12, width 2.2 starts at 12 - 3.2 +
    // 0.55 = 9.35.
    return word(text, cx - w / 2 + width / 4, cy - h / 2, scale, width);
}

// A 3 x 5 pixel font for the small labels, one row of three bits per entry.
Shape pixelText(const std::string& text, int x, int y) {
    struct Glyph {
        char ch;
        uint8_t rows[5];
    };
    static const Glyph Glyphs[] = {
        {'S', {7, 4, 7, 1, 7}}, {'T', {7, 2, 2, 2, 2}}, {'A', {2, 5, 7, 5, 5}}, {'R', {6, 5, 6, 5, 5}},
        {'E', {7, 4, 6, 4, 7}}, {'L', {4, 4, 4, 4, 7}}, {'C', {3, 4, 4, 4, 3}},
    };
    std::vector<std::pair<int, int>> dots;
    int pen = x;
    for (char ch : text) {
        // A character missing from the table adds no dots, yet the pen still moves on, which
        // leaves a blank of one glyph.
        for (const Glyph& g : Glyphs)
            if (g.ch == ch)
                for (int r = 0; r < 5; ++r)
                    for (int c = 0; c < 3; ++c)
                        if (g.rows[r] & (4 >> c)) dots.push_back({pen + c, y + r});
        // Three columns and a blank one.
        pen += 4;
    }
    return [dots](float px, float py) {
        // Each dot is a unit square on whole coordinates. On a canvas of scale 1 it takes in all
        // 16 samples of one pixel and none of the next, so the small text stays sharp.
        for (const auto& d : dots)
            if (px >= d.first && px < d.first + 1 && py >= d.second && py < d.second + 1) return true;
        return false;
    };
}

// ---------------------------------------------------------------- pictures

const Rgb White = hex(0xFFFFFF);

Canvas title() {
    Canvas cv(80, 16);
    // The advances add up to 61.5 units, 68.9 pixels at 1.12, so the word ends near x = 71 of 80.
    // Cap height is 11.2, which puts the baseline at 13.4 of 16.
    const Shape text = word("Korvalink", 2.2f, 2.2f, 1.12f, 1.9f);
    // The shadow goes first, so that the letters cover all but its lower right edge.
    fill(cv, moved(text, 0.8f, 0.8f), solid(hex(0x0A1A40)));
    fill(cv, text, vertical(hex(0xE8F6FF), hex(0x3F8CFF), 2, 14));
    return cv;
}

Canvas iconLoad() {
    Canvas cv = iconCanvas();
    // A cartridge standing in an open folder.
    fill(cv, roundRect(3, 7, 14, 12, 1.5f), solid(hex(0xC98A1C)));
    fill(cv, roundRect(3, 9, 29, 27, 2), vertical(hex(0xE0A030), hex(0xA86A10), 9, 27));
    fill(cv, roundRect(10, 3, 23, 20, 1.5f), vertical(hex(0xB8C0CC), hex(0x7A8494), 3, 20));
    fill(cv, rect(12.5f, 6, 20.5f, 13), vertical(hex(0x5C8CFF), hex(0x2850B0), 6, 13));
    for (int i = 0; i < 4; ++i) fill(cv, rect(12.0f + i * 2.4f, 17, 13.2f + i * 2.4f, 20), solid(hex(0xE8C050)));
    // Drawn after the cartridge: the flap hides what lies below y = 14, and the cartridge seems to
    // stand inside the folder.
    fill(cv, polygon({{2, 14}, {30, 14}, {28, 28}, {4, 28}}), vertical(hex(0xFFD060), hex(0xD89020), 14, 28));
    fill(cv, stroke({{5, 16.2f}, {27, 16.2f}}, 0.9f), solid(hex(0xFFE8A8)), 0.8f);
    return cv;
}

Canvas iconRun() {
    Canvas cv = iconCanvas();
    fill(cv, circle(16, 16, 13.5f), sphere(hex(0x8CF078), hex(0x1C8A2C), 16, 16, 13.5f));
    // Lies within the outer 1.3 units of the disc and darkens them to a rim; at 0.6 the shading
    // still shows through.
    fill(cv, ring(16, 16, 12.2f, 13.5f), solid(hex(0x0E5A1C)), 0.6f);
    // The triangle's centre of mass is at x = (12 + 12 + 23.5) / 3, about 15.8, so it looks
    // centred though its box is not.
    fill(cv, polygon({{12, 9}, {23.5f, 16}, {12, 23}}), solid(White));
    return cv;
}

Canvas iconControl() {
    Canvas cv = iconCanvas();
    // A game pad: body, cross, two buttons.
    const Shape body = both(roundRect(3, 9, 29, 23, 6), both(circle(8, 21, 5.5f), circle(24, 21, 5.5f)));
    fill(cv, body, vertical(hex(0xD8DCE8), hex(0x8890A8), 9, 27));
    fill(cv, both(rect(6, 14, 13, 17), rect(8, 12, 11, 19)), solid(hex(0x2A2E3C)));
    fill(cv, circle(21, 17.5f, 2.2f), sphere(hex(0xFF8080), hex(0xB01828), 21, 17.5f, 2.2f));
    fill(cv, circle(25.2f, 14, 2.2f), sphere(hex(0xFF8080), hex(0xB01828), 25.2f, 14, 2.2f));
    fill(cv, roundRect(14.2f, 12, 17.8f, 13.4f, 0.7f), solid(hex(0x5A6070)));
    return cv;
}

Canvas iconVideo() {
    Canvas cv = iconCanvas();
    // A monitor showing hills under a sky.
    fill(cv, polygon({{12, 25}, {20, 25}, {22, 29}, {10, 29}}), vertical(hex(0xA8B0C0), hex(0x687080), 25, 29));
    fill(cv, roundRect(2, 4, 30, 25, 2.5f), vertical(hex(0xC8CED8), hex(0x767E90), 4, 25));
    // Kept as a shape of its own because it also clips the hills.
    const Shape screen = roundRect(5, 7, 27, 22, 1);
    fill(cv, screen, vertical(hex(0x60B8FF), hex(0xB8E4FF), 7, 22));
    // The top of a circle centred below the screen, from y = 17 down; the clip cuts it off at the
    // frame.
    fill(cv, within(screen, circle(11, 26, 9)), solid(hex(0x38A040)));
    fill(cv, within(screen, circle(23, 28, 10)), solid(hex(0x2C8034)));
    fill(cv, circle(22, 11, 2.2f), solid(hex(0xFFF080)));
    return cv;
}

Canvas iconSound() {
    Canvas cv = iconCanvas();
    // A loudspeaker and two waves.
    fill(cv, polygon({{4, 12}, {10, 12}, {17, 5}, {17, 27}, {10, 20}, {4, 20}}),
         vertical(hex(0xE0E4EC), hex(0x8890A0), 5, 27));
    // Tints the magnet part of the shape just drawn, letting its gradient show through.
    fill(cv, rect(4, 12, 10, 20), solid(hex(0x606878)), 0.55f);
    const Shape right = [](float x, float) { return x > 19; };
    // A wedge opening to the right from x = 14: at x = 20 it spans 6.6 units above and below the
    // middle. Left of 14 the limit is negative and nothing passes.
    const Shape front = [](float x, float y) { return std::fabs(y - 16) < (x - 14) * 1.1f; };
    // The ring cut down to the part ahead of the speaker, which leaves an arc.
    fill(cv, within(within(ring(16, 16, 5.5f, 7.6f), right), front), solid(hex(0x7CD0FF)));
    fill(cv, within(within(ring(16, 16, 10.2f, 12.4f), right), front), solid(hex(0x7CD0FF)));
    return cv;
}

Canvas iconSystem() {
    Canvas cv = iconCanvas();
    // A gear of eight teeth.
    const Shape gear = [](float x, float y) {
        const float dx = x - 16, dy = y - 16;
        const float r = std::hypot(dx, dy);
        // Turns the angle into a count of teeth, from -4 to 4 around the circle. As 8 is a whole
        // number, both ends meet at the same phase and no seam shows on the left.
        const float t = std::atan2(dy, dx) * 8 / (2 * 3.14159265f);
        // The place within one tooth's period, 0 to 1. Subtracting the floor holds for negative
        // angles too: -0.3 becomes 0.7.
        const float f = t - std::floor(t);
        // The middle 56 percent of each period is tooth, the rest gap.
        const bool tooth = f > 0.22f && f < 0.78f;
        // The outer radius depends on tooth or gap; the hole of 4.5 is left open, so the ground
        // shows through.
        return r <= (tooth ? 13.5f : 10.5f) && r >= 4.5f;
    };
    fill(cv, gear, vertical(hex(0xE8ECF4), hex(0x7880A0), 2, 30));
    fill(cv, ring(16, 16, 4.5f, 6), solid(hex(0x505870)), 0.8f);
    return cv;
}

// Region pictures: drawn on the black game screen, so a black ground.
Canvas regionRound(const std::string& name, Rgb light, Rgb dark) {
    Canvas cv(24, 24);
    fill(cv, circle(12, 12, 11), sphere(light, dark, 12, 12, 11));
    // A rim in the dark colour taken 40 percent towards black.
    fill(cv, ring(12, 12, 10, 11), solid(mix(dark, hex(0), 0.4f)), 0.7f);
    fill(cv, centred(name, 12, 12, 10, 2.2f), solid(White));
    return cv;
}

Canvas regionShoulder(const std::string& name) {
    Canvas cv(24, 24);
    // The second box has a radius above half its height, so its top edge is straight only from x =
    // 10 to 14 and falls away on both sides. It adds a low crown above the first box's top at y =
    // 5.
    const Shape body = both(roundRect(1, 5, 23, 21, 3), roundRect(1, 3, 23, 14, 9));
    fill(cv, body, vertical(hex(0xDCE0EA), hex(0x7C8498), 3, 21));
    fill(cv, centred(name, 12, 12.5f, 9, 2.1f), solid(hex(0x23283A)));
    return cv;
}

Canvas regionPill(const std::string& label) {
    Canvas cv(24, 24);
    fill(cv, roundRect(0.5f, 0.5f, 23.5f, 23.5f, 4), solid(hex(0x283048)));
    // A two-point stroke this thick is a slanted pill with round ends.
    const Shape pill = stroke({{7, 10}, {17, 6}}, 5.5f);
    fill(cv, pill, vertical(hex(0xB8BEC8), hex(0x6C7280), 3, 13));
    // Four columns a letter, less the blank after the last: "START" takes 19 and starts at (24 -
    // 19) / 2 = 2, "SELECT" takes 23 and starts at 0. A seventh letter would not fit in 24.
    const int w = static_cast<int>(label.size()) * 4 - 1;
    fill(cv, pixelText(label, (24 - w) / 2, 16), solid(White));
    return cv;
}

// A diskette with the slot digit on its label; the arrow says save (into it) or load (out of it).
Canvas regionState(char digit, bool save) {
    Canvas cv(24, 24);
    const Rgb body = save ? hex(0x3A6FE0) : hex(0x2FA050);
    const Rgb bodyDark = save ? hex(0x1C3C90) : hex(0x17602C);
    // The upper right corner is cut off; the arrow drawn last overlaps that corner.
    fill(cv, polygon({{1, 4}, {17, 4}, {21, 8}, {21, 23}, {1, 23}}), vertical(body, bodyDark, 4, 23));
    fill(cv, rect(5, 4, 15, 9), solid(hex(0xC8CCD6)));
    fill(cv, rect(11.5f, 5, 13.5f, 8), solid(hex(0x404858)));
    fill(cv, roundRect(4, 12, 18, 22, 1), solid(hex(0xF4F4F0)));
    fill(cv, centred(std::string(1, digit), 11, 17, 7.5f, 1.8f), solid(hex(0x202430)));
    const Rgb arrow = save ? hex(0xFF9A30) : hex(0xFFE060);
    // Both arrows fill x 16 to 24 and y 0 to 9. The save arrow has its tip at the bottom, the load
    // arrow at the top.
    if (save)
        fill(cv, polygon({{18, 0}, {22, 0}, {22, 4}, {24, 4}, {20, 9}, {16, 4}, {18, 4}}), solid(arrow));
    else
        fill(cv, polygon({{20, 0}, {24, 5}, {22, 5}, {22, 9}, {18, 9}, {18, 5}, {16, 5}}), solid(arrow));
    return cv;
}

Canvas regionGameScreen() {
    Canvas cv(24, 24);
    fill(cv, roundRect(0.5f, 3, 23.5f, 21, 2), vertical(hex(0x9098B0), hex(0x4A5068), 3, 21));
    // Also clips the hills, whose circles reach below the picture.
    const Shape screen = rect(3, 5.5f, 21, 18.5f);
    fill(cv, screen, vertical(hex(0x58B0FF), hex(0xB0E0FF), 5.5f, 18.5f));
    fill(cv, within(screen, circle(8, 22, 7.5f)), solid(hex(0x38A040)));
    fill(cv, within(screen, circle(18, 24, 8)), solid(hex(0x2C8034)));
    fill(cv, circle(17, 9, 1.8f), solid(hex(0xFFF080)));
    return cv;
}

// ---------------------------------------------------------------- output

uint16_t rgb565(Rgb c) {
    // Rounds to the nearest step after clamping, so a value slightly over 1 cannot spill into the
    // next channel's bits. 0.5 gives 16 of 31 and 32 of 63, so mid grey packs to 0x8410.
    const auto q = [](float v, int max) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * max)); };
    return static_cast<uint16_t>(q(c.r, 31) << 11 | q(c.g, 63) << 5 | q(c.b, 31));
}

// Transparent pictures: edge pixels are finished against the ground the menu
// shows them on; a pixel of value 0 is left out when drawn, so a drawn black
// pixel is nudged to the nearest non-zero value.
std::vector<uint16_t> keyed(const Canvas& cv, Rgb ground) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < cv.c.size(); ++i) {
        // One hit of 16 is 0.0625 and is dropped; two hits, 0.125, are kept.
        if (cv.a[i] < 0.1f) {
            out.push_back(0);
            continue;
        }
        const float k = 1 - cv.a[i];
        // The canvas colour is already multiplied by its coverage, so only the ground needs
        // weighting, by the share k left uncovered.
        const uint16_t v = rgb565({cv.c[i].r + ground.r * k, cv.c[i].g + ground.g * k, cv.c[i].b + ground.b * k});
        // 0x0020 is one step of green, too dark to tell from black.
        out.push_back(v ? v : 0x0020);
    }
    return out;
}

// Needs no ground: premultiplied colour over black is the stored colour itself. Here 0 is plain
// black, not a pixel to leave out.
std::vector<uint16_t> solidPixels(const Canvas& cv) {
    std::vector<uint16_t> out;
    for (const Rgb& c : cv.c) out.push_back(rgb565(c));
    return out;
}

std::string table(const std::vector<uint16_t>& px, int width) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < px.size(); ++i) {
        // Starts a new source line for every row of the picture.
        if (i % width == 0) s += "\n   ";
        // Eight characters and the end mark, within the 16 of buf.
        std::snprintf(buf, sizeof buf, " 0x%04X,", px[i]);
        s += buf;
    }
    return s;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "menu_art: %s\n", what.c_str());
    std::exit(1);
}

// The preview sheet: title and icons on the button ground, region pictures on black.
void writePreview(const char* path, const std::vector<uint16_t>& titlePx, const std::vector<std::vector<uint16_t>>& icons,
                  const std::vector<std::vector<uint16_t>>& regions) {
    // Eleven region pictures at a step of 26 plus margins make 292 columns; the three bands make
    // 84 rows.
    const int zoom = 4, w = 11 * 26 + 6, h = 20 + 36 + 28;
    std::vector<uint16_t> sheet(w * h, 0x18C7);
    // Copies one picture, with ground in place of its 0 pixels. The height follows from the size,
    // 1280 / 80 = 16 for the title. Nothing checks the sheet's bounds, so the positions below must
    // fit: the last region ends at column 288 and row 82.
    const auto put = [&](const std::vector<uint16_t>& px, int pw, int x, int y, uint16_t ground) {
        for (int j = 0; j < static_cast<int>(px.size()) / pw; ++j)
            for (int i = 0; i < pw; ++i) sheet[(y + j) * w + x + i] = px[j * pw + i] ? px[j * pw + i] : ground;
    };
    put(titlePx, 80, 4, 2, 0);
    // 0x1867 is red 3, green 3, blue 7, the same ground that main blends the icon edges against.
    for (int i = 0; i < 6; ++i) put(icons[i], 32, 4 + i * 36, 20, 0x1867);
    for (int i = 0; i < 11; ++i) put(regions[i], 24, 4 + i * 26, 58, 0);
    std::FILE* f = std::fopen(path, "wb");
    if (!f) fail(std::string("cannot write ") + path);
    std::fprintf(f, "P6 %d %d 255\n", w * zoom, h * zoom);
    for (int y = 0; y < h * zoom; ++y)
        for (int x = 0; x < w * zoom; ++x) {
            // Integer division repeats each sheet pixel in a block of 4 x 4.
            const uint16_t v = sheet[(y / zoom) * w + x / zoom];
            // Spreads 0 to 31 over 0 to 255 so that full stays full: 31 gives 255, 16 gives 131.
            const unsigned char rgb[3] = {static_cast<unsigned char>((v >> 11) * 255 / 31),
                                          static_cast<unsigned char>(((v >> 5) & 63) * 255 / 63),
                                          static_cast<unsigned char>((v & 31) * 255 / 31)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) fail("usage: menu_art OUTPUT.cpp [PREVIEW.ppm]");
    // The button ground: the panel colour 0x208A blended at 24/32 over black.
    const Rgb buttonGround = {3 / 31.0f, 3 / 63.0f, 7 / 31.0f};
    const std::vector<uint16_t> titlePx = keyed(title(), {0, 0, 0});
    // The order here is the order in the written table, and writePreview counts on six entries.
    const std::vector<std::vector<uint16_t>> icons = {
        keyed(iconLoad(), buttonGround),  keyed(iconRun(), buttonGround),   keyed(iconControl(), buttonGround),
        keyed(iconVideo(), buttonGround), keyed(iconSound(), buttonGround), keyed(iconSystem(), buttonGround),
    };
    // The index in this list is the index in RegionPictures. The first six stand in the order of
    // the region numbers that touch.cpp maps to keys: A, B, L, R, Start, Select.
    const std::vector<std::vector<uint16_t>> regions = {
        solidPixels(regionRound("A", hex(0xFF7A8A), hex(0xB01830))),
        solidPixels(regionRound("B", hex(0x9A8CFF), hex(0x3A2CA8))),
        solidPixels(regionShoulder("L")),
        solidPixels(regionShoulder("R")),
        solidPixels(regionPill("START")),
        solidPixels(regionPill("SELECT")),
        solidPixels(regionState('1', true)),
        solidPixels(regionState('2', true)),
        solidPixels(regionState('1', false)),
        solidPixels(regionState('2', false)),
        solidPixels(regionGameScreen()),
    };

    // The text is complete before the output is opened, so a missing letter ends the program with
    // an earlier output file still untouched.
    std::string out = "// Generated at build time by src/frontend/tools/menu_art.cpp.\n#include \"frontend/menu_art.h\"\n\n";
    out += "const MenuIconsRecord MenuIcons = {\n  {" + table(titlePx, 80) + "\n  },\n  {\n";
    for (const std::vector<uint16_t>& icon : icons) out += "  {" + table(icon, 32) + "\n  },\n";
    out += "  },\n};\n\nconst uint16_t RegionPictures[RegionPictureCount][RegionPictureSize * RegionPictureSize] = {\n";
    for (const std::vector<uint16_t>& r : regions) out += "  {" + table(r, 24) + "\n  },\n";
    out += "};\n";

    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) fail(std::string("cannot write ") + argv[1]);
    std::fputs(out.c_str(), f);
    std::fclose(f);
    // Uses the same pixels as the table, so the sheet shows exactly what was written.
    if (argc == 3) writePreview(argv[2], titlePx, icons, regions);
    return 0;
}
