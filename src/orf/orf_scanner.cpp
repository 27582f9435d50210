#include "orf/orf_scanner.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/console.h"

namespace halvex {

namespace {

constexpr std::size_t maxOrfsWithoutWarning = 199998;

// The first inUse codons of the set, packed as three bytes each, for one comparison per entry.
struct CodonSetType {
  std::uint32_t packed[3] = {};
  std::size_t inUse = 0;
};

std::uint32_t Pack(const char* codon) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(codon[0])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(codon[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(codon[2]));
}

CodonSetType CodonSet(std::span<const std::string_view> inUse) {
  CodonSetType set;
  set.inUse = inUse.size();
  for (std::size_t i = 0; i < set.inUse; ++i) set.packed[i] = Pack(inUse[i].data());
  return set;
}

bool InSet(const CodonSetType& set, const char* codon) {
  const std::uint32_t packed = Pack(codon);
  for (std::size_t i = 0; i < set.inUse; ++i) {
    if (packed == set.packed[i]) return true;
  }
  return false;
}

// Scans one piece's slice (its own length as L) and appends its ORFs with Watson coordinates
// shifted by firstBase. A start with no stop after it ends the phase: no later start of the
// phase could reach a stop either.
void ScanSlice(std::string_view slice, std::uint32_t firstBase, char strandSign,
               std::uint32_t minLength, const CodonSetType& starts, const CodonSetType& stops,
               OrfListType& list) {
  const std::uint32_t length = static_cast<std::uint32_t>(slice.size());
  const char* bases = slice.data();
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    // Positions are kept 64-bit so that pos + 3 cannot wrap near a 32-bit length.
    std::uint64_t pos = phase;
    while (pos + 3 <= length) {
      if (!InSet(starts, bases + pos)) {
        pos += 3;
        continue;
      }
      std::uint64_t q = pos + 3;
      while (q + 3 <= length && !InSet(stops, bases + q)) q += 3;
      if (q + 3 > length) break;
      if (q + 3 - pos >= minLength) {
        OrfNode node{.strand = strandSign, .frame = static_cast<int>(phase)};
        if (strandSign == 'd') {
          node.start = static_cast<std::uint32_t>(pos + 1);
          node.end = static_cast<std::uint32_t>(q + 3);
        } else {
          node.start = static_cast<std::uint32_t>(length - q - 2);
          node.end = static_cast<std::uint32_t>(length - pos);
        }
        node.start += firstBase;
        node.end += firstBase;
        list.push_back(node);
      }
      pos = q + 3;
    }
  }
}

}  // namespace

CodonsInUseType CodonsInUse(std::int32_t startType, std::int32_t stopType) {
  const auto first = [](const CodonTableType& codons, std::int32_t count) {
    return std::span<const std::string_view>(codons).first(
        static_cast<std::size_t>(std::clamp(count, 0, 3)));
  };
  return {.starts = first(startCodon, startType), .stops = first(stopCodon, stopType)};
}

OrfListType FindOrfWatson(std::string_view strand, char strandSign, std::uint32_t minLength,
                          const CodonsInUseType& codons, std::span<const PieceType> pieces) {
  const CodonSetType starts = CodonSet(codons.starts);
  const CodonSetType stops = CodonSet(codons.stops);
  OrfListType list;
  for (const PieceType& piece : pieces) {
    const std::string_view slice =
        strandSign == 'd' ? WatsonSlice(strand, piece) : CrickSlice(strand, piece);
    ScanSlice(slice, piece.firstBase, strandSign, minLength, starts, stops, list);
  }
  if (list.size() > maxOrfsWithoutWarning) {
    PrintLine(
        " Warning : The genome sequence is too large or minimum gene length is too small to deal with.");
  }
  return list;
}

void DeleteSingleLink(OrfListType& list) { OrfListType().swap(list); }

}  // namespace halvex
