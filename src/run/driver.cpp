#include "run/driver.h"

#include <csignal>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "accurate/contig_model.h"
#include "base/console.h"
#include "base/fatal.h"
#include "orf/candidate_table.h"
#include "output/result_file.h"
#include "output/result_set.h"
#include "output/temporary_files.h"
#include "run/each_record.h"
#include "run/prediction.h"
#include "run/settings.h"
#include "sequence/decompress.h"
#include "sequence/genome_reader.h"

namespace halvex {

namespace {

// Help and version are asked for alone; any other lone argument is a short command line.
int TooFewPaths(int argc, char* argv[], FlavourType flavour) {
  const std::string_view only = argc == 2 ? argv[1] : "";
  if (only == "-h" || only == "--help") {
    PrintUsage(argv[0]);
    if (flavour == FlavourType::local) PrintExtensions();
    return 0;
  }
  if (only == "-v" || only == "--version") {
    PrintLine("halvex 1.0");
    if (flavour == FlavourType::local) PrintLine(ReadableFormatsLine());
    return 0;
  }
  PrintUsage(argc > 0 ? argv[0] : "halvex");
  return exitFailure;
}

// What the run writes, as the settings ask for it.
ResultOptionsType ResultOptions(const RunSettingsType& run, std::string_view outputPath,
                                FlavourType flavour) {
  return {.flavour = flavour,
          .gffPath = std::string(outputPath),
          .geneText = run.outNaSequence == 'Y',
          .proteinText = run.outAaSequence == 'Y',
          .ffnPath = std::string(run.ffnPath),
          .faaPath = std::string(run.faaPath),
          .summaryPath = std::string(run.summaryPath),
          .mapPath = std::string(run.mapPath),
          .modelPath = std::string(run.trainModelPath),
          .ids = run.ids,
          .partialAttribute = run.meta,
          .table = GeneticCodeOf(run.geneticCode)->table,
          .header = HeaderSettings(run)};
}

// Results must never overwrite an input or each other; checked before anything is read.
void CheckResultPaths(const ResultSetType& results, std::string_view genomePath,
                      std::optional<std::string_view> seedFile) {
  std::vector<std::string_view> inputs = {genomePath};
  if (seedFile) inputs.push_back(*seedFile);
  if (!settings.modelPath.empty()) inputs.push_back(settings.modelPath);
  const std::string clash = ClashingResultPath(inputs, results.Paths());
  if (!clash.empty()) {
    throw FatalError("\nERROR!!! The result file '" + clash +
                     "' is also an input or another result of this run.");
  }
}

// Options that would do nothing in this run, or that the mode decides itself, are refused
// rather than ignored.
void CheckModeOptions() {
  if (settings.meta) {
    const std::pair<bool, const char*> chosenByModels[] = {{settings.seedYesNot == 'Y', "-t"},
                                                           {settings.relocateStart == 'Y', "-r"},
                                                           {settings.lengthGiven, "-l"},
                                                           {settings.distanceGiven, "-e"},
                                                           {settings.startsGiven, "-i"}};
    for (const auto& [given, option] : chosenByModels) {
      if (given)
        throw FatalError("\nERROR!!! " + std::string(option) + " can't be used with --meta.");
    }
  }
  if (settings.accurate && settings.relocateStart == 'Y') {
    throw FatalError("\nERROR!!! -r can't be used with --accurate.");
  }
  if (settings.closed && !settings.meta) throw FatalError("\nERROR!!! --closed needs --meta.");
  if (!settings.modelPath.empty() && !settings.meta) {
    throw FatalError("\nERROR!!! --model needs --meta.");
  }
  if (!settings.trainModelPath.empty()) {
    if (settings.meta) throw FatalError("\nERROR!!! --train-model can't be used with --meta.");
    if (settings.eachRecord) {
      throw FatalError("\nERROR!!! --train-model can't be used with --each-record.");
    }
    if (!settings.accurate) throw FatalError("\nERROR!!! --train-model needs --accurate.");
  }
  const bool recordByRecord = settings.eachRecord || settings.meta;
  if (!recordByRecord && settings.threadsGiven) {
    throw FatalError("\nERROR!!! --threads needs --each-record or --meta.");
  }
  if (!recordByRecord && !settings.summaryPath.empty()) {
    throw FatalError("\nERROR!!! --summary needs --each-record or --meta.");
  }
}

// The models of a model file; a file that can't be read or is no model file of this version
// ends the run before any result is opened.
ContigPanelType ReadModelFile(std::string_view path) {
  std::ifstream in{std::string(path), std::ios::binary};
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<ContigPanelType> panel;
  if (in && !in.bad()) panel = ReadPanel(text.str());
  if (!panel)
    throw FatalError("\nERROR!!! The model file '" + std::string(path) + "' can't be used.");
  return std::move(*panel);
}

// A file of many short records is most likely the contigs of a virome or a metagenome, which
// the whole file's models fit badly.
constexpr std::size_t manyRecords = 50;
constexpr std::uint64_t shortRecords = 20000;  // mean bases of a record
constexpr const char* contigsNote =
    "!!! NOTE: The file holds many short records; for the contigs of a virome or metagenome, "
    "try --meta.";

bool LooksLikeContigs(std::span<const RecordType> records, std::uint64_t bases) {
  return records.size() >= manyRecords && bases < shortRecords * records.size();
}

// How many results the command line sends to standard output ("-").
int ResultsOnStandardOutput(std::string_view outputPath) {
  int count = 0;
  for (const std::string_view path :
       {outputPath, settings.ffnPath, settings.faaPath, settings.summaryPath, settings.mapPath,
        settings.trainModelPath}) {
    count += path == "-";
  }
  return count;
}

// Reads the command line with its console lines held, so that a quiet run or a result on
// standard output, wherever it stands, decides where they go. Returns check_options' status.
int ReadCommandLine(int argc, char* argv[], FlavourType flavour) {
  ConsoleType& console = Console();
  std::ostringstream held;
  console.out = &held;
  const auto release = [&](bool endedByErrorMark) {
    ConsoleOnStandardError(ResultsOnStandardOutput(argv[2]) > 0);
    console.quiet = settings.quiet;
    const std::string text = held.str();
    if (!settings.quiet) {
      PrintText(text);
    } else if (endedByErrorMark && !text.empty()) {
      // A quiet run that the options end shows their last message. Held lines end in '\n'.
      const std::string_view lines(text.data(), text.size() - 1);
      const std::size_t lastBreak = lines.rfind('\n');
      PrintFailureLine(lines.substr(lastBreak == std::string_view::npos ? 0 : lastBreak + 1));
    }
  };
  int status = 0;
  try {
    status = check_options(argc, argv, flavour == FlavourType::local);
  } catch (const FatalError&) {
    // The error itself is the message a quiet run shows.
    release(false);
    throw;
  }
  release(status < 0);
  return status;
}

int Run(int argc, char* argv[], std::string_view programMode) {
  const FlavourType flavour = WriterFlavour(programMode);
  if (argc < 3) return TooFewPaths(argc, argv, flavour);
  if (ReadCommandLine(argc, argv, flavour) < 0) return exitFailure;
  const std::string genomePath = argv[1];
  const std::string outputPath = argv[2];
  if (ResultsOnStandardOutput(outputPath) > 1) {
    throw FatalError("\nERROR!!! Only one result can go to standard output.");
  }
  CheckModeOptions();
  if (genomePath == "-" && settings.seedYesNot == 'Y' && settings.seedFile == "-") {
    throw FatalError("\nERROR!!! Standard input can't be both the genome and the seed file.");
  }
  const bool recordByRecord = settings.eachRecord || settings.meta;
  PredictionSettingsType prediction = PredictionSettings(settings);
  prediction.passesBeside = !recordByRecord;
  const std::optional<std::string_view> seedFile = prediction.seedFile;
  ResultSetType results(ResultOptions(settings, outputPath, flavour));
  if (flavour == FlavourType::local) CheckResultPaths(results, genomePath, seedFile);
  std::optional<ContigPanelType> modelFile;
  if (settings.meta) {
    if (!settings.modelPath.empty()) modelFile = ReadModelFile(settings.modelPath);
    prediction.panel = modelFile ? &*modelFile : &BuiltInPanel();
  }
  PrintBanner(programMode);
  if (recordByRecord) {
    RunEachRecord(genomePath, prediction, settings.threads, results);
    return 0;
  }

  // A file without bases reads as one that can't be opened.
  const std::uint32_t L = CheckSeqLen(genomePath, genomeFileMode);
  if (L == 0) throw FatalError(OpenFailure(genomePath, genomeFileMode));
  if (seedFile && CheckSeqLen(*seedFile, seedFileMode) == 0) {
    throw FatalError(OpenFailure(*seedFile, seedFileMode));
  }

  std::string stored(L, '\0');
  std::vector<RecordType> records;
  const double gcFraction = ReadSeq(genomePath, stored, &records, genomeFileMode);
  if (LooksLikeContigs(records, L)) PrintLine(contigsNote);
  const GenomeType genome = PrepareGenome(std::move(stored), std::move(records), gcFraction);

  PrintLine("The number of base pairs in the analyzed genome:", std::setw(20), L);
  *Console().out << std::setprecision(4);
  PrintLine("The GC content of the genome:", std::setw(38), 100 * gcFraction, "%");

  const PredictionType predicted = PredictGenome(genome, prediction, nullptr, [](std::size_t orfs) {
    PrintLine("The number of ORFs longer than ", std::setw(5), settings.geneMinLen,
              " bp: ", std::setw(27), orfs);
  });
  PrintLine("The number of genes longer than ", std::setw(5), settings.geneMinLen,
            " bp recognized by halvex:", std::setw(6), predicted.genes.size());

  // A code the accurate mode chose is the output's, in its header and proteins.
  if (predicted.codeChosen) {
    results.SetHeader(ChosenCodeHeader(HeaderSettings(settings), predicted.geneticCode));
  }
  GenomeGenesType genes =
      GenesOf(genome, predicted.genes, GeneticCodeOf(predicted.geneticCode)->table);
  std::string modelText;
  if (!settings.trainModelPath.empty()) {
    modelText = TrainedModelText(genome, predicted.genes, predicted.geneticCode);
    genes.modelText = modelText;
  }
  results.WriteGenome(genes);
  return 0;
}

}  // namespace
int RunMain(int argc, char* argv[], std::string_view programMode) {
  // A console that stops reading must not end the run: its lines are dropped instead.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporariesOnSignals();
  Console() = {};
  try {
    return Run(argc, argv, programMode);
  } catch (const FatalError& e) {
    PrintFailureLine(e.what());
  } catch (const std::bad_alloc&) {
    PrintFailureLine("\nERROR!!! Not enough memory to analyse the genome.");
  }
  return exitFailure;
}

}  // namespace halvex
