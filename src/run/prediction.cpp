#include "run/prediction.h"

#include <algorithm>
#include <array>
#include <future>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "accurate/accurate_genes.h"
#include "accurate/code_choice.h"
#include "accurate/contig_genes.h"
#include "accurate/contig_training.h"
#include "base/console.h"
#include "base/fatal.h"
#include "overlap/overlap_rules.h"
#include "overlap/threshold_sets.h"
#include "score/z_index.h"
#include "sequence/strand.h"
#include "start/start_sites.h"

namespace halvex {

GenomeType PrepareGenome(std::string stored, std::vector<RecordType> records, double gcFraction) {
  GenomeType genome;
  genome.pieces = GenomePieces(records, stored);
  genome.otherLetters = OtherLetterRuns(stored);
  genome.crick = CrickStrand(stored);
  NormaliseStrand(genome.crick);
  // Normalised in place: the stored letters live on in otherLetters.
  NormaliseStrand(stored);
  genome.watson = std::move(stored);
  genome.records = std::move(records);
  genome.gcFraction = gcFraction;
  return genome;
}

namespace {

// The same run with the stops of another code.
PredictionSettingsType WithCode(PredictionSettingsType prediction, std::uint32_t number) {
  const GeneticCodeType& code = *GeneticCodeOf(number);
  prediction.codons.stops = code.stops;
  prediction.tgaIsStop = code.tgaIsStop;
  prediction.tagIsStop = code.tagIsStop;
  prediction.geneticCode = number;
  return prediction;
}

}  // namespace

PredictionSettingsType PredictionSettings(const RunSettingsType& run) {
  return WithCode(
      {.geneMinLen = run.geneMinLen,
       .maximumED = run.maximumED,
       .codons = CodonsInUse(run.startType, run.stopType),
       .singleStrand = run.singleStrand == 'Y',
       .relocate = run.relocateStart == 'Y',
       .seedFile = run.seedYesNot == 'Y' ? std::optional(run.seedFile) : std::nullopt,
       .accurate = run.accurate,
       .chooseCode = (run.accurate || run.meta) && !run.codeGiven && run.mycoplasmaSign != 'Y',
       .partial = run.meta && !run.closed},
      run.geneticCode);
}

SeedType SeedOfFile(std::string_view seedFile) {
  SeedType seed;
  seed.vector = MakeSeedVector({}, seed.length, "", "", seedFile);
  return seed;
}

std::vector<OrfType> FindCandidates(const GenomeType& genome,
                                    const PredictionSettingsType& prediction) {
  OrfListType watsonList =
      FindOrfWatson(genome.watson, 'd', prediction.geneMinLen, prediction.codons, genome.pieces);
  OrfListType crickList;
  if (!prediction.singleStrand) {
    crickList =
        FindOrfWatson(genome.crick, 'c', prediction.geneMinLen, prediction.codons, genome.pieces);
  }
  return BuildCandidateTable(watsonList, crickList);
}

std::vector<OrfType> FirstPassGenes(std::vector<OrfType> candidates, const GenomeType& genome,
                                    const PredictionSettingsType& prediction,
                                    const SeedType* givenSeed) {
  SeedType seed;
  if (givenSeed != nullptr) {
    seed = *givenSeed;
  } else {
    const OrfType longest = PickSeedORF(candidates, seed.length);
    seed.vector =
        MakeSeedVector(longest, seed.length, genome.watson, genome.crick, prediction.seedFile);
  }
  if (!SeedLengthTest(seed.vector, seed.length)) throw FatalError(noGenesNote);
  std::vector<OrfType> genes =
      ScoreCandidates(candidates, genome.watson, genome.crick, seed.vector, prediction.maximumED);
  std::vector<OrfType>().swap(candidates);

  const ThresholdSetsType sets = SelectThresholdSets(genome.gcFraction);
  std::uint32_t count = OverlapDiscardOne(genes, sets.pairwise);
  count = OverlapDiscardTwo(std::span(genes).first(count), sets.threeWay);
  count = FinalLengthTest(std::span(genes).first(count), genome.gcFraction);
  genes.resize(count);
  genes.shrink_to_fit();
  return genes;
}

namespace {

// The threads a run of one genome lets score the accurate mode's rows.
std::uint32_t RowThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

std::vector<OrfType> TrainedGenes(const GenomeType& genome,
                                  const PredictionSettingsType& prediction,
                                  std::span<const OrfType> firstPass) {
  return AccurateGenes({.watson = genome.watson,
                        .crick = genome.crick,
                        .pieces = genome.pieces,
                        .geneMinLen = prediction.geneMinLen,
                        .tgaIsStop = prediction.tgaIsStop,
                        .tagIsStop = prediction.tagIsStop,
                        .singleStrand = prediction.singleStrand,
                        .threads = prediction.passesBeside ? RowThreads() : 1},
                       firstPass);
}

}  // namespace

std::vector<OrfType> PredictGenes(std::vector<OrfType> candidates, const GenomeType& genome,
                                  const PredictionSettingsType& prediction,
                                  const SeedType* givenSeed) {
  std::vector<OrfType> genes = FirstPassGenes(std::move(candidates), genome, prediction, givenSeed);
  // The first pass trains the accurate mode, which chooses its own starts.
  if (prediction.accurate) return TrainedGenes(genome, prediction, genes);
  if (!genes.empty()) {
    RelocateStartSites(genes, genome.watson, genome.crick, genome.pieces, prediction.codons,
                       prediction.relocate);
  }
  return genes;
}

namespace {

// The same run with ATG as the only start codon, as under -i 1.
PredictionSettingsType WithAtgStarts(PredictionSettingsType prediction) {
  prediction.codons.starts = CodonsInUse(1, 0).starts;
  return prediction;
}

// The seed of every pass of one genome: the given one, or the seed file's, read once when a
// pass first needs it, or none (each pass takes its longest candidate's).
class PassSeedType {
 public:
  PassSeedType(const SeedType* given, std::optional<std::string_view> file)
      : given_(given), file_(file) {}

