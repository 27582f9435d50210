#include "run/each_record.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/fatal.h"
#include "output/fasta_files.h"
#include "output/gene_position.h"
#include "output/gene_sequence.h"
#include "output/genome_map.h"
#include "output/protein.h"
#include "output/result_file.h"
#include "run/settings.h"
#include "sequence/genome_reader.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

// What one record's own run came to.
struct RecordResultType {
  GenomeType genome;  // records: the record alone, from its first base
  std::vector<OrfType> genes;
  std::optional<double> gcFraction;  // figures the run did not reach stay empty
  std::optional<std::size_t> orfs;
  std::string note;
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

// What the pipeline's threads share: the run's inputs, read-only.
struct RecordRunType {
  std::string_view genomePath;
  const std::vector<RecordType>& records;  // as the counting pass listed them
  const PredictionSettingsType& prediction;
  const SeedType* seed;  // the seed file's, read once; else each record trains on its own
};

RecordResultType AnalyseRecord(RecordTextType&& text, const RecordRunType& run) {
  RecordBasesType read = StoredBases(std::move(text));
  // Counted before, read now: a file that changed in between is no file to report on.
  if (read.index >= run.records.size() || read.bases.size() != run.records[read.index].length) {
    throw FatalError(ChangedWhileRead(run.genomePath));
  }
  const RecordType& listed = run.records[read.index];
  const PredictionSettingsType& prediction = run.prediction;
  const SeedType* seed = run.seed;
  RecordResultType result;
  const auto length = static_cast<std::uint32_t>(read.bases.size());
  std::vector<RecordType> alone = {
      {.identifier = listed.identifier, .firstBase = 0, .length = length}};
  if (length == 0) {
    result.genome.records = std::move(alone);
    result.note = "The record holds no base.";
    return result;
  }
  if (read.replacements > maxReplacements) {
    result.genome.records = std::move(alone);
    result.note = "Note: there are two many non-standard DNA bases in the analyzed genome.";
    return result;
  }
  const double gcFraction =
      (static_cast<double>(read.g) + static_cast<double>(read.c)) / static_cast<double>(length);
  result.gcFraction = gcFraction;
  result.genome = PrepareGenome(std::move(read.bases), std::move(alone), gcFraction);
  const SilenceHere silent;
  std::vector<OrfType> candidates = FindCandidates(result.genome, prediction);
  result.orfs = candidates.size();
  if (candidates.empty()) {
    result.note = SummaryNote(noGenesNote);
    return result;
  }
  try {
    result.genes = PredictGenes(std::move(candidates), result.genome, prediction, seed);
  } catch (const FatalError& e) {
    result.note = SummaryNote(e.what());
  }
  return result;
}

// Every result file of the run, open from the start, filled record by record.
class ResultsType {
 public:
  ResultsType(std::string_view outputPath, std::span<const RecordType> records)
      : outputPath_(outputPath), nameRecords_(records.size() > 1) {
    gff_.emplace(outputPath);
    WriteGffHeader(gff_->Stream(), records, HeaderSettings(settings), settings.ids);
    if (settings.outNaSequence == 'Y') {
      genes_.emplace(geneFileName);
      WriteTitle({.file = &genes_->Stream()}, geneFileTitle);
    }
    if (settings.outAaSequence == 'Y') {
      proteins_.emplace(proteinFileName);
      WriteTitle({.file = &proteins_->Stream()}, proteinFileTitle);
    }
    if (!settings.ffnPath.empty()) ffn_.emplace(settings.ffnPath);
    if (!settings.faaPath.empty()) faa_.emplace(settings.faaPath);
    if (!settings.summaryPath.empty()) {
      summary_.emplace(settings.summaryPath);
      summary_->Stream() << "record\tlength\tgc\torfs\tgenes\tnote\n";
    }
  }

  void Write(const RecordResultType& result) {
    const GenomeType& genome = result.genome;
    const GeneIdsType ids = {.watson = genome.watson, .crick = genome.crick};
    WriteGffFeatures(gff_->Stream(), result.genes, genome.records, settings.ids ? &ids : nullptr);
    const std::string_view table = GeneticCode(settings.mycoplasmaSign == 'Y');
    if (genes_) {
      WriteGeneRecords(genes_->Stream(), result.genes, genome.genome, genome.records,
                       genesWritten_ + 1, nameRecords_);
    }
    if (proteins_) {
      WriteProteinRecords(proteins_->Stream(), result.genes, genome.genome, genome.records, table,
                          genesWritten_ + 1, nameRecords_);
    }
    const GeneStrandsType strands = {
        .genome = genome.genome, .watson = genome.watson, .crick = genome.crick};
    if (ffn_) WriteGeneFastaRecords(ffn_->Stream(), result.genes, strands, genome.records);
    if (faa_) {
      WriteProteinFastaRecords(faa_->Stream(), result.genes, strands, genome.records, table);
    }
    if (summary_) WriteSummaryLine(result);
    if (!settings.mapPath.empty()) AddToMap(result);
    genesWritten_ += static_cast<std::uint32_t>(result.genes.size());
    if (!result.genes.empty()) ++recordsWithGenes_;
  }

