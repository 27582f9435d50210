#include "output/gene_rows.h"

#include <cctype>
#include <map>
#include <utility>

#include "output/gene_position.h"

namespace halvex {

std::vector<GeneRowType> GeneRows(std::span<const OrfType> genes,
                                  std::span<const RecordType> records,
                                  const GeneStrandsType& strands) {
  std::map<const RecordType*, std::uint32_t> counts;
  std::vector<GeneRowType> rows;
  rows.reserve(genes.size());
  for (const OrfType& gene : genes) {
    const RecordType& record = RecordOf(records, gene.start);
    std::string codon;
    if (!strands.watson.empty())
      codon = GeneBases(gene, strands.watson, strands.crick).substr(0, 3);
    for (char& base : codon) {
      base = static_cast<char>(std::toupper(static_cast<unsigned char>(base)));
    }
    rows.push_back(
        {.gene = gene,
         .record = &record,
         .start = gene.start - record.firstBase,
         .end = gene.end - record.firstBase,
         .name = EscapeSeqId(record.identifier) + "_" + std::to_string(++counts[&record]),
         .startCodon = std::move(codon)});
  }
  return rows;
}

}  // namespace halvex
