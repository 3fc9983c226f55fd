/* Bit and logic instructions: SETB/CLR/CPL on bits and C, ANL/ORL C with
   bit and /bit, MOV C,bit and MOV bit,C on RAM and SFR bits, JB/JNB/JBC,
   byte logic on direct and register operands, rotates, SWAP, XCH, XCHD. */
#include <stdint.h>
#include <8051.h>

#define LOG ((__xdata uint8_t *)0x0200)
#define DONE (*(__xdata uint8_t *)0xFFF0)

/* At 0x20 and 0x21, bit addresses 0x00 to 0x07 are the bits of flags20, and 0x08 to 0x0F are those
   of flags21. */
__data __at(0x20) volatile uint8_t flags20;
__data __at(0x21) volatile uint8_t flags21;
__bit b0, b1;
volatile uint8_t ga, gb, gr;
uint8_t n;

static void log1(uint8_t v) { LOG[n++] = v; }

/* Mixes bits of flags20 and flags21 with bits of ACC and B, then leaves B in gr; main sets B and
   ACC just before the call. */
static void bit_ops(void) {
  __asm
    mov 0x20,_ga
    mov 0x21,_gb
    setb 0x07
    clr 0x08
    cpl 0x01
    mov c,0x0B
    anl c,0x02
    orl c,/0x0C
    mov 0x0E,c
    anl c,/0x05
    cpl c
    mov 0x03,c
    orl c,0x09
    mov b.2,c
    setb acc.6
    cpl b.7
    mov c,acc.0
    mov 0x0A,c
    mov _gr,b
  __endasm;
}

/* R7 gathers one bit for each branch not taken; the second JBC on bit 0x02 sees the bit that the
   first JBC cleared. */
static uint8_t jumps_on_bits(void) {
  uint8_t r = 0;
  __asm
    mov 0x20,_ga
    mov r7,#0
    jb 0x00,00001$
    orl ar7,#0x01
00001$:
    jnb 0x01,00002$
    orl ar7,#0x02
00002$:
    jbc 0x02,00003$
    orl ar7,#0x04
00003$:
    jbc 0x02,00004$
    orl ar7,#0x08
00004$:
    jb acc.7,00005$
    orl ar7,#0x10
00005$:
    mov _gr,r7
  __endasm;
  /* XOR with flags20 also folds in the bit that JBC cleared. */
  r = gr ^ flags20;
  return r;
}

static void logic_ops(void) {
  __asm
    mov a,_ga
    mov r3,_gb
    anl a,r3
    orl a,#0x21
    xrl a,_gb
    mov r0,#_gb
    orl a,@r0
    anl _ga,a
    orl _gb,#0x81
    xrl _ga,#0x5A
    rl a
    rlc a
    rr a
    rrc a
    swap a
    xch a,_gb
    xch a,r3
    mov r1,#_ga
    xchd a,@r1
    xch a,@r1
    cpl a
    mov _gr,a
  __endasm;
}

static __code const uint8_t patterns[] = {0x00, 0xFF, 0xA5, 0x5A, 0x81, 0x3C, 0x12, 0xED};

void main(void) {
  uint8_t i, j;
  n = 0;
  for (i = 0; i < sizeof patterns; i++) {
    /* Stepping j by 3 gives 0, 3 and 6, which makes 24 pairs of 7 log bytes each; with 0xB0 for
       each of the four odd i, that is 172 bytes, so n fits in 8 bits. */
    for (j = 0; j < sizeof patterns; j += 3) {
      ga = patterns[i];
      gb = patterns[j];
      B = patterns[j];
      ACC = patterns[i];
      bit_ops();
      log1(gr); log1(flags20); log1(flags21);
      ga = patterns[i];
      log1(jumps_on_bits());
      ga = patterns[i];
      gb = patterns[j];
      logic_ops();
      log1(gr); log1(ga); log1(gb);
    }
    b0 = i & 1;
    b1 = !b0;
    if (b0 && !b1) log1(0xB0);
  }
  DONE = 0x5A;
  while (1) {
  }
}
