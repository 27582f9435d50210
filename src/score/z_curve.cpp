#include "score/z_curve.h"

#include <cstddef>
#include <cstdint>

#include "sequence/strand.h"

namespace halvex {

namespace {

char LowerCase(char base) {
  return base >= 'A' && base <= 'Z' ? static_cast<char>(base + 32) : base;
}

// The dinucleotide code of a filtered base: a 0, g 1, c 2, t 3.
std::size_t PairCode(char filtered) {
  switch (LowerCase(filtered)) {
    case 'a':
      return 0;
    case 'g':
      return 1;
    case 'c':
      return 2;
    default:
      return 3;
  }
}

}  // namespace

void XyzValue(std::string_view sequence, std::span<double, zCurveSize> values) {
  const std::size_t len = sequence.size();
  // The whole length over 3 for every offset, not the number of bases read there.
  const double e = static_cast<double>(len) / 3.0;
  for (std::size_t offset = 0; offset < 3; ++offset) {
    std::uint32_t a = 0;
    std::uint32_t c = 0;
    std::uint32_t g = 0;
    std::uint32_t t = 0;
    // A seed file's IUPAC codes and n fall through: they count in e only.
    for (std::size_t i = offset; i < len; i += 3) {
      switch (LowerCase(sequence[i])) {
        case 'a':
          ++a;
          break;
        case 'c':
          ++c;
          break;
        case 'g':
          ++g;
          break;
        case 't':
          ++t;
          break;
        default:
          break;
      }
    }
    const double ae = static_cast<double>(a) / e;
    values[3 * offset] = 2 * (static_cast<double>(g) / e + ae) - 1;
    values[3 * offset + 1] = 2 * (static_cast<double>(c) / e + ae) - 1;
    values[3 * offset + 2] = 2 * (static_cast<double>(t) / e + ae) - 1;
  }

  for (std::size_t phase = 0; phase < 2; ++phase) {
    std::uint32_t count[4][4] = {};
    for (std::size_t j = phase; j + 1 < len; j += 3) {
      ++count[PairCode(Filter(sequence[j]))][PairCode(Filter(sequence[j + 1]))];
    }
    const std::size_t block = 9 + 12 * phase;
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint32_t rowSum = count[r][0] + count[r][1] + count[r][2] + count[r][3];
      double frequency[4] = {};
      if (rowSum != 0) {
        for (std::size_t k = 0; k < 4; ++k) {
          frequency[k] = static_cast<double>(count[r][k]) / static_cast<double>(rowSum);
        }
      }
      const double fa = frequency[0];
      const double fg = frequency[1];
      const double fc = frequency[2];
      const double ft = frequency[3];
      values[block + 3 * r] = ((fa + fg) - fc) - ft;
      values[block + 3 * r + 1] = ((fa + fc) - fg) - ft;
      values[block + 3 * r + 2] = ((fa + ft) - fg) - fc;
    }
  }
}

}  // namespace halvex
