#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "accurate/window_parameters.h"
#include "orf/candidate_table.h"

namespace halvex {

// Genomes of at least this many bases take the milder screens and confirmation.
inline constexpr std::uint64_t longGenome = 20000;

// The codons of a code's read-through screen over a first pass's genes: its read-through codon
// (TGA for code 4, TAG for code 15) and the sense codons it stands for (TGG; CAA and CAG).
struct CodeScreenType {
  std::uint64_t readThrough = 0;
  std::uint64_t alternatives = 0;
};

// The screen counts of code 4 or 15 over every codon of the genes but the last, read on the
// normalised strands; a codon holding any byte but a base counts in neither.
CodeScreenType ScreenCounts(std::string_view watson, std::string_view crick,
                            std::span<const StrandWindowType> genes, std::uint32_t code);

// Whether the screen of code 4 or 15 lets that code be tried on a genome of genomeLength bases.
bool ScreenPasses(const CodeScreenType& screen, std::uint32_t code, std::uint64_t genomeLength);

// The bases the genes cover, each counted once per gene.
std::uint64_t CoveredBases(std::span<const OrfType> genes);

// Whether a code's genes, covering covered bases against standardCovered of the standard code's,
// cover clearly more (a tenth, a fifth below longGenome) and more than half of the genome.
bool CodeConfirmed(std::uint64_t covered, std::uint64_t standardCovered,
                   std::uint64_t genomeLength);

// Whether at least half of the distinct stops of own are stops of other (always when own has
// none): a stop is (end, Watson) of a Watson gene and (start, Crick) of a Crick gene.
bool StopsMostlyShared(std::span<const OrfType> own, std::span<const OrfType> other);

}  // namespace halvex
