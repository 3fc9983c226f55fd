/*
 * Declares the point struct with two bit-fields, a word/byte union, and the three functions of
 * shapes.c.
 */
#include <stdint.h>
struct point { int x; signed char y; uint8_t flags : 3; uint8_t mode : 2; };
union word_bytes { uint16_t word; uint8_t bytes[2]; };
long sum_reentrant(uint8_t n) __reentrant;
float average(__xdata uint16_t *values, uint8_t count);
int distance(struct point *p);
