// Out-of-line twins, one on float and one on Number, for every operator of Number. The build
// compiles this file at its own optimisation level and compare_disassembly.py checks that each
// twin's machine code is the same: the wrapper must pass in the same register, add nothing and
// inline completely. The functions have external linkage so that the compiler keeps their
// bodies; nothing calls them.
#include "number/number.hpp"

namespace codegen {

using number::Number;

float add_float(float left, float right) noexcept {
  return left + right;
}
Number add_number(Number left, Number right) noexcept {
  return left + right;
}

float negate_float(float operand) noexcept {
  return -operand;
}
Number negate_number(Number operand) noexcept {
  return -operand;
}

float subtract_float(float left, float right) noexcept {
  return left - right;
}
Number subtract_number(Number left, Number right) noexcept {
  return left - right;
}

}  // namespace codegen
