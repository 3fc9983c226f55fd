/* End-to-end program for the simulated ICE: fills internal RAM, indirect RAM,
   external data and a port with values a test can predict, calls checkpoint()
   at the fixed code address 0x0800, then counts forever. */
#include <stdint.h>
#include <8051.h>

__xdata __at(0x0100) uint8_t squares[16];
__idata __at(0x90) uint8_t upper[8];
__data __at(0x30) uint8_t fib[10];
__xdata __at(0x0200) volatile uint16_t counter;

void checkpoint(void);

/* checkpoint() sits alone at 0x0800 so that a breakpoint can name it. */
static void checkpoint_placement(void) __naked {
  __asm
    .area CHECKPOINT (ABS,CODE)
    .org 0x0800
_checkpoint::
    ret
    .area CSEG (CODE)
  __endasm;
}

void main(void) {
  uint8_t i;
  for (i = 0; i < 16; ++i) squares[i] = i * i;
  fib[0] = 0;
  fib[1] = 1;
  for (i = 2; i < 10; ++i) fib[i] = fib[i - 1] + fib[i - 2];
  for (i = 0; i < 8; ++i) upper[i] = 0xA0 + i;
  P1 = 0x5A;
  counter = 0;
  checkpoint();
  for (;;) ++counter;
}
