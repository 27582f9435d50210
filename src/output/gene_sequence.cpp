/*
 * Writes each gene's bases as a numbered text record, to a file or the console. OutGeneSeq picks
 * the sink and writes the title, then WriteGeneRecords joins each number to the text from
 * GeneRecordAfterNumber. That text holds no number, so it can be made before the gene's place in
 * the whole file is known.
 */
#include "output/gene_sequence.h"

#include <string>
#include <vector>

#include "output/result_file.h"

namespace halvex {

std::string GeneRecordAfterNumber(const GeneRowType& row, const StoredBasesType& stored,
                                  bool nameRecord) {
  std::string text(1, ':');
  text += GeneLocation(row, nameRecord);
  text += ", " + std::to_string(GeneLength(row.gene)) + " bp\n";
  text += WrappedText(GeneBasesAsRead(row.gene, stored));
  return text;
}

void WriteGeneRecords(const ResultSinkType& sink, std::span<const GeneRowType> rows,
                      const StoredBasesType& stored, std::uint32_t firstNumber, bool nameRecord) {
  std::uint32_t number = firstNumber;
  for (const GeneRowType& row : rows) {
    WriteResultText(sink, ">Potential gene " + std::to_string(number++) +
                              GeneRecordAfterNumber(row, stored, nameRecord));
  }
}

// Points into strand without copying, so the result lasts only as long as that buffer, and nothing
// marks the gene's end.
const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L) {
  return strand + GeneOffset(gene, L);
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view genome,
                std::span<const RecordType> records, FlavourType flavour) {
  // The rows are made without bases, so startCodon stays empty unless the gene is open at its
  // start.
  const std::vector<GeneRowType> rows = GeneRows(genes, records);
  const bool nameRecord = records.size() > 1;
  if (flavour == FlavourType::web) {
    WriteTitle({}, geneFileTitle);
    WriteGeneRecords({}, rows, {.strand = genome}, 1, nameRecord);
  } else if (flavour == FlavourType::local) {
    ResultFileType out(geneFileName);
    WriteTitle({.file = &out.Stream()}, geneFileTitle);
    WriteGeneRecords({.file = &out.Stream()}, rows, {.strand = genome}, 1, nameRecord);
    out.Close();
    PrintSavedNotice(geneFileNoticeTitle, geneFileName);
  }
}

}  // namespace halvex
