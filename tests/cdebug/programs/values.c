/* Variables of every kind the evaluator shows: globals in internal RAM,
   idata, xdata, pdata, SFRs (inside and outside what the ICE reads), code and bits;
   structs, unions, arrays, pointers of each size; locals in registers, in
   the overlay and on the stack of a reentrant function. */
struct point { int x; int y; char tag; };
union word { unsigned int w; unsigned char b[2]; };
struct point origin;
__xdata struct point far_pt;
__xdata int table[8];
__xdata unsigned char big[300];
__xdata __at(0x2000) unsigned char unreachable;
__idata long counter_l = -5;
unsigned long total;
float ratio;
__bit flag;
__bit __at(0x05) fixed_bit;
__sfr __at(0x90) P1;
__sbit __at(0x91) led;
struct fields { unsigned low:3; unsigned mid:4; } packed;
char letter;
signed char delta;
__xdata struct point *xp;
struct point *gp;
__code const char message[] = "hi";
union word uw;
volatile unsigned char done;
__pdata unsigned char paged;
long mixed;

int sum_r(int n) __reentrant {
  int acc = 0;
  char k;
  for (k = 0; k < n; k++) acc += k;
  return acc + n; /* stop:sum_r */
}

/* b is passed on the stack, below the frame pointer. */
long mix_r(int a, char b) __reentrant {
  long m = (long)a * b;
  return m; /* stop:mix_r */
}

int scale(int a, int b) {
  int prod = a * b;
  return prod + origin.x; /* stop:scale */
}

void main(void) {
  unsigned char i;
  origin.x = 3; origin.y = -4; origin.tag = 'A';
  far_pt.x = 1000; far_pt.y = -1000;
  for (i = 0; i < 8; i++) table[i] = i * 11;
  for (i = 0; i < 8; i++) big[299 - i] = i;
  total = 123456;
  ratio = 1.5f;
  flag = 1;
  fixed_bit = 1;
  P1 = 0x0C;
  led = 1;
  packed.low = 5;
  packed.mid = 9;
  letter = 'z';
  delta = -7;
  xp = &far_pt;
  gp = &origin;
  uw.w = 0x1234;
  paged = 'Z';
  total += sum_r(4);
  mixed = mix_r(-100, 3);
  total += scale(6, 7); /* stop:scale_call */
  done = 1; /* stop:done */
  while (1) {
  }
}
