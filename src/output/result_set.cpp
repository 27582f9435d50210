/*
 * Turns the genes of a genome or record into the result files a run asked for. The constructor
 * fixes a list of results, and each result then goes through OpenResult, AddPart and CloseResult,
 * with PartOf making the text or map data in between. WriteGenome takes one result through all
 * these steps before the next; Open, AddParts and Close instead keep all of them open while
 * records arrive. Parts are matched to results by index, and genesWritten_ carries the gene
 * numbering from one record to the next. GFF3 lines with ids and the map's data are held back
 * until CloseResult, because what comes ahead of them depends on all records.
 */
#include "output/result_set.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <new>
#include <sstream>
#include <utility>

#include "base/fatal.h"
#include "output/fasta_files.h"
#include "output/gene_names.h"
#include "output/gene_sequence.h"
#include "output/genome_map.h"
#include "output/result_file.h"
#include "output/temporary_files.h"

namespace halvex {

namespace {

constexpr std::string_view summaryNoticeTitle = "The summary of the records is saved in :";
constexpr std::string_view modelNoticeTitle = "The model is saved in :";

// A scratch file without a name, for text that must wait for lines written later ahead of it;
// gone with the process, however it ends.
class SpoolType {
 public:
  // mkstemp fills in the X's of pattern in place, so the same string then names the file for the
  // stream. The stream has to open it before unlink takes the name away; on POSIX the data stay
  // reachable through the open stream. The unlink comes before the is_open check, so a failed open
  // leaves no file behind either.
  explicit SpoolType(std::string_view resultPath) : resultPath_(resultPath) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-XXXXXX").string();
    const int slot = RegisterTemporary(pattern.c_str());
    const int descriptor = mkstemp(pattern.data());
    if (descriptor >= 0) {
      stream_.open(pattern, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
      close(descriptor);
      unlink(pattern.c_str());
    }
    // Reached on both outcomes: by now the name has been unlinked, or mkstemp made no file.
    UnregisterTemporary(slot);
    if (!stream_.is_open()) throw CantWrite();
  }

  std::ostream& Stream() { return stream_; }

  // Called once all text is written. The flush brings out write errors, such as a full disk,
  // before anything is copied, and the seek is needed to turn the stream from writing to reading.
  void CopyTo(std::ostream& out) {
    stream_.flush();
    stream_.seekg(0);
    if (!stream_) throw CantWrite();
    // An empty spool would set failbit on out: nothing was copied, which is no failure.
    if (stream_.peek() == std::char_traits<char>::eof()) return;
    out << stream_.rdbuf();
    if (!stream_ || !out) throw CantWrite();
  }

 private:
  // Names the result the user asked for, since the scratch file's own name would mean nothing to
  // them.
  FatalError CantWrite() const {
    return FatalError("\nERROR!!! Can't write the result file '" + resultPath_ + "'.");
  }

