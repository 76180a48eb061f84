@ The shared counting interrupt handler.
    .include "counting_irq.inc"
