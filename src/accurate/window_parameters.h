#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sequence/bases.h"

namespace halvex {

inline constexpr std::size_t windowParameterCount = 93;
using WindowParametersType = std::array<double, windowParameterCount>;

// A window on one strand buffer: bytes s .. e-1, e - s a whole number of codons.
struct StrandWindowType {
  std::uint8_t strand = 0;  // 0 Watson, 1 Crick
  std::uint32_t s = 0;
  std::uint32_t e = 0;
};

// The base codes of bytes of a normalised strand, a 0, g 1, c 2, t 3 in either case. Such a
// strand holds no other byte; one would read as c, the normalisation's most common result, so
// that every code indexes a row of four.
inline constexpr std::array<std::uint8_t, 256> baseCodes = [] {
  std::array<std::uint8_t, 256> codes = baseCodeOfByte;
  for (std::uint8_t& code : codes) {
    if (code == baseOther) code = baseC;
  }
  return codes;
}();
static_assert(baseCodes['T'] == baseT && baseCodes['n'] == baseC && baseCodes['\0'] == baseC);

inline std::uint8_t BaseCode(char base) { return baseCodes[static_cast<unsigned char>(base)]; }

// The codon of three base codes as one number from 0 to 63: 16 b1 + 4 b2 + b3.
inline constexpr std::uint8_t CodonCode(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return static_cast<std::uint8_t>(16 * b1 + 4 * b2 + b3);
}

// The codons that start and stop candidate genes.
inline constexpr std::uint8_t atgCode = CodonCode(0, 3, 1);
inline constexpr std::uint8_t gtgCode = CodonCode(1, 3, 1);
inline constexpr std::uint8_t ttgCode = CodonCode(3, 3, 1);
inline constexpr std::uint8_t taaCode = CodonCode(3, 0, 0);
inline constexpr std::uint8_t tagCode = CodonCode(3, 0, 1);
inline constexpr std::uint8_t tgaCode = CodonCode(3, 1, 0);

inline constexpr bool IsStartCodon(std::uint8_t codon) {
  return codon == atgCode || codon == gtgCode || codon == ttgCode;
}

// The codon code of bytes at, at + 1, at + 2 of strand.
inline std::uint8_t CodonAt(std::string_view strand, std::size_t at) {
  return CodonCode(BaseCode(strand[at]), BaseCode(strand[at + 1]), BaseCode(strand[at + 2]));
}

// The counts behind the 93 parameters of one window: its codons, and the pairs that the last
// base of a codon makes with the first base of the next one. The single bases and the pairs
// within a codon are sums of the codon counts.
struct CodonCountsType {
  std::uint32_t codons[64] = {};    // by CodonCode
  std::uint32_t joints[4][4] = {};  // base 3 of a codon, base 1 of the next codon
};

// Grows the window [j + 3, e) of strand to [j, e): counts codon j, and the pair it makes with
// the codon after it when that one lies in the window.
inline void AddCodonBefore(CodonCountsType& counts, std::string_view strand, std::uint32_t j,
                           std::uint32_t e) {
  const std::uint8_t b3 = BaseCode(strand[j + 2]);
  ++counts.codons[CodonCode(BaseCode(strand[j]), BaseCode(strand[j + 1]), b3)];
  if (j + 3 < e) ++counts.joints[b3][BaseCode(strand[j + 3])];
}

// The 93 parameters of a window of length bases (a positive multiple of 3) with those counts:
// x, y, z of the three codon positions, then the Z-curve triples of the pair rows d12, d23 and
// d31 and of the 16 codon prefixes, each row in the base order a, g, c, t.
WindowParametersType ParametersOf(const CodonCountsType& counts, std::uint32_t length);

// The counts of the window [s, e) of strand.
CodonCountsType WindowCounts(std::string_view strand, std::uint32_t s, std::uint32_t e);

// The 93 parameters of the window [s, e) of strand.
WindowParametersType WindowParameters(std::string_view strand, std::uint32_t s, std::uint32_t e);

}  // namespace halvex
