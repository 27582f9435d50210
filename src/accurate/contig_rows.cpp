/*
 * Lists the candidate genes of a contig under one set of stop codons. ContigRows scans the three
 * phases of each piece; a stop closes a group of the starts gathered before it, and AddParameters
 * then walks each group backwards to fill parameters, which runs parallel to rows. That walk
 * relies on a group's rows being contiguous with s increasing. Codons are tabulated once and RBS
 * bins filled on demand, so scans with other stops can share them. GeneEnds and UpstreamClass work
 * from a set of genes to class a row by its upstream neighbour.
 */
#include "accurate/contig_rows.h"

#include <algorithm>

#include "accurate/start_model.h"

namespace halvex {

namespace {

struct PieceScanType {
  const ContigCodonsType& codons;
  std::uint8_t strandIndex = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

constexpr std::uint8_t unknownBin = 0xFF;

// Appends a group of rows ending at e: an edge row from f when edge, then a row for every kept
// start at least minLength before e. Groups without rows are not kept.
void AddGroup(const PieceScanType& piece, std::uint32_t e, bool edge, std::uint32_t f,
              std::uint8_t open, std::uint32_t minLength, std::span<const std::uint32_t> kept,
              ContigRowsType& rows) {
  // Both indexes are read before anything is appended, so rows can carry the number of a group
  // pushed only afterwards; without rows the number stays free for the next group.
  const auto firstRow = static_cast<std::uint32_t>(rows.rows.size());
  const auto group = static_cast<std::uint32_t>(rows.groups.size());
  if (edge) {
    rows.rows.push_back({.s = f,
                         .group = group,
                         .codonClass = codonClassEdge,
                         .open = static_cast<std::uint8_t>(open | openFivePrime)});
  }
  // Starts GTG, ATG, ATG give GTG's own class, then codonClassFirstAtg, then codonClassAtg; an
  // edge row does not affect this.
  bool atgSeen = false;
  for (const std::uint32_t p : kept) {
    if (e - p < minLength) break;  // kept is increasing: the rest are shorter still
    const std::uint8_t codon = piece.codons.CodonAt(piece.strandIndex, p);
    std::uint8_t codonClass = StartCodonClass(codon);
    if (codonClass == codonClassAtg && !atgSeen) {
      codonClass = codonClassFirstAtg;
      atgSeen = true;
    }
    rows.rows.push_back({.s = p,
                         .group = group,
                         .codonClass = codonClass,
                         .rbsBin = piece.codons.RbsBinAt(piece.strandIndex, piece.begin, p),
                         .open = open});
  }
  const auto rowCount = static_cast<std::uint32_t>(rows.rows.size()) - firstRow;
  if (rowCount == 0) return;
  rows.groups.push_back({.strand = piece.strandIndex,
                         .pieceBegin = piece.begin,
                         .e = e,
                         .firstRow = firstRow,
                         .rowCount = rowCount});
}

void ScanPiece(const PieceScanType& piece, ContigStopsType stops, bool partial,
               std::vector<std::uint32_t>& kept, ContigRowsType& rows) {
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    // 64 bits keep q + 3 from wrapping near the top of the 32-bit range.
    const std::uint64_t f = std::uint64_t{piece.begin} + phase;
    if (f + 3 > piece.end) break;
    const auto first = static_cast<std::uint32_t>(f);
    // A start codon at the phase's first position is kept as a start anyway, so an edge row would
    // repeat its s.
    const bool edgePossible =
        partial && !IsStartCodon(piece.codons.CodonAt(piece.strandIndex, first));
    bool open = true;  // no stop yet in this phase
    kept.clear();
    std::uint64_t q = f;
    for (; q + 3 <= piece.end; q += 3) {
      const std::uint8_t codon =
          piece.codons.CodonAt(piece.strandIndex, static_cast<std::uint32_t>(q));
      if (IsStartCodon(codon)) {
        kept.push_back(static_cast<std::uint32_t>(q));
        continue;
      }
      if (codon != taaCode && !(stops.tagIsStop && codon == tagCode) &&
          !(stops.tgaIsStop && codon == tgaCode)) {
        continue;
      }
      // The stop codon belongs to the row and counts in its length: with e = 300 a start at 210
      // just reaches 90 bases, one at 213 does not.
      const auto e = static_cast<std::uint32_t>(q + 3);
      AddGroup(piece, e, open && edgePossible && e - first >= contigMinPartialLength, first, 0,
               contigMinLength, kept, rows);
      kept.clear();
      open = false;
    }
    if (!partial) continue;
    // q is the end of the phase's last whole codon.
    const auto e = static_cast<std::uint32_t>(q);
    // For a piece from 0 to 100, phase 0 ends with q = 99. If the last codon was a stop, kept is
    // empty and open is false, so no group arises; if the phase had no stop, an edge row is open
    // at both ends.
    AddGroup(piece, e, open && edgePossible && e - first >= contigMinPartialLength, first,
             openThreePrime, contigMinPartialLength, kept, rows);
  }
}

// The parameters of every row: the rows of a group share their end, so their codon counts grow
// in one walk from the end towards the group's first row.
void AddParameters(const ContigCodonsType& codons, ContigRowsType& rows) {
  rows.parameters.resize(rows.rows.size());
  for (const ContigGroupType& group : rows.groups) {
    const std::string_view strand = codons.Strand(group.strand);
    CodonCountsType counts;
    std::uint32_t j = group.e;
    for (std::uint32_t r = group.firstRow + group.rowCount; r-- > group.firstRow;) {
      const std::uint32_t s = rows.rows[r].s;
      // A group's starts share the phase of its end, so j lands exactly on s. With e = 300 and
      // rows at 150 and 210, 30 codons are counted for 210 and only 20 more for 150.
      while (j > s) {
        j -= 3;
        AddCodonBefore(counts, strand, j, group.e);
      }
      rows.parameters[r] = ParametersOf(counts, group.e - s);
    }
  }
}

}  // namespace

ContigCodonsType::ContigCodonsType(std::string_view watson, std::string_view crick)
    : watson_(watson), crick_(crick) {
  for (std::uint8_t strand = 0; strand < 2; ++strand) {
    const std::string_view bases = Strand(strand);
    std::vector<std::uint8_t>& codons = codons_[strand];
    // The last two positions begin no whole codon; the test keeps the unsigned subtraction from
    // wrapping on shorter strands.
    codons.resize(bases.size() >= 3 ? bases.size() - 2 : 0);
    for (std::uint32_t p = 0; p < codons.size(); ++p) codons[p] = halvex::CodonAt(bases, p);
    rbsBins_[strand].assign(bases.size(), unknownBin);
  }
}

std::uint8_t ContigCodonsType::RbsBinAt(std::uint8_t strand, std::uint32_t pieceBegin,
                                        std::uint32_t s) const {
  // The cache is keyed by strand and s alone, so a position must be asked for with the same
  // pieceBegin every time.
  std::uint8_t& bin = rbsBins_[strand][s];
  if (bin == unknownBin) bin = RbsBin(Strand(strand), pieceBegin, s);
  return bin;
}

ContigRowsType ContigRows(const ContigCodonsType& codons, std::span<const PieceType> pieces,
                          ContigStopsType stops, bool singleStrand, bool partial) {
  const auto length = static_cast<std::uint32_t>(codons.Strand(0).size());
  ContigRowsType rows;
  std::vector<std::uint32_t> kept;
  for (const PieceType& piece : pieces) {
    ScanPiece({codons, 0, piece.firstBase, piece.firstBase + piece.length}, stops, partial, kept,
              rows);
  }
  if (!singleStrand) {
    for (const PieceType& piece : pieces) {
      // A piece lies mirrored on the Crick strand.
      const std::uint32_t begin = length - piece.firstBase - piece.length;
      // On a strand of 1000 bases, a piece at 100 to 400 is scanned here as 600 to 900.
      ScanPiece({codons, 1, begin, begin + piece.length}, stops, partial, kept, rows);
    }
  }
  AddParameters(codons, rows);
  return rows;
}

std::uint32_t HexamerAt(std::string_view strand, std::uint32_t p) {
  std::uint32_t h = 0;
  // The first base weighs most: codes 0, 0, 0, 0, 1, 2 give 6. All of p to p + 5 must lie on the
  // strand.
  for (std::uint32_t i = 0; i < 6; ++i) h = 4 * h + BaseCode(strand[p + i]);
  return h;
}

GeneEndsType GeneEnds(std::span<const StrandWindowType> genes) {
  GeneEndsType ends;
  for (const StrandWindowType& gene : genes) ends.ends[gene.strand].push_back(gene.e);
  for (std::vector<std::uint32_t>& strandEnds : ends.ends) {
    std::sort(strandEnds.begin(), strandEnds.end());
  }
  return ends;
}

std::uint8_t UpstreamClass(const GeneEndsType& genes, const ContigGroupType& group,
                           std::uint32_t s) {
  const std::vector<std::uint32_t>& ends = genes.ends[group.strand];
  // Finds the first end not below e, so the one before it is strictly smaller and a gene ending at
  // e is not its own upstream gene. This needs the ends sorted.
  const auto after = std::lower_bound(ends.begin(), ends.end(), group.e);
  if (after == ends.begin()) return NeighbourClass(false, 0);
  const std::uint32_t upstreamEnd = *(after - 1);
  // A largest end below e that lies before the piece leaves none in it.
  if (upstreamEnd <= group.pieceBegin) return NeighbourClass(false, 0);
  // Signed, because the upstream gene may overlap the row: s = 500 with an upstream end of 504
  // gives -4.
  return NeighbourClass(true, static_cast<std::int64_t>(s) - upstreamEnd);
}

}  // namespace halvex
