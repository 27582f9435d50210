#include "accurate/window_parameters.h"

#include <vector>

namespace halvex {

namespace {

// Rows of at most this many counts take their shares from a table of the same quotients, which
// is faster than dividing: most rows of a window of a few thousand bases are this small.
constexpr std::uint32_t tabledTotal = 255;

// shares[n (n + 1) / 2 + c] = c / n for 0 <= c <= n <= tabledTotal, with 0 / 0 as 0.
const std::vector<double>& ShareTable() {
  static const std::vector<double> shares = [] {
    std::vector<double> table((tabledTotal + 1) * (tabledTotal + 2) / 2, 0.0);
    for (std::uint32_t n = 1; n <= tabledTotal; ++n) {
      for (std::uint32_t c = 0; c <= n; ++c) {
        table[n * (n + 1) / 2 + c] = static_cast<double>(c) / static_cast<double>(n);
      }
    }
    return table;
  }();
  return shares;
}

}  // namespace

WindowParametersType ParametersOf(const CodonCountsType& counts, std::uint32_t length) {
  // Pairs within a codon: d12[b1][b2] and d23[b2][b3], each the sum over the third base.
  std::uint32_t d12[4][4];
  std::uint32_t d23[4][4] = {};
  for (std::size_t prefix = 0; prefix < 16; ++prefix) {
    const std::uint32_t* row = &counts.codons[4 * prefix];
    d12[prefix / 4][prefix % 4] = row[0] + row[1] + row[2] + row[3];
  }
  for (std::size_t b1 = 0; b1 < 4; ++b1) {
    for (std::size_t suffix = 0; suffix < 16; ++suffix) {
      d23[suffix / 4][suffix % 4] += counts.codons[16 * b1 + suffix];
    }
  }
  std::uint32_t mono[3][4] = {};
  for (std::size_t b = 0; b < 4; ++b) {
    for (std::size_t other = 0; other < 4; ++other) {
      mono[0][b] += d12[b][other];
      mono[1][b] += d23[b][other];
      mono[2][b] += d23[other][b];
    }
  }

  WindowParametersType x;
  const std::vector<double>& table = ShareTable();
  // e is the whole number of codons, so a / e is a share like those of the rows below.
  const double e = static_cast<double>(length) / 3.0;
  const std::uint32_t codons = length / 3;
  for (std::size_t i = 0; i < 3; ++i) {
    double share[4];
    if (codons <= tabledTotal) {
      const double* quotients = &table[codons * (codons + 1) / 2];
      for (std::size_t b = 0; b < 4; ++b) share[b] = quotients[mono[i][b]];
    } else {
      for (std::size_t b = 0; b < 4; ++b) share[b] = static_cast<double>(mono[i][b]) / e;
    }
    const double a = share[0];
    const double g = share[1];
    const double c = share[2];
    const double t = share[3];
    x[3 * i] = 2.0 * (g + a) - 1.0;
    x[3 * i + 1] = 2.0 * (c + a) - 1.0;
    x[3 * i + 2] = 2.0 * (t + a) - 1.0;
  }
  // The count rows of the Z-curve triples, in parameter order.
  constexpr std::size_t rowCount = 28;
  const std::uint32_t* rows[rowCount];
  for (std::size_t r = 0; r < 4; ++r) {
    rows[r] = d12[r];
    rows[4 + r] = d23[r];
    rows[8 + r] = counts.joints[r];
  }
  for (std::size_t prefix = 0; prefix < 16; ++prefix)
    rows[12 + prefix] = &counts.codons[4 * prefix];
  for (std::size_t r = 0; r < rowCount; ++r) {
    const std::uint32_t* row = rows[r];
    const std::uint32_t n = row[0] + row[1] + row[2] + row[3];
    double share[4];
    if (n <= tabledTotal) {
      const double* quotients = &table[n * (n + 1) / 2];
      for (std::size_t b = 0; b < 4; ++b) share[b] = quotients[row[b]];
    } else {
      const double total = static_cast<double>(n);
      for (std::size_t b = 0; b < 4; ++b) share[b] = static_cast<double>(row[b]) / total;
    }
    const double a = share[0];
    const double g = share[1];
    const double c = share[2];
    const double t = share[3];
    x[9 + 3 * r] = ((a + g) - c) - t;
    x[9 + 3 * r + 1] = ((a + c) - g) - t;
    x[9 + 3 * r + 2] = ((a + t) - g) - c;
  }
  return x;
}

CodonCountsType WindowCounts(std::string_view strand, std::uint32_t s, std::uint32_t e) {
  CodonCountsType counts;
  constexpr std::uint32_t prefetchDistance = 256;
  for (std::uint32_t j = e; j >= s + 3;) {
    j -= 3;
    // Backwards through memory, which the hardware fetches ahead less well.
    if (j >= prefetchDistance) __builtin_prefetch(strand.data() + j - prefetchDistance);
    AddCodonBefore(counts, strand, j, e);
  }
  return counts;
}

WindowParametersType WindowParameters(std::string_view strand, std::uint32_t s, std::uint32_t e) {
  return ParametersOf(WindowCounts(strand, s, e), e - s);
}

}  // namespace halvex
