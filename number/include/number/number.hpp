// SPDX-FileCopyrightText: 2026 The number-demo authors
// SPDX-License-Identifier: MIT
#ifndef NUMBER_NUMBER_HPP
#define NUMBER_NUMBER_HPP

#include <limits>
#include <type_traits>

namespace number {

// One IEEE-754 binary32 value with addition, negation and subtraction.
//
// A Number is a plain 32-bit value: it has no constructor, so `Number n;` holds no defined value
// until `set` is called (write `Number n{};` for zero). A copy is the 32 bits of the `float` it
// holds and nothing else, and a Number is passed and returned by value in the registers of a
// `float` wherever the calling convention treats a struct of one float as a float (x86-64,
// AArch64, 32-bit ARM with VFP, ELFv2 POWER, RISC-V); i386 and s390x return it in memory, as
// tests/codegen/ checks. Every operator receives its operands as copies (the
// caller's left operand is only read, to copy it) and returns a new Number; no operator changes
// an operand. The operators are friends that take both operands by value, as the float
// operators do, so that a compiler sees the same operands in the same order as in `a + b` on
// floats and emits the same instructions.
class Number {
 public:
  // Stores `new_value` bit for bit.
  constexpr void set(float new_value) noexcept { value = new_value; }

  // Returns the stored value unchanged.
  [[nodiscard]] constexpr float get() const noexcept { return value; }

  // The sum, rounded once to the nearest binary32 value (ties to even).
  [[nodiscard]] friend constexpr Number operator+(Number left, Number right) noexcept {
    Number sum{};
    sum.value = left.value + right.value;
    return sum;
  }

  // The value with its sign reversed; exact, and it turns +0 into -0 and -0 into +0.
  [[nodiscard]] friend constexpr Number operator-(Number operand) noexcept {
    Number negation{};
    negation.value = -operand.value;
    return negation;
  }

  // The left operand plus the negation of the right one: no arithmetic of its own, so the result
  // is the correctly rounded difference, and x - x is +0 under round-to-nearest.
  [[nodiscard]] friend constexpr Number operator-(Number left, Number right) noexcept {
    return left + -right;
  }

 private:
  float value;
};

static_assert(std::numeric_limits<float>::is_iec559, "Number needs IEEE-754 binary32 floats");
static_assert(sizeof(Number) == 4 && sizeof(Number) == sizeof(float));
static_assert(std::is_trivially_copyable_v<Number>);
static_assert(std::is_trivially_default_constructible_v<Number>);
static_assert(std::is_standard_layout_v<Number>);

}  // namespace number

#endif  // NUMBER_NUMBER_HPP
