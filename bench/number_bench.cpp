// Number against float on the same work, in the same run and with the same flags: each
// benchmark is one template instantiated for both, so the two differ in nothing but the type.
// Sizes: 2^11 elements per array keep the three arrays of a sum (24 KiB) in the first-level
// cache, where the arithmetic itself is measured; 2^24 (64 MiB per array) leave every cache, where
// memory bandwidth is measured and a wrapper that blocked vectorisation could still hide.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "number/number.hpp"

namespace {

using number::Number;

template <typename T>
T make(float value) {
  if constexpr (std::is_same_v<T, float>) {
    return value;
  } else {
    T made{};
    made.set(value);
    return made;
  }
}

// Values in [offset, offset + 1) that neither overflow nor cancel, so every operation is an
// ordinary one (no infinities, no subnormals, which are slower on some processors).
template <typename T>
void fill(std::span<T> values, float offset) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = make<T>(offset + static_cast<float>(i % 1024U) / 1024.0F);
  }
}

template <typename T>
std::vector<T> filled(std::size_t size, float offset) {
  std::vector<T> values(size);
  fill(std::span<T>(values), offset);
  return values;
}

// Two operand arrays and a result array at fixed distances in one allocation, 1 KiB apart modulo
// 4 KiB wherever the allocator puts the block: float and Number get the same layout in every
// repetition whatever the heap's state, and no load shares its low 12 address bits with a store
// made shortly before, which would stall it (4K aliasing) for one type and not the other.
template <typename T>
class OperandArrays {
 public:
  explicit OperandArrays(std::size_t length)
      : storage(3 * (length + pad) + page / sizeof(T)), size(length) {
    void* start = storage.data();
    std::size_t space = storage.size() * sizeof(T);
    std::align(page, 3 * (size + pad) * sizeof(T), start, space);
    all = std::span<T>(static_cast<T*>(start), 3 * (size + pad));
    fill(left(), 1.0F);
    fill(right(), 2.0F);
  }
  ~OperandArrays() = default;
  // The spans point into this object's own storage, so it is neither copied nor moved.
  OperandArrays(const OperandArrays&) = delete;
  OperandArrays& operator=(const OperandArrays&) = delete;
  OperandArrays(OperandArrays&&) = delete;
  OperandArrays& operator=(OperandArrays&&) = delete;

  [[nodiscard]] std::span<T> left() const { return all.subspan(0, size); }
  [[nodiscard]] std::span<T> right() const { return all.subspan(size + pad, size); }
  [[nodiscard]] std::span<T> out() const { return all.subspan(2 * (size + pad), size); }

 private:
  static constexpr std::size_t page = 4096;
  static constexpr std::size_t pad = 1024 / sizeof(T);  // 1 KiB between the arrays
  std::vector<T> storage;
  std::size_t size;
  std::span<T> all;
};

constexpr std::int64_t chain_length = 1024;

// Each addition needs the result of the one before, so this measures the latency of one addition
// and shows any copy or store that the wrapper put on the dependency chain.
template <typename T>
void add_chain(benchmark::State& state) {
  T step = make<T>(1.0F / 1024.0F);
  benchmark::DoNotOptimize(step);  // not a constant the compiler could fold into the chain
  for (auto _ : state) {
    T sum = make<T>(0.0F);
    benchmark::DoNotOptimize(sum);
    for (std::int64_t i = 0; i < chain_length; ++i) {
      sum = sum + step;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * chain_length);
}

// out[i] = left[i] op right[i]: independent operations that the compiler vectorises for float,
// and must vectorise the same way for Number.
template <typename T, typename Operation>
void element_wise(benchmark::State& state, Operation operation) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const OperandArrays<T> arrays(size);
  const std::span<const T> left = arrays.left();
  const std::span<const T> right = arrays.right();
  const std::span<T> out = arrays.out();
  for (auto _ : state) {
    for (std::size_t i = 0; i < size; ++i) {
      out[i] = operation(left[i], right[i]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();  // the stores must happen in every iteration
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <typename T>
void add_arrays(benchmark::State& state) {
  element_wise<T>(state, std::plus<T>{});
}

// For Number, left + -right.
template <typename T>
void subtract_arrays(benchmark::State& state) {
  element_wise<T>(state, std::minus<T>{});
}

// The sum of all elements in order. Floating-point addition is not associative, so without
// -ffast-math the compiler may not split the sum into vector lanes, for float as for Number:
// both are one scalar addition per element, bound by its latency.
template <typename T>
void sum_array(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<T> values = filled<T>(size, 0.0F);
  for (auto _ : state) {
    T sum = make<T>(0.0F);
    for (const T& value : values) {
      sum = sum + value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The fastest repetition, reported beside the median. The in-cache array loops are bound by
// the processor's vector units, and on a shared or virtual machine another thread on the same
// core can slow a repetition by half; the minimum is the repetition that ran undisturbed.
double minimum(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

constexpr std::int64_t in_cache = std::int64_t{1} << 11;
constexpr std::int64_t out_of_cache = std::int64_t{1} << 24;

// Each array benchmark at both sizes, with the minimum beside the median.
void in_and_out_of_cache(benchmark::internal::Benchmark* benchmark) {
  benchmark->ComputeStatistics("min", minimum)->Arg(in_cache)->Arg(out_of_cache);
}

BENCHMARK_TEMPLATE(add_chain, float)->ComputeStatistics("min", minimum);
BENCHMARK_TEMPLATE(add_chain, Number)->ComputeStatistics("min", minimum);
BENCHMARK_TEMPLATE(add_arrays, float)->Apply(in_and_out_of_cache);
BENCHMARK_TEMPLATE(add_arrays, Number)->Apply(in_and_out_of_cache);
BENCHMARK_TEMPLATE(subtract_arrays, float)->Apply(in_and_out_of_cache);
BENCHMARK_TEMPLATE(subtract_arrays, Number)->Apply(in_and_out_of_cache);
BENCHMARK_TEMPLATE(sum_array, float)->Apply(in_and_out_of_cache);
BENCHMARK_TEMPLATE(sum_array, Number)->Apply(in_and_out_of_cache);

}  // namespace

BENCHMARK_MAIN();
