#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orf/orf_scanner.h"
#include "sequence/stored_bases.h"

namespace halvex {

// One candidate gene. Records are plain values: sorting and compaction copy them whole.
struct OrfType {
  std::uint32_t orfNo = 0;  // 1-based serial number given when the table is built
  std::uint32_t start = 0;  // 1-based Watson position; start <= end on both strands
  std::uint32_t end = 0;
  char strand = 'd';  // 'd' Watson (start codon at start), 'c' Crick (start codon at end)
  int frame = 0;
  double zIndex = 0.0;
  char overlapSign = 'f';  // 't': marked for removal in this pass
  std::uint8_t open = 0;   // ends that run off the edge of a piece: openLeft, openRight
};

// A gene's ends that run off the edge of its piece, in Watson positions: open at start (a Watson
// gene without its start codon, a Crick gene without its stop codon), open at end.
inline constexpr std::uint8_t openLeft = 1;
inline constexpr std::uint8_t openRight = 2;

// Whether the gene has no start codon (it runs off the piece before it), or no stop codon.
inline bool OpenAtStart(const OrfType& gene) {
  return (gene.open & (gene.strand == 'd' ? openLeft : openRight)) != 0;
}
inline bool OpenAtStop(const OrfType& gene) {
  return (gene.open & (gene.strand == 'd' ? openRight : openLeft)) != 0;
}

// The candidate table: the Watson list's ORFs, then the Crick list's, numbered from 1 in that
// order, each list released once copied; then sorted by start. Empty lists give an empty table.
std::vector<OrfType> BuildCandidateTable(OrfListType& watsonList, OrfListType& crickList);

// Rearranges records low..high (low < high) around the record at low; returns its final index.
std::int32_t Partition(std::span<OrfType> table, std::int32_t low, std::int32_t high);

// Sorts records low..high by start with the Partition scheme; not stable. The stack stays
// bounded: it recurses into the smaller part and loops over the larger one.
void QuickSort(std::span<OrfType> table, std::int32_t low, std::int32_t high);

// The longest record, the first in table order among equals; only start, end and strand are
// set. seedLength gets its length (0 for an empty table).
OrfType PickSeedORF(std::span<const OrfType> table, std::uint32_t& seedLength);

// Moves the records whose overlapSign is 'f' to the front, in order, and returns how many
// there are; keep is that number. Records from keep on are left as they were.
std::uint32_t Adjust(std::span<OrfType> table, std::uint32_t keep);

// The length in bases, end - start + 1.
inline std::uint32_t GeneLength(const OrfType& record) { return record.end - record.start + 1; }

// The 0-based index of a record's first base (its start codon) in the buffer of its own strand,
// Watson for 'd' and Crick otherwise, both of length L: Crick positions run mirrored.
inline std::uint32_t GeneOffset(const OrfType& record, std::uint32_t L) {
  return record.strand == 'd' ? record.start - 1 : L - record.end;
}

// The bases of a record read 5' to 3' on its own strand, start codon first.
inline std::string_view GeneBases(const OrfType& record, std::string_view watson,
                                  std::string_view crick) {
  const std::string_view strand = record.strand == 'd' ? watson : crick;
  return strand.substr(GeneOffset(record, static_cast<std::uint32_t>(strand.size())),
                       GeneLength(record));
}

// The same bases as the reading pass stored them, before normalisation: the record's Watson
// slice of the stored genome, reverse-complemented for 'c'.
std::string GeneBasesAsRead(const OrfType& record, const StoredBasesType& stored);

}  // namespace halvex
