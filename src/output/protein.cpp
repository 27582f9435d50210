/*
 * Translates genes codon by codon and writes them as numbered, wrapped records to a file or the
 * console. OutProteinSeq prepares the rows and picks the sink; WriteProteinRecords numbers the
 * records, and ProteinRecordAfterNumber builds the rest of each without knowing its number.
 */
#include "output/protein.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "output/result_file.h"
#include "sequence/bases.h"

namespace halvex {

namespace {

// t, c, a, g as 0 to 3, the order of the codon tables; -1 for any other byte.
int BaseValue(char base) {
  constexpr int tableOrder[] = {2, 3, 1, 0, -1};  // by BaseCodeOf: a, g, c, t, other
  // Ties the array to the base codes, so that a code added there can't index past its end.
  static_assert(std::size(tableOrder) == baseOther + 1);
  return tableOrder[BaseCodeOf(base)];
}

}  // namespace

void WriteProteinRecords(const ResultSinkType& sink, std::span<const GeneRowType> rows,
                         const StoredBasesType& stored, std::string_view table,
                         std::uint32_t firstNumber, bool nameRecord) {
  std::uint32_t number = firstNumber;
  for (const GeneRowType& row : rows) {
    WriteResultText(sink, ">Potential protein " + std::to_string(number++) +
                              ProteinRecordAfterNumber(row, stored, table, nameRecord));
  }
}

std::string ProteinRecordAfterNumber(const GeneRowType& row, const StoredBasesType& stored,
                                     std::string_view table, bool nameRecord) {
  const std::uint32_t length = GeneLength(row.gene);
  const std::string bases = GeneBasesAsRead(row.gene, stored);
  // The stop codon, the gene's last, is left out; a gene open at its stop has none.
  const std::uint32_t translated = OpenAtStop(row.gene) ? length : length - 3;
  std::string protein;
  // Leaves out one or two bases after the last whole codon, as a gene open at its stop may have;
  // the division in the header drops them too. An open gene of 301 bases gives 100 residues, a
  // closed one of 300 gives 99.
  for (std::uint32_t offset = 0; offset + 3 <= translated; offset += 3) {
    protein += Translate(bases.data() + offset, table);
  }
  std::string text(1, ':');
  text += GeneLocation(row, nameRecord);
  text += ", " + std::to_string(translated / 3) + " aa\n";
  text += WrappedText(protein);
  return text;
}

std::string_view ProteinFileTitle(FlavourType flavour) {
  return flavour == FlavourType::web ? proteinFileTitle.substr(0, proteinFileTitle.size() - 1)
                                     : proteinFileTitle;
}

char Translate(const char* codon, std::string_view table) {
  const int b1 = BaseValue(codon[0]);
  // A negative value must not reach the index below, where it would pick another codon's letter.
  if (b1 < 0) return 'X';
  const int b2 = BaseValue(codon[1]);
  if (b2 < 0) return 'X';
  const int b3 = BaseValue(codon[2]);
  if (b3 < 0) return 'X';
  // The first base weighs most: atg is 16 * 2 + 4 * 0 + 3 = 35. The index runs from 0 to 63, so
  // table must hold 64 letters.
  const auto index = static_cast<std::size_t>(16 * b1 + 4 * b2 + b3);
  return table[index];
}

void OutProteinSeq(std::span<const OrfType> genes, std::string_view genome,
                   std::span<const RecordType> records, FlavourType flavour,
                   std::string_view table) {
  const std::vector<GeneRowType> rows = GeneRows(genes, records);
  const bool nameRecord = records.size() > 1;
  if (flavour == FlavourType::web) {
    // A sink without a file sends the text to the console.
    WriteTitle({}, ProteinFileTitle(flavour));
    WriteProteinRecords({}, rows, {.strand = genome}, table, 1, nameRecord);
  } else if (flavour == FlavourType::local) {
    // If writing throws before Close, the destructor removes the temporary file, if one was made.
    ResultFileType out(proteinFileName);
    WriteTitle({.file = &out.Stream()}, ProteinFileTitle(flavour));
    WriteProteinRecords({.file = &out.Stream()}, rows, {.strand = genome}, table, 1, nameRecord);
    // Must come before the notice: Close puts a temporary file under its final name and throws on
    // failure, so the notice never announces a file that could not be saved.
    out.Close();
    PrintSavedNotice(proteinFileNoticeTitle, proteinFileName);
  }
}

}  // namespace halvex
