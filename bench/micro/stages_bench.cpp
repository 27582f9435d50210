#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "overlap/overlap_rules.h"
#include "overlap/threshold_sets.h"
#include "score/z_curve.h"
#include "score/z_index.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"
#include "start/start_sites.h"

namespace halvex {
namespace {

// Genome sizes in bases, 0.125 to 4 Mb, each twice the one before so the fit sees the growth.
// The default settings of a run.
constexpr std::uint32_t geneMinLen = 90;
constexpr double maximumED = 6.9;
const CodonsInUseType codons = CodonsInUse(1, 3);

constexpr std::int64_t genomeSizes[] = {125'000, 250'000, 500'000, 1'000'000, 2'000'000, 4'000'000};

// Stages warn through std::cout on large inputs; the reporter only prints once a benchmark
// function has returned, so swapping the buffer for the function's scope hides nothing of it.
class QuietCout {
 public:
  QuietCout() : old_(std::cout.rdbuf(discarded_.rdbuf())) {}
  ~QuietCout() { std::cout.rdbuf(old_); }
  QuietCout(const QuietCout&) = delete;
  QuietCout& operator=(const QuietCout&) = delete;

 private:
  std::ostringstream discarded_;
  std::streambuf* old_;
};

// The bases of each shipped genome, in file name order, headers and line ends dropped.
std::vector<std::string> ShippedGenomes() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(HALVEX_GENOME_DIR)) {
    if (entry.path().extension() == ".fna") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> genomes;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line, bases;
    while (std::getline(in, line)) {
      if (line.starts_with('>')) continue;
      std::erase(line, '\r');
      bases += line;
    }
    genomes.push_back(std::move(bases));
  }
  return genomes;
}

// The pool (every genome joined) as often as it fits, then the first bases of every genome in
// proportion to its length. Plain prefixes of the pool would change GC class with the size
// (HSV2 is 70 % GC, mpox 33 %), and with it the overlap rows and the final length test.
std::string GenomeOfSize(std::uint32_t bases) {
  static const std::vector<std::string> genomes = ShippedGenomes();
  std::uint64_t poolSize = 0;
  for (const std::string& genome : genomes) poolSize += genome.size();
  std::string joined;
  joined.reserve(bases);
  for (std::uint64_t copy = 0; copy < bases / poolSize; ++copy) {
    for (const std::string& genome : genomes) joined += genome;
  }
  const std::uint64_t rest = bases % poolSize;
  for (std::size_t i = 0; i + 1 < genomes.size(); ++i) {
    joined.append(genomes[i], 0, rest * genomes[i].size() / poolSize);
  }
  joined.append(genomes.back(), 0, bases - joined.size());
  return joined;
}

// One directory for the run's FASTA files, removed when the program ends.
struct ScratchDirectoryType {
  std::filesystem::path path;
  ScratchDirectoryType() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex_micro_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    path = pattern;
  }
  ~ScratchDirectoryType() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Everything the stages of a run see at one genome size, each made the way the driver makes it.
struct GenomeInputType {
  std::string fastaPath;  // one record, 70 bases a line
  std::string watson;
  std::string crick;
  std::vector<RecordType> records;
  std::vector<PieceType> pieces;
  double gcFraction = 0.0;
  std::vector<OrfType> candidates;  // scored: zIndex is set
  std::vector<OrfType> accepted;    // what ScoreCandidates kept, before the overlap rules
  std::vector<OrfType> genes;       // after the overlap rules and FinalLengthTest
};

GenomeInputType MakeGenomeInput(std::uint32_t bases, const std::filesystem::path& directory) {
  GenomeInputType input;
  input.fastaPath = (directory / ("genome_" + std::to_string(bases) + ".fna")).string();
  {
    const std::string genome = GenomeOfSize(bases);
    std::ofstream out(input.fastaPath, std::ios::binary);
    out << ">pool_" << bases << " shipped genomes joined\n";
    for (std::size_t from = 0; from < genome.size(); from += 70) {
      out << std::string_view(genome).substr(from, 70) << '\n';
    }
    out.close();
    if (!out) throw std::runtime_error("can't write " + input.fastaPath);
  }

  const std::uint32_t L = CheckSeqLen(input.fastaPath, genomeFileMode);
  input.watson.assign(L, '\0');
  input.gcFraction = ReadSeq(input.fastaPath, input.watson, &input.records, genomeFileMode);
  input.pieces = RecordPieces(input.records);
  input.crick = CrickStrand(input.watson);
  NormaliseStrand(input.watson);
  NormaliseStrand(input.crick);

  OrfListType watsonList = FindOrfWatson(input.watson, 'd', geneMinLen, codons, input.pieces);
  OrfListType crickList = FindOrfWatson(input.crick, 'c', geneMinLen, codons, input.pieces);
  input.candidates = BuildCandidateTable(watsonList, crickList);
  std::uint32_t seedLength = 0;
  const OrfType seed = PickSeedORF(input.candidates, seedLength);
  const ZCurveType seedVector =
      MakeSeedVector(seed, seedLength, input.watson, input.crick, std::nullopt);
  input.accepted =
      ScoreCandidates(input.candidates, input.watson, input.crick, seedVector, maximumED);

  input.genes = input.accepted;
  const ThresholdSetsType sets = SelectThresholdSets(input.gcFraction);
  std::uint32_t count = OverlapDiscardOne(input.genes, sets.pairwise);
  count = OverlapDiscardTwo(std::span(input.genes).first(count), sets.threeWay);
  count = FinalLengthTest(std::span(input.genes).first(count), input.gcFraction);
  input.genes.resize(count);
  return input;
}

// Built on first use and kept for the rest of the run, so no timed loop pays for it.
const GenomeInputType& GenomeInput(const benchmark::State& state) {
  static const ScratchDirectoryType scratch;
  static std::map<std::uint32_t, GenomeInputType> inputs;
  const auto bases = static_cast<std::uint32_t>(state.range(0));
  auto found = inputs.find(bases);
  if (found == inputs.end()) {
    found = inputs.emplace(bases, MakeGenomeInput(bases, scratch.path)).first;
  }
  return found->second;
}

void SetGenomeCounters(benchmark::State& state, const GenomeInputType& input) {
  state.SetComplexityN(static_cast<std::int64_t>(input.watson.size()));
  state.counters["bases/s"] = benchmark::Counter(static_cast<double>(input.watson.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

// Both passes over the file, as a run makes them; the file is in the page cache after the first.
void ReadGenome(benchmark::State& state) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  for (auto _ : state) {
    const std::uint32_t L = CheckSeqLen(input.fastaPath, genomeFileMode);
    std::string watson(L, '\0');
    std::vector<RecordType> records;
    double gcFraction = ReadSeq(input.fastaPath, watson, &records, genomeFileMode);
    benchmark::DoNotOptimize(gcFraction);
    benchmark::DoNotOptimize(watson.data());
  }
  SetGenomeCounters(state, input);
}

void ScanOrfs(benchmark::State& state) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  std::size_t orfs = 0;
  for (auto _ : state) {
    OrfListType watsonList = FindOrfWatson(input.watson, 'd', geneMinLen, codons, input.pieces);
    OrfListType crickList = FindOrfWatson(input.crick, 'c', geneMinLen, codons, input.pieces);
    orfs = watsonList.size() + crickList.size();
    benchmark::DoNotOptimize(orfs);
  }
  SetGenomeCounters(state, input);
  state.counters["orfs"] = static_cast<double>(orfs);
}

// The Z-curve of every candidate alone, the bulk of the scoring work.
void ZCurveAllCandidates(benchmark::State& state) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  ZCurveType values{};
  for (auto _ : state) {
    for (const OrfType& candidate : input.candidates) {
      XyzValue(GeneBases(candidate, input.watson, input.crick), values);
      benchmark::DoNotOptimize(values.data());
    }
    benchmark::ClobberMemory();
  }
  std::uint64_t candidateBases = 0;
  for (const OrfType& candidate : input.candidates) candidateBases += GeneLength(candidate);
  SetGenomeCounters(state, input);
  state.counters["candidates"] = static_cast<double>(input.candidates.size());
  state.counters["candidateBases"] = static_cast<double>(candidateBases);
}

// The whole scoring stage. It rewrites each zIndex with the value it already holds, so the
// table needs no fresh copy per iteration.
void ScoreAllCandidates(benchmark::State& state) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  std::vector<OrfType> candidates = input.candidates;
  std::uint32_t seedLength = 0;
  const OrfType seed = PickSeedORF(candidates, seedLength);
  const ZCurveType seedVector =
      MakeSeedVector(seed, seedLength, input.watson, input.crick, std::nullopt);
  std::size_t accepted = 0;
  for (auto _ : state) {
    const std::vector<OrfType> kept =
        ScoreCandidates(candidates, input.watson, input.crick, seedVector, maximumED);
    accepted = kept.size();
    benchmark::DoNotOptimize(accepted);
  }
  SetGenomeCounters(state, input);
  state.counters["candidates"] = static_cast<double>(candidates.size());
  state.counters["accepted"] = static_cast<double>(accepted);
}

