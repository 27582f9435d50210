#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "sequence/records.h"

namespace halvex {

// One candidate start site, in 1-based positions on the searched strand.
struct geneStartType {
  std::uint32_t position = 0;  // first base of the start codon
  std::uint32_t geneEnd = 0;   // the gene's last base
  double slope = 0.0;          // of the cumulative z component; 0.0 when the window does not fit
};

inline constexpr std::uint32_t maxStartCandidates = 50;

// Cumulative component ('x', 'y' or 'z', either case) of sequence[from..to] (0-based,
// inclusive) into values; phase 0 takes every base, 1 to 3 every third from from + phase - 1.
void CumulativeCurve(std::string_view sequence, std::uint32_t from, std::uint32_t to,
                     std::span<std::int32_t> values, char component, int phase);

// Least-squares slope of values against 1, 2, ..., n (NaN for n < 2).
double LineFit(std::span<const std::int32_t> values);

// The in-frame start codons from the gene's own one through the first 70 % of the gene, at most
// maxStartCandidates, up to an in-frame stop codon. strand is the gene's strand (its piece's
// slice), start and end the gene's 1-based first and last base on it.
std::vector<geneStartType> FindPossibleStart(std::string_view strand, std::uint32_t start,
                                             std::uint32_t end, const CodonsInUseType& codons);

// The position of the last candidate whose slope beat the best so far by more than 0.2 (the
// first candidate when none did); 0 for an empty list.
std::uint32_t PredictRealStart(std::span<const geneStartType> candidates);

// Runs the search for every gene, within the gene's piece; moves the starts only when relocate
// is set.
void RelocateStartSites(std::span<OrfType> table, std::string_view watson, std::string_view crick,
                        std::span<const PieceType> pieces, const CodonsInUseType& codons,
                        bool relocate);

}  // namespace halvex
