#include "run/each_record.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <new>
#include <optional>
#include <sstream>
#include <string>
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
  std::uint32_t geneticCode = 11;  // its run's, which the accurate mode may choose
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
  const double baseGc = prediction.panel != nullptr ? BaseGcFraction(read.bases) : 0.0;
  result.genome = PrepareGenome(std::move(read.bases), std::move(alone), gcFraction);
  const SilenceHere silent;
  result.geneticCode = prediction.geneticCode;
  if (prediction.panel != nullptr) {
    std::size_t orfs = 0;
    PredictionType predicted = PredictRecord(result.genome, prediction, baseGc, orfs);
    result.summary.orfs = orfs;
    result.genes = std::move(predicted.genes);
    result.geneticCode = predicted.geneticCode;
    if (result.genes.empty()) result.summary.note = SummaryNote(noGenesNote);
    return result;
  }
  try {
    PredictionType predicted = PredictGenome(result.genome, prediction, seed,
                                             [&](std::size_t orfs) { result.summary.orfs = orfs; });
    result.genes = std::move(predicted.genes);
    result.geneticCode = predicted.geneticCode;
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

// The names of the records read so far, at 16 bytes a record however long they are: a hash and
// where the name lies in a scratch file. Two records of one name are found once all are read,
// by reading the names of equal hashes back, so no two names are ever taken for one.
class RecordNamesType {
 public:
  RecordNamesType() : spool_(std::tmpfile()) {
    if (spool_ == nullptr) throw std::bad_alloc();
  }
  ~RecordNamesType() { std::fclose(spool_); }
  RecordNamesType(const RecordNamesType&) = delete;
  RecordNamesType& operator=(const RecordNamesType&) = delete;

  void Add(std::string_view name) {
    const auto length = static_cast<std::uint32_t>(name.size());
    if (std::fwrite(&length, sizeof length, 1, spool_) != 1 ||
        std::fwrite(name.data(), 1, name.size(), spool_) != name.size()) {
      throw std::bad_alloc();
    }
    entries_.push_back({.hash = std::hash<std::string_view>{}(name), .offset = end_});
    end_ += sizeof length + name.size();
  }

  // A name that two records hold: the one whose second record comes first in the file.
  std::optional<std::string> Duplicate() {
    std::sort(entries_.begin(), entries_.end());
    std::optional<std::string> found;
    std::uint64_t foundAt = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      for (std::size_t j = i + 1; j < entries_.size() && entries_[j].hash == entries_[i].hash;
           ++j) {
        const std::uint64_t later = std::max(entries_[i].offset, entries_[j].offset);
        if (found && foundAt <= later) continue;
        std::string name = NameAt(entries_[i].offset);
        if (name != NameAt(entries_[j].offset)) continue;
        found = std::move(name);
        foundAt = later;
      }
    }
    return found;
  }

 private:
  struct EntryType {
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;  // of its length in the spool, then its bytes
    bool operator<(const EntryType& other) const {
      return hash != other.hash ? hash < other.hash : offset < other.offset;
    }
  };

  std::string NameAt(std::uint64_t offset) {
    std::uint32_t length = 0;
    std::string name;
    if (std::fseek(spool_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(&length, sizeof length, 1, spool_) != 1) {
      throw std::bad_alloc();
    }
    name.resize(length);
    if (std::fread(name.data(), 1, length, spool_) != length) throw std::bad_alloc();
    std::fseek(spool_, 0, SEEK_END);
    return name;
  }

  std::FILE* spool_;
  std::vector<EntryType> entries_;
  std::uint64_t end_ = 0;
};

// Records go to the threads in batches, so that many tiny records cost one hand-over each
// batch rather than each record; a large record is a batch of its own.
constexpr std::size_t batchText = std::size_t{1} << 18;
constexpr std::size_t batchRecords = 1024;
constexpr std::size_t contigBatchText = std::size_t{1} << 15;

using RecordBatchType = std::vector<RecordTextType>;
using PartsBatchType = std::vector<RecordPartsType>;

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
  OrderedPipeline<RecordBatchType, PartsBatchType> pipeline(
      threads, 2 * static_cast<std::size_t>(threads),
      [&](RecordBatchType&& batch) {
        PartsBatchType parts;
        parts.reserve(batch.size());
        for (RecordTextType& text : batch) {
          const RecordResultType result = AnalyseRecord(std::move(text), prediction, givenSeed);
          parts.push_back(results.MakeParts(
              GenesOf(result.genome, result.genes, GeneticCodeOf(result.geneticCode)->table),
              result.summary, result.severalRecords));
        }
        return parts;
      },
      [&](PartsBatchType&& batch) {
        for (RecordPartsType& parts : batch) {
          progress.Done(parts.bases);
          if (progress.Bases() > largestCount) throw FatalError(TooLarge(genomePath));
          results.AddParts(std::move(parts));
        }
      });
  // The contig mode spends far longer on a base, so its batches are smaller, and long contigs
  // still spread over the threads.
  const std::size_t maxBatchText = prediction.panel != nullptr ? contigBatchText : batchText;
  RecordNamesType names;
  RecordBatchType batch;
  std::size_t batchSize = 0;
  ForEachRecord(genomePath, [&](RecordTextType&& text) {
    names.Add(text.identifier);
    batchSize += text.text.size();
    batch.push_back(std::move(text));
    if (batchSize >= maxBatchText || batch.size() >= batchRecords) {
      pipeline.Add(std::move(batch));
      batch = {};
      batchSize = 0;
    }
  });
  if (!batch.empty()) pipeline.Add(std::move(batch));
  pipeline.Finish();
  progress.Clear();
  // A file without bases reads as one that can't be opened.
  if (progress.Bases() == 0) throw FatalError(OpenFailure(genomePath, genomeFileMode));
  if (FileStamp(genomePath) != stamp) throw FatalError(ChangedWhileRead(genomePath));
  if (const std::optional<std::string> name = names.Duplicate()) {
    throw FatalError(TwoRecordsNamed(*name));
  }

  results.Close();
  PrintLine("The number of sequence records analysed:", std::setw(20), progress.Records());
  PrintLine("The number of records with genes:", std::setw(28), results.RecordsWithGenes());
  PrintLine("The number of genes recognized by halvex in all records:", std::setw(12),
            results.GenesWritten());
  results.PrintNotices();
}

}  // namespace halvex
