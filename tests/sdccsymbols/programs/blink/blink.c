/*
 * Toggles led forever, calling wait with a step that grows each round.
 */
#include <stdint.h>

__sbit __at(0x90) led;
uint8_t count;

static void wait(uint8_t rounds)
{
  while (rounds--) {
    count++;
  }
}

void main(void)
{
  uint8_t step = 0;
  for (;;) {
    led = !led;
    wait(step++);
  }
}
