// The device paths on their own: a halted machine (slice ends driving the
// scanline clock and two running timers, nothing executed), DMA throughput,
// and I/O register writes.
#include <chrono>
#include <cstdio>

#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "cpu/cpu_run.h"
#include "video/renderer.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    if (!memStartup()) return 1;
    cpuInitCondTable();
    videoBuildColourTable();
    resetMachine();
    CpuState.frameSkip = 0;

    // Halted with interrupts off: every slice is a jump to the next event.
    ioWrite16(0x100, 0xFF00);
    ioWrite16(0x102, 0x0080);  // timer 0 overflows every 256 cycles
    ioWrite16(0x106, 0x0084);  // timer 1 counts them
    ioWrite16(0x004, 0x0018);
    CpuState.irqEnabled = 0;
    CpuState.halted = 1;
    const uint32_t frames = 2000;
    auto start = std::chrono::steady_clock::now();
    uint64_t slices = 0;
    uint64_t cycles = 0;
    while (cycles < uint64_t(frames) * 228 * 1232) {
        slices += cpuRunSlices(CpuState, 1);
        cycles += uint32_t(CpuState.sliceCycles);
    }
    double t = seconds(start);
    std::printf("halted machine: %u frames in %.3f s = %.0f frames/s (%.1f ns per slice end, %llu slices)\n", frames,
                t, frames / t, t * 1e9 / double(slices), static_cast<unsigned long long>(slices));

    resetMachine();
    const uint32_t runs = 2000;
    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < runs; ++i) {
        memWrite32(0x040000D4, 0x02000000);
        memWrite32(0x040000D8, 0x02020000);
        ioWrite16(0x0DC, 0x2000);
        ioWrite16(0x0DE, 0x8400);  // 8192 words, EWRAM to EWRAM
    }
    t = seconds(start);
    std::printf("DMA: %.1f million words/s (%.2f ns per word)\n", runs * 8192.0 / t / 1e6, t * 1e9 / (runs * 8192.0));

    const uint32_t writes = 20000000;
    start = std::chrono::steady_clock::now();
    for (uint32_t i = 0; i < writes; ++i) {
        ioWrite16(0x010 + ((i & 7) << 1), i);  // scroll registers
        ioWrite16(0x202, 0);                   // IF acknowledge
    }
    t = seconds(start);
    std::printf("ioWrite16: %.2f ns per write\n", t * 1e9 / (2.0 * writes));
    return 0;
}
