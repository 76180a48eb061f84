// ARM handlers against a plain reference of the rules, written apart from
// the handlers (64-bit arithmetic, byte-wise memory): data processing in
// every operation and operand form, the multiplies, the single and halfword
// transfers in every addressing form and the block transfers in every form
// and mode (User bank, write-back order with the base in the list), from
// edge and random values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bus/memory.h"
#include "cpu/cpu_exec.h"
#include "support/machine.h"

namespace {

CpuStateRecord& s = CpuState;

// The carry is a single bit, 0 or 1, because refAlu shifts it straight into the C position.
struct Shifted {
    uint32_t value, carry;
};

// Immediate shift amounts 0..31 with the ARM meaning of 0.
Shifted refShiftImmediate(int type, uint32_t v, uint32_t amount, uint32_t c) {
    // Widening to 64 bits keeps the shifted-out bit visible and makes a shift by 32 well defined
    // in C++.
    const uint64_t wide = v;
    switch (type) {
    case 0:
        if (amount == 0) return {v, c};
        // The last bit out lands in bit 32: v = 0x80000001 by 1 gives 0x100000002, so the value is
        // 2 and the carry 1.
        return {uint32_t(wide << amount), uint32_t((wide << amount) >> 32) & 1};
    case 1:
        // An encoded 0 means LSR #32: the value becomes 0 and the carry is bit 31.
        if (amount == 0) amount = 32;
        // Doubling first leaves the last bit shifted out in bit 0, which also works for an amount
        // of 32.
        return {uint32_t(wide >> amount), uint32_t(((wide << 1) >> amount) & 1)};
    case 2: {
        if (amount == 0) amount = 32;
        // Sign extension makes the right shift pull in copies of bit 31, so an amount of 32 gives
        // 0 or 0xFFFFFFFF.
        const int64_t sv = int32_t(v);
        return {uint32_t(sv >> amount), uint32_t(((sv << 1) >> amount) & 1)};
    }
    default:
        // ROR #0 encodes RRX, a 33-bit rotate through C: v = 3 with C set gives 0x80000001 and
        // carry 1.
        if (amount == 0) return {(c << 31) | (v >> 1), v & 1};
        // Two copies of the word side by side turn a plain right shift into a rotate: 0xF by 4
        // gives 0xF0000000, carry 1.
        return {uint32_t((wide | (wide << 32)) >> amount), uint32_t((wide >> (amount - 1)) & 1)};
    }
}

// Register shifts by the low byte of Rs.
Shifted refShiftRegister(int type, uint32_t v, uint32_t rs, uint32_t c) {
    // Only the low byte counts, so 0x100 acts as 0 and 0x120 as 32.
    const uint32_t amount = rs & 0xFF;
    // Unlike the immediate forms, a zero amount has no special meaning here: for all four types
    // the value and C pass through.
    if (amount == 0) return {v, c};
    const uint64_t wide = v;
    switch (type) {
    case 0:
        // Amounts reach 255, and C++ leaves 64-bit shifts of 64 or more undefined, so these leave
        // early. Exactly 32 goes on below and yields 0 with bit 0 as carry.
        if (amount > 32) return {0, 0};
        return {uint32_t(wide << amount), uint32_t((wide << amount) >> 32) & 1};
    case 1:
        if (amount > 32) return {0, 0};
        return {uint32_t(wide >> amount), uint32_t(((wide << 1) >> amount) & 1)};
    case 2: {
        const int64_t sv = int32_t(v);
        // Past 32 nothing changes any more: value and carry are both made of the sign bit.
        const uint32_t a = amount > 32 ? 32 : amount;
        return {uint32_t(sv >> a), uint32_t(((sv << 1) >> a) & 1)};
    }
    default: {
        // A nonzero multiple of 32 gives n = 0: the value is unchanged, yet the carry becomes bit
        // 31 instead of keeping the old C. For other amounts the last bit rotated out also sits in
        // bit 31.
        const uint32_t n = amount % 32;
        const uint32_t r = n ? uint32_t((wide | (wide << 32)) >> n) : v;
        return {r, r >> 31};
    }
    }
}

// The flags use the same layout as nzcvIn, N in bit 3 down to V in bit 0, so they compare directly
// with the top nibble of s.flags.
struct AluResult {
    uint32_t value, nzcv;
};

// nzcvIn: N Z C V in bits 3..0.
AluResult refAlu(int op, uint32_t a, uint32_t b, uint32_t shifterCarry, uint32_t nzcvIn) {
    const uint32_t c = (nzcvIn >> 1) & 1, vIn = nzcvIn & 1;
    uint64_t unsignedSum = 0;
    int64_t signedSum = 0;
    uint32_t r = 0;
    bool arithmetic = true;
    // Computes the sum twice in 64 bits: the unsigned one shows the carry in bit 32, the signed
    // one is exact and shows overflow once compared with the truncated result.
    auto add = [&](uint32_t x, uint32_t y, uint32_t carry) {
        unsignedSum = uint64_t(x) + y + carry;
        signedSum = int64_t(int32_t(x)) + int32_t(y) + carry;
        r = uint32_t(unsignedSum);
    };
    // x - y - borrow: carry out is "no borrow".
    auto sub = [&](uint32_t x, uint32_t y, uint32_t borrow) {
        // Only bit 32 matters here, as the "no borrow" flag: 5 - 5 sets it, 5 - 6 does not. Adding
        // the borrow in 64 bits keeps y = 0xFFFFFFFF with a borrow from wrapping to 0.
        unsignedSum = (uint64_t(x) >= uint64_t(y) + borrow) ? (uint64_t(1) << 32) : 0;
        signedSum = int64_t(int32_t(x)) - int32_t(y) - borrow;
        r = x - y - borrow;
    };
    switch (op) {
    // The comparing operations 0x8 to 0xB share the arithmetic of their writing twins. Their value
    // is returned too, and the caller must ignore it.
    case 0x0: case 0x8: r = a & b; arithmetic = false; break;
    case 0x1: case 0x9: r = a ^ b; arithmetic = false; break;
    case 0x2: case 0xA: sub(a, b, 0); break;
    case 0x3: sub(b, a, 0); break;
    case 0x4: case 0xB: add(a, b, 0); break;
    case 0x5: add(a, b, c); break;
    // A clear C means a borrow is pending, so SBC and RSC subtract one more when c is 0.
    case 0x6: sub(a, b, 1 - c); break;
    case 0x7: sub(b, a, 1 - c); break;
    case 0xC: r = a | b; arithmetic = false; break;
    case 0xD: r = b; arithmetic = false; break;
    case 0xE: r = a & ~b; arithmetic = false; break;
    default: r = ~b; arithmetic = false; break;
    }
    const uint32_t n = r >> 31, z = r == 0;
    // Logical operations take C from the shifter and leave V as it was.
    if (!arithmetic) return {r, n << 3 | z << 2 | shifterCarry << 1 | vIn};
    const uint32_t carryOut = uint32_t(unsignedSum >> 32) & 1;
    // 0x7FFFFFFF + 1 has the exact sum 2147483648, but r read as signed is -2147483648, so V is
    // set.
    const uint32_t overflow = signedSum != int64_t(int32_t(r));
    return {r, n << 3 | z << 2 | carryOut << 1 | overflow};
}

// About a third of the draws come from the edge table, where carries, sign changes and zero
// results are likely. The modulus must match the table length.
uint32_t edgyValue(std::mt19937& rng) {
    static const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE};
    return (rng() % 3 == 0) ? edges[rng() % 8] : uint32_t(rng());
}

