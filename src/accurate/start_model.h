#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accurate/window_parameters.h"

namespace halvex {

// Codon classes of a candidate start: the most upstream ATG of its ORF is told apart from the
// other ATGs.
inline constexpr std::uint8_t codonClassAtg = 0;
inline constexpr std::uint8_t codonClassFirstAtg = 1;
inline constexpr std::uint8_t codonClassGtg = 2;
inline constexpr std::uint8_t codonClassTtg = 3;
inline constexpr std::size_t codonClassCount = 4;

// The class of a start codon (ATG, GTG or TTG), every ATG plain: which one is its ORF's first is
// settled where the ORF's starts are known.
inline constexpr std::uint8_t StartCodonClass(std::uint8_t codon) {
  if (codon == atgCode) return codonClassAtg;
  return codon == gtgCode ? codonClassGtg : codonClassTtg;
}

// Bin 0: no ribosome-binding motif; then pairs of bins for motifs of 3, 4 and 5 or 6 bases, the
// first of a pair for a spacer of 5 to 10 bases, the second for any other.
inline constexpr std::size_t rbsBinCount = 7;

// Profile positions -15 .. -1 before a start, then +3, +4 and +5, the start's second codon.
inline constexpr std::size_t upstreamLength = 15;
inline constexpr std::size_t downstreamLength = 3;
inline constexpr std::size_t profileLength = upstreamLength + downstreamLength;

// Classes of the gap from the upstream gene on the same strand to a start: none or far, near,
// close, the overlaps of 1 (taATG) and 4 (ATGA) bases, other short, long and very long overlaps.
inline constexpr std::size_t neighbourClassCount = 8;

// Log-ratio weights of the parts of a start's score.
struct StartModelType {
  std::array<double, codonClassCount> codon{};
  std::array<double, rbsBinCount> rbs{};
  std::array<double, neighbourClassCount> neighbour{};
  std::array<std::array<double, 4>, profileLength> profile{};  // base codes a, g, c, t
};

// The first round's model: the codon class alone.
inline constexpr StartModelType startPrior = {.codon = {0.0, 0.0, -1.0, -1.5}};

// The RBS bin of a start at byte s of strand whose piece begins at byte pieceBegin: the longest
// piece of "aggagg" (3 to 6 bases) that ends 3 to 20 bases before s, at the spacer closest to 7
// (the smaller of two), never reaching before the piece.
std::uint8_t RbsBin(std::string_view strand, std::uint32_t pieceBegin, std::uint32_t s);

// The neighbour class of a start gap bases after the end of its upstream gene (negative when
// they overlap); hasUpstream false: no upstream gene.
std::uint8_t NeighbourClass(bool hasUpstream, std::int64_t gap);

// Counts of starts over codon classes, RBS bins, neighbour classes and the profile, each from 1.
struct StartCountsType {
  std::array<std::uint32_t, codonClassCount> codon{1, 1, 1, 1};
  std::array<std::uint32_t, rbsBinCount> rbs{1, 1, 1, 1, 1, 1, 1};
  std::array<std::uint32_t, neighbourClassCount> neighbour{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<std::array<std::uint32_t, 4>, profileLength> profile = [] {
    std::array<std::array<std::uint32_t, 4>, profileLength> ones{};
    for (std::array<std::uint32_t, 4>& row : ones) row.fill(1);
    return ones;
  }();
};

// The first profile position o whose byte s - 15 + o lies in the piece.
inline std::uint32_t FirstProfilePosition(std::uint32_t pieceBegin, std::uint32_t s) {
  const std::uint32_t before = s - pieceBegin;
  return before >= upstreamLength ? 0 : static_cast<std::uint32_t>(upstreamLength) - before;
}

// Counts one start at byte s; profile bytes before pieceBegin are off the strand.
void CountStart(StartCountsType& counts, std::string_view strand, std::uint32_t pieceBegin,
                std::uint32_t s, std::uint8_t codonClass, std::uint8_t rbsBin,
                std::uint8_t neighbourClass);

// The weights ln(share among chosen starts / share among all starts of their ORFs).
StartModelType StartWeights(const StartCountsType& chosen, const StartCountsType& all);

// The score of a start at byte s: codon weight plus twice the RBS weight, then the profile
// weights of the bytes from s - 15 on that lie in the piece, then the neighbour weight, added in
// that order.
double StartScore(const StartModelType& model, std::string_view strand, std::uint32_t pieceBegin,
                  std::uint32_t s, std::uint8_t codonClass, std::uint8_t rbsBin,
                  std::uint8_t neighbourClass);

}  // namespace halvex
