#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "orf/candidate_table.h"
#include "overlap/overlap_rules.h"
#include "overlap/threshold_sets.h"

namespace halvex {
namespace {

// A GC fraction inside each class, A to F.
constexpr double gcInClass[] = {0.30, 0.52, 0.57, 0.62, 0.67, 0.80};

// An accepted table like a scan of both strands leaves it: starts ascending, a candidate every
// 60 bases or so, lengths of 90 to 3000 bases, so that each record overlaps a handful of
// neighbours. Raw mt19937 output with a fixed seed keeps it the same on every platform.
std::vector<OrfType> AcceptedTable(std::uint32_t count) {
  std::mt19937 engine(20240601u);
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  std::vector<OrfType> table;
  table.reserve(count);
  std::uint32_t start = 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    start += 1 + random() % 120u;
    const std::uint32_t codons = 30 + (random() % 8u == 0 ? random() % 970u : random() % 300u);
    const bool watson = random() % 2u == 0;
    table.push_back({.orfNo = i + 1,
                     .start = start,
                     .end = start + 3 * codons - 1,
                     .strand = watson ? 'd' : 'c',
                     .frame = static_cast<int>(start % 3u) + 1,
                     .zIndex = static_cast<double>(random() % 600000u) / 1000000.0,
                     .overlapSign = 'f'});
  }
  return table;
}

// The whole overlap stage of a run: the class's pairwise set, then its three-way set.
void OverlapStage(benchmark::State& state, char gcClass) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<OrfType> accepted = AcceptedTable(count);
  const ThresholdSetsType sets = SelectThresholdSets(gcInClass[gcClass - 'A']);
  std::vector<OrfType> table;
  std::uint32_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table = accepted;
    state.ResumeTiming();
    kept = OverlapDiscardOne(table, sets.pairwise);
    kept = OverlapDiscardTwo(std::span(table).first(kept), sets.threeWay);
    benchmark::DoNotOptimize(kept);
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(state.range(0));
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["records"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

// One pairwise marking pass and its compaction, the unit of work the stage repeats: a row goes
// on until a pass marks nothing, so the stage costs this times the number of passes.
void PairwisePass(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::vector<OrfType> accepted = AcceptedTable(count);
  const OverlapThresholdType row = SelectThresholdSets(gcInClass[0]).pairwise.front();
  std::vector<OrfType> table;
  std::uint32_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table = accepted;
    state.ResumeTiming();
    kept = Adjust(table, MarkOverlapSignOne(table, row));
    benchmark::DoNotOptimize(kept);
    benchmark::ClobberMemory();
  }
  state.SetComplexityN(state.range(0));
  state.counters["kept"] = static_cast<double>(kept);
  state.counters["records"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(PairwisePass)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(OverlapStage, classA, 'A')
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oAuto);
BENCHMARK_CAPTURE(OverlapStage, classC, 'C')
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oAuto);
BENCHMARK_CAPTURE(OverlapStage, classF, 'F')
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 18)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oAuto);

}  // namespace
}  // namespace halvex
