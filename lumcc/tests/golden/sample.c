// A sample of the dialect for the golden listing.
unsigned char total;
unsigned char steps[3] = {2, 5, 1};

unsigned char add(unsigned char a, unsigned char b) {
  return a + b;
}

void main() {
  unsigned char i;
  total = 0;
  for (i = 0; i < 3; i++) {
    if (steps[i] == 5)
      continue;
    total = add(total, steps[i]);
  }
  while (total != 0)
    total--;
}