// The overlap rules on the table a real run hands them, in place: a fresh copy each iteration.
void OverlapRealGenome(benchmark::State& state) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  const ThresholdSetsType sets = SelectThresholdSets(input.gcFraction);
  std::vector<OrfType> table;
  std::uint32_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    table = input.accepted;
    state.ResumeTiming();
    kept = OverlapDiscardOne(table, sets.pairwise);
    kept = OverlapDiscardTwo(std::span(table).first(kept), sets.threeWay);
    benchmark::DoNotOptimize(kept);
    benchmark::ClobberMemory();
  }
  SetGenomeCounters(state, input);
  state.counters["gc"] = input.gcFraction;
  state.counters["accepted"] = static_cast<double>(input.accepted.size());
  state.counters["kept"] = static_cast<double>(kept);
}

// With the default settings (no -r) the search runs in full but moves no start, so the table
// is the same on every iteration. The final genes are what a run searches; all accepted
// candidates are about four times as many for the same genome.
void StartSites(benchmark::State& state, bool allAccepted) {
  const QuietCout quiet;
  const GenomeInputType& input = GenomeInput(state);
  std::vector<OrfType> table = allAccepted ? input.accepted : input.genes;
  for (auto _ : state) {
    RelocateStartSites(table, input.watson, input.crick, input.pieces, codons, false);
    benchmark::ClobberMemory();
  }
  SetGenomeCounters(state, input);
  state.counters["genes"] = static_cast<double>(table.size());
}

void GenomeSizes(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t bases : genomeSizes) benchmark->Arg(bases);
  benchmark->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK(ReadGenome)->Apply(GenomeSizes);
BENCHMARK(ScanOrfs)->Apply(GenomeSizes);
BENCHMARK(ZCurveAllCandidates)->Apply(GenomeSizes);
BENCHMARK(ScoreAllCandidates)->Apply(GenomeSizes);
BENCHMARK(OverlapRealGenome)->Apply(GenomeSizes);
BENCHMARK_CAPTURE(StartSites, finalGenes, false)->Apply(GenomeSizes);
BENCHMARK_CAPTURE(StartSites, allAccepted, true)->Apply(GenomeSizes);

}  // namespace
}  // namespace halvex
