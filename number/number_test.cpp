#include "number/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

using number::Number;

constexpr Number make(float value) {
  Number n{};
  n.set(value);
  return n;
}

constexpr std::uint32_t bits(Number n) {
  return std::bit_cast<std::uint32_t>(n.get());
}

// The literals the demonstration uses, pinned to the binary32 values they must round to.
static_assert(bits(make(2.34F)) == 0x4015C28F);
static_assert(bits(make(3.21F)) == 0x404D70A4);
static_assert(bits(make(12.223F)) == 0x41439168);
static_assert(bits(make(2.211F)) == 0x400D8106);

// The same results checked at run time below, here as the compiler's constant evaluation sees them.
static_assert(bits(make(3.21F) + make(2.34F)) == 0x40B1999A);
static_assert(bits(make(12.223F) - make(2.211F)) == 0x41203126);
static_assert(bits(-make(2.34F)) == 0xC015C28F);
static_assert(bits(-make(0.0F)) == 0x80000000);
static_assert(bits(make(2.34F) - make(2.34F)) == 0x00000000);

// Launders a value through memory so that the operators below run on the target's floating-point
// unit instead of being folded by the compiler: a flag such as -ffast-math then shows up here.
float at_run_time(float value) {
  volatile float laundered = value;
  return laundered;
}

Number runtime(std::uint32_t pattern) {
  return make(at_run_time(std::bit_cast<float>(pattern)));
}

struct BitCase {
  const char* what;
  std::uint32_t expected;
  Number (*compute)(Number, Number);
  std::uint32_t left;
  std::uint32_t right;
};

TEST(NumberTest, OperatorsGiveTheExactBinary32Results) {
  const std::vector<BitCase> cases = {
      {"3.21 + 2.34 is the binary32 value nearest the exact sum", 0x40B1999A,
       [](Number l, Number r) { return l + r; }, 0x404D70A4, 0x4015C28F},
      {"12.223 - 2.211 is one ulp below the binary32 nearest 10.012 (0x41203127)", 0x41203126,
       [](Number l, Number r) { return l - r; }, 0x41439168, 0x400D8106},
      {"-2.34 is the same bits with the sign bit set", 0xC015C28F,
       [](Number l, Number) { return -l; }, 0x4015C28F, 0},
      {"-(+0) is -0", 0x80000000, [](Number l, Number) { return -l; }, 0x00000000, 0},
      {"-(-0) is +0", 0x00000000, [](Number l, Number) { return -l; }, 0x80000000, 0},
      {"2.34 - 2.34 is +0", 0x00000000, [](Number l, Number r) { return l - r; }, 0x4015C28F,
       0x4015C28F},
      {"-2.34 - -2.34 is +0", 0x00000000, [](Number l, Number r) { return l - r; }, 0xC015C28F,
       0xC015C28F},
      {"-0 - -0 is +0, since it is -0 + +0", 0x00000000, [](Number l, Number r) { return l - r; },
       0x80000000, 0x80000000},
      {"-0 + -0 stays -0", 0x80000000, [](Number l, Number r) { return l + r; }, 0x80000000,
       0x80000000},
  };
  for (const BitCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bits(c.compute(runtime(c.left), runtime(c.right))), c.expected);
  }
}

TEST(NumberTest, SubtractionIsCorrectlyRoundedAtTheEdgesOfBinary32) {
  // Results that IEEE-754 binary32 arithmetic, rounding to nearest with ties to even, gives.
  struct Difference {
    const char* what;
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t expected;
  };
  const std::vector<Difference> cases = {
      {"1 - 0.5 is 0.5", 0x3F800000, 0x3F000000, 0x3F000000},
      {"0.5 - 1 is -0.5", 0x3F000000, 0x3F800000, 0xBF000000},
      {"1 - 2^-24 is the float just below 1", 0x3F800000, 0x33800000, 0x3F7FFFFF},
      {"1 - 2^-25, halfway to the float below, rounds to the even one: 1", 0x3F800000, 0x33000000,
       0x3F800000},
      {"+0 - -0 is +0", 0x00000000, 0x80000000, 0x00000000},
      {"-0 - +0 is -0", 0x80000000, 0x00000000, 0x80000000},
      {"the smallest normal minus the smallest subnormal is the largest subnormal", 0x00800000,
       0x00000001, 0x007FFFFF},
      {"the largest float minus its negation overflows to +infinity", 0x7F7FFFFF, 0xFF7FFFFF,
       0x7F800000},
      {"+infinity - 1 is +infinity", 0x7F800000, 0x3F800000, 0x7F800000},
      {"1 - +infinity is -infinity", 0x3F800000, 0x7F800000, 0xFF800000},
  };
  for (const Difference& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bits(runtime(c.left) - runtime(c.right)), c.expected);
  }
  // +infinity - +infinity has no value: a NaN, whose sign and payload the hardware chooses.
  const std::uint32_t invalid = bits(runtime(0x7F800000) - runtime(0x7F800000));
  EXPECT_EQ(invalid & 0x7F800000U, 0x7F800000U);
  EXPECT_NE(invalid & 0x007FFFFFU, 0U);
}

TEST(NumberTest, SetAndGetKeepEveryBit) {
  // Signalling and quiet NaNs, infinities, a subnormal and negative zero come back unchanged.
  for (const std::uint32_t pattern :
       {0x7F800001U, 0x7FC00000U, 0xFF800000U, 0x7F800000U, 0x00000001U, 0x80000000U}) {
    SCOPED_TRACE(pattern);
    Number n{};
    n.set(std::bit_cast<float>(pattern));
    EXPECT_EQ(bits(n), pattern);
  }
}

TEST(NumberTest, OperatorsLeaveTheirOperandsUnchanged) {
  Number a = runtime(0x4015C28F);  // 2.34
  Number b = runtime(0x404D70A4);  // 3.21
  Number c{};

  c = b + a;
  EXPECT_EQ(bits(a), 0x4015C28FU);
  EXPECT_EQ(bits(b), 0x404D70A4U);
  EXPECT_EQ(bits(c), 0x40B1999AU);

  b = -a;
  EXPECT_EQ(bits(a), 0x4015C28FU);
  EXPECT_EQ(bits(b), 0xC015C28FU);

  // Assigning to an operand changes it only after the operator has read it.
  b = runtime(0x41439168);  // 12.223
  a = runtime(0x400D8106);  // 2.211
  b = b - a;
  EXPECT_EQ(bits(a), 0x400D8106U);
  EXPECT_EQ(bits(b), 0x41203126U);

  a = a + a;
  EXPECT_EQ(bits(a), bits(runtime(0x400D8106)) + (1U << 23U));  // doubling adds one to the exponent
}

}  // namespace