// Half the draws sit around the limits 0, 32, 64 and 255, or carry bits above the low byte that
// the shift must ignore, such as 0xFFFFFF20 for 32.
uint32_t shiftRegisterValue(std::mt19937& rng) {
    static const uint32_t amounts[] = {0, 1, 4, 31, 32, 33, 63, 64, 255, 0x100, 0x120, 0xFFFFFF20};
    return (rng() % 2) ? amounts[rng() % 12] : uint32_t(rng());
}

// Builds the 12-bit table index from opcode bits 27..20 and 7..4. The condition field is masked
// away: 0xE0050291 gives index 0x009.
CpuHandler handlerFor(uint32_t opcode) {
    return armDecodeTable[((opcode >> 16) & 0xFF0) | ((opcode >> 4) & 0xF)];
}

}  // namespace

// Each round builds a random opcode, asks the reference for the result, then seeds the record and
// runs the handler. The fixed seed makes a failure repeat with the same opcode.
TEST(CpuArmReference, DataProcessingMatchesTheArmRules) {
    testMachineStart();
    std::mt19937 rng(12345);
    for (int i = 0; i < 24000; ++i) {
        const int op = int(rng() % 16);
        // TST, TEQ, CMP and CMN exist only with S set; without it these encodings belong to other
        // instructions.
        const bool compare = op >= 0x8 && op <= 0xB;
        const uint32_t sBit = compare ? 1 : rng() & 1;
        const int form = int(rng() % 3);  // 0 immediate, 1 immediate shift, 2 register shift
        const int type = int(rng() % 4);
        const uint32_t a = edgyValue(rng), m = edgyValue(rng), rs = shiftRegisterValue(rng);
        const uint32_t nzcvIn = rng() % 16;
        // Random low 28 bits in the flags word catch a handler that takes conditions from anywhere
        // but the top nibble.
        const uint32_t garbage = rng() & 0x0FFFFFFF;
        uint32_t opcode = 0xE0000000 | uint32_t(op) << 21 | sBit << 20 | 1u << 16 | 4u << 12;
        Shifted b{};
        const uint32_t cIn = (nzcvIn >> 1) & 1;
        if (form == 0) {
            const uint32_t rot = rng() % 16, imm = rng() % 256;
            opcode |= 1u << 25 | rot << 8 | imm;
            // The field counts in steps of two: rot 4 with imm 0xFF rotates by 8 to 0xFF000000,
            // carry 1. Zero is kept apart because a shift by 32 - 0 is undefined.
            const uint32_t value = rot ? (imm >> (2 * rot)) | (imm << (32 - 2 * rot)) : imm;
            b = {value, rot ? value >> 31 : cIn};
        } else if (form == 1) {
            // Zero is drawn more often because its encoding has its own meaning for LSR, ASR and
            // ROR.
            const uint32_t amount = (rng() % 4 == 0) ? 0 : rng() % 32;
            opcode |= amount << 7 | uint32_t(type) << 5 | 2;
            b = refShiftImmediate(type, m, amount, cIn);
        } else {
            // Rs is r3, and bit 4 selects the register shift. Bit 7 has to stay clear, or the
            // opcode would fall among the multiplies and halfword transfers.
            opcode |= 3u << 8 | uint32_t(type) << 5 | 1u << 4 | 2;
            b = refShiftRegister(type, m, rs, cIn);
        }
        const AluResult want = refAlu(op, a, b.value, b.carry, nzcvIn);

        s.reg[1] = a;
        s.reg[2] = m;
        s.reg[3] = rs;
        // A marker value: comparing operations must leave it in r4.
        s.reg[4] = 0xDEADBEEF;
        s.flags = nzcvIn << 28 | garbage;
        const CpuStep step = handlerFor(opcode)(opcode);
        SCOPED_TRACE(testing::Message() << std::hex << "opcode " << opcode << " a " << a << " m " << m << " rs " << rs
                                        << " nzcv " << nzcvIn);
        // The returned step is 2 when a register gives the shift amount, otherwise 1.
        ASSERT_EQ(step, form == 2 ? 2 : 1);
        ASSERT_EQ(s.reg[4], compare ? 0xDEADBEEFu : want.value);
        ASSERT_EQ(s.flags >> 28, sBit ? want.nzcv : nzcvIn);
    }
}

