// Out-of-line functions for every operator OP of Number: OP_float on floats; OP_number, its twin
// on Numbers passed and returned by value; and OP_number_inlined, which takes and returns floats
// and computes with Numbers inside, as any inlined use does. The build compiles this file at the
// release optimisation level, and compare_disassembly.py checks that OP_number_inlined compiles
// to the same instructions as OP_float on every target, and OP_number too wherever the calling
// convention passes and returns a struct of one float as it does a float. The functions have
// external linkage so that the compiler keeps their bodies; nothing calls them.
#include <type_traits>

#include "number/number.hpp"

namespace codegen {

using number::Number;

// What any calling convention needs to pass a Number as it passes a float: the same size and
// alignment, and a trivial copy, so that a copy is the 32 bits and nothing else.
static_assert(sizeof(Number) == sizeof(float) && alignof(Number) == alignof(float));
static_assert(std::is_trivially_copyable_v<Number> && std::is_standard_layout_v<Number>);

namespace {
Number make(float value) noexcept {
  Number made{};
  made.set(value);
  return made;
}
}  // namespace

float add_float(float left, float right) noexcept {
  return left + right;
}
Number add_number(Number left, Number right) noexcept {
  return left + right;
}
float add_number_inlined(float left, float right) noexcept {
  return (make(left) + make(right)).get();
}

float negate_float(float operand) noexcept {
  return -operand;
}
Number negate_number(Number operand) noexcept {
  return -operand;
}
float negate_number_inlined(float operand) noexcept {
  return (-make(operand)).get();
}

float subtract_float(float left, float right) noexcept {
  return left - right;
}
Number subtract_number(Number left, Number right) noexcept {
  return left - right;
}
float subtract_number_inlined(float left, float right) noexcept {
  return (make(left) - make(right)).get();
}

}  // namespace codegen
