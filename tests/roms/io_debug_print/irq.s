@ The shared counting interrupt handler (VBlank interrupts in RESULT[2]).
    .include "counting_irq.inc"
