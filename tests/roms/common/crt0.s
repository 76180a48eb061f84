@ Start-up of the C test cartridges: copies initialised data to IWRAM, clears
@ the zeroed data, and calls main in THUMB state. When main returns, the
@ cartridge stops in an endless loop.
    .syntax unified
    .section .text.start, "ax"
    .arm
    .global _start
_start:
    b       1f
    .space  0xBC                    @ room for a cartridge header
1:  ldr     r0, =__data_load
    ldr     r1, =__data_start
    ldr     r2, =__data_end
2:  cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     2b
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
    mov     r3, #0
3:  cmp     r1, r2
    strlo   r3, [r1], #4
    blo     3b
    ldr     r0, =main
    mov     lr, pc
    bx      r0
4:  b       4b
    .pool
