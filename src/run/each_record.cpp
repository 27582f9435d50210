#include "run/each_record.h"

#include <unistd.h>

#include <chrono>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/fatal.h"
#include "base/ordered_pipeline.h"
#include "sequence/bases.h"
#include "sequence/genome_reader.h"

namespace halvex {

namespace {

// What one record's own run came to.
struct RecordResultType {
  GenomeType genome;  // records: the record alone, from its first base
  std::vector<OrfType> genes;
  RecordSummaryType summary;
  bool severalRecords = false;
};

// A note or error as the summary shows it: without its line break, "ERROR" and '!' marks and
// the blanks after them.
std::string SummaryNote(std::string_view message) {
  while (!message.empty() && message.front() == '\n') message.remove_prefix(1);
  if (message.starts_with("ERROR")) message.remove_prefix(5);
  while (!message.empty() && message.front() == '!') message.remove_prefix(1);
  while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  return std::string(message);
}

RecordResultType AnalyseRecord(RecordTextType&& text, const PredictionSettingsType& prediction,
                               const SeedType* seed) {
  std::string identifier = std::move(text.identifier);
  RecordResultType result;
  result.severalRecords = text.severalRecords;
  RecordBasesType read = StoredBases(std::move(text));
  const auto length = static_cast<std::uint32_t>(read.bases.size());
  std::vector<RecordType> alone = {
      {.identifier = std::move(identifier), .firstBase = 0, .length = length}};
  if (length == 0) {
    result.genome.records = std::move(alone);
    result.summary.note = "The record holds no base.";
    return result;
  }
  if (read.replacements > maxReplacements) {
    result.genome.records = std::move(alone);
    result.summary.note = "Note: there are two many non-standard DNA bases in the analyzed genome.";
    return result;
  }
  const double gcFraction = GcFraction(read.g, read.c, length);
  result.summary.gcFraction = gcFraction;
  result.genome = PrepareGenome(std::move(read.bases), std::move(alone), gcFraction);
  const SilenceHere silent;
  std::vector<OrfType> candidates = FindCandidates(result.genome, prediction);
  result.summary.orfs = candidates.size();
  if (candidates.empty()) {
    result.summary.note = SummaryNote(noGenesNote);
    return result;
  }
  try {
    result.genes = PredictGenes(std::move(candidates), result.genome, prediction, seed);
  } catch (const FatalError& e) {
    result.summary.note = SummaryNote(e.what());
  }
  return result;
}

// The progress line on a terminal: records and bases done, and the rate.
class ProgressType {
 public:
  ProgressType()
      : shown_(!Console().quiet && isatty(STDERR_FILENO) == 1),
        begin_(std::chrono::steady_clock::now()) {}

  void Done(std::size_t bases) {
    ++records_;
    bases_ += bases;
    if (!shown_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    std::ostringstream line;
    line << "\r" << records_ << " records, " << bases_ << " bases";
    if (seconds > 0) {
      line << " (" << std::fixed << std::setprecision(1)
           << static_cast<double>(bases_) / seconds / 1e6 << " Mb/s)";
    }
    PrintProgress(line.str());
  }

  void Clear() {
    if (shown_ && records_ > 0) PrintProgress("\r\033[K");
  }

  std::size_t Records() const { return records_; }
  std::size_t Bases() const { return bases_; }

 private:
  bool shown_;
  std::chrono::steady_clock::time_point begin_;
  std::size_t records_ = 0;
  std::size_t bases_ = 0;
};

}  // namespace

void RunEachRecord(std::string_view genomePath, const PredictionSettingsType& prediction,
                   std::uint32_t threads, ResultSetType& results) {
  std::optional<SeedType> seed;
  if (prediction.seedFile) {
    if (CheckSeqLen(*prediction.seedFile, seedFileMode) == 0) {
      throw FatalError(OpenFailure(*prediction.seedFile, seedFileMode));
    }
    const SilenceHere silent;
    seed = SeedOfFile(*prediction.seedFile);
  }
  const SeedType* const givenSeed = seed ? &*seed : nullptr;
  const std::optional<FileStampType> stamp = FileStamp(genomePath);

  // One reading pass: every result stays under its temporary name until the whole file has
  // been read, so a file that fails (a duplicate name, too many bases, a change while it is
  // read) leaves nothing of the run behind.
  results.Open();
  ProgressType progress;
  // The parts of every result are made beside the analysis; the writer only appends them.
  OrderedPipeline<RecordTextType, RecordPartsType> pipeline(
      threads, 2 * static_cast<std::size_t>(threads),
      [&](RecordTextType&& text) {
        const RecordResultType result = AnalyseRecord(std::move(text), prediction, givenSeed);
        return results.MakeParts(GenesOf(result.genome, result.genes), result.summary,
                                 result.severalRecords);
      },
      [&](RecordPartsType&& parts) {
        progress.Done(parts.bases);
        if (progress.Bases() > largestCount) throw FatalError(TooLarge(genomePath));
        results.AddParts(std::move(parts));
      });
  std::unordered_set<std::string> names;
  ForEachRecord(genomePath, [&](RecordTextType&& text) {
    if (!names.insert(text.identifier).second) throw FatalError(TwoRecordsNamed(text.identifier));
    pipeline.Add(std::move(text));
  });
  pipeline.Finish();
  progress.Clear();
  // A file without bases reads as one that can't be opened.
  if (progress.Bases() == 0) throw FatalError(OpenFailure(genomePath, genomeFileMode));
  if (FileStamp(genomePath) != stamp) throw FatalError(ChangedWhileRead(genomePath));

  results.Close();
  PrintLine("The number of sequence records analysed:", std::setw(20), progress.Records());
  PrintLine("The number of records with genes:", std::setw(28), results.RecordsWithGenes());
  PrintLine("The number of genes recognized by halvex in all records:", std::setw(12),
            results.GenesWritten());
  results.PrintNotices();
}

}  // namespace halvex
