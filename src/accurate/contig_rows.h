#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "accurate/window_parameters.h"
#include "sequence/records.h"

namespace halvex {

// The codon class of a row without a start codon: it begins at the edge of its piece.
inline constexpr std::uint8_t codonClassEdge = 4;

// Ends of a row that run off the edge of its piece, on its own strand.
inline constexpr std::uint8_t openFivePrime = 1;   // no start codon inside
inline constexpr std::uint8_t openThreePrime = 2;  // no stop codon inside

// Shortest rows: with both codons inside, and running off an edge.
inline constexpr std::uint32_t contigMinLength = 90;
inline constexpr std::uint32_t contigMinPartialLength = 60;

// The rows of one stop codon, or of one phase's end of a piece when it has no stop there.
struct ContigGroupType {
  std::uint8_t strand = 0;       // 0 Watson, 1 Crick
  std::uint32_t pieceBegin = 0;  // where the group's piece begins on the strand
  std::uint32_t e = 0;           // one past its stop codon, or its last whole codon
  std::uint32_t firstRow = 0;
  std::uint32_t rowCount = 0;
};

// A candidate gene [s, e) of its group.
struct ContigRowType {
  std::uint32_t s = 0;
  std::uint32_t group = 0;
  std::uint8_t codonClass = 0;  // also codonClassEdge
  std::uint8_t rbsBin = 0;
  std::uint8_t open = 0;  // openFivePrime, openThreePrime
};

struct ContigRowsType {
  std::vector<ContigGroupType> groups;
  std::vector<ContigRowType> rows;
  std::vector<WindowParametersType> parameters;  // of each row's window
};

struct ContigStopsType {
  bool tgaIsStop = true;
  bool tagIsStop = true;
};

// The codon at every position of both strands and the RBS bins of starts, read once for every
// set of stops a contig is tried with.
class ContigCodonsType {
 public:
  ContigCodonsType(std::string_view watson, std::string_view crick);

  std::string_view Strand(std::uint8_t strand) const { return strand == 0 ? watson_ : crick_; }
  std::uint8_t CodonAt(std::uint8_t strand, std::uint32_t p) const { return codons_[strand][p]; }
  // The RBS bin of a start at s, whose piece begins at pieceBegin.
  std::uint8_t RbsBinAt(std::uint8_t strand, std::uint32_t pieceBegin, std::uint32_t s) const;

 private:
  std::string_view watson_;
  std::string_view crick_;
  std::array<std::vector<std::uint8_t>, 2> codons_;
  mutable std::array<std::vector<std::uint8_t>, 2> rbsBins_;  // unknownBin until asked for
};

// Every row of the pieces (a record of gaps alone has none): Watson, then unless
// singleStrand Crick, pieces in Watson order, phases from each piece's first base. A row runs
// from a start codon (ATG, GTG, TTG) to the next stop, at least 90 bases; with partial, also
// from the phase's first codon when no stop comes before it and it is no start (5'-open), and to
// the phase's last whole codon when no stop follows (3'-open), at least 60 bases.
ContigRowsType ContigRows(const ContigCodonsType& codons, std::span<const PieceType> pieces,
                          ContigStopsType stops, bool singleStrand, bool partial);

inline std::uint32_t RowEnd(const ContigRowsType& rows, const ContigRowType& row) {
  return rows.groups[row.group].e;
}

// The hexamer number of the six bases from p.
std::uint32_t HexamerAt(std::string_view strand, std::uint32_t p);

// The ends of a set of genes on each strand, in increasing order: where the upstream gene of a
// row is looked for.
struct GeneEndsType {
  std::array<std::vector<std::uint32_t>, 2> ends;
};

GeneEndsType GeneEnds(std::span<const StrandWindowType> genes);

// The neighbour class of a row at s whose group ends at e: the upstream gene is the gene of its
// strand and piece with the largest end below e.
std::uint8_t UpstreamClass(const GeneEndsType& genes, const ContigGroupType& group,
                           std::uint32_t s);

}  // namespace halvex
