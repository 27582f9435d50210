/*
 * Turns genome-wide genes into the rows that the writers share, with positions and numbers counted
 * within each gene's record. Rows point into records instead of copying them. GeneRows stores a
 * name already escaped for column 1, so GeneAttributes adds only the escaping that the ID needs.
 */
#include "output/gene_rows.h"

#include <cctype>
#include <map>
#include <utility>

#include "output/gene_names.h"
#include "output/gene_position.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

// The start codon's letters as the genome has them (an r stays r), on the gene's strand, in
// upper case.
std::string StartCodonAsRead(const OrfType& gene, const StoredBasesType& stored) {
  // A gene on the other strand starts at its right end: with end 100, offset 97 takes bases 98 to
  // 100, which CrickStrand turns into the codon as that strand reads it.
  std::string codon = gene.strand == 'd' ? StoredSlice(stored, gene.start - 1, 3)
                                         : CrickStrand(StoredSlice(stored, gene.end - 3, 3));
  for (char& base : codon) {
    base = static_cast<char>(std::toupper(static_cast<unsigned char>(base)));
  }
  return codon;
}

}  // namespace

std::string PartialDigits(const OrfType& gene) {
  return std::string{(gene.open & openLeft) != 0 ? '1' : '0',
                     (gene.open & openRight) != 0 ? '1' : '0'};
}

std::string GeneAttributes(const GeneRowType& row, bool partial) {
  std::string attributes = "ID=" + EscapeIdAttribute(row.name);
  if (partial) attributes += ";partial=" + PartialDigits(row.gene);
  return attributes + ";start_type=" + row.startCodon;
}

std::vector<GeneRowType> GeneRows(std::span<const OrfType> genes,
                                  std::span<const RecordType> records,
                                  const StoredBasesType& stored) {
  // Keyed by the record's address, so two records with the same identifier are still counted
  // apart.
  std::map<const RecordType*, std::uint32_t> counts;
  std::vector<GeneRowType> rows;
  rows.reserve(genes.size());
  for (const OrfType& gene : genes) {
    const RecordType& record = RecordOf(records, gene.start);
    std::string codon;
    if (OpenAtStart(gene)) {
      codon = "Edge";
    } else if (!stored.strand.empty()) {
      codon = StartCodonAsRead(gene, stored);
    }
    // firstBase is the number of bases before the record: with 1000, a gene at 1201..1500 becomes
    // 201..500.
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
