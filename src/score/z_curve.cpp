#include "score/z_curve.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "sequence/strand.h"

namespace halvex {

namespace {

constexpr std::uint8_t notCounted = 4;

// Codes in the order of the output blocks, a 0, g 1, c 2, t 3. The composition code takes the
// byte itself (lower-cased, anything else not counted); the pair code takes the byte through
// Filter, which maps every byte to a base.
struct BaseCodesType {
  std::array<std::uint8_t, 256> composition{};
  std::array<std::uint8_t, 256> pair{};
};

std::uint8_t CodeOf(char base) {
  switch (base) {
    case 'a':
    case 'A':
      return 0;
    case 'g':
    case 'G':
      return 1;
    case 'c':
    case 'C':
      return 2;
    case 't':
    case 'T':
      return 3;
    default:
      return notCounted;
  }
}

const BaseCodesType& BaseCodes() {
  static const BaseCodesType codes = [] {
    BaseCodesType table;
    for (int byte = 0; byte < 256; ++byte) {
      const char base = static_cast<char>(byte);
      table.composition[static_cast<std::size_t>(byte)] = CodeOf(base);
      table.pair[static_cast<std::size_t>(byte)] = CodeOf(Filter(base));
    }
    return table;
  }();
  return codes;
}

}  // namespace

void XyzValue(std::string_view sequence, std::span<double, zCurveSize> values) {
  const BaseCodesType& codes = BaseCodes();
  const std::size_t len = sequence.size();
  // Integer counts, so one pass over the codons gives what five strided passes give.
  std::uint32_t composition[3][5] = {};
  std::uint32_t pairs[2][4][4] = {};
  const auto code = [&](std::size_t i) {
    return codes.composition[static_cast<unsigned char>(sequence[i])];
  };
  const auto pairCode = [&](std::size_t i) {
    return codes.pair[static_cast<unsigned char>(sequence[i])];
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
    const double a = static_cast<double>(composition[offset][0]);
    const double g = static_cast<double>(composition[offset][1]);
    const double c = static_cast<double>(composition[offset][2]);
    const double t = static_cast<double>(composition[offset][3]);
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