  // Puts every file in place, then reports the run.
  void Close(std::size_t recordCount) {
    gff_->Close();
    for (std::optional<ResultFileType>* file : {&genes_, &proteins_, &ffn_, &faa_, &summary_}) {
      if (*file) (*file)->Close();
    }

    PrintLine("The number of sequence records analysed:", std::setw(20), recordCount);
    PrintLine("The number of records with genes:", std::setw(28), recordsWithGenes_);
    PrintLine("The number of genes recognized by halvex in all records:", std::setw(12),
              genesWritten_);
    PrintSavedNotice(gffNoticeTitle, outputPath_);
    if (genes_) {
      PrintSavedNotice(geneFileNoticeTitle, geneFileName);
    }
    if (proteins_) {
      PrintSavedNotice(proteinFileNoticeTitle, proteinFileName);
    }
    if (ffn_) PrintSavedNotice(geneFastaNoticeTitle, settings.ffnPath);
    if (faa_) PrintSavedNotice(proteinFastaNoticeTitle, settings.faaPath);
    if (summary_) {
      PrintSavedNotice("The summary of the records is saved in :", settings.summaryPath);
    }
    if (!settings.mapPath.empty()) {
      // The rows read start codons from the joined strands, which only the map needs here.
      std::string watson = mapped_.genome;
      std::string crick = CrickStrand(mapped_.genome);
      NormaliseStrand(watson);
      NormaliseStrand(crick);
      OutGenomeMap(GeneRows(mapped_.genes, mapped_.records, watson, crick), mapped_.genome,
                   mapped_.records, mapped_.pieces, settings.mapPath);
    }
  }

 private:
  void AddToMap(const RecordResultType& result) {
    const RecordType& record = result.genome.records.front();
    const auto offset = static_cast<std::uint32_t>(mapped_.genome.size());
    mapped_.records.push_back(
        {.identifier = record.identifier, .firstBase = offset, .length = record.length});
    if (record.length == 0 || mapped_.drawn == maxMapPanels) return;
    ++mapped_.drawn;
    mapped_.genome += result.genome.genome;
    for (const PieceType& piece : result.genome.pieces) {
      mapped_.pieces.push_back({.firstBase = piece.firstBase + offset, .length = piece.length});
    }
    for (OrfType gene : result.genes) {
      gene.start += offset;
      gene.end += offset;
      mapped_.genes.push_back(gene);
    }
  }

  void WriteSummaryLine(const RecordResultType& result) {
    const RecordType& record = result.genome.records.front();
    std::ostream& out = summary_->Stream();
    out << EscapeSeqId(record.identifier) << '\t' << record.length << '\t';
    if (result.gcFraction) out << std::fixed << std::setprecision(2) << 100 * *result.gcFraction;
    out << '\t';
    if (result.orfs) out << *result.orfs;
    out << '\t' << result.genes.size() << '\t' << result.note << '\n';
  }

  std::string outputPath_;
  bool nameRecords_;
  std::optional<ResultFileType> gff_;
  std::optional<ResultFileType> genes_;
  std::optional<ResultFileType> proteins_;
  std::optional<ResultFileType> ffn_;
  std::optional<ResultFileType> faa_;
  std::optional<ResultFileType> summary_;
  struct MappedType {
    std::string genome;
    std::vector<RecordType> records;
    std::vector<PieceType> pieces;
    std::vector<OrfType> genes;
    std::size_t drawn = 0;
  } mapped_;
  std::uint32_t genesWritten_ = 0;  // over the whole file, as the headers number them
  std::size_t recordsWithGenes_ = 0;
};

// The progress line on a terminal: records and bases done, and the rate.
class ProgressType {
 public:
  explicit ProgressType(std::size_t recordCount)
      : shown_(!Console().quiet && isatty(STDERR_FILENO) == 1),
        recordCount_(recordCount),
        begin_(std::chrono::steady_clock::now()) {}

  void Done(std::size_t bases) {
    ++records_;
    bases_ += bases;
    if (!shown_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    std::ostringstream line;
    line << "\r" << records_ << " of " << recordCount_ << " records, " << bases_ << " bases";
    if (seconds > 0) {
      line << " (" << std::fixed << std::setprecision(1)
           << static_cast<double>(bases_) / seconds / 1e6 << " Mb/s)";
    }
    PrintProgress(line.str());
  }

  void Clear() {
    if (shown_ && records_ > 0) PrintProgress("\r\033[K");
  }

 private:
  bool shown_;
  std::size_t recordCount_;
  std::chrono::steady_clock::time_point begin_;
  std::size_t records_ = 0;
  std::size_t bases_ = 0;
};

// Records flow from the reader through threads analysing them to the writer, which takes them
// in file order; the reader waits while twice as many records as threads are on their way.
class RecordPipeline {
 public:
  RecordPipeline(std::uint32_t threads, const RecordRunType& run, ResultsType& results,
                 ProgressType& progress)
      : limit_(2 * static_cast<std::size_t>(threads)),
        run_(run),
        results_(results),
        progress_(progress) {
    for (std::uint32_t i = 0; i < threads; ++i) workers_.emplace_back([this] { Analyse(); });
    writer_ = std::thread([this] { WriteInOrder(); });
  }

