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

void swiArcTan2() {
    uint32_t* r = CpuState.reg;
    const int16_t x = static_cast<int16_t>(r[0] & 0xFFFF);
    const int16_t y = static_cast<int16_t>(r[1] & 0xFFFF);
    if (x == 0) {
        r[0] = y < 0 ? 0xC000 : 0x4000;
        return;
    }
    const float scale = std::bit_cast<float>(0x4622F83Eu);  // 10430.0605: 0x8000 / pi
    const float angle = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
    const float scaled = angle * scale;
    r[0] = static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFFF;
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
