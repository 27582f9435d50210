#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "output/gene_position.h"
#include "output/gene_rows.h"
#include "output/protein.h"
#include "sequence/records.h"

namespace halvex {

// What a run writes, as its command line asks for it.
struct ResultOptionsType {
  FlavourType flavour = FlavourType::local;
  std::string gffPath;       // the GFF3 (local flavour); the web flavour shows a table instead
  bool geneText = false;     // "gene_na.txt"
  bool proteinText = false;  // "protein_aa.txt"
  std::string ffnPath;       // "" when not asked for, as the three below
  std::string faaPath;
  std::string summaryPath;  // only where every record is a genome of its own
  std::string mapPath;
  std::string modelPath;  // the models the accurate mode learned
  bool ids = false;
  // Genes may run off an edge in this mode: every gene's attributes say whether it does.
  bool partialAttribute = false;
  std::string_view table = Table;  // the translation table of the proteins
  HeaderSettingsType header;
};

// The genes of one genome, or of one record analysed as a genome of its own.
struct GenomeGenesType {
  std::span<const OrfType> genes;
  StoredBasesType stored;  // the bases as the reading pass stored them
  std::span<const RecordType> records;
  std::span<const PieceType> pieces;
  std::string_view table;      // the translation table of its proteins; empty: the options'
  std::string_view modelText;  // the model file's text, when one is written
};

// What the summary tells of a record besides its name, length and genes; figures that the
// record's own run did not reach stay empty.
struct RecordSummaryType {
  std::optional<double> gcFraction;
  std::optional<std::size_t> orfs;
  std::string note;
};

// One result's share of one genome or record: made where the genome was analysed, so that the
// thread that writes the results in file order only appends it.
struct ResultPartType {
  std::string text;
  // The records of "gene_na.txt" and "protein_aa.txt" after their numbers, which count the
  // genes of the whole file and are known only in file order.
  std::vector<std::string> afterNumbers;
  std::string regions;  // the GFF3 header's sequence-region lines
  // What the map draws: the records, their bases as stored, their genes and pieces.
  std::vector<RecordType> records;
  std::string bases;
  std::vector<OrfType> genes;
  std::vector<PieceType> pieces;
};

// One genome's or record's share of every result, in their order.
struct RecordPartsType {
  std::vector<ResultPartType> results;
  std::size_t genes = 0;
  std::uint32_t bases = 0;
};

// Every result file of a run, in one fixed order (the GFF3, "gene_na.txt", "protein_aa.txt",
// the gene and protein FASTA, the summary, the map, the model): the order of the clash check, of
// the writing and of the notices. A file written in parts stays under its temporary name until
// Close, so a run that fails on the way leaves every earlier result as it was.
class ResultSetType {
 public:
  explicit ResultSetType(ResultOptionsType options);
  ~ResultSetType();
  ResultSetType(const ResultSetType&) = delete;
  ResultSetType& operator=(const ResultSetType&) = delete;

  // The header settings of a genome whose genetic code its run chose itself.
  void SetHeader(const HeaderSettingsType& header) { options_.header = header; }

  // The paths of the results, "-" included, in their order.
  std::vector<std::string_view> Paths() const;

  // One genome: each result opened, written, put in place and reported in turn.
  void WriteGenome(const GenomeGenesType& genome);

  // Records as genomes of their own: every result opened at once, filled record by record in
  // file order with the parts of each (severalRecords: the file holds more than this one),
  // put in place by Close, reported by PrintNotices. MakeParts may run on any thread.
  void Open();
  RecordPartsType MakeParts(const GenomeGenesType& record, const RecordSummaryType& summary,
                            bool severalRecords) const;
  void AddParts(RecordPartsType&& parts);
  void Close();
  void PrintNotices() const;

  std::uint64_t GenesWritten() const { return genesWritten_; }
  std::uint64_t RecordsWithGenes() const { return recordsWithGenes_; }

 private:
  enum class KindType { gff, geneText, proteinText, geneFasta, proteinFasta, summary, map, model };
  struct ResultType;
  struct MapPanelsType;

  void WriteOnConsole(const GenomeGenesType& genome) const;
  std::string_view TableOf(const GenomeGenesType& genome) const {
    return genome.table.empty() ? options_.table : genome.table;
  }
  ResultPartType PartOf(const ResultType& result, const GenomeGenesType& record,
                        std::span<const GeneRowType> rows, const RecordSummaryType& summary,
                        bool severalRecords) const;
  void OpenResult(ResultType& result);
  void AddPart(ResultType& result, ResultPartType&& part);
  void CloseResult(ResultType& result);
  void Count(const RecordPartsType& parts);

  ResultOptionsType options_;
  std::vector<ResultType> results_;
  std::unique_ptr<MapPanelsType> map_;
  std::uint64_t genesWritten_ = 0;  // over the whole file, as the sequence files number them
  std::uint64_t recordsWithGenes_ = 0;
};

}  // namespace halvex
