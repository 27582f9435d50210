#include "score/z_curve.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "sequence/bases.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

// The pairs take each byte through Filter, which maps every byte to a base; the composition
// counts a, g, c and t alone.
const std::array<std::uint8_t, 256>& PairCodes() {
  static const std::array<std::uint8_t, 256> codes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
      table[byte] = BaseCodeOf(Filter(static_cast<char>(static_cast<unsigned char>(byte))));
    }
    return table;
  }();
  return codes;
}

}  // namespace

void XyzValue(std::string_view sequence, std::span<double, zCurveSize> values) {
  const std::array<std::uint8_t, 256>& pairCodes = PairCodes();
  const std::size_t len = sequence.size();
  // Integer counts, so one pass over the codons gives what five strided passes give.
  std::uint32_t composition[3][baseOther + 1] = {};
  std::uint32_t pairs[2][4][4] = {};
  const auto code = [&](std::size_t i) { return BaseCodeOf(sequence[i]); };
  const auto pairCode = [&](std::size_t i) {
    return pairCodes[static_cast<unsigned char>(sequence[i])];
  };
  std::size_t i = 0;
  for (; i + 3 <= len; i += 3) {
    ++composition[0][code(i)];
    ++composition[1][code(i + 1)];
    ++composition[2][code(i + 2)];
    const std::uint8_t second = pairCode(i + 1);
    ++pairs[0][pairCode(i)][second];
    ++pairs[1][second][pairCode(i + 2)];
  }
  // The last one or two bases of a length that is not a whole number of codons.
  if (i < len) ++composition[0][code(i)];
  if (i + 1 < len) {
    ++composition[1][code(i + 1)];
    ++pairs[0][pairCode(i)][pairCode(i + 1)];
  }

  // The whole length over 3 for every offset, not the number of bases read there; a seed file's
  // IUPAC codes and n count in e only.
  const double e = static_cast<double>(len) / 3.0;
  for (std::size_t offset = 0; offset < 3; ++offset) {
    const double a = static_cast<double>(composition[offset][baseA]);
    const double g = static_cast<double>(composition[offset][baseG]);
    const double c = static_cast<double>(composition[offset][baseC]);
    const double t = static_cast<double>(composition[offset][baseT]);
    values[3 * offset] = 2 * (g / e + a / e) - 1;
    values[3 * offset + 1] = 2 * (c / e + a / e) - 1;
    values[3 * offset + 2] = 2 * (t / e + a / e) - 1;
  }

  for (std::size_t phase = 0; phase < 2; ++phase) {
    const std::size_t block = 9 + 12 * phase;
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint32_t* count = pairs[phase][r];
      const std::uint32_t rowSum = count[0] + count[1] + count[2] + count[3];
      double frequency[4] = {};
      if (rowSum != 0) {
        for (std::size_t k = 0; k < 4; ++k) {
          frequency[k] = static_cast<double>(count[k]) / static_cast<double>(rowSum);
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
