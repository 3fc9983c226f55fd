/*
 * Three small functions for the SDCC example: a recursive reentrant sum of 1..n, an average over
 * external RAM that counts its calls, and |x|+|y| of a point.
 */
#include "shapes.h"

static uint8_t calls;

long sum_reentrant(uint8_t n) __reentrant
{
  long below;
  if (n == 0)
    return 0;
  below = sum_reentrant(n - 1);
  return below + n;
}

float average(__xdata uint16_t *values, uint8_t count)
{
  float sum = 0.0f;
  uint8_t k;
  for (k = 0; k < count; k++)
    sum += values[k];
  calls++;
  return sum / count;
}

int distance(struct point *p)
{
  int dx = p->x < 0 ? -p->x : p->x;
  int dy = p->y < 0 ? -p->y : p->y;
  return dx + dy;
}