// Checks the 32-bit and long multiplies, with and without accumulate, against wide products cut to
// the result size.
TEST(CpuArmReference, MultipliesMatchTheArmRules) {
    testMachineStart();
    std::mt19937 rng(777);
    for (int i = 0; i < 8000; ++i) {
        const bool isLong = rng() & 1, accumulate = rng() & 1, sBit = rng() & 1, isSigned = rng() & 1;
        const uint32_t rm = edgyValue(rng), rs = edgyValue(rng), lo = edgyValue(rng), hi = edgyValue(rng);
        const uint32_t nzcvIn = rng() % 16;
        // Rm = r1, Rs = r2; MUL/MLA: Rd = r5, Rn = r4; long: RdLo = r4, RdHi = r5.
        uint32_t opcode = 0xE0000090 | uint32_t(accumulate) << 21 | uint32_t(sBit) << 20 | 5u << 16 | 4u << 12 | 2u << 8 | 1;
        if (isLong) opcode |= 1u << 23 | uint32_t(isSigned) << 22;
        s.reg[1] = rm;
        s.reg[2] = rs;
        s.reg[4] = lo;
        s.reg[5] = hi;
        s.flags = nzcvIn << 28 | (rng() & 0x0FFFFFFF);
        const CpuStep step = handlerFor(opcode)(opcode);
        SCOPED_TRACE(testing::Message() << std::hex << "opcode " << opcode << " rm " << rm << " rs " << rs << " lo "
                                        << lo << " hi " << hi);
        ASSERT_EQ(step, 4);
        uint32_t n, z;
        if (isLong) {
            // Unsigned 128-bit arithmetic lets the accumulate wrap without undefined behaviour,
            // and the cut to 64 bits gives the right result for both signs: -1 * 1 plus an
            // accumulator of 1 ends as 0 with Z set.
            unsigned __int128 product = isSigned ? (unsigned __int128)(__int128(int32_t(rm)) * int32_t(rs))
                                                 : (unsigned __int128)(uint64_t(rm) * uint64_t(rs));
            if (accumulate) product += (uint64_t(hi) << 32) | lo;
            const uint64_t want = uint64_t(product);
            ASSERT_EQ(s.reg[4], uint32_t(want));
            ASSERT_EQ(s.reg[5], uint32_t(want >> 32));
            n = uint32_t(want >> 63);
            z = want == 0;
        } else {
            const uint32_t want = uint32_t(uint64_t(rm) * rs + (accumulate ? lo : 0));
            ASSERT_EQ(s.reg[5], want);
            // r4 is only the accumulator here, so it must survive.
            ASSERT_EQ(s.reg[4], lo);
            n = want >> 31;
            z = want == 0;
        }
        // With S set only N and Z change; the reference keeps C and V from the input.
        ASSERT_EQ(s.flags >> 28, sBit ? (n << 3 | z << 2 | (nzcvIn & 3)) : nzcvIn);
    }
}

