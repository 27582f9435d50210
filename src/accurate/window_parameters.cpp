#include "accurate/window_parameters.h"

namespace halvex {

WindowParametersType ParametersOf(const CodonCountsType& counts, std::uint32_t length) {
  // The count rows of the Z-curve triples in parameter order: bases 1 and 2 of a codon by
  // base 1, bases 2 and 3 by base 2, the joints by base 3, then the codons by their first two
  // bases. Rows 12 to 27 are the codon counts themselves.
  constexpr std::size_t rowCount = 28;
  std::uint32_t rows[rowCount][4] = {};
  std::uint32_t mono[3][4] = {};
  for (std::size_t b1 = 0; b1 < 4; ++b1) {
    for (std::size_t b2 = 0; b2 < 4; ++b2) {
      for (std::size_t b3 = 0; b3 < 4; ++b3) {
        const std::uint32_t n = counts.codons[16 * b1 + 4 * b2 + b3];
        rows[b1][b2] += n;
        rows[4 + b2][b3] += n;
        rows[12 + 4 * b1 + b2][b3] = n;
        mono[2][b3] += n;
      }
    }
  }
  for (std::size_t b = 0; b < 4; ++b) {
    for (std::size_t next = 0; next < 4; ++next) {
      rows[8 + b][next] = counts.joints[b][next];
      mono[0][b] += rows[b][next];
      mono[1][b] += rows[4 + b][next];
    }
  }

  WindowParametersType x;
  const double e = static_cast<double>(length) / 3.0;
  for (std::size_t i = 0; i < 3; ++i) {
    const double a = static_cast<double>(mono[i][0]);
    const double g = static_cast<double>(mono[i][1]);
    const double c = static_cast<double>(mono[i][2]);
    const double t = static_cast<double>(mono[i][3]);
    x[3 * i] = 2.0 * (g / e + a / e) - 1.0;
    x[3 * i + 1] = 2.0 * (c / e + a / e) - 1.0;
    x[3 * i + 2] = 2.0 * (t / e + a / e) - 1.0;
  }
  // An empty row divides by 1, which gives its shares of 0. Counts stay far below 2^31, and
  // the signed conversion lets the divisions run two at a time.
  double share[rowCount][4];
  for (std::size_t r = 0; r < rowCount; ++r) {
    const std::uint32_t* row = rows[r];
    const std::uint32_t n = row[0] + row[1] + row[2] + row[3];
    const double total = static_cast<double>(static_cast<std::int32_t>(n == 0 ? 1 : n));
    for (std::size_t b = 0; b < 4; ++b) {
      share[r][b] = static_cast<double>(static_cast<std::int32_t>(row[b])) / total;
    }
  }
  for (std::size_t r = 0; r < rowCount; ++r) {
    const double a = share[r][0];
    const double g = share[r][1];
    const double c = share[r][2];
    const double t = share[r][3];
    x[9 + 3 * r] = ((a + g) - c) - t;
    x[9 + 3 * r + 1] = ((a + c) - g) - t;
    x[9 + 3 * r + 2] = ((a + t) - g) - c;
  }
  return x;
}

WindowParametersType WindowParameters(std::string_view strand, std::uint32_t s, std::uint32_t e) {
  CodonCountsType counts;
  for (std::uint32_t j = e; j >= s + 3;) {
    j -= 3;
    AddCodonBefore(counts, strand, j, e);
  }
  return ParametersOf(counts, e - s);
}

}  // namespace halvex
