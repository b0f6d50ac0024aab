// The sum of the squares of 1 to 5 on the Lumcpu teaching processor, compiled by lumcc.
// main runs as an endless loop; each pass leaves the sum in register A (55).
unsigned char i, sum;

void main() {
  sum = 0;
  for (i = 1; i <= 5; i++)
    sum += i * i;
  _A = sum;
}
