#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace halvex {

// What a base letter is, wherever a stage counts bases: a, g, c and t in either case, in the
// order of the Z-curve output blocks; every other byte is uncounted.
enum BaseCodeType : std::uint8_t { baseA = 0, baseG = 1, baseC = 2, baseT = 3, baseOther = 4 };

inline constexpr std::array<std::uint8_t, 256> baseCodeOfByte = [] {
  std::array<std::uint8_t, 256> codes{};
  codes.fill(baseOther);
  codes['a'] = codes['A'] = baseA;
  codes['g'] = codes['G'] = baseG;
  codes['c'] = codes['C'] = baseC;
  codes['t'] = codes['T'] = baseT;
  return codes;
}();

inline constexpr std::uint8_t BaseCodeOf(char base) {
  return baseCodeOfByte[static_cast<unsigned char>(base)];
}

// The 15 IUPAC-IUB nucleotide codes in lower case: the four bases, then the eleven ambiguity
// codes, n among them. The reader stores any other letter as n and reports it, except u, the t
// of an RNA genome, which it stores as t.
inline constexpr std::string_view iupacCodes = "acgtbdhkmnrsvwy";
static_assert(iupacCodes.size() == 15);

// Whether letter is one of iupacCodes; an upper-case letter is not.
inline constexpr bool IsIupacCode(char letter) {
  return iupacCodes.find(letter) != std::string_view::npos;
}

// One base's step along the Z curve: x purine against pyrimidine ((a+g) - (c+t)), y amino
// against keto ((a+c) - (g+t)), z weak against strong hydrogen bonds ((a+t) - (g+c)). An
// uncounted byte does not move it.
struct ZStepType {
  std::int8_t x = 0;
  std::int8_t y = 0;
  std::int8_t z = 0;
};

inline constexpr std::array<ZStepType, 5> zStepOfCode = {{
    {1, 1, 1},    // a
    {1, -1, -1},  // g
    {-1, 1, -1},  // c
    {-1, -1, 1},  // t
    {0, 0, 0},    // other
}};

inline constexpr ZStepType ZStepOf(char base) { return zStepOfCode[BaseCodeOf(base)]; }

// The GC fraction as the reading pass defines it: g and c over every stored base, the n and
// the other IUPAC codes included.
inline double GcFraction(std::uint64_t g, std::uint64_t c, std::uint64_t stored) {
  return (static_cast<double>(g) + static_cast<double>(c)) / static_cast<double>(stored);
}

// The same for bases as the reading pass stored them (lower case); 0 for none.
inline double GcFractionOf(std::string_view stored) {
  std::uint64_t g = 0;
  std::uint64_t c = 0;
  for (const char base : stored) {
    g += base == 'g';
    c += base == 'c';
  }
  return stored.empty() ? 0.0 : GcFraction(g, c, stored.size());
}

// The GC share of the bases a, c, g and t alone (either case), 0.5 when there are none: what
// a stretch's composition is, whatever its other letters.
inline double BaseGcFraction(std::string_view bases) {
  std::uint64_t counts[5] = {};
  for (const char base : bases) ++counts[BaseCodeOf(base)];
  const std::uint64_t gc = counts[baseG] + counts[baseC];
  const std::uint64_t all = counts[baseA] + gc + counts[baseT];
  return all == 0 ? 0.5 : static_cast<double>(gc) / static_cast<double>(all);
}

}  // namespace halvex
