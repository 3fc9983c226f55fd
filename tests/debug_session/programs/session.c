/* Program debugged by the end-to-end session tests. Its routines sit at fixed
   code addresses so that breakpoints can name them:
     0x0400 tick()     counts its calls in `passes` (data 0x30)
     0x0410 stage_a()  sets `stage` (data 0x31) to 1
     0x0420 stage_b()  sets `stage` to 2
     0x0430 stage_c()  sets `stage` to 3
     0x0500 spin()     an endless one-instruction loop (sjmp to itself)
   main() runs the three stages, calls tick() ten times while writing a trail
   into external data, and ends in spin(). */
#include <stdint.h>

#define TICKS 10

__data __at(0x30) volatile uint8_t passes;
__data __at(0x31) volatile uint8_t stage;
__xdata __at(0x0100) volatile uint8_t trail[TICKS];

void tick(void);
void stage_a(void);
void stage_b(void);
void stage_c(void);
void spin(void);

static void fixed_routines(void) __naked {
  __asm
    .area FIXED (ABS,CODE)
    .org 0x0400
_tick::
    inc 0x30
    ret
    .org 0x0410
_stage_a::
    mov 0x31,#1
    ret
    .org 0x0420
_stage_b::
    mov 0x31,#2
    ret
    .org 0x0430
_stage_c::
    mov 0x31,#3
    ret
    .org 0x0500
_spin::
    sjmp _spin
    .area CSEG (CODE)
  __endasm;
}

void main(void) {
  uint8_t i;
  passes = 0;
  stage = 0;
  stage_a();
  stage_b();
  stage_c();
  for (i = 0; i < TICKS; ++i) {
    trail[i] = (uint8_t)(0x40 + i);
    tick();
  }
  spin();
}
