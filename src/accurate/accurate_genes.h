#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "accurate/window_parameters.h"
#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

// Fewer first-pass genes than this leave nothing to train on.
inline constexpr std::size_t minimumTrainingGenes = 3;
inline constexpr int trainingRounds = 3;

struct AccurateInputType {
  std::string_view watson;            // normalised Watson strand
  std::string_view crick;             // normalised Crick strand, of the same length L
  std::span<const PieceType> pieces;  // stretches no row leaves, in Watson order
  std::uint32_t geneMinLen = 90;
  bool tgaIsStop = true;      // false with TGA read through (codes 4 and 25)
  bool tagIsStop = true;      // false with TAG read through (code 15)
  bool singleStrand = false;  // Watson rows only; the shadows still read both strands
  // Threads that may score the rows' groups side by side (each group alone, joined in order, so
  // the genes are the same for every number).
  std::uint32_t threads = 1;
};

// A first-pass gene (1-based Watson coordinates) as the window of its strand buffer.
StrandWindowType FirstPassWindow(const OrfType& gene, std::uint32_t genomeLength);

// The genes of the trained discriminant, start model and best gene set, in 1-based Watson
// coordinates ordered by start then end, zIndex holding each gene's row score. firstPass (the
// genes after the final length test, in table order) trains the first round; it comes back
// unchanged when it holds fewer than 3 genes or the first round chooses fewer than 3. A later
// round that chooses fewer than 3 leaves the round before it as the result.
std::vector<OrfType> AccurateGenes(const AccurateInputType& input,
                                   std::span<const OrfType> firstPass);

}  // namespace halvex
