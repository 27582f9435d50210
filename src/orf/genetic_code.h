#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace halvex {

// The standard genetic code at 16 * v(b1) + 4 * v(b2) + v(b3), with v = 0, 1, 2, 3 for
// t, c, a, g; '*' marks TAA (10), TAG (11) and TGA (14).
inline constexpr std::string_view Table =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
static_assert(Table.size() == 64);

// The mycoplasma code (-m, code 4): Table with TGA (14) read as tryptophan.
inline constexpr std::string_view mycoplasmaTable =
    "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
static_assert(mycoplasmaTable.substr(0, 14) == Table.substr(0, 14) && mycoplasmaTable[14] == 'W' &&
              mycoplasmaTable.substr(15) == Table.substr(15));

// Code 15: Table with TAG (11) read as glutamine.
inline constexpr std::string_view tagGlutamineTable =
    "FFLLSSSSYY*QCC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
static_assert(tagGlutamineTable.substr(0, 11) == Table.substr(0, 11) &&
              tagGlutamineTable[11] == 'Q' && tagGlutamineTable.substr(12) == Table.substr(12));

// Code 25: Table with TGA (14) read as glycine.
inline constexpr std::string_view tgaGlycineTable =
    "FFLLSSSSYY**CCGWLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
static_assert(tgaGlycineTable.substr(0, 14) == Table.substr(0, 14) && tgaGlycineTable[14] == 'G' &&
              tgaGlycineTable.substr(15) == Table.substr(15));

// A genetic code a run may read genes by: its number, stop codons and translation table.
struct GeneticCodeType {
  std::uint32_t number = 11;
  std::span<const std::string_view> stops;
  bool tagIsStop = true;
  bool tgaIsStop = true;
  std::string_view table = Table;
};

inline constexpr std::array<std::string_view, 3> standardStops = {"taa", "tag", "tga"};
inline constexpr std::array<std::string_view, 2> tgaStops = {"taa", "tga"};

inline constexpr std::array<GeneticCodeType, 4> geneticCodes = {{
    {.number = 11, .stops = standardStops, .tagIsStop = true, .tgaIsStop = true, .table = Table},
    {.number = 4,
     .stops = std::span(standardStops).first(2),
     .tagIsStop = true,
     .tgaIsStop = false,
     .table = mycoplasmaTable},
    {.number = 15,
     .stops = tgaStops,
     .tagIsStop = false,
     .tgaIsStop = true,
     .table = tagGlutamineTable},
    {.number = 25,
     .stops = std::span(standardStops).first(2),
     .tagIsStop = true,
     .tgaIsStop = false,
     .table = tgaGlycineTable},
}};

// The code of that number; nullptr for a number that names none of them.
inline const GeneticCodeType* GeneticCodeOf(std::uint32_t number) {
  for (const GeneticCodeType& code : geneticCodes) {
    if (code.number == number) return &code;
  }
  return nullptr;
}

}  // namespace halvex
