#include "sequence/strand.h"

#include <array>
#include <cstddef>

namespace halvex {

namespace {

constexpr char LowerCase(char letter) {
  return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

constexpr char FilterOf(char base) {
  const char x = LowerCase(base);
  if (x < 'a' || x > 'w') return 'c';
  if (x == 'a' || x == 'c' || x == 'g' || x == 't') return base;
  if (x == 'd' || x == 'w') return 'a';
  if (x == 'k' || x == 'r') return 'g';
  return 'c';
}

constexpr char ComplementOf(char base) {
  constexpr char complements[] = "tvghnncdnnmnknnnnysanbwnr";
  static_assert(sizeof complements == 25 + 1);
  const char x = LowerCase(base);
  if (x < 'a' || x > 'y') return 'n';
  return complements[x - 'a'];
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

char Filter(char base) { return filterTable[static_cast<unsigned char>(base)]; }

char Complement(char base) { return complementTable[static_cast<unsigned char>(base)]; }

std::string CrickStrand(std::string_view sequence) {
  // Complementing in reverse order gives what complementing and then reversing gives.
  std::string crick(sequence.size(), '\0');
  const std::size_t length = sequence.size();
  for (std::size_t i = 0; i < length; ++i) {
    crick[i] = complementTable[static_cast<unsigned char>(sequence[length - 1 - i])];
  }
  return crick;
}

void NormaliseStrand(std::span<char> strand) {
  for (char& base : strand) base = filterTable[static_cast<unsigned char>(base)];
}

}  // namespace halvex
