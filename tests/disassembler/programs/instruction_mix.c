/* Exercises instruction kinds the compiler seldom chooses on its own: bit
   variables and SFR bits, external and paged data, code tables, 8- and
   16-bit multiplication and division, a switch compiled to a jump table, a
   reentrant function, an interrupt handler, and in inline assembly the
   remaining operand forms. Built for its listing only; it is never run. */
#include <stdint.h>
#include <8051.h>

__bit ready, overflow;
__xdata uint8_t xbuf[32];
__pdata uint8_t pbuf[4];
__code const uint8_t squares[8] = {0, 1, 4, 9, 16, 25, 36, 49};
volatile uint8_t a8, b8, result8;
volatile uint16_t a16, b16, result16;
volatile uint32_t a32;
__data __at(0x22) volatile uint8_t flagbyte;

static uint8_t pick(uint8_t k) {
  switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 59;
    case 5: return 61;
    case 6: return 73;
    default: return 0;
  }
}

static int sum_to(int n) __reentrant {
  if (n <= 0) return 0;
  return n + sum_to(n - 1);
}

void timer0_isr(void) __interrupt(1) {
  overflow = !overflow;
  TF0 = 0;
  result8++;
}

static void rare_forms(void) {
  __asm
    ajmp 00001$
00001$:
    acall 00002$
00002$:
    nop
    rr a
    rl a
    da a
    swap a
    xchd a,@r0
    xch a,@r1
    xch a,0x30
    dec @r1
    inc @r0
    mov 0x31,@r1
    mov @r0,0x32
    mov @r1,#0x5A
    mov 0x33,0x34
    movx a,@r1
    movx @r0,a
    orl 0x35,a
    anl 0x36,#0x0F
    xrl 0x37,#0xF0
    xrl a,@r0
    anl c,/0x10
    orl c,0x11
    jbc 0x12,00003$
00003$:
    cjne @r0,#0x07,00004$
00004$:
    cjne @r1,#0x08,00005$
00005$:
    cjne a,0x38,00006$
00006$:
    djnz 0x39,00006$
    djnz r3,00006$
    jz 00007$
    jnz 00007$
00007$:
    movc a,@a+pc
    mov dptr,#0x1234
    jmp @a+dptr
    mov c,p1.3
    mov psw.5,c
    setb ie.7
    clr tcon.4
    cpl p3.0
    jnb scon.1,00007$
    subb a,@r1
    addc a,@r0
    mov sp,#0x60
    push dph
    pop dpl
    mov tmod,#0x21
    mov th1,#0xFD
  __endasm;
}

void main(void) {
  uint8_t i;
  ready = P1_0;
  if (ready && !overflow) flagbyte |= 0x81;
  for (i = 0; i < 8; i++) xbuf[i] = squares[i];
  pbuf[1] = xbuf[3];
  result8 = a8 * b8;
  result8 = a8 / b8 + a8 % b8;
  result16 = a16 * b16;
  result16 = a16 / b16 + a16 % b16;
  a32 = a32 * 3u + a16;
  result8 = pick(a8);
  result16 = (uint16_t)sum_to(a8);
  rare_forms();
  for (;;) {
  }
}
