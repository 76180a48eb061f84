// Fuzz target: the renderer's state. The input sets the display registers
// through the I/O dispatcher and fills palette, VRAM and OAM; one frame of
// an idle cartridge then draws every line in every mode the state selects,
// each line also drawn by the frozen reference renderer of the tests: a
// line that differs from it stops the run.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "fuzz_support.h"
#include "video/reference/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t idle[4] = {0xFE, 0xFF, 0xFF, 0xEA};  // b .
    fuzzLoadImage(idle, sizeof idle);
    FuzzInput in{data, size};
    // The display registers 0x000 to 0x054; DISPSTAT (0x004) and VCOUNT keep the clock's values.
    for (uint32_t offset = 0; offset <= 0x54; offset += 2)
        if (offset != 0x004 && offset != 0x006) ioWrite16(offset, in.half());
    for (uint32_t i = 0; i < PaletteSize && !in.done(); ++i) PaletteRam[i] = static_cast<uint8_t>(in.byte());
    for (uint32_t i = 0; i < OamSize && !in.done(); ++i) Oam[i] = static_cast<uint8_t>(in.byte());
    const size_t rest = size - in.pos;
    std::memcpy(Vram, data + in.pos, rest < 0x18000 ? rest : 0x18000);
    refAttach();
    CpuState.stopRequest = 0;
    cpuRunSlices(CpuState, 2 * 228 + 4);  // a little more than one frame
    refDetach();
    const RefReport report = refReport();
    if (report.differing != 0) {
        std::fprintf(stderr, "fuzz_render: the picture differs from the reference renderer's: %s\n", report.first.c_str());
        std::abort();
    }
    return 0;
}
