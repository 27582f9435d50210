#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// One ORF, in 1-based Watson coordinates whichever strand it was found on.
struct OrfNode {
  std::uint32_t start = 0;  // lower end
  std::uint32_t end = 0;    // upper end; start < end
  char strand = 'd';        // 'd' Watson, 'c' Crick
  int frame = 0;            // scan phase on the scanned strand
};

// The start and stop codons, in the order in which startType and stopType count them.
using CodonTableType = std::array<std::string_view, 3>;
inline constexpr CodonTableType startCodon = {"atg", "gtg", "ttg"};
inline constexpr CodonTableType stopCodon = {"taa", "tag", "tga"};

// The codons a run uses: the first startType start codons and stopType stop codons.
struct CodonsInUseType {
  std::span<const std::string_view> starts;
  std::span<const std::string_view> stops;
};

// startType and stopType as the settings count them (each held to 0..3).
CodonsInUseType CodonsInUse(std::int32_t startType, std::int32_t stopType);

// The ORF list: nodes in the order found, size() its count.
using OrfListType = std::vector<OrfNode>;

// The ORFs of at least minLength bases of one normalised strand, searched within each piece
// so that none runs across two. strandSign 'd' scans the Watson strand, 'c' the Crick strand
// (whose piece slices lie mirrored). Warns when the strand yields more than 199998 ORFs; the
// whole list is returned all the same.
OrfListType FindOrfWatson(std::string_view strand, char strandSign, std::uint32_t minLength,
                          const CodonsInUseType& codons, std::span<const PieceType> pieces);

// Releases the list's memory.
void DeleteSingleLink(OrfListType& list);

}  // namespace halvex
