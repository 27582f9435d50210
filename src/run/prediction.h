#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "output/result_set.h"
#include "run/settings.h"
#include "score/z_curve.h"
#include "sequence/records.h"
#include "sequence/stored_bases.h"

namespace halvex {

inline constexpr const char* noGenesNote = "!!!!!! NOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE";

// A genome ready for prediction: the normalised strands (what the prediction reads), the
// letters where the bases as the reading pass stored them differ (what the sequence files
// show), records and pieces.
struct GenomeType {
  std::string watson;
  std::string crick;
  std::vector<LetterRunType> otherLetters;
  std::vector<RecordType> records;
  std::vector<PieceType> pieces;
  double gcFraction = 0.0;
};

GenomeType PrepareGenome(std::string stored, std::vector<RecordType> records, double gcFraction);

// The genes of the genome as the result writers take them.
inline GenomeGenesType GenesOf(const GenomeType& genome, std::span<const OrfType> genes) {
  return {.genes = genes,
          .stored = {.strand = genome.watson, .others = genome.otherLetters},
          .records = genome.records,
          .pieces = genome.pieces};
}

// What the prediction stages use of the run settings.
struct PredictionSettingsType {
  std::uint32_t geneMinLen = 90;
  double maximumED = 6.9;
  CodonsInUseType codons;
  bool singleStrand = false;
  bool relocate = false;
  std::optional<std::string_view> seedFile;
  bool accurate = false;  // the trained discriminant, start model and best gene set
  bool tgaIsStop = true;  // false with codes 4 and 25
  bool tagIsStop = true;  // false with code 15
};

PredictionSettingsType PredictionSettings(const RunSettingsType& run);

// The seed vector and the length that belongs to it.
struct SeedType {
  ZCurveType vector{};
  std::uint32_t length = 0;
};

// The seed of a seed file, read once; the genome strands are not read.
SeedType SeedOfFile(std::string_view seedFile);

// The candidate table of the genome's ORFs; the scanner's warnings are printed.
std::vector<OrfType> FindCandidates(const GenomeType& genome,
                                    const PredictionSettingsType& prediction);

// The final genes from a table of at least one candidate. The seed is the longest candidate's,
// or the seed file's (read here unless givenSeed holds it already). Throws FatalError with
// noGenesNote when the seed is too short to train on.
std::vector<OrfType> PredictGenes(std::vector<OrfType> candidates, const GenomeType& genome,
                                  const PredictionSettingsType& prediction,
                                  const SeedType* givenSeed = nullptr);

}  // namespace halvex
