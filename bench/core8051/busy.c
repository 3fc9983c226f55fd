/* Endless mixed workload for the core benchmark: table lookups, 16-bit
   arithmetic, MUL/DIV, external data, calls. Never reaches an idle loop. */
#include <stdint.h>

__xdata uint8_t buffer[256];
__code const uint8_t table[16] = {1, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53};
uint16_t checksum;

static uint8_t mix(uint8_t a, uint8_t b) { return (uint8_t)((a * b) / (uint8_t)(b | 1)) ^ a; }

void main(void) {
  uint8_t i = 0;
  for (;;) {
    buffer[i] = mix(table[i & 15], i);
    checksum += buffer[i];
    if (checksum & 1) checksum ^= 0x1021;
    i++;
  }
}
