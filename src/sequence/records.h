#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace halvex {

// One sequence record of the genome file. The strands hold the records joined in file order;
// a single-record file is a genome of one record.
struct RecordType {
  std::string identifier;       // the name genes are reported against (never empty)
  std::uint32_t firstBase = 0;  // 0-based Watson index of its first base
  std::uint32_t length = 0;     // its number of bases (0 for an empty record)
};

// The record that holds the 1-based Watson position; records are in file order and cover
// the genome without gaps, so the answer is the last record that begins at or before it.
const RecordType& RecordOf(std::span<const RecordType> records, std::uint32_t position);

}  // namespace halvex
