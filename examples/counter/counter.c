/* A small program to debug: counts, fills a table in internal RAM and
 * external data, and loops forever. Build: see build.sh. */
#include <8051.h>

__xdata unsigned char samples[16];
__data unsigned char total;
unsigned int ticks;

static unsigned char scale(unsigned char v) { return (unsigned char)(v * 3 + 1); }

void accumulate(unsigned char i) {
  samples[i] = scale(i);
  total += samples[i];
}

void main(void) {
  unsigned char i;
  for (;;) {
    for (i = 0; i < 16; i++) accumulate(i);
    ticks++;
    P1 = (unsigned char)ticks;
  }
}
