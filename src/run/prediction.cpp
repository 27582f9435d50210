#include "run/prediction.h"

#include <span>
#include <utility>

#include "accurate/accurate_genes.h"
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

PredictionSettingsType PredictionSettings(const RunSettingsType& run) {
  return {.geneMinLen = run.geneMinLen,
          .maximumED = run.maximumED,
          .codons = {.starts = CodonsInUse(run.startType, run.stopType).starts,
                     .stops = GeneticCodeOf(run.geneticCode)->stops},
          .singleStrand = run.singleStrand == 'Y',
          .relocate = run.relocateStart == 'Y',
          .seedFile = run.seedYesNot == 'Y' ? std::optional(run.seedFile) : std::nullopt,
          .accurate = run.accurate,
          .tgaIsStop = GeneticCodeOf(run.geneticCode)->tgaIsStop,
          .tagIsStop = GeneticCodeOf(run.geneticCode)->tagIsStop};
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

std::vector<OrfType> PredictGenes(std::vector<OrfType> candidates, const GenomeType& genome,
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

  if (prediction.accurate) {
    // The first pass trains the accurate mode, which chooses its own starts.
    return AccurateGenes({.watson = genome.watson,
                          .crick = genome.crick,
                          .pieces = genome.pieces,
                          .geneMinLen = prediction.geneMinLen,
                          .tgaIsStop = prediction.tgaIsStop,
                          .tagIsStop = prediction.tagIsStop,
                          .singleStrand = prediction.singleStrand},
                         genes);
  }
  if (!genes.empty()) {
    RelocateStartSites(genes, genome.watson, genome.crick, genome.pieces, prediction.codons,
                       prediction.relocate);
  }
  return genes;
}

}  // namespace halvex
