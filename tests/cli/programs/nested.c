/* Line stepping and the call stack at the debug prompt: calls three deep, a
 * long loop that calls a small function on every pass, and a recursive
 * function. The counters sit at fixed addresses so that the tests read them
 * by address. */
#include <8051.h>

__data __at(0x30) volatile unsigned char rounds;
__data __at(0x31) volatile unsigned int bumps;
__data __at(0x33) volatile unsigned char deepest;
__xdata unsigned char trail[8];

void bump(void) {
  bumps++;
}

unsigned char leaf(unsigned char v) {
  trail[v & 7] = v;
  return (unsigned char)(v + 1);
}

unsigned char middle(unsigned char v) {
  unsigned char r = leaf(v);
  return (unsigned char)(r * 2);
}

unsigned char outer(unsigned char v) {
  unsigned char r = middle(v);
  return (unsigned char)(r + 3);
}

void long_loop(void) {
  unsigned int i;
  for (i = 0; i < 20000; i++) bump();
}

unsigned char countdown(unsigned char n) __reentrant {
  if (n == 0) return 0;
  deepest = n;
  return (unsigned char)(countdown(n - 1) + 1);
}

void main(void) {
  for (;;) {
    rounds++;
    P1 = outer(rounds);
    long_loop();
    P1 = countdown(3);
  }
}
