#include "overlap/overlap_rules.h"

#include <algorithm>

namespace halvex {

namespace {

// A coordinate difference, unsigned as the rules define it, taken exactly into a double.
double Distance(std::uint32_t from, std::uint32_t to) { return static_cast<double>(to - from); }

std::uint32_t CountUnmarked(std::span<const OrfType> table) {
  std::uint32_t unmarked = 0;
  for (const OrfType& record : table) {
    if (record.overlapSign == 'f') ++unmarked;
  }
  return unmarked;
}

std::uint32_t CountOf(std::span<const OrfType> table) {
  return static_cast<std::uint32_t>(table.size());
}

void ResetSigns(std::span<OrfType> table) {
  for (OrfType& record : table) record.overlapSign = 'f';
}

// Repeats a marking pass with one row, compacting after each pass that marked something. The
// check that ends the loop looks at the signs, not at what the pass returned.
template <typename MarkPass>
std::uint32_t RepeatUntilStable(std::span<OrfType> table, OverlapThresholdType row,
                                MarkPass markPass) {
  std::uint32_t count = CountOf(table);
  std::uint32_t kept = markPass(table.first(count), row);
  if (count == 0) return 0;
  if (CountUnmarked(table.first(count)) == count) return count;
  while (true) {
    count = Adjust(table.first(count), kept);
    kept = markPass(table.first(count), row);
    if (count == 0) return 0;
    if (CountUnmarked(table.first(count)) >= count) return count;
  }
}

template <typename Repeat>
std::uint32_t ApplyRows(std::span<OrfType> table, std::span<const OverlapThresholdType> set,
                        Repeat repeat) {
  std::uint32_t count = CountOf(table);
  for (const OverlapThresholdType& row : set) {
    if (count != 0) ResetSigns(table.first(count));
    count = repeat(table.first(count), row);
  }
  return count;
}

}  // namespace

std::uint32_t MarkOverlapSignOne(std::span<OrfType> table, OverlapThresholdType row) {
  const std::uint32_t count = CountOf(table);
  if (count < 2) return count;
  const double x = row.overlapFraction;
  const double y = row.lengthRatio;
  const double z = row.scoreMargin;
  std::uint32_t marks = 0;
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    OrfType& a = table[i];
    OrfType& b = table[i + 1];
    if (a.overlapSign != 'f' || b.overlapSign != 'f') continue;
    if (a.end < b.start) continue;
    const double lenA = Distance(a.start, a.end);
    const double lenB = Distance(b.start, b.end);
    const double ov = Distance(b.start, std::min(a.end, b.end));
    // Once A is long enough to keep, B is the only candidate: A is not weighed even when B
    // survives.
    if (lenA >= y * lenB) {
      if (ov >= x * lenB && a.zIndex >= b.zIndex + z) {
        b.overlapSign = 't';
        ++marks;
      }
    } else if (lenB >= y * lenA && ov >= x * lenA && b.zIndex >= a.zIndex + z) {
      a.overlapSign = 't';
      ++marks;
    }
  }
  return count - marks;
}

std::uint32_t OverlapOne(std::span<OrfType> table, OverlapThresholdType row) {
  return RepeatUntilStable(table, row, MarkOverlapSignOne);
}

std::uint32_t OverlapDiscardOne(std::span<OrfType> table,
                                std::span<const OverlapThresholdType> set) {
  return ApplyRows(table, set, OverlapOne);
}

std::uint32_t MarkOverlapSignTwo(std::span<OrfType> table, OverlapThresholdType row) {
  const std::uint32_t count = CountOf(table);
  if (count < 3) return count;
  const double x = row.overlapFraction;
  const double y = row.lengthRatio;
  const double z = row.scoreMargin;
  // The triple that ends on the last record is never examined: count - 3 triples, not count - 2.
  for (std::uint32_t i = 0; i + 3 < count; ++i) {
    const OrfType& a = table[i];
    OrfType& b = table[i + 1];
    const OrfType& c = table[i + 2];
    if (a.overlapSign != 'f' || b.overlapSign != 'f' || c.overlapSign != 'f') continue;
    if (a.end < b.start || b.end < c.start) continue;
    const double lenB = Distance(b.start, b.end);
    double combined = 0.0;
    double covered = 0.0;
    if (a.end < c.start) {
      combined = Distance(a.start, a.end) + Distance(c.start, c.end);
      covered = Distance(b.start, a.end) + Distance(c.start, std::min(b.end, c.end));
    } else {
      // Outer genes that meet count as one stretch; how far A reaches past C is not looked at.
      combined = Distance(a.start, c.end);
      covered = Distance(b.start, std::min(b.end, c.end));
    }
    if (combined > y * lenB && covered >= x * lenB && a.zIndex >= b.zIndex + z &&
        c.zIndex >= b.zIndex + z) {
      b.overlapSign = 't';
    }
  }
  return CountUnmarked(table);
}

std::uint32_t OverlapTwo(std::span<OrfType> table, OverlapThresholdType row) {
  return RepeatUntilStable(table, row, MarkOverlapSignTwo);
}

std::uint32_t OverlapDiscardTwo(std::span<OrfType> table,
                                std::span<const OverlapThresholdType> set) {
  return ApplyRows(table, set, OverlapTwo);
}

}  // namespace halvex
