/* Every jump and call form: AJMP, LJMP, SJMP, JMP @A+DPTR (switch jump
   table), ACALL, LCALL, RET, JZ/JNZ, JC/JNC, CJNE in its four forms, DJNZ on
   a register and a direct byte, and recursion through the stack. */
#include <stdint.h>

#define LOG ((__xdata uint8_t *)0x0300)
#define DONE (*(__xdata uint8_t *)0xFFF0)

volatile uint8_t ga, gb, gr, counter;
uint8_t n;

static void log1(uint8_t v) { LOG[n++] = v; }

static uint8_t dispatch(uint8_t k) {
  switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 53;
    case 5: return 67;
    case 6: return 79;
    case 7: return 83;
    default: return 97;
  }
}

static uint8_t fib(uint8_t k) { return k < 2 ? k : (uint8_t)(fib(k - 1) + fib(k - 2)); }

/* Compares ga with gb and with constants through each CJNE form; the bits of
   gr say which branches were taken and the carry each left. */
static void compares(void) {
  __asm
    mov r7,#0
    mov a,_ga
    cjne a,#0x40,00001$
    orl ar7,#0x01
00001$:
    jnc 00002$
    orl ar7,#0x02
00002$:
    cjne a,_gb,00003$
    orl ar7,#0x04
00003$:
    jc 00004$
    orl ar7,#0x08
00004$:
    mov r0,#_gb
    cjne @r0,#0x80,00005$
    orl ar7,#0x10
00005$:
    mov r5,_gb
    cjne r5,#0x07,00006$
    sjmp 00007$
00006$:
    orl ar7,#0x20
00007$:
    jz 00008$
    orl ar7,#0x40
00008$:
    mov a,r7
    jnz 00009$
    orl ar7,#0x80
00009$:
    mov _gr,r7
  __endasm;
}

/* ACALL and AJMP to targets within the same 2 KB page, DJNZ on R6 and on a
   direct byte. */
static void short_forms(void) {
  __asm
    mov _counter,#3
    mov r6,#4
    clr a
00011$:
    acall 00020$
    djnz r6,00011$
00012$:
    add a,#0x10
    djnz _counter,00012$
    ajmp 00021$
00020$:
    inc a
    ret
00021$:
    mov _gr,a
  __endasm;
}

static __code const uint8_t probes[] = {0x00, 0x07, 0x3F, 0x40, 0x41, 0x80, 0xFF};

void main(void) {
  uint8_t i, j;
  n = 0;
  for (i = 0; i < 10; i++) log1(dispatch(i));
  for (i = 0; i < sizeof probes; i++) {
    for (j = 0; j < sizeof probes; j += 2) {
      ga = probes[i];
      gb = probes[j];
      compares();
      log1(gr);
    }
  }
  short_forms();
  log1(gr);
  log1(fib(7));
  DONE = 0x5A;
  while (1) {
  }
}
