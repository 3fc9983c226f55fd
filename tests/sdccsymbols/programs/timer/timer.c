/*
 * A timer example that uses many kinds of variable: an interrupt handler on register bank 1, a
 * 64-bit tick counter, a function pointer, a two-dimensional array, nested blocks that shadow a
 * local, and a reentrant loop that fills a float history in external RAM.
 */
#include <stdbool.h>
#include <stdint.h>

volatile long long ticks;
volatile bool overflowed;
uint8_t grid[2][3];
int (*handler)(int);
__code const char *__xdata *names;
const uint16_t limits[] = {10, 200, 3000};
__xdata float history[4];

void timer0_isr(void) __interrupt(1) __using(1)
{
  ticks++;
  /* The low byte of ticks wraps to zero once every 256 interrupts, and only then is overflowed
     set. */
  if ((uint8_t)ticks == 0)
    overflowed = true;
}

static int twice(int value)
{
  return value * 2;
}

int shadowing(int value)
{
  int result = value;
  {
    int result = value + 1;
    grid[0][1] = (uint8_t)result;
  }
  {
    __xdata int inner = value - 1;
    grid[1][2] = (uint8_t)inner;
  }
  return result;
}

long accumulate(uint8_t rounds) __reentrant
{
  long sum = 0;
  uint8_t r;
  for (r = 0; r < rounds; r++) {
    /* r % 3 cycles through the three limits, and r & 3 keeps the history index within 0..3. For
       example, five rounds add 10+200+3000+10+200 = 3420. */
    sum += limits[r % 3];
    history[r & 3] = (float)sum / 2.0f;
  }
  return sum;
}

void main(void)
{
  handler = twice;
  names = 0;
  grid[1][0] = (uint8_t)handler(3);
  grid[0][0] = (uint8_t)shadowing(grid[1][0]);
  ticks = accumulate(5);
  for (;;) {
  }
}
