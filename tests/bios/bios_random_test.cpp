// Random headers, streams, records and register values for the services
// done directly: each call must finish, stay inside emulated memory (the
// sanitizer build watches the host side), never write the BIOS area or the
// cartridge, and change no register beyond the ones it documents.
#include <bit>
#include <cstring>

#include "bios/builtin_bios.h"
#include "bios/bios_fixture.h"

namespace {

constexpr uint32_t EwramWindow = 0x02000000, RomWindow = 0x08000000, WindowSize = 0x2000;

// xorshift32: cheap enough to refill the windows for every call, also in
// the unoptimised sanitizer build.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed) {}
    uint32_t word() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t below(uint32_t n) { return word() % n; }
};

// Addresses a program could hand over: inside the filled windows, in every
// other memory, in the refused areas, or anything at all.
uint32_t pickAddress(Rng& r) {
    static const uint32_t bases[] = {EwramWindow, RomWindow, 0x03007F00, 0x05000000, 0x06000000, 0x06017F00,
                                     0x07000000, 0x04000000, 0x00000000, 0x00003F00, 0x01000000, 0x0E000000,
                                     0x0D000000, 0x0CFFFF00, 0x0FFFFF00, 0xFFFFFF00};
    switch (r.below(8)) {
    case 0: return r.word();
    case 1: return bases[r.below(std::size(bases))] + r.below(0x100);
    default: return (r.below(2) ? EwramWindow : RomWindow) + r.below(WindowSize);
    }
}

// Compressed-data header at the source: mostly sizes that keep the run short.
uint32_t pickHeader(Rng& r) {
    uint32_t size;
    switch (r.below(10)) {
    case 0: size = r.word() & 0x3FFFF; break;
    case 1: size = r.below(4); break;
    default: size = r.below(0x800); break;
    }
    return size << 8 | (r.word() & 0xFF);
}

const uint32_t Services[] = {0x01, 0x08, 0x0D, 0x0A, 0x0B, 0x0C, 0x0E, 0x0F, 0x10, 0x11, 0x12,
                             0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1F, 0x2A, 0xFF};

bool changesR0(uint32_t number) { return number == 0x08 || number == 0x0A || number == 0x0D || number == 0x1F; }

}  // namespace

TEST(BiosRandomInput, ServicesFinishAndStayInBounds) {
    Rng r(0x5EED1234);
    testMachineStart();
    std::vector<uint8_t> rom(WindowSize);
    for (int iteration = 0; iteration < 10000; ++iteration) {
        SCOPED_TRACE(iteration);
        if (iteration % 64 == 0) testMachineStart();
        for (uint32_t i = 0; i < WindowSize; i += 4) {
            memStoreHost32(Ewram + i, r.word());
            memStoreHost32(RomBuffer + i, r.word());
        }
        std::memcpy(rom.data(), RomBuffer, WindowSize);
        const uint32_t number = Services[r.below(std::size(Services))];
        uint32_t regs[4] = {pickAddress(r), pickAddress(r), r.word(), r.word()};
        if (number >= 0x11 && number <= 0x18) {
            // Mostly a source in a window, with a header that keeps the run short.
            if (r.below(4)) regs[0] = (r.below(2) ? EwramWindow : RomWindow) + r.below(WindowSize - 4);
            // A word read at an unaligned address is the aligned word rotated right.
            const uint32_t shift = 8 * (regs[0] & 3), base = regs[0] & ~3u;
            const uint32_t header = std::rotl(pickHeader(r), static_cast<int>(shift));
            if (base >= RomWindow && base < RomWindow + WindowSize) {
                std::memcpy(RomBuffer + (base - RomWindow), &header, 4);
                std::memcpy(rom.data() + (base - RomWindow), &header, 4);
            } else if (base >= EwramWindow && base < EwramWindow + WindowSize) {
                memWrite32(base, header);
            }
        }
        if (number == 0x10) {
            // A record with a length of at most 0xFFF bytes and a valid width mostly.
            regs[2] = EwramWindow + r.below(WindowSize - 8);
            const uint8_t widths[] = {1, 2, 4, 8, 0, 3};
            memWrite16(regs[2], r.word() & 0xFFF);
            memWrite8(regs[2] + 2, widths[r.below(std::size(widths))]);
            memWrite8(regs[2] + 3, r.below(40));
        }
        if (number == 0x0E || number == 0x0F) regs[2] = r.below(3) ? r.below(64) : r.word() | 0x80000000;
        if (number == 0x01) regs[0] &= 0x3F;  // the register reset is covered by its own tests
        for (int i = 0; i < 4; ++i) CpuState.reg[i] = regs[i];
        for (int i = 4; i < 15; ++i) CpuState.reg[i] = 0x1000 * i;
        CpuState.reg[15] = 0x08000108;
        const uint32_t flags = CpuState.flags, mode = CpuState.mode;

        swiDispatch(number);

        for (int i = changesR0(number) ? 1 : 0; i < 4; ++i) ASSERT_EQ(CpuState.reg[i], regs[i]) << number;
        for (int i = 4; i < 15; ++i) ASSERT_EQ(CpuState.reg[i], 0x1000u * i) << number;
        ASSERT_EQ(CpuState.reg[15], 0x08000108u);
        ASSERT_EQ(CpuState.flags, flags);
        ASSERT_EQ(CpuState.mode, mode);
        ASSERT_EQ(std::memcmp(BiosArea, BuiltinBios, BuiltinBiosSize), 0) << number;
        ASSERT_EQ(std::memcmp(RomBuffer, rom.data(), WindowSize), 0) << number;
    }
}

TEST(BiosRandomInput, LargestSizesFinish) {
    // Every decoder with the largest size a header can give, on a stream of
    // 0xFF bytes: all references, all runs, a tree whose every child is a leaf.
    testMachineStart();
    CpuState.reg[15] = 0x08000108;
    std::memset(RomBuffer + 4, 0xFF, 0x40000);
    memStoreHost32(RomBuffer, 0xFFFFFF10);
    for (uint32_t number = 0x11; number <= 0x18; ++number) {
        SCOPED_TRACE(number);
        std::memset(Ewram, 0, EwramSize);
        CpuState.reg[0] = RomWindow;
        CpuState.reg[1] = 0x02000000;
        swiDispatch(number);
        EXPECT_EQ(CpuState.reg[0], RomWindow);
        // The runs of 0xFF fill all of EWRAM, which repeats every 256 KB.
        if (number == 0x14) {
            for (uint32_t a = 0x02000000; a < 0x02040000; a += 0x100) ASSERT_EQ(memRead8(a), 0xFFu) << std::hex << a;
        }
    }
}
