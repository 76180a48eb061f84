// The four timers, advanced at every slice end by the cycles the slice took.
#include "bus/timers.h"

#include "bus/io.h"
#include "cpu/cpu_state.h"
#include "sound/sound.h"
#include "sound/sound_unit.h"

const uint32_t PrescalerTable[4] = {1, 64, 256, 1024};
uint32_t timerRemainder[4];

namespace {

CpuStateRecord& S = CpuState;

constexpr int counterWord(int timer) { return Shadow::TM0COUNT + 2 * timer; }
constexpr int controlWord(int timer) { return Shadow::TM0CNT_H + 2 * timer; }

void timerOverflowed(int timer, uint32_t control) {
    if (timer < 2) fifoTimerHook(timer);
    if (control & 0x40) ioRaiseInterrupt(0x08u << timer);
}

}  // namespace

void timerUpdate() {
    if (S.stopped) return;
    const uint32_t elapsed = S.sliceCycles > 0 ? static_cast<uint32_t>(S.sliceCycles) : 0;
    // The sound unit runs on the same clock; a FIFO step below catches it up first.
    soundUnitElapse(elapsed);
    uint32_t overflowed = 0;
    for (int n = 0; n < 4; ++n) {
        if (!S.timerRunning[n]) continue;
        const uint32_t control = S.IoShadow[controlWord(n)];
        uint32_t counter = S.IoShadow[counterWord(n)];
        if (n > 0 && (control & 4)) {
            // Count-up: steps only when the timer before it overflowed in this update.
            if (overflowed & (1u << (n - 1))) {
                counter = (counter + 1) & 0xFFFF;
                if (counter == 0) {
                    overflowed |= 1u << n;
                    counter = timerReload[n];
                    timerOverflowed(n, control);
                }
                ioStore(counterWord(n), counter);
            }
            S.timerCycles[n] = S.timerRunning[n - 1] ? S.timerCycles[n - 1] : 960;
        } else {
            // Only a running timer that no control write started (a loaded state) has none.
            const uint32_t prescale = timerPrescale[n] ? timerPrescale[n] : 1;
            const uint32_t cycles = elapsed + timerRemainder[n];
            uint32_t c = counter + cycles / prescale;
            timerRemainder[n] = cycles % prescale;
            if (c > 0xFFFF) {
                overflowed |= 1u << n;
                // A slice can pass more than one period (the slice in which the
                // timer started, or a period shorter than an instruction): one
                // overflow is recognised, and the counter stays in phase.
                const uint32_t reload = timerReload[n] & 0xFFFF;
                c = reload + (c - 0x10000) % (0x10000 - reload);
                timerOverflowed(n, control);
            }
            counter = c & 0xFFFF;
            ioStore(counterWord(n), counter);
            S.timerCycles[n] = static_cast<int32_t>((0x10000 - counter) * prescale - timerRemainder[n]);
        }
    }
}

void timerControlWrite(int n, uint32_t value) {
    const uint32_t prescale = PrescalerTable[value & 3];
    if (prescale != timerPrescale[n]) timerRemainder[n] = 0;
    timerPrescale[n] = prescale;
    S.timerCycles[n] = static_cast<int32_t>(prescale);
    if (!S.timerRunning[n] && (value & 0x80)) {
        ioStore(counterWord(n), timerReload[n]);
        timerRemainder[n] = 0;
        S.timerCycles[n] = static_cast<int32_t>((0x10000 - timerReload[n]) * prescale);
        if (n >= 1 && (value & 4)) S.timerCycles[n] = S.timerCycles[n - 1];
    }
    S.timerRunning[n] = (value & 0x80) ? 1 : 0;
    // Timer 0 has no timer before it to count: its count-up bit does not exist.
    ioStore(controlWord(n), value & (n == 0 ? 0x00C3 : 0x00C7));
}
