/*
 * Writes genes as FASTA text, either as upper-case bases or as translated protein. Both kinds go
 * through WriteFastaRecords, which prints a header, fetches the gene's stored bases and lets a
 * passed-in function turn them into the letters to print. The two Out functions wrap this for a
 * path: they open the file, build the rows, write, close and then announce the saved file.
 */
#include "output/fasta_files.h"

#include <cctype>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "output/gene_names.h"
#include "output/protein.h"
#include "output/result_file.h"
#include "sequence/bases.h"

namespace halvex {

namespace {

constexpr std::size_t fastaLineWidth = 60;

// ">name # start # end # strand # ID=...;start_type=...;score=..."
std::string FastaHeader(const GeneRowType& row, bool partial) {
  // The positions printed are the row's own start and end, while strand and score come from
  // row.gene.
  return ">" + row.name + " # " + std::to_string(row.start) + " # " + std::to_string(row.end) +
         " # " + (row.gene.strand == 'd' ? "1" : "-1") + " # " + GeneAttributes(row, partial) +
         ";score=" + ScoreText(row.gene.zIndex);
}

void WriteSequence(std::ostream& out, std::string_view letters) {
  // substr cuts the last piece short, so 130 letters give lines of 60, 60 and 10, and 120 give two
  // lines with no blank one after. An empty sequence writes no line.
  for (std::size_t from = 0; from < letters.size(); from += fastaLineWidth) {
    out << letters.substr(from, fastaLineWidth) << '\n';
  }
}

std::string UpperCase(std::string text) {
  // Stored bases are ASCII letters; no locale needed.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool IsPlainBase(char base) { return BaseCodeOf(base) != baseOther; }

}  // namespace

std::string GeneProtein(const OrfType& gene, std::string_view bases, std::string_view table) {
  std::string protein;
  protein.reserve(bases.size() / 3);
  // The stop codon, the gene's last, is left out; a gene open at its stop has none.
  const std::size_t translated = OpenAtStop(gene) ? bases.size() : bases.size() - 3;
  // Only whole codons are read. A closed gene of 12 bases has translated = 9 and gives 3 letters;
  // one of 11 bases open at its stop also gives 3, its last 2 bases unused.
  for (std::size_t offset = 0; offset + 3 <= translated; offset += 3) {
    protein += Translate(bases.data() + offset, table);
  }
  // Whatever codon starts a gene, the ribosome puts methionine there; a gene open at its start
  // shows the codon the piece begins with, which starts nothing.
  if (!protein.empty() && !OpenAtStart(gene) && IsPlainBase(bases[0]) && IsPlainBase(bases[1]) &&
      IsPlainBase(bases[2])) {
    // A protein that isn't empty came from at least three bases, which keeps the look at bases[0]
    // to bases[2] in range. A first codon with any other letter than a plain base keeps what
    // Translate returned.
    protein[0] = 'M';
  }
  return protein;
}

namespace {

template <typename Letters>
void WriteFastaRecords(std::ostream& out, std::span<const GeneRowType> rows,
                       const StoredBasesType& stored, bool partial, const Letters& letters) {
  for (const GeneRowType& row : rows) {
    out << FastaHeader(row, partial) << '\n';
    // The bases arrive already on the gene's own strand, start codon end first, so the letters
    // functions needn't look at the strand.
    WriteSequence(out, letters(row.gene, GeneBasesAsRead(row.gene, stored)));
  }
}

}  // namespace

void WriteGeneFastaRecords(std::ostream& out, std::span<const GeneRowType> rows,
                           const StoredBasesType& stored, bool partial) {
  WriteFastaRecords(out, rows, stored, partial,
                    [](const OrfType&, std::string bases) { return UpperCase(std::move(bases)); });
}

void WriteProteinFastaRecords(std::ostream& out, std::span<const GeneRowType> rows,
                              const StoredBasesType& stored, std::string_view table, bool partial) {
  WriteFastaRecords(out, rows, stored, partial,
                    [table](const OrfType& gene, const std::string& bases) {
                      return GeneProtein(gene, bases, table);
                    });
}

void OutGeneFasta(std::span<const OrfType> genes, const StoredBasesType& stored,
                  std::span<const RecordType> records, std::string_view path) {
  ResultFileType file(path);
  WriteGeneFastaRecords(file.Stream(), GeneRows(genes, records, stored), stored);
  // An exception while writing skips both this call and the notice.
  file.Close();
  PrintSavedNotice(geneFastaNoticeTitle, path);
}

void OutProteinFasta(std::span<const OrfType> genes, const StoredBasesType& stored,
                     std::span<const RecordType> records, std::string_view table,
                     std::string_view path) {
  ResultFileType file(path);
  WriteProteinFastaRecords(file.Stream(), GeneRows(genes, records, stored), stored, table);
  file.Close();
  PrintSavedNotice(proteinFastaNoticeTitle, path);
}

}  // namespace halvex
