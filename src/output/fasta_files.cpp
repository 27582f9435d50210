#include "output/fasta_files.h"

#include <cctype>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "output/gene_names.h"
#include "output/protein.h"
#include "output/result_file.h"

namespace halvex {

namespace {

constexpr std::size_t fastaLineWidth = 60;

// ">name # start # end # strand # ID=...;start_type=...;score=..."
std::string FastaHeader(const OrfType& gene, const std::string& name,
                        const GeneStrandsType& strands, std::span<const RecordType> records) {
  const GenePlaceType place = PlaceInRecord(gene, records);
  return ">" + name + " # " + std::to_string(place.start) + " # " + std::to_string(place.end) +
         " # " + (gene.strand == 'd' ? "1" : "-1") + " # ID=" + EscapeIdAttribute(name) +
         ";start_type=" + StartCodonOf(gene, strands.watson, strands.crick) +
         ";score=" + ScoreText(gene.zIndex);
}

void WriteSequence(std::ostream& out, std::string_view letters) {
  for (std::size_t from = 0; from < letters.size(); from += fastaLineWidth) {
    out << letters.substr(from, fastaLineWidth) << '\n';
  }
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsPlainBase(char base) {
  switch (base) {
    case 'a':
    case 'c':
    case 'g':
    case 't':
    case 'A':
    case 'C':
    case 'G':
    case 'T':
      return true;
    default:
      return false;
  }
}

std::string Protein(std::string_view bases, std::string_view table) {
  std::string protein;
  protein.reserve(bases.size() / 3);
  // The stop codon, the gene's last, is left out.
  for (std::size_t offset = 0; offset + 4 < bases.size(); offset += 3) {
    protein += Translate(bases.data() + offset, table);
  }
  // Whatever codon starts a gene, the ribosome puts methionine there.
  if (!protein.empty() && IsPlainBase(bases[0]) && IsPlainBase(bases[1]) && IsPlainBase(bases[2])) {
    protein[0] = 'M';
  }
  return protein;
}

template <typename Letters>
void WriteFastaRecords(std::ostream& out, std::span<const OrfType> genes,
                       const GeneStrandsType& strands, std::span<const RecordType> records,
                       const Letters& letters) {
  const std::vector<std::string> names = GeneNames(genes, records);
  for (std::size_t i = 0; i < genes.size(); ++i) {
    out << FastaHeader(genes[i], names[i], strands, records) << '\n';
    WriteSequence(out, letters(GeneBasesAsRead(genes[i], strands.genome)));
  }
}

}  // namespace

void WriteGeneFastaRecords(std::ostream& out, std::span<const OrfType> genes,
                           const GeneStrandsType& strands, std::span<const RecordType> records) {
  WriteFastaRecords(out, genes, strands, records,
                    [](std::string bases) { return UpperCase(std::move(bases)); });
}

void WriteProteinFastaRecords(std::ostream& out, std::span<const OrfType> genes,
                              const GeneStrandsType& strands, std::span<const RecordType> records,
                              std::string_view table) {
  WriteFastaRecords(out, genes, strands, records,
                    [table](const std::string& bases) { return Protein(bases, table); });
}

void OutGeneFasta(std::span<const OrfType> genes, const GeneStrandsType& strands,
                  std::span<const RecordType> records, std::string_view path) {
  ResultFileType file(path);
  WriteGeneFastaRecords(file.Stream(), genes, strands, records);
  file.Close();
  PrintSavedNotice(geneFastaNoticeTitle, path);
}

void OutProteinFasta(std::span<const OrfType> genes, const GeneStrandsType& strands,
                     std::span<const RecordType> records, std::string_view table,
                     std::string_view path) {
  ResultFileType file(path);
  WriteProteinFastaRecords(file.Stream(), genes, strands, records, table);
  file.Close();
  PrintSavedNotice(proteinFastaNoticeTitle, path);
}

}  // namespace halvex
