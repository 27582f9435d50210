#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// One sequence record of the genome file. The strands hold the records joined in file order;
// a single-record file is a genome of one record.
struct RecordType {
  std::string identifier;       // the name genes are reported against (never empty)
  std::uint32_t firstBase = 0;  // 0-based Watson index of its first base
  std::uint32_t length = 0;     // its number of bases (0 for an empty record)
  bool operator==(const RecordType&) const = default;
};

// A stretch of the genome that ORFs and start-site windows never leave: a record, or the part
// of a record between gaps.
struct PieceType {
  std::uint32_t firstBase = 0;  // 0-based Watson index of its first base
  std::uint32_t length = 0;
};

// The record that holds the 1-based Watson position; records are in file order and cover
// the genome without gaps, so the answer is the last record that begins at or before it.
const RecordType& RecordOf(std::span<const RecordType> records, std::uint32_t position);

// The piece that holds the 1-based Watson position, pieces in Watson order; the position must
// lie in one of them.
const PieceType& PieceOf(std::span<const PieceType> pieces, std::uint32_t position);

// The piece's bases on the Watson strand, 5' to 3'.
std::string_view WatsonSlice(std::string_view watson, const PieceType& piece);

// The piece's bases on the Crick strand, 5' to 3': they lie mirrored, so the slice begins
// L - firstBase - length bytes into the Crick buffer (L its length).
std::string_view CrickSlice(std::string_view crick, const PieceType& piece);

// The pieces of the genome: every record that holds bases, in file order.
std::vector<PieceType> RecordPieces(std::span<const RecordType> records);

// A run of at least this many 'n' in the stored genome is a gap: no ORF or start-site window
// crosses it.
inline constexpr std::uint32_t minGapLength = 50;

// The pieces of the genome as stored by the reading pass (N and replaced letters as 'n'):
// each record's bases between its gaps, in Watson order. A genome without gaps gives
// RecordPieces.
std::vector<PieceType> GenomePieces(std::span<const RecordType> records, std::string_view genome);

}  // namespace halvex