  const SeedType* Get() {
    if (given_ != nullptr || !file_) return given_;
    read_ = SeedOfFile(*file_);
    given_ = &*read_;
    return given_;
  }

 private:
  const SeedType* given_;
  std::optional<std::string_view> file_;
  std::optional<SeedType> read_;
};

// A first pass that prints nothing; none when it ends with the no-ORF or seed note.
std::optional<std::vector<OrfType>> SilentFirstPass(const GenomeType& genome,
                                                    const PredictionSettingsType& prediction,
                                                    PassSeedType& seed) {
  const SilenceHere silent;
  std::vector<OrfType> candidates = FindCandidates(genome, prediction);
  if (candidates.empty()) return std::nullopt;
  try {
    return FirstPassGenes(std::move(candidates), genome, prediction, seed.Get());
  } catch (const FatalError& e) {
    if (std::string_view(e.what()) != noGenesNote) throw;
  }
  return std::nullopt;
}

// The first passes of codes 4 and 15, begun before they are needed: with one start codon and no
// seed file still to read they depend on nothing else of the run, so they run on threads of
// their own beside Step 0 and its training. Each is taken once, in the order of the codes.
class CodePassesType {
 public:
  CodePassesType(const GenomeType& genome, const PredictionSettingsType& passes,
                 const SeedType* seed) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      const PredictionSettingsType coded = WithCode(passes, codes[i]);
      const auto pass = [&genome, coded, seed] {
        PassSeedType given(seed, std::nullopt);
        return SilentFirstPass(genome, coded, given);
      };
      try {
        passes_[i] = std::async(std::launch::async, pass);
      } catch (const std::system_error&) {
        // No thread to be had: the pass runs when it is taken.
        passes_[i] = std::async(std::launch::deferred, pass);
      }
    }
  }

  std::optional<std::vector<OrfType>> Take(std::uint32_t code) {
    return passes_[code == codes[0] ? 0 : 1].get();
  }

