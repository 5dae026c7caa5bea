// Number against float on the same work, in the same run and with the same flags: each
// benchmark is one template instantiated for both, so the two differ in nothing but the type.
// Sizes: 2^11 elements per array keep the three arrays of a sum (24 KiB) in the first-level
// cache, where the arithmetic itself is measured; 2^24 (64 MiB per array) leave every cache, where
// memory bandwidth is measured and a wrapper that blocked vectorisation could still hide.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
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

// Values between 0 and 1 that neither overflow nor cancel, so every operation is an ordinary
// one (no infinities, no subnormals, which are slower on some processors).
template <typename T>
std::vector<T> filled(std::size_t size, float offset) {
  std::vector<T> values(size);
  for (std::size_t i = 0; i < size; ++i) {
    values[i] = make<T>(offset + static_cast<float>(i % 1024U) / 1024.0F);
  }
  return values;
}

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

// out[i] = left[i] + right[i]: independent additions that the compiler vectorises for float, and
// must vectorise the same way for Number.
template <typename T>
void add_arrays(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<T> left = filled<T>(size, 1.0F);
  const std::vector<T> right = filled<T>(size, 2.0F);
  std::vector<T> out(size);
  for (auto _ : state) {
    for (std::size_t i = 0; i < size; ++i) {
      out[i] = left[i] + right[i];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();  // the stores must happen in every iteration
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// out[i] = left[i] - right[i], which for Number is left + -right.
template <typename T>
void subtract_arrays(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const std::vector<T> left = filled<T>(size, 2.0F);
  const std::vector<T> right = filled<T>(size, 1.0F);
  std::vector<T> out(size);
  for (auto _ : state) {
    for (std::size_t i = 0; i < size; ++i) {
      out[i] = left[i] - right[i];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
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

constexpr std::int64_t in_cache = std::int64_t{1} << 11;
constexpr std::int64_t out_of_cache = std::int64_t{1} << 24;

BENCHMARK_TEMPLATE(add_chain, float);
BENCHMARK_TEMPLATE(add_chain, Number);
BENCHMARK_TEMPLATE(add_arrays, float)->Arg(in_cache)->Arg(out_of_cache);
BENCHMARK_TEMPLATE(add_arrays, Number)->Arg(in_cache)->Arg(out_of_cache);
BENCHMARK_TEMPLATE(subtract_arrays, float)->Arg(in_cache)->Arg(out_of_cache);
BENCHMARK_TEMPLATE(subtract_arrays, Number)->Arg(in_cache)->Arg(out_of_cache);
BENCHMARK_TEMPLATE(sum_array, float)->Arg(in_cache)->Arg(out_of_cache);
BENCHMARK_TEMPLATE(sum_array, Number)->Arg(in_cache)->Arg(out_of_cache);

}  // namespace

BENCHMARK_MAIN();
