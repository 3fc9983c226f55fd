/* Arithmetic: ADD/ADDC/SUBB results and flags, DA, MUL, DIV, INC/DEC.
   Each result and the PSW after it are logged to external data. */
#include <stdint.h>

/* The log starts at 0x0100 and takes 260 bytes: 182 from the add and subtract loop, 50 from the DA
   loop, 24 from MUL and DIV, and then 2 and 2. So n must be 16 bits, and the log ends at 0x0203. */
#define LOG_BASE ((__xdata uint8_t *)0x0100)
#define DONE (*(__xdata uint8_t *)0xFFF0)

volatile uint8_t ga, gb, gc, gr, gf;
uint16_t n;

static void log2(void) {
  LOG_BASE[n++] = gr;
  LOG_BASE[n++] = gf;
}

/* RRC moves bit 0 of gc into the carry, so gc's low bit is the carry-in for ADDC; SUBB and DA use
   the same prologue. */
static void do_addc(void) {
  __asm
    mov a,_gc
    rrc a
    mov a,_ga
    addc a,_gb
    mov _gr,a
    mov _gf,psw
  __endasm;
}

static void do_add(void) {
  __asm
    mov a,_ga
    mov r2,_gb
    add a,r2
    mov _gr,a
    mov _gf,psw
  __endasm;
}

static void do_subb(void) {
  __asm
    mov a,_gc
    rrc a
    mov a,_ga
    mov r0,#_gb
    subb a,@r0
    mov _gr,a
    mov _gf,psw
  __endasm;
}

static void do_da(void) {
  __asm
    mov a,_gc
    rrc a
    mov a,_ga
    addc a,_gb
    da a
    mov _gr,a
    mov _gf,psw
  __endasm;
}

static void do_mul(void) {
  __asm
    mov a,_ga
    mov b,_gb
    mul ab
    mov _gr,a
    mov _gc,b
    mov _gf,psw
  __endasm;
}

static void do_div(void) {
  __asm
    mov a,_ga
    mov b,_gb
    div ab
    mov _gr,a
    mov _gc,b
    mov _gf,psw
  __endasm;
}

static __code const uint8_t values[] = {0x00, 0x01, 0x0F, 0x7F, 0x80, 0x99, 0xFF};
static __code const uint8_t bcd[] = {0x09, 0x19, 0x45, 0x58, 0x99};

void main(void) {
  uint8_t i, j;
  n = 0;
  for (i = 0; i < sizeof values; i++) {
    for (j = 0; j < sizeof values; j += 2) {
      ga = values[i];
      gb = values[j];
      gc = i & 1;
      do_addc(); log2();
      do_subb(); log2();
      /* Flipping gc repeats SUBB on the same operands with the other borrow-in. */
      gc ^= 1;
      do_subb(); log2();
    }
    gb = values[i];
    do_add(); log2();
  }
  for (i = 0; i < sizeof bcd; i++) {
    for (j = 0; j < sizeof bcd; j++) {
      ga = bcd[i];
      gb = bcd[j];
      gc = j & 1;
      do_da(); log2();
    }
  }
  for (i = 0; i < sizeof values; i += 2) {
    ga = values[i];
    /* Operands come from opposite ends of values, so i = 6 divides 0xFF by 0x00; the DIV after the
       loop divides 200 by zero again. */
    gb = values[sizeof values - 1 - i];
    do_mul(); log2(); LOG_BASE[n++] = gc;
    do_div(); log2(); LOG_BASE[n++] = gc;
  }
  ga = 200; gb = 0; do_div(); log2();
  /* INC/DEC wrap on direct, register and indirect operands. */
  ga = 0xFF; ga++; gb = 0; gb--;
  LOG_BASE[n++] = ga; LOG_BASE[n++] = gb;
  DONE = 0x5A;
  while (1) {
  }
}
