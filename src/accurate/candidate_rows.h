#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// The rows that share one stop codon: on-strand windows [s, e) with one e.
struct OrfGroupType {
  std::uint8_t strand = 0;       // 0 Watson, 1 Crick
  std::uint32_t pieceBegin = 0;  // byte of the strand buffer where the group's piece begins
  std::uint32_t e = 0;           // one past the stop codon
  std::uint32_t firstRow = 0;    // its rows in the row table, in increasing s
  std::uint32_t rowCount = 0;
};

// One candidate gene: a start codon and the group's stop.
struct CandidateRowType {
  std::uint32_t s = 0;  // first byte of the start codon in its strand buffer
  std::uint32_t group = 0;
  std::uint8_t codonClass = 0;
  std::uint8_t rbsBin = 0;
};

struct CandidateTableType {
  std::vector<OrfGroupType> groups;
  std::vector<CandidateRowType> rows;
};

// Every ATG, GTG or TTG with a stop (TAA, TAG when tagIsStop, TGA when tgaIsStop) in frame after it
// and no stop between, at least minLength bases from start to stop inclusive, within a piece: the
// Watson strand, then unless singleStrand the Crick strand, pieces in Watson order, phases 0 to 2
// from the piece's first base. No pieces: the genome is one piece.
CandidateTableType CandidateRows(std::string_view watson, std::string_view crick,
                                 std::span<const PieceType> pieces, std::uint32_t minLength,
                                 bool tgaIsStop, bool singleStrand, bool tagIsStop = true);

}  // namespace halvex
