/*
 * Maps single letters and whole strands through two 256-entry tables built at compile time from
 * FilterOf and ComplementOf. Filtering reduces a letter to one of four bases, while complementing
 * keeps ambiguity codes ambiguous, so neither can stand in for the other.
 */
#include "sequence/strand.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "sequence/bases.h"

namespace halvex {

namespace {

constexpr char LowerCase(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// Only the four bases keep their case: 'A' stays 'A' while 'R' becomes 'g'. Whatever no test
// catches, 'n' and bytes that are no letters included, ends as 'c'.
constexpr char FilterOf(char base) {
  if (BaseCodeOf(base) != baseOther) return base;
  const char x = LowerCase(base);
  if (x == 'd' || x == 'w') return 'a';
  if (x == 'k' || x == 'r') return 'g';
  return 'c';
}

// The complement of each IUPAC code, in the order of iupacCodes.
constexpr std::string_view iupacComplements = "tgcavhdmknysbwr";
// ComplementOf takes an index found in iupacCodes into iupacComplements, so the two must agree
// entry by entry.
static_assert(iupacComplements.size() == iupacCodes.size());

constexpr char ComplementOf(char base) {
  const std::size_t code = iupacCodes.find(LowerCase(base));
  return code == std::string_view::npos ? 'n' : iupacComplements[code];
}

// Whole strands go through these, one lookup a byte.
template <char (*mapping)(char)>
constexpr std::array<char, 256> ByteTable() {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = mapping(static_cast<char>(static_cast<unsigned char>(byte)));
  }
  return table;
}

constexpr std::array<char, 256> filterTable = ByteTable<FilterOf>();
constexpr std::array<char, 256> complementTable = ByteTable<ComplementOf>();

static_assert(filterTable['R'] == 'g' && filterTable['A'] == 'A' && filterTable['x'] == 'c');
static_assert(complementTable['y'] == 'r' && complementTable['z'] == 'n');

}  // namespace

// Where char is signed, a byte above 127 would be a negative index without the cast.
char Filter(char base) { return filterTable[static_cast<unsigned char>(base)]; }

char Complement(char base) { return complementTable[static_cast<unsigned char>(base)]; }

// "aacg" gives "cgtt", and an 'n' stays 'n' at its mirrored place.
std::string CrickStrand(std::string_view sequence) {
  // Complementing in reverse order gives what complementing and then reversing gives.
  std::string crick(sequence.size(), '\0');
  const std::size_t length = sequence.size();
  for (std::size_t i = 0; i < length; ++i) {
    crick[i] = complementTable[static_cast<unsigned char>(sequence[length - 1 - i])];
  }
  return crick;
}

// The order against CrickStrand matters: an 'n' made 'c' first is complemented to 'g', while an
// 'n' complemented first stays 'n' and then becomes 'c' too, so the strands would no longer pair
// there.
void NormaliseStrand(std::span<char> strand) {
  for (char& base : strand) base = filterTable[static_cast<unsigned char>(base)];
}

}  // namespace halvex
