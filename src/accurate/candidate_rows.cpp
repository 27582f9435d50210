/*
 * Finds the open reading frames of both strands and tables every allowed start. Each piece is
 * walked codon by codon in three phases, collecting start codons until a stop turns them into rows
 * sharing one group. Rows of a group are contiguous with ascending s, and row and group refer to
 * each other by index. Watson groups precede Crick ones, whose positions count along the Crick
 * strand.
 */
#include "accurate/candidate_rows.h"

#include "accurate/start_model.h"
#include "accurate/window_parameters.h"

namespace halvex {

namespace {

// Appends the groups of the bytes [begin, end) of one strand.
void ScanPiece(std::string_view strand, std::uint8_t strandIndex, std::uint32_t begin,
               std::uint32_t end, std::uint32_t minLength, bool tgaIsStop, bool tagIsStop,
               std::vector<std::uint32_t>& kept, CandidateTableType& table) {
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    // Starts left without a stop at the end of the previous phase are dropped here, so they make
    // no rows.
    kept.clear();
    // 64-bit, so that q + 3 cannot wrap near a 32-bit length.
    for (std::uint64_t q = begin + phase; q + 3 <= end; q += 3) {
      const std::uint8_t codon = CodonAt(strand, q);
      if (IsStartCodon(codon)) {
        kept.push_back(static_cast<std::uint32_t>(q));
        continue;
      }
      if (codon != taaCode && !(tagIsStop && codon == tagCode) &&
          !(tgaIsStop && codon == tgaCode)) {
        continue;
      }
      const auto e = static_cast<std::uint32_t>(q + 3);
      const auto firstRow = static_cast<std::uint32_t>(table.rows.size());
      // The index is taken before the group exists; if no row passes, no group is pushed and the
      // next stop reuses it.
      const auto group = static_cast<std::uint32_t>(table.groups.size());
      bool atgSeen = false;
      for (const std::uint32_t p : kept) {
        // The length includes the stop codon: with minLength 90 and a stop at 87, e is 90, so a
        // start at 0 passes and one at 3 (87 bases) ends the loop.
        if (e - p < minLength) break;  // kept is increasing: the rest are shorter still
        const std::uint8_t startCodon = CodonAt(strand, p);
        std::uint8_t codonClass = StartCodonClass(startCodon);
        if (codonClass == codonClassAtg && !atgSeen) {
          codonClass = codonClassFirstAtg;
          atgSeen = true;
        }
        table.rows.push_back(
            {.s = p, .group = group, .codonClass = codonClass, .rbsBin = RbsBin(strand, begin, p)});
      }
      const auto rowCount = static_cast<std::uint32_t>(table.rows.size()) - firstRow;
      if (rowCount > 0) {
        table.groups.push_back({.strand = strandIndex,
                                .pieceBegin = begin,
                                .e = e,
                                .firstRow = firstRow,
                                .rowCount = rowCount});
      }
      kept.clear();
    }
  }
}

}  // namespace

CandidateTableType CandidateRows(std::string_view watson, std::string_view crick,
                                 std::span<const PieceType> pieces, std::uint32_t minLength,
                                 bool tgaIsStop, bool singleStrand, bool tagIsStop) {
  const auto genomeLength = static_cast<std::uint32_t>(watson.size());
  // An empty piece list means the whole strand; this local backs the span, so it must outlive both
  // loops.
  const PieceType whole{.firstBase = 0, .length = genomeLength};
  const std::span<const PieceType> scanned = pieces.empty() ? std::span(&whole, 1) : pieces;
  CandidateTableType table;
  std::vector<std::uint32_t> kept;
  for (const PieceType& piece : scanned) {
    ScanPiece(watson, 0, piece.firstBase, piece.firstBase + piece.length, minLength, tgaIsStop,
              tagIsStop, kept, table);
  }
  if (!singleStrand) {
    for (const PieceType& piece : scanned) {
      // A piece lies mirrored on the Crick strand.
      const std::uint32_t begin = genomeLength - piece.firstBase - piece.length;
      // With 100 bases, a piece at 10 of length 30 becomes [60, 90) here.
      ScanPiece(crick, 1, begin, begin + piece.length, minLength, tgaIsStop, tagIsStop, kept,
                table);
    }
  }
  return table;
}

}  // namespace halvex
