/* The little program that the demo updates: two builds of this file differ in their version. */
#include <stdio.h>

#ifndef HELLO_VERSION
#define HELLO_VERSION "1.0"
#endif

int main(void) {
  printf("Hello from version %s of the demo program.\n", HELLO_VERSION);
  return 0;
}
