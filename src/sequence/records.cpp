#include "sequence/records.h"

#include <algorithm>

namespace halvex {

const RecordType& RecordOf(std::span<const RecordType> records, std::uint32_t position) {
  // Record r begins at Watson position firstBase + 1; an empty record begins where the next
  // one does and so is never the last to begin at or before a position.
  const auto after = std::upper_bound(
      records.begin(), records.end(), position,
      [](std::uint32_t p, const RecordType& record) { return p <= record.firstBase; });
  return after == records.begin() ? records.front() : *(after - 1);
}

const PieceType& PieceOf(std::span<const PieceType> pieces, std::uint32_t position) {
  const auto after = std::upper_bound(
      pieces.begin(), pieces.end(), position,
      [](std::uint32_t p, const PieceType& piece) { return p <= piece.firstBase; });
  return after == pieces.begin() ? pieces.front() : *(after - 1);
}

std::string_view WatsonSlice(std::string_view watson, const PieceType& piece) {
  return watson.substr(piece.firstBase, piece.length);
}

std::string_view CrickSlice(std::string_view crick, const PieceType& piece) {
  return crick.substr(crick.size() - piece.firstBase - piece.length, piece.length);
}

std::vector<PieceType> RecordPieces(std::span<const RecordType> records) {
  std::vector<PieceType> pieces;
  pieces.reserve(records.size());
  for (const RecordType& record : records) {
    if (record.length > 0)
      pieces.push_back({.firstBase = record.firstBase, .length = record.length});
  }
  return pieces;
}

std::vector<PieceType> GenomePieces(std::span<const RecordType> records, std::string_view genome) {
  std::vector<PieceType> pieces;
  for (const PieceType& record : RecordPieces(records)) {
    const std::uint32_t end = record.firstBase + record.length;
    std::uint32_t pieceBegin = record.firstBase;
    std::uint32_t position = record.firstBase;
    while (position < end) {
      if (genome[position] != 'n') {
        ++position;
        continue;
      }
      std::uint32_t runEnd = position;
      while (runEnd < end && genome[runEnd] == 'n') ++runEnd;
      if (runEnd - position >= minGapLength) {
        if (position > pieceBegin) pieces.push_back({pieceBegin, position - pieceBegin});
        pieceBegin = runEnd;
      }
      position = runEnd;
    }
    if (end > pieceBegin) pieces.push_back({pieceBegin, end - pieceBegin});
  }
  return pieces;
}

}  // namespace halvex