  static constexpr std::array<std::uint32_t, 2> codes = {4, 15};

 private:
  std::array<std::future<std::optional<std::vector<OrfType>>>, 2> passes_;
};

// The console lines of the first pass with these settings: its scan once more, for them alone.
void ShowFirstPass(const GenomeType& genome, const PredictionSettingsType& prediction,
                   const OrfCountShownType& showOrfCount) {
  showOrfCount(FindCandidates(genome, prediction).size());
}

// The trained genes of Step 0's stops, after the ATG check of -i 2 and -i 3: when fewer than
// half of their stops are those of the genes trained on the ATG-only first pass, the ATG-only
// pass is taken for every first pass of the run (passes).
std::vector<OrfType> CheckedTraining(const GenomeType& genome,
                                     const PredictionSettingsType& prediction,
                                     std::span<const OrfType> firstPass, PassSeedType& seed,
                                     PredictionSettingsType& passes) {
  std::vector<OrfType> trained = TrainedGenes(genome, prediction, firstPass);
  if (prediction.codons.starts.size() < 2 || firstPass.size() < minimumTrainingGenes) {
    return trained;
  }
  const PredictionSettingsType atgOnly = WithAtgStarts(prediction);
  const std::optional<std::vector<OrfType>> atgPass = SilentFirstPass(genome, atgOnly, seed);
  if (!atgPass || atgPass->size() < minimumTrainingGenes) return trained;
  std::vector<OrfType> atgTrained = TrainedGenes(genome, prediction, *atgPass);
  if (StopsMostlyShared(trained, atgTrained)) return trained;
  passes = atgOnly;
  return atgTrained;
}

// The genetic code choice: codes 4 and 15 are tried on their own first passes when their
// read-through codon is common enough, and taken when their genes cover clearly more.
PredictionType ChooseCode(const GenomeType& genome, const PredictionSettingsType& passes,
                          std::vector<OrfType> standard, PassSeedType& seed,
                          CodePassesType* begun) {
  const std::uint64_t genomeLength = genome.watson.size();
  const std::uint64_t standardCovered = CoveredBases(standard);
  PredictionType chosen{.genes = std::move(standard), .geneticCode = 11};
  std::uint64_t chosenCovered = 0;
  for (const std::uint32_t code : CodePassesType::codes) {
    const PredictionSettingsType coded = WithCode(passes, code);
    std::vector<OrfType> firstPass =
        (begun != nullptr ? begun->Take(code) : SilentFirstPass(genome, coded, seed))
            .value_or(std::vector<OrfType>{});
    std::vector<StrandWindowType> windows;
    windows.reserve(firstPass.size());
    for (const OrfType& gene : firstPass) {
      windows.push_back(FirstPassWindow(gene, static_cast<std::uint32_t>(genomeLength)));
    }
    const CodeScreenType screen = ScreenCounts(genome.watson, genome.crick, windows, code);
    if (!ScreenPasses(screen, code, genomeLength)) continue;
    std::vector<OrfType> trained = TrainedGenes(genome, coded, firstPass);
    const std::uint64_t covered = CoveredBases(trained);
    if (!CodeConfirmed(covered, standardCovered, genomeLength)) continue;
    if (chosen.codeChosen && covered <= chosenCovered) continue;
    chosen = {.genes = std::move(trained), .geneticCode = code, .codeChosen = true};
    chosenCovered = covered;
  }
  return chosen;
}

