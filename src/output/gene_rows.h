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
  std::string startCodon;  // upper case, its letters as the genome has them; "" without them
};

// The rows of genes in output order: numbers count from 1 within each record in that order.
// records must outlive the rows. Start codons are read when the stored bases are given.
std::vector<GeneRowType> GeneRows(std::span<const OrfType> genes,
                                  std::span<const RecordType> records,
                                  const StoredBasesType& stored = {});

}  // namespace halvex
