/*
 * Weighted interval scheduling by dynamic programming over rows sorted by right end. Each row
 * extends the best-scoring chain that ends before it or overlaps it within the strand allowance,
 * and running prefix maxima make the non-overlapping case a binary search. Back links from the
 * best chain's last row then recover the set.
 */
#include "accurate/gene_set.h"

#include <algorithm>
#include <limits>

namespace halvex {

namespace {

constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

// Argument order matters: 'd' then 'c' allows 200 bases, 'c' then 'd' none.
std::uint32_t Allowance(char earlier, char later) {
  if (earlier == later) return sameStrandOverlap;
  return earlier == 'd' ? facingThreePrimeOverlap : facingFivePrimeOverlap;
}

}  // namespace

std::vector<std::uint32_t> BestGeneSet(std::span<const GeneSetRowType> rows) {
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < rows.size(); ++i) {
    if (rows[i].score > 0.0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
    const GeneSetRowType& p = rows[x];
    const GeneSetRowType& q = rows[y];
    if (p.b != q.b) return p.b < q.b;
    if (p.a != q.a) return p.a < q.a;
    return p.strand == 'd' && q.strand == 'c';
  });
  // Without this, count - 1 would wrap at the traceback.
  if (order.empty()) return {};

  const std::size_t count = order.size();
  std::vector<double> best(count);
  std::vector<double> prefixBest(count);
  std::vector<std::uint32_t> previous(count, none);
  std::vector<std::uint32_t> prefixRow(count);
  const auto row = [&](std::size_t index) -> const GeneSetRowType& { return rows[order[index]]; };
  // The longest allowance bounds how far back an overlapping row can end.
  constexpr std::uint64_t reach = facingThreePrimeOverlap;
  for (std::uint32_t j = 0; j < count; ++j) {
    const GeneSetRowType& current = row(j);
    double linked = 0.0;
    std::uint32_t link = none;
    // Rows are ordered by b, so those ending before a_j are the first ones.
    const auto firstOverlapping = std::partition_point(
        order.begin(), order.begin() + j, [&](std::uint32_t i) { return rows[i].b < current.a; });
    const auto lo = static_cast<std::uint32_t>(firstOverlapping - order.begin());
    if (lo > 0 && prefixBest[lo - 1] > linked) {
      linked = prefixBest[lo - 1];
      link = prefixRow[lo - 1];
    }
    // With current.a = 1000 this visits ends 1000 to 1199; on the same strand an end at 1059
    // overlaps by 60 and passes, 1060 does not. Starting at lo keeps the unsigned overlap at least
    // 1.
    for (std::uint32_t i = lo; i < j && row(i).b < current.a + reach; ++i) {
      const GeneSetRowType& earlier = row(i);
      // Given the sort by b, such a row lies wholly inside the current one.
      if (earlier.a >= current.a) continue;
      const std::uint32_t overlap = earlier.b - current.a + 1;
      if (overlap <= Allowance(earlier.strand, current.strand) && best[i] > linked) {
        linked = best[i];
        link = i;
      }
    }
    best[j] = current.score + linked;
    previous[j] = link;
    // Strict comparison keeps the earlier row on ties.
    if (j == 0 || best[j] > prefixBest[j - 1]) {
      prefixBest[j] = best[j];
      prefixRow[j] = j;
    } else {
      prefixBest[j] = prefixBest[j - 1];
      prefixRow[j] = prefixRow[j - 1];
    }
  }

  std::vector<std::uint32_t> chosen;
  // Links are positions in order, so each is mapped back to an index into rows.
  for (std::uint32_t i = prefixRow[count - 1]; i != none; i = previous[i]) {
    chosen.push_back(order[i]);
  }
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

}  // namespace halvex
