#include "output/gene_sequence.h"

#include <string>

#include "output/result_file.h"

namespace halvex {

namespace {

void WriteGeneRecords(const ResultSinkType& sink, std::span<const OrfType> genes,
                      std::string_view genome, std::span<const RecordType> records) {
  WriteTitle(sink, "PREDICTED GENES");
  std::uint32_t number = 0;
  for (const OrfType& gene : genes) {
    const std::string header = ">Potential gene " + std::to_string(++number) + ":" +
                               GeneLocation(gene, records) + ", " +
                               std::to_string(GeneLength(gene)) + " bp";
    WriteResultLine(sink, header);
    WriteWrapped(sink, GeneBasesAsRead(gene, genome));
  }
}

}  // namespace

const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L) {
  return strand + GeneOffset(gene, L);
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view genome,
                std::span<const RecordType> records, FlavourType flavour) {
  if (flavour == FlavourType::web) {
    WriteGeneRecords({}, genes, genome, records);
  } else if (flavour == FlavourType::local) {
    ResultFileType out(geneFileName);
    WriteGeneRecords({.file = &out.Stream()}, genes, genome, records);
    out.Close();
    PrintSavedNotice("Nuclotide acid sequences of predicted genes are saved in :", geneFileName);
  }
}

}  // namespace halvex
