/*
 * Finds the record or piece that holds a position, cuts a piece's bases out of either strand, and
 * splits records into pieces. Both lookups share one binary search, which needs its stretches in
 * Watson order and at least one of them. GenomePieces starts from RecordPieces, so empty records
 * are gone before it looks for gaps.
 */
#include "sequence/records.h"

#include <algorithm>

namespace halvex {

namespace {

// The last stretch that begins at or before the 1-based Watson position; stretch r begins at
// firstBase + 1, so an empty record, beginning where the next one does, is never the answer.
template <typename Stretch>
const Stretch& LastBeginningAtOrBefore(std::span<const Stretch> stretches, std::uint32_t position) {
  // The comparison is <= because position counts from 1 and firstBase from 0: with stretches at 0
  // and 100, position 100 gives the first and 101 the second.
  const auto after = std::upper_bound(
      stretches.begin(), stretches.end(), position,
      [](std::uint32_t p, const Stretch& stretch) { return p <= stretch.firstBase; });
  return after == stretches.begin() ? stretches.front() : *(after - 1);
}

}  // namespace

const RecordType& RecordOf(std::span<const RecordType> records, std::uint32_t position) {
  return LastBeginningAtOrBefore(records, position);
}

const PieceType& PieceOf(std::span<const PieceType> pieces, std::uint32_t position) {
  return LastBeginningAtOrBefore(pieces, position);
}

std::string_view WatsonSlice(std::string_view watson, const PieceType& piece) {
  return watson.substr(piece.firstBase, piece.length);
}

// With 10 bases, a piece at 2 of length 3 begins at byte 10 - 2 - 3 = 5.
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
      // A shorter run stays inside its piece. With 'n' at 80 to 139 in a record of 200 at 0, the
      // pieces are {0, 80} and {140, 60}. A run that crosses a record's end is measured in each
      // record alone.
      if (runEnd - position >= minGapLength) {
        // A gap at the very start of the record leaves no empty piece.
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