namespace {

// The bytes of IWRAM 0x03001000..0x030012FF as the reference sees them.
constexpr uint32_t WindowStart = 0x03001000, WindowSize = 0x300;

// A reference copy of a piece of IWRAM. fill gives both sides the same bytes and store changes
// only the copy, so matchesMemory also exposes stray or missing handler writes within the window.
struct Window {
    uint8_t bytes[WindowSize];

    void fill(std::mt19937& rng) {
        for (uint32_t i = 0; i < WindowSize; ++i) bytes[i] = uint8_t(rng());
        std::copy(bytes, bytes + WindowSize, Iwram + (WindowStart & 0x7FFF));
    }
    // There is no range check: callers must keep addresses within the window.
    uint32_t byteAt(uint32_t address) const { return bytes[address - WindowStart]; }
    uint32_t littleEndian(uint32_t address, int size) const {
        uint32_t v = 0;
        // Starts at the highest byte, so bytes 11 22 33 44 in memory order read as 0x44332211.
        for (int i = size - 1; i >= 0; --i) v = v << 8 | byteAt(address + uint32_t(i));
        return v;
    }
    void store(uint32_t address, uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[address - WindowStart + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    bool matchesMemory() const { return std::equal(bytes, bytes + WindowSize, Iwram + (WindowStart & 0x7FFF)); }
};

// An offset register and shift that keep the address inside the window.
void smallShiftedOffset(std::mt19937& rng, int type, uint32_t& rm, uint32_t& amount) {
    // Every case ends with an offset below 0x100; the largest for LSL is 63 << 2 = 252.
    switch (type) {
    case 0: rm = rng() % 64; amount = rng() % 3; break;
    case 1:
    case 2:
        // Amount 0 means 32, which makes the offset 0 for any LSR operand, and for ASR as long as
        // the operand is not negative. Otherwise 0xFFF >> 4 = 255 is the largest.
        amount = (rng() % 3 == 0) ? 0 : 4 + rng() % 5;
        rm = (amount == 0 && type == 1) ? uint32_t(rng()) : rng() % 0x1000;
        break;
    default:
        amount = rng() % 21;
        // Shifting a byte left first lets the rotate bring it back whole. Amount 0 is RRX, which
        // halves a value below 0x200 as long as C is clear.
        rm = amount == 0 ? rng() % 0x200 : (rng() % 0x100) << amount;
        break;
    }
}

}  // namespace

TEST(CpuArmReference, SingleTransfersInEveryAddressingForm) {
    testMachineStart();
    std::mt19937 rng(4242);
    Window w;
    for (int i = 0; i < 6000; ++i) {
        w.fill(rng);
        const uint32_t p = rng() & 1, u = rng() & 1, byte = rng() & 1, wBit = rng() & 1, load = rng() & 1;
        const bool registerForm = rng() & 1;
        const int type = int(rng() % 4);
        // All four alignments occur. With offsets up to 255 the accesses stay between 0x03001001
        // and 0x03001202, or 0x03001000 and 0x03001203 once aligned to words.
        const uint32_t base = 0x03001100 + rng() % 4;
        uint32_t opcode = 0xE4000000 | p << 24 | u << 23 | byte << 22 | wBit << 21 | load << 20 | 1u << 16 | 4u << 12;
        uint32_t offset, rm = 0x55AA55AA;
        if (registerForm) {
            uint32_t amount;
            smallShiftedOffset(rng, type, rm, amount);
            opcode |= 1u << 25 | amount << 7 | uint32_t(type) << 5 | 2;
            // The carry passed as 0 has to agree with the cleared flags set below, or RRX would
            // put a 1 into bit 31 of the offset.
            offset = refShiftImmediate(type, rm, amount, 0).value;
        } else {
            offset = rng() % 0x100;
            opcode |= offset;
        }
        const uint32_t updated = u ? base + offset : base - offset;
        const uint32_t address = p ? updated : base;
        const uint32_t data = uint32_t(rng());
        s.reg[1] = base;
        s.reg[2] = rm;
        s.reg[4] = data;
        s.flags = 0;  // C clear: ROR #0 (RRX) halves the offset register
        s.sliceBreak = 0;
        s.halted = 0;
        const CpuStep step = handlerFor(opcode)(opcode);
        SCOPED_TRACE(testing::Message() << std::hex << "opcode " << opcode << " base " << base << " rm " << rm);
        // Post-indexing writes the base back whatever the W bit says; pre-indexing does so only
        // with W set.
        ASSERT_EQ(s.reg[1], (!p || wBit) ? updated : base);
        ASSERT_EQ(s.reg[2], rm);
        if (load) {
            ASSERT_EQ(step, 3);
            // An unaligned word load reads the aligned word and rotates the addressed byte to the
            // bottom: 0x44332211 at offset 1 gives 0x11443322.
            const uint32_t aligned = w.littleEndian(address & ~3u, 4), turn = 8 * (address & 3);
            const uint32_t want = byte ? w.byteAt(address) : (turn ? (aligned >> turn) | (aligned << (32 - turn)) : aligned);
            ASSERT_EQ(s.reg[4], want);
        } else {
            ASSERT_EQ(step, 2);
            if (byte)
                w.store(address, data & 0xFF, 1);
            else
                w.store(address & ~3u, data, 4);
            // Comparing the whole window also catches a store that touches neighbouring bytes.
            ASSERT_TRUE(w.matchesMemory());
        }
    }
}

TEST(CpuArmReference, HalfwordAndSignedTransfersInEveryAddressingForm) {
    testMachineStart();
    std::mt19937 rng(9191);
    Window w;
    for (int i = 0; i < 6000; ++i) {
        w.fill(rng);
        const uint32_t p = rng() & 1, u = rng() & 1, immediate = rng() & 1, wBit = rng() & 1, load = rng() & 1;
        // Stores use only the halfword kind, since the signed kinds are loads.
        const uint32_t kind = load ? 1 + rng() % 3 : 1;  // 1 halfword, 2 signed byte, 3 signed halfword
        const uint32_t base = 0x03001100 + rng() % 4;
        uint32_t opcode = 0xE0000090 | p << 24 | u << 23 | immediate << 22 | wBit << 21 | load << 20 | 1u << 16 |
                          4u << 12 | kind << 5;
        const uint32_t offset = rng() % 0x100;
        const uint32_t rm = immediate ? 0x55AA55AA : offset;
        // The immediate is split into two nibbles, in bits 11..8 and 3..0: 0xAB becomes 0xA0B. The
        // register form names r2 instead.
        opcode |= immediate ? ((offset & 0xF0) << 4 | (offset & 0xF)) : 2;
        const uint32_t updated = u ? base + offset : base - offset;
        const uint32_t address = p ? updated : base;
        const uint32_t data = uint32_t(rng());
        s.reg[1] = base;
        s.reg[2] = rm;
        s.reg[4] = data;
        s.sliceBreak = 0;
        const CpuStep step = handlerFor(opcode)(opcode);
        SCOPED_TRACE(testing::Message() << std::hex << "opcode " << opcode << " base " << base);
        ASSERT_EQ(s.reg[1], (!p || wBit) ? updated : base);
        if (load) {
            ASSERT_EQ(step, 3);
            // At an odd address the unsigned load rotates this aligned halfword by 8, so 0x2211
            // gives 0x11000022, while the signed halfword load behaves like a signed byte load
            // from that address.
            const uint32_t h = w.littleEndian(address & ~1u, 2);
            uint32_t want;
            if (kind == 1)
                want = (address & 1) ? (h >> 8) | (h << 24) : h;
            else if (kind == 2 || (address & 1))
                want = uint32_t(int32_t(int8_t(w.byteAt(address))));
            else
                want = uint32_t(int32_t(int16_t(h)));
            ASSERT_EQ(s.reg[4], want);
        } else {
            ASSERT_EQ(step, 4);
            w.store(address & ~1u, data & 0xFFFF, 2);
            ASSERT_TRUE(w.matchesMemory());
        }
    }
}

namespace {

// Register r as the S bit's User bank names it, in the record as it stands.
uint32_t& userRegister(uint32_t r) {
    // Returns a reference to the live storage, so callers can write through it and compare
    // addresses to tell whether two names mean the same register.
    const bool fiq = s.mode == ModeFiq, userOrSystem = s.mode == ModeUser || s.mode == ModeSystem;
    if (fiq && r >= 8 && r <= 12) return s.fiqBank[r - 8];
    if (!userOrSystem && r == 13) return s.r13Usr;
    if (!userOrSystem && r == 14) return s.r14Usr;
    return s.reg[r];
}

void randomRegisterFile(std::mt19937& rng, uint32_t mode) {
    testMachineStart();
    cpuSwitchBank(mode);
    s.mode = mode;
    // The leading digit tells the register number, so a mix-up shows in the failing value. Filling
    // after the bank switch makes these the values the chosen mode sees.
    for (uint32_t r = 0; r < 15; ++r) s.reg[r] = 0x1000 * r + (rng() & 0xFFF);
    for (uint32_t& r : s.fiqBank) r = 0xF000 + (rng() & 0xFFF);
    s.r13Usr = 0xD000 + (rng() & 0xFFF);
    s.r14Usr = 0xE000 + (rng() & 0xFFF);
    s.reg[15] = 0x03002008;
}

}  // namespace

// Works the transfer out on the live record and the window copy, saves that as the expectation,
// restores the record and lets the handler do the same work.
TEST(CpuArmReference, BlockTransfersInEveryForm) {
    std::mt19937 rng(2718);
    static const uint32_t modes[] = {ModeSystem, ModeUser, ModeIrq, ModeFiq, ModeSupervisor};
    Window w;
    for (int i = 0; i < 6000; ++i) {
        const uint32_t p = rng() & 1, u = rng() & 1, sBit = rng() & 1, wBit = rng() & 1, load = rng() & 1;
        // r15 is left out as a base.
        const uint32_t rn = rng() % 15;
        uint32_t list = rng() & 0xFFFF;
        if (rng() % 8 == 0) list = 0;
        if (rng() % 4 == 0) list &= 1u << (rng() % 16) | 1u << (rng() % 16);  // short lists
        if (load) list &= 0x7FFF;  // loads of r15 jump: covered by the instruction table
        randomRegisterFile(rng, modes[rng() % 5]);
        w.fill(rng);
        const uint32_t base = 0x03001100 + rng() % 4;
        s.reg[rn] = base;
        const uint32_t opcode = 0xE8000000 | p << 24 | u << 23 | sBit << 22 | wBit << 21 | load << 20 | rn << 16 | list;
        SCOPED_TRACE(testing::Message() << std::hex << "opcode " << opcode << " mode " << s.mode);

        // The expectation, worked out on the record itself, which is then put back.
        const CpuStateRecord before = s;
        uint32_t n = 0;
        for (uint32_t r = 0; r < 16; ++r) n += (list >> r) & 1;
        // Registers go to ascending addresses in every form, so only the lowest address depends on
        // P and U. Three registers from 0x03001100 start at 0x030010F4 for DB and at 0x030010F8
        // for DA.
        const uint32_t lowest = u ? (p ? base + 4 : base) : (p ? base - 4 * n : base - 4 * n + 4);
        const uint32_t final = u ? base + 4 * n : base - 4 * n;
        // STMDB without S is expected to store the old base wherever it stands in the list.
        const bool inlinePush = !load && p && !u && !sBit;
        // The register transferred first: the lowest for IA/IB, the highest for DA/DB.
        uint32_t first = 16;
        // Going up, the first hit sticks; going down, each later hit replaces it. A list of r1, r3
        // and r7 gives 1 going up and 7 going down.
        for (uint32_t r = 0; r < 16; ++r)
            if (((list >> r) & 1) && (!u || first == 16)) first = r;
        uint32_t slot = 0;
        int cycles = 2 + int(n);
        if (load) {
            for (uint32_t r = 0; r < 16; ++r)
                if ((list >> r) & 1) (sBit ? userRegister(r) : s.reg[r]) = w.littleEndian((lowest + 4 * slot++) & ~3u, 4);
            // A loaded base wins over the write-back, and an empty list moves nothing. The test is
            // by register number, so with S it holds even when the load went to a User copy.
            if (wBit && n && !((list >> rn) & 1)) s.reg[rn] = final;
            if (sBit && wBit) cycles += 2;
        } else {
            for (uint32_t r = 0; r < 16; ++r)
                if ((list >> r) & 1) {
                    // r15 is stored 4 beyond the value in the record, here 0x0300200C.
                    uint32_t value = r == 15 ? s.reg[15] + 4 : sBit ? userRegister(r) : s.reg[r];
                    // A base stored after the write-back shows the final value.
                    const bool storedAfterWriteBack = wBit && !inlinePush && r != first;
                    // Addresses are compared because, with S in a banked mode, the User register
                    // of the same number can be separate storage; that one keeps its own value.
                    if (&(sBit ? userRegister(r) : s.reg[r]) == &s.reg[rn] && storedAfterWriteBack) value = final;
                    w.store((lowest + 4 * slot++) & ~3u, value, 4);
                }
            if (wBit && n) s.reg[rn] = final;
        }
        // The restore must come before the handler runs, or it would start from registers that are
        // already updated.
        const CpuStateRecord want = s;
        s = before;

        const CpuStep step = handlerFor(opcode)(opcode);
        ASSERT_EQ(step, cycles);
        for (uint32_t r = 0; r < 16; ++r) ASSERT_EQ(s.reg[r], want.reg[r]) << "r" << r;
        // The banked copies are checked too, so an S-bit transfer that reaches the wrong bank
        // fails even when the visible registers match.
        for (uint32_t k = 0; k < 5; ++k) ASSERT_EQ(s.fiqBank[k], want.fiqBank[k]) << "fiq bank " << k;
        ASSERT_EQ(s.r13Usr, want.r13Usr);
        ASSERT_EQ(s.r14Usr, want.r14Usr);
        // This runs for loads as well, which must leave the window unchanged.
        ASSERT_TRUE(w.matchesMemory());
    }
}
