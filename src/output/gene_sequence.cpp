#include "output/gene_sequence.h"

#include <iomanip>
#include <string>

#include "output/result_file.h"
#include "run/console.h"
#include "run/program_mode.h"

namespace halvex {

namespace {

constexpr std::string_view geneFileName = "gene_na.txt";

void WriteGeneRecords(const ResultSinkType& sink, std::span<const OrfType> genes,
                      std::string_view watson, std::string_view crick,
                      std::span<const RecordType> records) {
  const auto genomeLength = static_cast<std::uint32_t>(watson.size());
  WriteTitle(sink, "PREDICTED GENES");
  std::uint32_t number = 0;
  for (const OrfType& gene : genes) {
    const std::string header = ">Potential gene " + std::to_string(++number) + ":" +
                               GeneLocation(gene, records) + ", " +
                               std::to_string(GeneLength(gene)) + " bp";
    WriteResultLine(sink, header);
    const char* strand = gene.strand == 'd' ? watson.data() : crick.data();
    WriteWrapped(sink,
                 std::string_view(getGeneSequence(gene, strand, genomeLength), GeneLength(gene)));
  }
}

}  // namespace

const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L) {
  if (gene.strand == 'd') return strand + (gene.start - 1);
  return strand + (L - gene.end);
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                std::span<const RecordType> records) {
  OutGeneSeq(genes, watson, crick, records, WriterFlavour(PROGRAM_MODE));
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                std::span<const RecordType> records, FlavourType flavour) {
  if (flavour == FlavourType::web) {
    WriteGeneRecords({}, genes, watson, crick, records);
  } else if (flavour == FlavourType::local) {
    std::ofstream out = CreateResultFile(geneFileName);
    WriteGeneRecords({.file = &out}, genes, watson, crick, records);
    CloseResultFile(out, geneFileName);
    PrintLine("Nuclotide acid sequences of predicted genes are saved in :");
    PrintLine(std::setw(68), geneFileName);
  }
}

}  // namespace halvex
