/*
 * Weighs code 4 or 15 against the standard code by counting codons and covered bases. A first
 * pass's genes go through ScreenCounts and ScreenPasses, and the bases covered by a full
 * prediction go through CodeConfirmed, while StopsMostlyShared compares two gene sets by their
 * stops alone. The functions keep no state, and the ratios are compared as integer products, so no
 * rounding enters.
 */
#include "accurate/code_choice.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace halvex {

namespace {

bool IsCodon(std::string_view strand, std::uint32_t at, std::string_view codon) {
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(strand[at + i])) != codon[i]) return false;
  }
  return true;
}

using StopType = std::pair<std::uint32_t, char>;

// Sorted because StopsMostlyShared runs a binary search on the result; the strand letter in the
// pair keeps a Watson and a Crick stop at one position apart.
std::vector<StopType> DistinctStops(std::span<const OrfType> genes) {
  std::vector<StopType> stops;
  stops.reserve(genes.size());
  for (const OrfType& gene : genes) {
    stops.emplace_back(gene.strand == 'd' ? gene.end : gene.start, gene.strand);
  }
  std::sort(stops.begin(), stops.end());
  stops.erase(std::unique(stops.begin(), stops.end()), stops.end());
  return stops;
}

}  // namespace

CodeScreenType ScreenCounts(std::string_view watson, std::string_view crick,
                            std::span<const StrandWindowType> genes, std::uint32_t code) {
  const std::string_view readThrough = code == 4 ? "tga" : "tag";
  CodeScreenType screen;
  for (const StrandWindowType& gene : genes) {
    const std::string_view strand = gene.strand == 0 ? watson : crick;
    // Every codon but the last, the stop.
    for (std::uint32_t j = gene.s; j + 6 <= gene.e; j += 3) {
      if (IsCodon(strand, j, readThrough)) {
        ++screen.readThrough;
      } else if (code == 4 ? IsCodon(strand, j, "tgg")
                           : IsCodon(strand, j, "caa") || IsCodon(strand, j, "cag")) {
        ++screen.alternatives;
      }
    }
  }
  return screen;
}

bool ScreenPasses(const CodeScreenType& screen, std::uint32_t code, std::uint64_t genomeLength) {
  const std::uint64_t x = screen.readThrough;
  const std::uint64_t a = screen.alternatives;
  if (x < 1) return false;
  // With a = 100 on a long genome, code 4 needs an x of 101 and code 15 one of 31; on a shorter
  // genome they need 201 and 61.
  if (genomeLength >= longGenome) return code == 4 ? x > a : 10 * x > 3 * a;
  return code == 4 ? x > 2 * a : 5 * x > 3 * a;
}

std::uint64_t CoveredBases(std::span<const OrfType> genes) {
  std::uint64_t covered = 0;
  // Both ends are inclusive: a gene from 10 to 18 covers 9 bases.
  for (const OrfType& gene : genes) covered += gene.end - gene.start + 1;
  return covered;
}

bool CodeConfirmed(std::uint64_t covered, std::uint64_t standardCovered,
                   std::uint64_t genomeLength) {
  // Against 10000 standard bases this takes 11001 on a long genome and 12001 on a shorter one.
  const bool more = genomeLength >= longGenome ? 10 * covered > 11 * standardCovered
                                               : 5 * covered > 6 * standardCovered;
  return more && 2 * covered > genomeLength;
}

bool StopsMostlyShared(std::span<const OrfType> own, std::span<const OrfType> other) {
  const std::vector<StopType> ownStops = DistinctStops(own);
  const std::vector<StopType> otherStops = DistinctStops(other);
  std::uint64_t shared = 0;
  for (const StopType& stop : ownStops) {
    shared += std::binary_search(otherStops.begin(), otherStops.end(), stop);
  }
  return 2 * shared >= ownStops.size();
}

}  // namespace halvex
