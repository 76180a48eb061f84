// The one record of the emulated processor: registers and banks, the split
// status register, the pacing words of the execution loop, the I/O shadow
// words and the region table; plus the mode-change operations.
#pragma once

#include <atomic>
#include <cstdint>

// One entry of the fetch and fast-load table: host address of an emulated
// address a in this 16 MB region is base + (a AND mask).
struct RegionEntry {
    uint8_t* base;
    uint32_t mask;
};

// A word that the user-interface and emulation threads share: stores release
// and loads acquire what was written before them; a copy of the record
// copies the value.
struct SharedWord {
    std::atomic<uint32_t> word{0};
    SharedWord() = default;
    SharedWord(const SharedWord& other) : word(other.word.load(std::memory_order_relaxed)) {}
    SharedWord& operator=(const SharedWord& other) { return *this = uint32_t(other); }
    SharedWord& operator=(uint32_t value) {
        word.store(value, std::memory_order_release);
        return *this;
    }
    SharedWord& operator|=(uint32_t bits) {
        word.fetch_or(bits, std::memory_order_acq_rel);
        return *this;
    }
    SharedWord& operator&=(uint32_t bits) {
        word.fetch_and(bits, std::memory_order_acq_rel);
        return *this;
    }
    operator uint32_t() const { return word.load(std::memory_order_acquire); }
};

// Word numbers of the I/O shadow (one word per register, as last written).
namespace Shadow {
enum : int {
    DISPCNT = 0, DISPSTAT, VCOUNT,
    BG0CNT, BG1CNT, BG2CNT, BG3CNT,
    BG0HOFS, BG0VOFS, BG1HOFS, BG1VOFS, BG2HOFS, BG2VOFS, BG3HOFS, BG3VOFS,
    BG2PA, BG2PB, BG2PC, BG2PD,
    BG2X_L, BG2X_H, BG2Y_L, BG2Y_H,
    BG3PA, BG3PB, BG3PC, BG3PD,
    BG3X_L, BG3X_H, BG3Y_L, BG3Y_H,
    WIN0H, WIN1H, WIN0V, WIN1V,
    WININ, WINOUT, MOSAIC, BLDCNT, BLDALPHA, BLDY,
    DMA0SAD_L, DMA0SAD_H, DMA0DAD_L, DMA0DAD_H, DMA0CNT_L, DMA0CNT_H,
    DMA1SAD_L, DMA1SAD_H, DMA1DAD_L, DMA1DAD_H, DMA1CNT_L, DMA1CNT_H,
    DMA2SAD_L, DMA2SAD_H, DMA2DAD_L, DMA2DAD_H, DMA2CNT_L, DMA2CNT_H,
    DMA3SAD_L, DMA3SAD_H, DMA3DAD_L, DMA3DAD_H, DMA3CNT_L, DMA3CNT_H,
    TM0COUNT, TM0CNT_H, TM1COUNT, TM1CNT_H, TM2COUNT, TM2CNT_H, TM3COUNT, TM3CNT_H,
    KEYINPUT,
    IE, IF, IME,
    Count
};
}

// Processor mode numbers.
enum : uint32_t {
    ModeUser = 0x10, ModeFiq = 0x11, ModeIrq = 0x12, ModeSupervisor = 0x13,
    ModeAbort = 0x17, ModeUndefined = 0x1B, ModeSystem = 0x1F
};

// The fields keep the order of the record's definition; a saved state
// carries everything from reg through the interrupt words.
struct CpuStateRecord {
    uint32_t reg[16];
    uint32_t cpsrImage;  // only its F bit is live between assemblies
    uint32_t spsr;       // working copy of the current mode's SPSR
    uint32_t r13Irq, r14Irq, spsrIrq;
    uint32_t r13Usr, r14Usr;
    uint32_t r13Svc, r14Svc, spsrSvc;
    uint32_t r13Abt, r14Abt, spsrAbt;
    uint32_t r13Und, r14Und, spsrUnd;
    uint32_t fiqBank[5];
    uint32_t r13Fiq, r14Fiq, spsrFiq;
    uint32_t flags;  // N Z C V in bits 31..28; the low bits mean nothing
    uint32_t mode;
    uint32_t sliceBreak;  // 0 nothing, 1 a DMA ran, 2 an interrupt became acceptable
    uint8_t armState;     // 1 ARM, 0 THUMB
    uint8_t irqEnabled;
    uint8_t halted;
    uint8_t stopped;
    uint8_t timerRunning[4];
    int32_t sliceCycles;
    int32_t lineCycles;
    int32_t timerCycles[4];
    union {
        uint32_t IoShadow[Shadow::Count];
        struct {
            uint32_t ioShadowRegisters[Shadow::IE];
            uint32_t regIE, regIF, regIME;
        };
    };
    // frameSkip, pressedKeys and stopRequest are written by the user-interface
    // thread while the loop runs.
    SharedWord frameSkip;
    uint32_t frameSkipCount;
    SharedWord pressedKeys;
    SharedWord stopRequest;  // 0 run, 1 asked to stop, 2 the loop has returned
    uint8_t* irqVectorHost;
    uint8_t* fetchExchange;
    uint8_t condTable[256];
    RegionEntry RegionTable[256];
};

extern CpuStateRecord CpuState;

// Number of set bits of each byte value, filled at every machine reset.
extern uint8_t regCountTable[256];

// Copies the constant condition table into the record (start-up).
void cpuInitCondTable();

void cpuAssembleCpsr();
void cpuSpreadCpsr(int checkIrq);
void cpuSwitchBank(uint32_t newMode);
void cpuSwitchMode(uint32_t newMode, int enter, int checkIrq);
void cpuRestoreCpsr();
void cpuEnterSwiException();
// Interrupt entry, run by the slice end once the acceptance test passed.
void cpuEnterIrq();
// Clears registers, banks and status and sets the start state (System mode,
// ARM, next instruction at 0x08000000); part of the machine reset.
void cpuReset();
