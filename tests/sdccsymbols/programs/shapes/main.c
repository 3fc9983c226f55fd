/*
 * Declares globals in each memory space, of struct, union, pointer, bit, sfr and float types, then
 * has main write each one and call scale and the shapes functions, so a build of it has symbol,
 * type and line records of many kinds.
 */
#include <stdint.h>
#include "shapes.h"

__xdata uint16_t samples[8];
__pdata uint8_t paged_flags[4];
__idata uint8_t upper_bytes[3];
__bit ready;
__code const char greeting[] = "hi";
__sfr __at(0x90) port1;
__sbit __at(0x91) port1_bit1;
static long total;
float ratio;
struct point origin;
union word_bytes wb;
__xdata struct point *xpoint;
char *generic_ptr;
__data uint8_t *data_ptr;

static int scale(int value, signed char factor)
{
  int scaled = value * factor;
  if (scaled < 0) {
    /* negated is declared only inside the if block, so it lives in a scope nested deeper than
       scaled's. */
    int negated = -scaled;
    return negated;
  }
  return scaled;
}

int main(void)
{
  uint8_t i;
  for (i = 0; i < 8; i++) {
    samples[i] = i * 3;
  }
  paged_flags[1] = 2;
  upper_bytes[2] = 5;
  ready = 1;
  origin.x = 3;
  origin.y = -4;
  xpoint = 0;
  generic_ptr = (char *)greeting;
  data_ptr = 0;
  wb.word = 0x1234;
  total = scale(origin.y, 5);
  total += sum_reentrant(4);
  ratio = average(samples, 8);
  total += distance(&origin);
  port1 = (uint8_t)total;
  port1_bit1 = ready;
  while (1) {
  }
}
