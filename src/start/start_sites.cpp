/*
 * Picks a gene's start among its in-frame start codons by how steeply the cumulative z component
 * climbs around each of them. RelocateStartSites cuts out the gene's piece, FindPossibleStart
 * lists the candidates with the slope that CumulativeCurve and LineFit give, and PredictRealStart
 * chooses one. Candidate positions are 1-based on the searched strand while CumulativeCurve takes
 * 0-based ones, and Crick genes are mirrored on the way in and back on the way out.
 */
#include "start/start_sites.h"

#include <array>
#include <cstddef>

#include "sequence/bases.h"

namespace halvex {

namespace {

// The slope window: 36 bases before the codon, the codon and 18 bases after it.
constexpr std::uint32_t windowSize = 57;

// Three bytes compared in place: this runs for every codon of every gene's search.
bool IsOneOf(std::string_view codon, std::span<const std::string_view> codons) {
  // substr gives one or two bases at the strand's end, and the loop below would index past them.
  if (codon.size() != 3) return false;
  for (const std::string_view candidate : codons) {
    if (codon[0] == candidate[0] && codon[1] == candidate[1] && codon[2] == candidate[2]) {
      return true;
    }
  }
  return false;
}

}  // namespace

void CumulativeCurve(std::string_view sequence, std::uint32_t from, std::uint32_t to,
                     std::span<std::int32_t> values, char component, int phase) {
  // Any other component writes nothing.
  std::int8_t ZStepType::*axis = nullptr;
  switch (component) {
    case 'x':
    case 'X':
      axis = &ZStepType::x;
      break;
    case 'y':
    case 'Y':
      axis = &ZStepType::y;
      break;
    case 'z':
    case 'Z':
      axis = &ZStepType::z;
      break;
    default:
      return;
  }
  // The unsigned to - from would wrap to a huge span here.
  if (to < from) return;
  const std::uint32_t step = phase == 0 ? 1 : 3;
  const std::uint32_t first = phase == 0 ? from : from + static_cast<std::uint32_t>(phase) - 1;
  std::int32_t value = 0;
  // With from 0, to 8 and phase 2 this reads bases 1, 4 and 7. The caller must provide (to - from)
  // / step + 1 values.
  for (std::uint32_t k = 0; k * step <= to - from; ++k) {
    value += ZStepOf(sequence[first + k * step]).*axis;
    values[k] = value;
  }
}

// For 2, 4, 6 the means are 2 and 4, num is 4 and den is 2, so the slope is 2.
double LineFit(std::span<const std::int32_t> values) {
  const double n = static_cast<double>(values.size());
  double kMean = 0.0;
  double yMean = 0.0;
  for (std::size_t k = 1; k <= values.size(); ++k) {
    kMean += static_cast<double>(k) / n;
    yMean += static_cast<double>(values[k - 1]) / n;
  }
  double num = 0.0;
  double den = 0.0;
  for (std::size_t k = 1; k <= values.size(); ++k) {
    const double kDiff = static_cast<double>(k) - kMean;
    num += (static_cast<double>(values[k - 1]) - yMean) * kDiff;
    den += kDiff * kDiff;
  }
  return num / den;
}

std::vector<geneStartType> FindPossibleStart(std::string_view strand, std::uint32_t start,
                                             std::uint32_t end, const CodonsInUseType& codons) {
  // A gene of 99 bases has the limit 69.3, so the codons at offsets 0 to 69 are looked at and 72
  // ends the search.
  const double limit = 0.7 * static_cast<double>(end - start + 1);
  const std::size_t length = strand.size();
  std::vector<geneStartType> candidates;
  std::uint32_t offset = 0;
  while (true) {
    const std::uint32_t position = start + offset;
    const std::string_view codon = strand.substr(position - 1, 3);
    // Tested before the starts, so a codon found in both lists ends the search.
    if (IsOneOf(codon, codons.stops)) break;
    if (IsOneOf(codon, codons.starts)) {
      double slope = 0.0;
      // A window that begins at the strand's first base does not count as fitting.
      if (position >= 38 && position + 20 <= length) {
        std::array<std::int32_t, windowSize> values{};
        // The 1-based position p is index p - 1, so p - 37 lies 36 bases before the codon and p +
        // 19 is the last of the 18 bases after it.
        CumulativeCurve(strand, position - 37, position + 19, values, 'z', 0);
        slope = LineFit(values);
      }
      candidates.push_back({.position = position, .geneEnd = end, .slope = slope});
    }
    offset += 3;
    if (static_cast<double>(offset) > limit || candidates.size() == maxStartCandidates) break;
  }
  return candidates;
}

std::uint32_t PredictRealStart(std::span<const geneStartType> candidates) {
  if (candidates.empty()) return 0;
  const geneStartType* best = &candidates.front();
  for (const geneStartType& candidate : candidates) {
    // Slopes 0.0, 0.15, 0.3, 0.45 choose the third: 0.15 does not pass 0.2, 0.3 does, and 0.45
    // does not pass 0.5.
    if (candidate.slope > best->slope + 0.2) best = &candidate;
  }
  return best->position;
}

void RelocateStartSites(std::span<OrfType> table, std::string_view watson, std::string_view crick,
                        std::span<const PieceType> pieces, const CodonsInUseType& codons,
                        bool relocate) {
  for (OrfType& gene : table) {
    const PieceType& piece = PieceOf(pieces, gene.start);
    // Positions are local to the piece's slice, so that no window reaches into a neighbour.
    const std::uint32_t localStart = gene.start - piece.firstBase;
    const std::uint32_t localEnd = gene.end - piece.firstBase;
    // The gene's own start codon is always a candidate, so the list is never empty.
    if (gene.strand == 'd') {
      const std::uint32_t chosen = PredictRealStart(
          FindPossibleStart(WatsonSlice(watson, piece), localStart, localEnd, codons));
      if (relocate) gene.start = piece.firstBase + chosen;
    } else {
      // In a piece of 100 bases, local 11..40 becomes 61..90 on the Crick slice; a chosen 67 maps
      // back to 34, which replaces gene.end because a Crick gene starts at its higher position.
      const std::uint32_t mirrored = piece.length + 1;
      const std::uint32_t chosen = PredictRealStart(FindPossibleStart(
          CrickSlice(crick, piece), mirrored - localEnd, mirrored - localStart, codons));
      if (relocate) gene.end = piece.firstBase + (mirrored - chosen);
    }
  }
}

}  // namespace halvex
