/* A program that fills most of a 32 KB flash: a large constant table in code
 * memory (table_data.h, made by build.sh) that main() sums into external
 * data, so every byte of it is used. */
#include "table_data.h"

__xdata unsigned int checksum;

void main(void) {
  unsigned int i;
  unsigned int sum = 0;
  for (i = 0; i < sizeof table; ++i) sum += table[i];
  checksum = sum;
  for (;;) {
  }
}
