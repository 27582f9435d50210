#include "output/protein.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "output/result_file.h"
#include "sequence/bases.h"

namespace halvex {

namespace {

// t, c, a, g as 0 to 3, the order of the codon tables; -1 for any other byte.
int BaseValue(char base) {
  constexpr int tableOrder[] = {2, 3, 1, 0, -1};  // by BaseCodeOf: a, g, c, t, other
  static_assert(std::size(tableOrder) == baseOther + 1);
  return tableOrder[BaseCodeOf(base)];
}

void WriteProteinRecord(const ResultSinkType& sink, const OrfType& gene, std::string_view genome,
                        std::span<const RecordType> records, std::string_view table,
                        std::uint32_t number, bool nameRecord) {
  const std::uint32_t length = GeneLength(gene);
  WriteResultLine(sink, ">Potential protein " + std::to_string(number) + ":" +
                            GeneLocation(gene, records, nameRecord) + ", " +
                            std::to_string(length / 3 - 1) + " aa");
  const std::string bases = GeneBasesAsRead(gene, genome);
  // The stop codon, the gene's last, is left out.
  std::string protein;
  for (std::uint32_t offset = 0; offset + 4 < length; offset += 3) {
    protein += Translate(bases.data() + offset, table);
  }
  WriteWrapped(sink, protein);
}

void WriteProteinFile(const ResultSinkType& sink, std::span<const OrfType> genes,
                      std::string_view genome, std::span<const RecordType> records,
                      std::string_view table, std::string_view title) {
  WriteTitle(sink, title);
  std::uint32_t number = 0;
  for (const OrfType& gene : genes) {
    WriteProteinRecord(sink, gene, genome, records, table, ++number, records.size() > 1);
  }
}

}  // namespace

void WriteProteinRecords(std::ostream& out, std::span<const OrfType> genes, std::string_view genome,
                         std::span<const RecordType> records, std::string_view table,
                         std::uint32_t firstNumber, bool nameRecord) {
  std::uint32_t number = firstNumber;
  for (const OrfType& gene : genes) {
    WriteProteinRecord({.file = &out}, gene, genome, records, table, number++, nameRecord);
  }
}

char Translate(const char* codon, std::string_view table) {
  const int b1 = BaseValue(codon[0]);
  if (b1 < 0) return 'X';
  const int b2 = BaseValue(codon[1]);
  if (b2 < 0) return 'X';
  const int b3 = BaseValue(codon[2]);
  if (b3 < 0) return 'X';
  const auto index = static_cast<std::size_t>(16 * b1 + 4 * b2 + b3);
  return table[index];
}

void OutProteinSeq(std::span<const OrfType> genes, std::string_view genome,
                   std::span<const RecordType> records, FlavourType flavour,
                   std::string_view table) {
  if (flavour == FlavourType::web) {
    WriteProteinFile({}, genes, genome, records, table, "PROTEIN TRANSLATIONS OF PREDICTED GENES");
  } else if (flavour == FlavourType::local) {
    ResultFileType out(proteinFileName);
    WriteProteinFile({.file = &out.Stream()}, genes, genome, records, table, proteinFileTitle);
    out.Close();
    PrintSavedNotice(proteinFileNoticeTitle, proteinFileName);
  }
}

}  // namespace halvex
