/* Memory spaces: MOVC through DPTR and PC, MOVX through DPTR and @Ri (P2
   gives the page), the upper 128 bytes of internal RAM through @Ri, all
   four register banks selected by writing PSW, PUSH and POP. */
#include <stdint.h>
#include <8051.h>

#define DONE (*(__xdata uint8_t *)0xFFF0)

__xdata __at(0x1000) uint8_t xbuf[64];
__idata __at(0xC0) uint8_t upper[32];
__code const uint8_t table[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
volatile uint8_t ga, gr;

/* MOVC A,@A+PC: the table sits right after the RET. */
static uint8_t pc_table(uint8_t k) __naked {
  k;
  __asm
    mov a,dpl
    anl a,#0x07
    inc a
    movc a,@a+pc
    mov dpl,a
    ret
    .db 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87
  __endasm;
}

/* Writes through @R0/@R1 into page 0x20 of external data, reads back. */
static void paged(void) {
  __asm
    mov p2,#0x20
    mov r0,#0x10
    mov r1,#0x11
    mov a,_ga
    movx @r0,a
    cpl a
    movx @r1,a
    movx a,@r0
    mov b,a
    movx a,@r1
    xrl a,b
    mov _gr,a
    mov p2,#0xff
  __endasm;
}

/* Fills R0-R7 of every bank with bank-specific values, then reads them
   back through their direct addresses. */
static void banks(void) {
  __asm
    push psw
    mov psw,#0x00
    mov r2,#0x02
    mov r7,#0x07
    mov psw,#0x08
    mov r2,#0x12
    mov r7,#0x17
    mov psw,#0x10
    mov r2,#0x22
    mov r7,#0x27
    mov psw,#0x18
    mov r2,#0x32
    mov r7,#0x37
    mov a,0x0A
    add a,0x12
    add a,0x1A
    add a,0x1F
    mov psw,#0x08
    mov r3,a
    pop psw
    mov _gr,a
  __endasm;
}

void main(void) {
  uint8_t i;
  for (i = 0; i < sizeof table; i++) xbuf[i] = table[i] + i;
  for (i = 0; i < 8; i++) xbuf[16 + i] = pc_table(i);
  for (i = 0; i < 32; i++) upper[i] = (uint8_t)(i * 7);
  for (i = 0; i < 32; i += 4) xbuf[24 + i / 4] = upper[i] ^ upper[31 - i];
  for (i = 0; i < 4; i++) {
    ga = table[i * 3];
    paged();
    xbuf[32 + i] = gr;
  }
  banks();
  xbuf[40] = gr;
  __asm
    push _ga
    push acc
    push b
    pop _gr
    pop b
    pop acc
  __endasm;
  xbuf[41] = gr;
  DONE = 0x5A;
  while (1) {
  }
}