  std::string resultPath_;
  std::fstream stream_;
};

}  // namespace

struct ResultSetType::ResultType {
  KindType kind;
  std::string path;
  std::string_view noticeTitle;
  // Null until OpenResult. The two spools are either both set, for a GFF3 with ids, or both null;
  // AddPart and CloseResult rely on that.
  std::unique_ptr<ResultFileType> file = nullptr;
  // The GFF3 of records written one after another names every record in its header.
  std::unique_ptr<SpoolType> regions = nullptr;
  std::unique_ptr<SpoolType> features = nullptr;
};

// The panels of the map, gathered record by record: the records drawn, laid end to end.
struct ResultSetType::MapPanelsType {
  // The stored bases of the drawn records, joined. Positions in records, pieces and genes are
  // offsets into this string, not into their own record.
  std::string genome;
  // Holds the records past the panel limit too: they keep their length, but their firstBase is the
  // end of genome as it stood then.
  std::vector<RecordType> records;
  std::vector<PieceType> pieces;
  std::vector<OrfType> genes;
  // Counts only records with bases, so empty ones use up no panel.
  std::size_t drawn = 0;
  std::size_t geneTotal = 0;  // of every record, drawn or not
};

// The order of the add calls is the order of results_ and so of everything that walks it. The list
// doesn't change afterwards, which lets AddParts pair parts with results by index.
ResultSetType::ResultSetType(ResultOptionsType options) : options_(std::move(options)) {
  const auto add = [this](KindType kind, std::string path, std::string_view noticeTitle) {
    results_.push_back({.kind = kind, .path = std::move(path), .noticeTitle = noticeTitle});
  };
  add(KindType::gff, options_.gffPath, gffNoticeTitle);
  if (options_.geneText) add(KindType::geneText, std::string(geneFileName), geneFileNoticeTitle);
  if (options_.proteinText) {
    add(KindType::proteinText, std::string(proteinFileName), proteinFileNoticeTitle);
  }
  if (!options_.ffnPath.empty()) add(KindType::geneFasta, options_.ffnPath, geneFastaNoticeTitle);
  if (!options_.faaPath.empty()) {
    add(KindType::proteinFasta, options_.faaPath, proteinFastaNoticeTitle);
  }
  if (!options_.summaryPath.empty()) {
    add(KindType::summary, options_.summaryPath, summaryNoticeTitle);
  }
  if (!options_.mapPath.empty()) add(KindType::map, options_.mapPath, genomeMapNoticeTitle);
  if (!options_.modelPath.empty()) add(KindType::model, options_.modelPath, modelNoticeTitle);
}

// Defined here because ResultType and MapPanelsType are incomplete in the header, and destroying
// results_ and map_ needs their full definitions.
ResultSetType::~ResultSetType() = default;

// The views point into the strings of results_, so they are valid only as long as this object.
std::vector<std::string_view> ResultSetType::Paths() const {
  std::vector<std::string_view> paths;
  for (const ResultType& result : results_) paths.push_back(result.path);
  return paths;
}

void ResultSetType::WriteGenome(const GenomeGenesType& genome) {
  if (options_.flavour != FlavourType::local) {
    WriteOnConsole(genome);
    return;
  }
  // As every record its own genome writes them, one file after another, so that a file that
  // fails leaves the ones before it in place and reported.
  const std::vector<GeneRowType> rows = GeneRows(genome.genes, genome.records, genome.stored);
  const bool severalRecords = genome.records.size() > 1;
  for (ResultType& result : results_) {
    OpenResult(result);
    // The empty summary leaves the gc and orfs figures unset.
    AddPart(result, PartOf(result, genome, rows, {}, severalRecords));
    CloseResult(result);
    PrintSavedNotice(result.noticeTitle, result.path);
  }
  // Set only after the loop, because AddPart adds genesWritten_ to each gene number: counted
  // earlier, the protein file would no longer start at 1 like the gene file.
  genesWritten_ = genome.genes.size();
}

void ResultSetType::WriteOnConsole(const GenomeGenesType& genome) const {
  if (options_.flavour != FlavourType::web) return;
  // The web flavour shows on the console what the local one writes to its first three files.
  const std::vector<GeneRowType> rows = GeneRows(genome.genes, genome.records, genome.stored);
  const bool nameRecord = genome.records.size() > 1;
  for (const ResultType& result : results_) {
    if (result.kind == KindType::gff) WriteWebTable(rows, options_.header);
    if (result.kind == KindType::geneText) {
      // An empty sink has a null file, which sends the lines to the console.
      WriteTitle({}, geneFileTitle);
      WriteGeneRecords({}, rows, genome.stored, 1, nameRecord);
    }
    if (result.kind == KindType::proteinText) {
      WriteTitle({}, ProteinFileTitle(options_.flavour));
      WriteProteinRecords({}, rows, genome.stored, TableOf(genome), 1, nameRecord);
    }
  }
}

// Opens everything before the first record is written, so a path that can't be created ends the
// run early; files already opened drop their temporaries when they are destroyed.
void ResultSetType::Open() {
  for (ResultType& result : results_) OpenResult(result);
}

void ResultSetType::OpenResult(ResultType& result) {
  result.file = std::make_unique<ResultFileType>(result.path);
  std::ostream& out = result.file->Stream();
  switch (result.kind) {
    case KindType::gff:
      if (options_.ids) {
        // Its header names every record: the lines wait until the last record is written.
        result.regions = std::make_unique<SpoolType>(result.path);
        result.features = std::make_unique<SpoolType>(result.path);
      } else {
        // Without ids the header is written now, so SetHeader must have been called before; with
        // ids the settings are read in CloseResult.
        WriteGffHeader(out, {}, options_.header, false);
      }
      break;
    case KindType::geneText:
      WriteTitle({.file = &out}, geneFileTitle);
      break;
    case KindType::proteinText:
      WriteTitle({.file = &out}, ProteinFileTitle(options_.flavour));
      break;
    case KindType::summary:
      out << "record\tlength\tgc\torfs\tgenes\tnote\n";
      break;
    case KindType::map:
      map_ = std::make_unique<MapPanelsType>();
      break;
    case KindType::geneFasta:
    case KindType::proteinFasta:
    case KindType::model:
      break;
  }
}

// Reads only the options and the kind of each result, not the open files or genesWritten_, so it
// doesn't depend on how far the writing has come. Gene numbers are therefore left out here and
// added by AddPart.
RecordPartsType ResultSetType::MakeParts(const GenomeGenesType& record,
                                         const RecordSummaryType& summary,
                                         bool severalRecords) const {
  const std::vector<GeneRowType> rows = GeneRows(record.genes, record.records, record.stored);
  RecordPartsType parts;
  parts.genes = record.genes.size();
  for (const RecordType& one : record.records) parts.bases += one.length;
  for (const ResultType& result : results_) {
    parts.results.push_back(PartOf(result, record, rows, summary, severalRecords));
  }
  return parts;
}

ResultPartType ResultSetType::PartOf(const ResultType& result, const GenomeGenesType& record,
                                     std::span<const GeneRowType> rows,
                                     const RecordSummaryType& summary, bool severalRecords) const {
  const StoredBasesType& stored = record.stored;
  ResultPartType part;
  std::ostringstream out;
  switch (result.kind) {
    case KindType::gff:
      if (options_.ids) {
        for (const RecordType& one : record.records) {
          // A GFF3 region states a 1-based start and end, and a record without bases has no such
          // range.
          if (one.length > 0) part.regions += SequenceRegionLine(one);
        }
      }
      WriteGffFeatures(out, rows, options_.ids, options_.partialAttribute);
      break;
    case KindType::geneText:
      for (const GeneRowType& row : rows) {
        part.afterNumbers.push_back(GeneRecordAfterNumber(row, stored, severalRecords));
      }
      break;
    case KindType::proteinText:
      for (const GeneRowType& row : rows) {
        part.afterNumbers.push_back(
            ProteinRecordAfterNumber(row, stored, TableOf(record), severalRecords));
      }
      break;
    case KindType::geneFasta:
      WriteGeneFastaRecords(out, rows, stored, options_.partialAttribute);
      break;
    case KindType::proteinFasta:
      WriteProteinFastaRecords(out, rows, stored, TableOf(record), options_.partialAttribute);
      break;
    case KindType::summary:
      // The gene count and the summary belong to the whole genome, so a line describes its record
      // only when the genome holds that one record.
      for (const RecordType& one : record.records) {
        out << EscapeSeqId(one.identifier) << '\t' << one.length << '\t';
        // A fraction of 0.4567 is shown as 45.67. When a figure is missing its column stays empty,
        // but the tab is still written, so each line keeps six columns.
        if (summary.gcFraction) {
          out << std::fixed << std::setprecision(2) << 100 * *summary.gcFraction;
        }
        out << '\t';
        if (summary.orfs) out << *summary.orfs;
        out << '\t' << record.genes.size() << '\t' << summary.note << '\n';
      }
      break;
    case KindType::map:
      // Copied out of the caller's spans, so the part can outlive the analysis that made it.
      part.records.assign(record.records.begin(), record.records.end());
      part.bases = StoredSlice(stored, 0, static_cast<std::uint32_t>(stored.strand.size()));
      part.genes.assign(record.genes.begin(), record.genes.end());
      part.pieces.assign(record.pieces.begin(), record.pieces.end());
      break;
    case KindType::model:
      out << record.modelText;
      break;
  }
  part.text = std::move(out).str();
  return part;
}

// Needs Open first and one call per record in file order. Count comes after the loop because the
// gene and protein files must both number from the same genesWritten_; moving the single results
// leaves parts.genes intact.
void ResultSetType::AddParts(RecordPartsType&& parts) {
  for (std::size_t i = 0; i < results_.size(); ++i) {
    AddPart(results_[i], std::move(parts.results[i]));
  }
  Count(parts);
}

void ResultSetType::AddPart(ResultType& result, ResultPartType&& part) {
  // Feature lines go to the spool when there is one, else straight after the header in the file.
  std::ostream& out = result.features ? result.features->Stream() : result.file->Stream();
  out << part.text;
  switch (result.kind) {
    case KindType::gff:
      if (result.regions) result.regions->Stream() << part.regions;
      break;
    case KindType::geneText:
    case KindType::proteinText: {
      const char* const lead =
          result.kind == KindType::geneText ? ">Potential gene " : ">Potential protein ";
      for (std::size_t gene = 0; gene < part.afterNumbers.size(); ++gene) {
        // With 12 genes written before this record, its third gene (index 2) gets 12 + 2 + 1 = 15.
        out << lead << genesWritten_ + gene + 1 << part.afterNumbers[gene];
      }
      break;
    }
    case KindType::map: {
      // Only the records that can be drawn keep their bases: the map shows the first ones.
      const auto offset = static_cast<std::uint32_t>(map_->genome.size());
      // Decided once per part, before drawn is raised, so bases, pieces and genes of a part are
      // either all taken or all left out.
      const bool drawn = map_->drawn < maxMapPanels;
      map_->geneTotal += part.genes.size();
      for (RecordType& one : part.records) {
        one.firstBase = drawn ? one.firstBase + offset : offset;
        if (drawn && one.length > 0) ++map_->drawn;
        map_->records.push_back(std::move(one));
      }
      if (!drawn) break;
      map_->genome += part.bases;
      for (const PieceType& piece : part.pieces) {
        map_->pieces.push_back({.firstBase = piece.firstBase + offset, .length = piece.length});
      }
      for (OrfType gene : part.genes) {
        // With 5000 bases already in genome, a gene at 120 to 419 of its own record moves to 5120
        // to 5419.
        gene.start += offset;
        gene.end += offset;
        map_->genes.push_back(gene);
      }
      break;
    }
    case KindType::geneFasta:
    case KindType::proteinFasta:
    case KindType::summary:
    case KindType::model:
      break;
  }
}

void ResultSetType::Count(const RecordPartsType& parts) {
  genesWritten_ += parts.genes;
  if (parts.genes > 0) ++recordsWithGenes_;
}

void ResultSetType::Close() {
  for (ResultType& result : results_) CloseResult(result);
}

// Does nothing for a result that was never opened. The map is drawn only here, when its records
// and gene total are complete.
void ResultSetType::CloseResult(ResultType& result) {
  if (!result.file) return;
  if (result.kind == KindType::map) {
    const std::vector<GeneRowType> rows = GeneRows(map_->genes, map_->records);
    WriteGenomeMap(result.file->Stream(), rows, {.strand = map_->genome}, map_->records,
                   map_->pieces, map_->geneTotal);
  }
  if (result.regions) {
    std::ostream& out = result.file->Stream();
    // GFF3 wants the version line first; then come the regions of all records, the settings and
    // last the features.
    out << "##gff-version 3\n";
    result.regions->CopyTo(out);
    WriteGffSettings(out, options_.header, options_.ids);
    result.features->CopyTo(out);
  }
  result.file->Close();
}

// Checks nothing itself, so it belongs after a Close that returned without throwing.
void ResultSetType::PrintNotices() const {
  for (const ResultType& result : results_) PrintSavedNotice(result.noticeTitle, result.path);
}

}  // namespace halvex
