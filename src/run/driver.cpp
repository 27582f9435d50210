#include "run/driver.h"

#include <iomanip>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "output/gene_position.h"
#include "output/gene_sequence.h"
#include "output/protein.h"
#include "overlap/overlap_rules.h"
#include "overlap/threshold_sets.h"
#include "run/console.h"
#include "run/fatal.h"
#include "run/program_mode.h"
#include "run/settings.h"
#include "score/z_index.h"
#include "sequence/genome_reader.h"
#include "sequence/strand.h"
#include "start/start_sites.h"

namespace halvex {

namespace {

constexpr const char* noGenesNote = "!!!!!! NOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE";

// Help and version are asked for alone; any other lone argument is a short command line.
int TooFewPaths(int argc, char* argv[]) {
  const std::string_view only = argc == 2 ? argv[1] : "";
  if (only == "-h" || only == "--help") {
    PrintUsage(argv[0]);
    return 0;
  }
  if (only == "-v" || only == "--version") {
    PrintLine("halvex 1.0");
    return 0;
  }
  PrintUsage(argc > 0 ? argv[0] : "halvex");
  return exitFailure;
}

int Run(int argc, char* argv[]) {
  if (argc < 3) return TooFewPaths(argc, argv);
  if (check_options(argc, argv) < 0) return exitFailure;
  const std::string genomePath = argv[1];
  const std::string outputPath = argv[2];
  if (genomePath == "-" && settings.seedYesNot == 'Y' && settings.seedFile == "-") {
    throw FatalError("\nERROR!!! Standard input can't be both the genome and the seed file.");
  }
  PrintBanner(PROGRAM_MODE);

  const std::uint32_t L = CheckSeqLen(genomePath, 1);
  if (L == 0) throw FatalError("\nERROR!!! Can't open the genome data file: '" + genomePath + "'.");
  if (settings.seedYesNot == 'Y' && CheckSeqLen(settings.seedFile, 2) == 0) {
    throw FatalError("\nERROR!!! Can't open the file contiaining seed ORFs sequence.");
  }

  std::string watson(L, '\0');
  std::optional<std::string> identifier;
  std::vector<RecordType> records;
  const double gcFraction = ReadSeq(genomePath, watson, identifier, &records, 1);
  std::string crick = CrickStrand(watson);
  NormaliseStrand(watson);
  NormaliseStrand(crick);

  PrintLine("The number of base pairs in the analyzed genome:", std::setw(20), L);
  std::cout << std::setprecision(4);
  PrintLine("The GC content of the genome:", std::setw(38), 100 * gcFraction, "%");

  OrfListType watsonList = FindOrfWatson(watson, 'd', settings.geneMinLen, records);
  OrfListType crickList;
  if (settings.singleStrand == 'N') {
    crickList = FindOrfWatson(crick, 'c', settings.geneMinLen, records);
  }
  const auto candidateCount = static_cast<std::uint32_t>(watsonList.size() + crickList.size());
  PrintLine("The number of ORFs longer than ", std::setw(5), settings.geneMinLen,
            " bp: ", std::setw(27), candidateCount);
  if (candidateCount == 0) throw FatalError(noGenesNote);

  std::vector<OrfType> candidates = BuildCandidateTable(watsonList, crickList);
  std::uint32_t seedLength = 0;
  const OrfType seed = PickSeedORF(candidates, seedLength);
  const ZCurveType seedVector = MakeSeedVector(seed, seedLength, watson, crick);
  if (!SeedLengthTest(seedVector, seedLength)) throw FatalError(noGenesNote);
  std::vector<OrfType> genes =
      ScoreCandidates(candidates, watson, crick, seedVector, settings.maximumED);
  std::vector<OrfType>().swap(candidates);

  const ThresholdSetsType sets = SelectThresholdSets(gcFraction);
  std::uint32_t count = OverlapDiscardOne(genes, sets.pairwise);
  count = OverlapDiscardTwo(std::span(genes).first(count), sets.threeWay);
  count = FinalLengthTest(std::span(genes).first(count), gcFraction);
  genes.resize(count);
  genes.shrink_to_fit();

  if (!genes.empty()) RelocateStartSites(genes, watson, crick, records);
  PrintLine("The number of genes longer than ", std::setw(5), settings.geneMinLen,
            " bp recognized by halvex:", std::setw(6), genes.size());

  OutGenePosition(genes, outputPath, records);
  if (settings.outNaSequence == 'Y') OutGeneSeq(genes, watson, crick, records);
  if (settings.outAaSequence == 'Y') OutProteinSeq(genes, watson, crick, records);
  return 0;
}

}  // namespace

int RunMain(int argc, char* argv[]) {
  try {
    return Run(argc, argv);
  } catch (const FatalError& e) {
    PrintLine(e.what());
  } catch (const std::bad_alloc&) {
    PrintLine("\nERROR!!! Not enough memory to analyse the genome.");
  }
  return exitFailure;
}

}  // namespace halvex
