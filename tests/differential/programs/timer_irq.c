/* Interrupts: timer 0 (mode 1, low priority) re-armed by its handler while
   stopped; timer 1 (high priority) raised by software inside the timer 0
   handler so it nests; external interrupt 0 raised by software (edge mode).
   The order of handler entries and exits is logged to external data.
   Running timers are never read or written and no interrupt is entered
   while another timer runs on: the program depends on overflow instants
   only, not on where inside an instruction a tick falls nor on the cycles
   an interrupt entry takes. */
#include <stdint.h>
#include <8051.h>

#define LOG ((__xdata uint8_t *)0x0400)
#define DONE (*(__xdata uint8_t *)0xFFF0)
#define RELOAD_HIGH 0xFF
#define RELOAD_LOW 0x40 /* overflow after 192 machine cycles */

volatile uint8_t t0count, t1count, x0count, n;
volatile uint8_t work;

static void log1(uint8_t v) { LOG[n++] = v; }

void ext0_isr(void) __interrupt(0) {
  x0count++;
  log1(0xE0);
}

void timer0_isr(void) __interrupt(1) __using(1) {
  uint8_t i;
  TR0 = 0;
  TH0 = RELOAD_HIGH;
  TL0 = RELOAD_LOW;
  log1(0x10 | (t0count & 0x0F));
  t0count++;
  if ((t0count & 1) == 0) TF1 = 1;
  for (i = 0; i < 12; i++) work += i;
  log1(0x1F);
  TR0 = 1;
}

void timer1_isr(void) __interrupt(3) __using(2) {
  t1count++;
  log1(0x30 | (t1count & 0x0F));
}

void main(void) {
  n = 0;
  TMOD = 0x11; /* both timers mode 1 */
  TH0 = RELOAD_HIGH;
  TL0 = RELOAD_LOW;
  PT1 = 1;
  ET0 = 1;
  ET1 = 1;
  IT0 = 1;
  EX0 = 1;
  EA = 1;
  IE0 = 1; /* taken before timer 0 runs */
  TR0 = 1;
  while (t0count < 8) {
    work ^= t0count;
  }
  EA = 0;
  TR0 = 0;
  log1(t0count);
  log1(t1count);
  log1(x0count);
  DONE = 0x5A;
  while (1) {
  }
}
