#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "sequence/records.h"
#include "sequence/stored_bases.h"

namespace halvex {

// One predicted gene as every writer and the map report it, worked out once per run.
struct GeneRowType {
  OrfType gene;                        // genome positions, strand and score
  const RecordType* record = nullptr;  // the record it lies in
  std::uint32_t start = 0;             // 1-based positions within that record
  std::uint32_t end = 0;
  std::string name;        // column 1 of its record as GFF3 writes it, "_", its number there
  std::string startCodon;  // upper case, its letters as the genome has them; "" without them;
                           // "Edge" for a gene open at its start
};

// The partial attribute's two digits: 1 where the gene's left, then right end runs off its
// piece ("00" for a complete gene).
std::string PartialDigits(const OrfType& gene);

// The attributes that name a gene in the GFF3 and the FASTA headers:
// "ID=<name>;start_type=<codon>", with "partial=<digits>" after the ID where genes may run off an
// edge.
std::string GeneAttributes(const GeneRowType& row, bool partial);

// The rows of genes in output order: numbers count from 1 within each record in that order.
// records must outlive the rows. Start codons are read when the stored bases are given.
std::vector<GeneRowType> GeneRows(std::span<const OrfType> genes,
                                  std::span<const RecordType> records,
                                  const StoredBasesType& stored = {});

}  // namespace halvex