  ~RecordPipeline() { Stop(); }
  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  void Add(RecordTextType&& record) {
    {
      std::unique_lock lock(mutex_);
      roomFreed_.wait(lock, [this] { return failure_ || added_ - written_ < limit_; });
      if (failure_) std::rethrow_exception(failure_);
      queue_.push_back(std::move(record));
      ++added_;
    }
    workAdded_.notify_one();
  }

  // Waits for every record to be written; rethrows the first failure of any thread.
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      inputDone_ = true;
    }
    NotifyAll();
    Stop();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (!inputDone_ && !failure_) failure_ = std::make_exception_ptr(FatalError(""));
      inputDone_ = true;
    }
    NotifyAll();
    for (std::thread& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    if (writer_.joinable()) writer_.join();
  }

  void Fail(std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) failure_ = failure;
    }
    NotifyAll();
  }

  void NotifyAll() {
    roomFreed_.notify_all();
    workAdded_.notify_all();
    resultAdded_.notify_all();
  }

  void Analyse() {
    const SilenceHere silent;
    for (;;) {
      std::optional<RecordTextType> record;
      {
        std::unique_lock lock(mutex_);
        workAdded_.wait(lock, [this] { return failure_ || !queue_.empty() || inputDone_; });
        if (failure_ || queue_.empty()) return;
        record = std::move(queue_.front());
        queue_.pop_front();
      }
      try {
        const std::uint32_t index = record->index;
        RecordResultType result = AnalyseRecord(std::move(*record), run_);
        {
          std::lock_guard lock(mutex_);
          done_.emplace(index, std::move(result));
        }
        // Only the writer waits for results.
        resultAdded_.notify_one();
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
    }
  }

  void WriteInOrder() {
    for (std::uint32_t next = 0;; ++next) {
      RecordResultType result;
      {
        std::unique_lock lock(mutex_);
        resultAdded_.wait(lock, [&] {
          return failure_ || done_.contains(next) || (inputDone_ && next == added_);
        });
        if (failure_ || !done_.contains(next)) return;
        result = std::move(done_.at(next));
        done_.erase(next);
      }
      try {
        results_.Write(result);
        progress_.Done(result.genome.records.front().length);
      } catch (...) {
        Fail(std::current_exception());
        return;
      }
      {
        std::lock_guard lock(mutex_);
        ++written_;
      }
      roomFreed_.notify_one();
    }
  }

  const std::size_t limit_;
  const RecordRunType& run_;
  ResultsType& results_;
  ProgressType& progress_;

  std::mutex mutex_;
  std::condition_variable roomFreed_;    // the reader waits for it
  std::condition_variable workAdded_;    // the analysing threads
  std::condition_variable resultAdded_;  // the writer
  std::deque<RecordTextType> queue_;
  std::map<std::uint32_t, RecordResultType> done_;
  std::size_t added_ = 0;
  std::size_t written_ = 0;
  bool inputDone_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
  std::thread writer_;
};

}  // namespace

void RunEachRecord(std::string_view genomePath, std::string_view outputPath,
                   const PredictionSettingsType& prediction, std::uint32_t threads) {
  const std::vector<RecordType> records = ListRecords(genomePath);
  std::size_t bases = 0;
  for (const RecordType& record : records) bases += record.length;
  if (bases == 0) throw FatalError(OpenFailure(genomePath, genomeFileMode));
  std::optional<SeedType> seed;
  if (prediction.seedFile) {
    if (CheckSeqLen(*prediction.seedFile, seedFileMode) == 0) {
      throw FatalError(OpenFailure(*prediction.seedFile, seedFileMode));
    }
    const SilenceHere silent;
    seed = SeedOfFile(*prediction.seedFile);
  }

  ResultsType results(outputPath, records);
  ProgressType progress(records.size());
  const RecordRunType run = {.genomePath = genomePath,
                             .records = records,
                             .prediction = prediction,
                             .seed = seed ? &*seed : nullptr};
  if (threads == 1) {
    // One thread: no pipeline, the same results in the same order.
    ForEachRecord(genomePath, [&](RecordTextType&& record) {
      const RecordResultType result = AnalyseRecord(std::move(record), run);
      results.Write(result);
      progress.Done(result.genome.records.front().length);
    });
  } else {
    RecordPipeline pipeline(threads, run, results, progress);
    ForEachRecord(genomePath, [&](RecordTextType&& record) { pipeline.Add(std::move(record)); });
    pipeline.Finish();
  }
  progress.Clear();
  results.Close(records.size());
}

}  // namespace halvex
