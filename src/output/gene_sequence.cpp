#include "output/gene_sequence.h"

#include <string>

#include "output/result_file.h"

namespace halvex {

namespace {

constexpr std::string_view geneFileName = "gene_na.txt";

void WriteGeneRecords(const ResultSinkType& sink, std::span<const OrfType> genes,
                      std::string_view watson, std::string_view crick,
                      std::span<const RecordType> records) {
  WriteTitle(sink, "PREDICTED GENES");
  std::uint32_t number = 0;
  for (const OrfType& gene : genes) {
    const std::string header = ">Potential gene " + std::to_string(++number) + ":" +
                               GeneLocation(gene, records) + ", " +
                               std::to_string(GeneLength(gene)) + " bp";
    WriteResultLine(sink, header);
    WriteWrapped(sink, GeneBases(gene, watson, crick));
  }
}

}  // namespace

const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L) {
  return strand + GeneOffset(gene, L);
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                std::span<const RecordType> records, FlavourType flavour) {
  if (flavour == FlavourType::web) {
    WriteGeneRecords({}, genes, watson, crick, records);
  } else if (flavour == FlavourType::local) {
    std::ofstream out = CreateResultFile(geneFileName);
    WriteGeneRecords({.file = &out}, genes, watson, crick, records);
    CloseResultFile(out, geneFileName);
    PrintSavedNotice("Nuclotide acid sequences of predicted genes are saved in :", geneFileName);
  }
}

}  // namespace halvex
