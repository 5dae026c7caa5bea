// The reference for the program's size: the smallest program that writes through std::cout,
// which any program printing with the standard streams carries. Built and linked as number-demo
// is (scripts/binary_size.sh compares the two).
#include <iostream>

int main() {
  std::cout << "x\n";
}
