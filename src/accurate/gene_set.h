#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace halvex {

// Overlaps (in bases) that two genes of the set may share.
inline constexpr std::uint32_t sameStrandOverlap = 60;
inline constexpr std::uint32_t facingThreePrimeOverlap = 200;  // Watson gene, then Crick gene
inline constexpr std::uint32_t facingFivePrimeOverlap = 0;     // Crick gene, then Watson gene

// A scored candidate in 1-based Watson coordinates, a <= b.
struct GeneSetRowType {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  char strand = 'd';  // 'd' Watson, 'c' Crick
  double score = 0.0;
};

// The set of rows with the largest total score in which every two rows overlap by no more than
// their allowance. Only rows scoring above 0 take part, ordered by (b, a, Watson first); among
// equal totals the earlier row in that order wins. Returns the chosen rows' indices into rows,
// in that order.
std::vector<std::uint32_t> BestGeneSet(std::span<const GeneSetRowType> rows);

}  // namespace halvex
