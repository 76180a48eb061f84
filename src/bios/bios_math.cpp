// BIOS arithmetic services: square root, arctangent, affine set-up, MIDI keys.
#include "bios/bios_math.h"

#include <bit>
#include <cmath>

#include "bios/bios_work.h"
#include "bus/memory.h"

namespace {

std::array<int16_t, 256> makeSineTable() {
    std::array<int16_t, 256> t{};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<int16_t>(std::trunc(16384.0 * std::sin(2.0 * pi * i / 256.0)));
    return t;
}

// One rotation/scaling matrix from 8.8 scales and an angle whose bits 15..8
// index the sine table; each product is cut to a signed halfword.
struct AffineMatrix {
    int16_t a, b, c, d;
};

AffineMatrix affineMatrix(int32_t scaleX, int32_t scaleY, uint32_t angle) {
    const uint32_t i = (angle >> 8) & 0xFF;
    const int32_t sine = SineTable[i];
    const int32_t cosine = SineTable[(i + 64) & 0xFF];
    return {static_cast<int16_t>((scaleX * cosine) >> 14), static_cast<int16_t>((scaleX * sine) >> 14),
            static_cast<int16_t>((scaleY * sine) >> 14), static_cast<int16_t>((scaleY * cosine) >> 14)};
}

int32_t readSigned16(uint32_t address) { return static_cast<int16_t>(memRead16(address) & 0xFFFF); }

// Truncation toward zero into an unsigned word, saturating where the host
// conversion would be undefined (NaN gives 0).
uint32_t toUnsignedSaturated(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

}  // namespace

const std::array<int16_t, 256> SineTable = makeSineTable();

// The root of a value of 0x80000000 or more is taken of r0 as unsigned, as the
// console does, instead of the square root of a negative number.
void swiSqrt() {
    uint32_t& r0 = CpuState.reg[0];
    r0 = static_cast<uint32_t>(std::sqrt(static_cast<double>(r0)));
}

// The console's routine works on whole registers in 32-bit arithmetic, and
// games get its answers, overflows included: the numerator of its division is
// shifted left by 14 bits with no regard for the top bits, the division is its
// Div (quotient toward zero), then its ArcTan polynomial (the one in the
// built-in BIOS image) and the quadrant's offset; the angle is the result's
// low halfword.
namespace {

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

int32_t arcTanDivide(int32_t numerator, int32_t divisor) {
    // Magnitudes as unsigned words, as the BIOS's Div works: 0x80000000 / -1 gives 0x80000000.
    const uint32_t n = numerator < 0 ? 0u - static_cast<uint32_t>(numerator) : static_cast<uint32_t>(numerator);
    const uint32_t d = divisor < 0 ? 0u - static_cast<uint32_t>(divisor) : static_cast<uint32_t>(divisor);
    const uint32_t q = n / d;
    return wrap((numerator < 0) != (divisor < 0) ? -static_cast<int64_t>(q) : q);
}

// (v << 14) / d, the shift in 32 bits.
int32_t arcTanRatio(int32_t v, int32_t d) { return arcTanDivide(static_cast<int32_t>(static_cast<uint32_t>(v) << 14), d); }

// ArcTan's polynomial of a 1.14 ratio: 32-bit products, arithmetic shifts.
int32_t arcTanPolynomial(int32_t i) {
    static constexpr int32_t Coefficients[] = {0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9};
    const int32_t s = wrap(-static_cast<int64_t>(wrap(static_cast<int64_t>(i) * i) >> 14));
    int32_t t = 0xA9;
    for (int32_t c : Coefficients) t = wrap(static_cast<int64_t>(wrap(static_cast<int64_t>(s) * t) >> 14) + c);
    return wrap(static_cast<int64_t>(i) * t) >> 16;
}

int32_t arcTan2Angle(int32_t x, int32_t y) {
    if (y == 0) return x >= 0 ? 0 : 0x8000;
    if (x == 0) return y >= 0 ? 0x4000 : 0xC000;
    const int32_t minusX = wrap(-static_cast<int64_t>(x)), minusY = wrap(-static_cast<int64_t>(y));
    if (y >= 0) {
        if (x >= 0) {
            if (x >= y) return arcTanPolynomial(arcTanRatio(y, x));
        } else if (minusX >= y) {
            return wrap(arcTanPolynomial(arcTanRatio(y, x)) + 0x8000);
        }
        return wrap(0x4000 - static_cast<int64_t>(arcTanPolynomial(arcTanRatio(x, y))));
    }
    if (x <= 0) {
        if (minusX > minusY) return wrap(arcTanPolynomial(arcTanRatio(y, x)) + 0x8000);
    } else if (x >= minusY) {
        return wrap(arcTanPolynomial(arcTanRatio(y, x)) + 0x10000);
    }
    return wrap(0xC000 - static_cast<int64_t>(arcTanPolynomial(arcTanRatio(x, y))));
}

}  // namespace

void swiArcTan2() {
    uint32_t* r = CpuState.reg;
    r[0] = static_cast<uint32_t>(arcTan2Angle(static_cast<int32_t>(r[0]), static_cast<int32_t>(r[1]))) & 0xFFFF;
}

void swiBgAffineSet() {
    const uint32_t* r = CpuState.reg;
    uint32_t src = r[0], dst = r[1];
    biosWorkBegin();
    for (int32_t n = static_cast<int32_t>(r[2]); n > 0 && biosWorkUnit(); --n, src += 20, dst += 16) {
        const uint32_t originX = memRead32(src), originY = memRead32(src + 4);
        const int32_t centreX = readSigned16(src + 8), centreY = readSigned16(src + 10);
        const AffineMatrix m = affineMatrix(readSigned16(src + 12), readSigned16(src + 14), memRead16(src + 16));
        memWrite16(dst, static_cast<uint16_t>(m.a));
        memWrite16(dst + 2, static_cast<uint16_t>(-m.b));
        memWrite16(dst + 4, static_cast<uint16_t>(m.c));
        memWrite16(dst + 6, static_cast<uint16_t>(m.d));
        // Wrapping 32-bit arithmetic, as the console's registers do.
        const uint32_t ax = static_cast<uint32_t>(m.a * centreX), bx = static_cast<uint32_t>(m.b * centreY);
        const uint32_t cx = static_cast<uint32_t>(m.c * centreX), dy = static_cast<uint32_t>(m.d * centreY);
        memWrite32(dst + 8, originX - ax + bx);
        memWrite32(dst + 12, originY - cx - dy);
    }
}

void swiObjAffineSet() {
    const uint32_t* r = CpuState.reg;
    uint32_t src = r[0], dst = r[1];
    const uint32_t stride = r[3];
    biosWorkBegin();
    for (int32_t n = static_cast<int32_t>(r[2]); n > 0 && biosWorkUnit(); --n, src += 8, dst += 4 * stride) {
        const AffineMatrix m = affineMatrix(readSigned16(src), readSigned16(src + 2), memRead16(src + 4));
        memWrite16(dst, static_cast<uint16_t>(m.a));
        memWrite16(dst + stride, static_cast<uint16_t>(-m.b));
        memWrite16(dst + 2 * stride, static_cast<uint16_t>(m.c));
        memWrite16(dst + 3 * stride, static_cast<uint16_t>(m.d));
    }
}

void swiMidiKey2Freq() {
    uint32_t* r = CpuState.reg;
    const double frequency = memRead32(r[0] + 4);
    const double e = (180.0 - static_cast<int32_t>(r[1])) - static_cast<int32_t>(r[2]) / 256.0;
    const double twelfth = std::bit_cast<double>(0x3FB5555555555555ull);
    r[0] = toUnsignedSaturated(frequency / std::pow(2.0, e * twelfth));
}
