#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accurate/contig_model.h"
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

// The genes of the genome as the result writers take them; table translates their proteins
// (empty: the run options' table).
inline GenomeGenesType GenesOf(const GenomeType& genome, std::span<const OrfType> genes,
                               std::string_view table = {}) {
  return {.genes = genes,
          .stored = {.strand = genome.watson, .others = genome.otherLetters},
          .records = genome.records,
          .pieces = genome.pieces,
          .table = table,
          .modelText = {}};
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
  std::uint32_t geneticCode = 11;
  bool chooseCode = false;  // the accurate mode chooses the code (neither -m nor --code)
  // The contig mode: every record by the models of panel, genes open at edges when partial.
  const ContigPanelType* panel = nullptr;
  bool partial = false;
  // Passes that depend on nothing before them may run on threads of their own (a run of one
  // genome; every record its own genome has its threads already).
  bool passesBeside = false;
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

// The genes after the final length test (the first pass), from a table of at least one
// candidate. The seed is the longest candidate's, or the seed file's (read here unless givenSeed
// holds it already). Throws FatalError with noGenesNote when the seed is too short to train on.
std::vector<OrfType> FirstPassGenes(std::vector<OrfType> candidates, const GenomeType& genome,
                                    const PredictionSettingsType& prediction,
                                    const SeedType* givenSeed = nullptr);

// The final genes from a table of at least one candidate, the first pass's as FirstPassGenes
// has them, then relocated or, in the accurate mode, trained on.
std::vector<OrfType> PredictGenes(std::vector<OrfType> candidates, const GenomeType& genome,
                                  const PredictionSettingsType& prediction,
                                  const SeedType* givenSeed = nullptr);

// The genes of a genome and the genetic code they were read with.
struct PredictionType {
  std::vector<OrfType> genes;
  std::uint32_t geneticCode = 11;  // the options' code, or the one the accurate mode chose
  bool codeChosen = false;         // the accurate mode chose code 4 or 15 over the standard
};

// Called with the ORF count of the first pass the output shows, after its scan's warnings.
using OrfCountShownType = std::function<void(std::size_t)>;

// The whole prediction of a genome: the ORF scan, whose warnings and count (showOrfCount) are
// those of the output's code, then its genes. Throws FatalError with noGenesNote when the
// genome has no ORF or the seed is too short; the ORF count is shown first.
PredictionType PredictGenome(const GenomeType& genome, const PredictionSettingsType& prediction,
                             const SeedType* givenSeed, const OrfCountShownType& showOrfCount);

// The genes of a record by the contig mode; its genetic code the options' or chosen.
PredictionType PredictRecord(const GenomeType& genome, const PredictionSettingsType& prediction,
                             double gc, std::size_t& orfs);

// The text of a model file holding the model of the genome's genes (read with code's stops).
std::string TrainedModelText(const GenomeType& genome, std::span<const OrfType> genes,
                             std::uint32_t code);

// The header settings of a genome whose code the accurate mode chose.
HeaderSettingsType ChosenCodeHeader(HeaderSettingsType header, std::uint32_t code);

}  // namespace halvex