// The accurate mode's passes: Step 0's first pass, the ATG check and the code choice, all in
// silence; the console then shows the first pass of the output's code with the run's starts.
PredictionType PredictAccurate(const GenomeType& genome, const PredictionSettingsType& prediction,
                               const SeedType* givenSeed, const OrfCountShownType& showOrfCount) {
  PassSeedType seed(givenSeed, prediction.seedFile);
  std::optional<CodePassesType> begun;
  if (prediction.passesBeside && prediction.chooseCode && prediction.codons.starts.size() < 2 &&
      (givenSeed != nullptr || !prediction.seedFile)) {
    begun.emplace(genome, prediction, givenSeed);
  }
  std::optional<std::vector<OrfType>> firstPass;
  try {
    firstPass = SilentFirstPass(genome, prediction, seed);
  } catch (const FatalError&) {
    ShowFirstPass(genome, prediction, showOrfCount);
    throw;
  }
  if (!firstPass) {
    ShowFirstPass(genome, prediction, showOrfCount);
    throw FatalError(noGenesNote);
  }
  PredictionSettingsType passes = prediction;
  std::vector<OrfType> standard = CheckedTraining(genome, prediction, *firstPass, seed, passes);
  PredictionType predicted =
      prediction.chooseCode
          ? ChooseCode(genome, passes, std::move(standard), seed, begun ? &*begun : nullptr)
          : PredictionType{.genes = std::move(standard), .geneticCode = prediction.geneticCode};
  ShowFirstPass(genome,
                predicted.codeChosen ? WithCode(prediction, predicted.geneticCode) : prediction,
                showOrfCount);
  return predicted;
}

}  // namespace

PredictionType PredictGenome(const GenomeType& genome, const PredictionSettingsType& prediction,
                             const SeedType* givenSeed, const OrfCountShownType& showOrfCount) {
  // Without the ATG check and the code choice a run has one first pass, shown as it runs.
  if (prediction.accurate && (prediction.chooseCode || prediction.codons.starts.size() > 1)) {
    return PredictAccurate(genome, prediction, givenSeed, showOrfCount);
  }
  std::vector<OrfType> candidates = FindCandidates(genome, prediction);
  showOrfCount(candidates.size());
  if (candidates.empty()) throw FatalError(noGenesNote);
  return {.genes = PredictGenes(std::move(candidates), genome, prediction, givenSeed),
          .geneticCode = prediction.geneticCode};
}

PredictionType PredictRecord(const GenomeType& genome, const PredictionSettingsType& prediction,
                             double gc, std::size_t& orfs) {
  ContigInputType input{.watson = genome.watson,
                        .crick = genome.crick,
                        .pieces = genome.pieces,
                        .gc = gc,
                        .singleStrand = prediction.singleStrand,
                        .partial = prediction.partial,
                        .geneticCode = std::nullopt};
  if (!prediction.chooseCode) input.geneticCode = prediction.geneticCode;
  ContigPredictionType predicted = PredictContig(input, *prediction.panel);
  orfs = predicted.orfs;
  return {.genes = std::move(predicted.genes),
          .geneticCode = predicted.geneticCode,
          .codeChosen = !input.geneticCode && predicted.geneticCode != 11};
}

std::string TrainedModelText(const GenomeType& genome, std::span<const OrfType> genes,
                             std::uint32_t code) {
  const auto length = static_cast<std::uint32_t>(genome.watson.size());
  std::vector<StrandWindowType> windows;
  windows.reserve(genes.size());
  for (const OrfType& gene : genes) windows.push_back(FirstPassWindow(gene, length));
  const GeneticCodeType* genetic = GeneticCodeOf(code);
  ContigModelType model;
  // A model's name is one word of the file.
  for (const char c : genome.records.front().identifier) {
    model.name += static_cast<unsigned char>(c) <= ' ' ? '_' : c;
  }
  model.statistics =
      GenomeStatistics(genome.watson, genome.crick, genome.pieces,
                       {.tgaIsStop = genetic->tgaIsStop, .tagIsStop = genetic->tagIsStop},
                       BaseGcFraction(StoredSlice(
                           {.strand = genome.watson, .others = genome.otherLetters}, 0, length)),
                       windows);
  return PanelText(std::span(&model, 1));
}

HeaderSettingsType ChosenCodeHeader(HeaderSettingsType header, std::uint32_t code) {
  header.geneticCode = code;
  header.mycoplasma = code == 4;
  header.chosenCode = code;
  return header;
}

}  // namespace halvex
