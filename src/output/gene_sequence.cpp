#include "output/gene_sequence.h"

#include <string>

#include "output/result_file.h"

namespace halvex {

namespace {

void WriteGeneRecord(const ResultSinkType& sink, const OrfType& gene, std::string_view genome,
                     std::span<const RecordType> records, std::uint32_t number, bool nameRecord) {
  WriteResultLine(sink, ">Potential gene " + std::to_string(number) + ":" +
                            GeneLocation(gene, records, nameRecord) + ", " +
                            std::to_string(GeneLength(gene)) + " bp");
  WriteWrapped(sink, GeneBasesAsRead(gene, genome));
}

void WriteGeneFile(const ResultSinkType& sink, std::span<const OrfType> genes,
                   std::string_view genome, std::span<const RecordType> records) {
  WriteTitle(sink, geneFileTitle);
  std::uint32_t number = 0;
  for (const OrfType& gene : genes) {
    WriteGeneRecord(sink, gene, genome, records, ++number, records.size() > 1);
  }
}

}  // namespace

void WriteGeneRecords(std::ostream& out, std::span<const OrfType> genes, std::string_view genome,
                      std::span<const RecordType> records, std::uint32_t firstNumber,
                      bool nameRecord) {
  std::uint32_t number = firstNumber;
  for (const OrfType& gene : genes) {
    WriteGeneRecord({.file = &out}, gene, genome, records, number++, nameRecord);
  }
}

const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L) {
  return strand + GeneOffset(gene, L);
}

void OutGeneSeq(std::span<const OrfType> genes, std::string_view genome,
                std::span<const RecordType> records, FlavourType flavour) {
  if (flavour == FlavourType::web) {
    WriteGeneFile({}, genes, genome, records);
  } else if (flavour == FlavourType::local) {
    ResultFileType out(geneFileName);
    WriteGeneFile({.file = &out.Stream()}, genes, genome, records);
    out.Close();
    PrintSavedNotice(geneFileNoticeTitle, geneFileName);
  }
}

}  // namespace halvex
