/*
 * Lists where the stored bases hold letters other than a, c, g and t, and puts those letters back
 * when a slice of the normalised strand is asked for. The runs come out sorted and without
 * overlap, which the binary search in StoredSlice relies on.
 */
#include "sequence/stored_bases.h"

#include <algorithm>

#include "sequence/bases.h"

namespace halvex {

std::vector<LetterRunType> OtherLetterRuns(std::string_view stored) {
  std::vector<LetterRunType> runs;
  const auto size = static_cast<std::uint32_t>(stored.size());
  for (std::uint32_t i = 0; i < size; ++i) {
    const char letter = stored[i];
    if (BaseCodeOf(letter) != baseOther) continue;
    // "acnnrg" gives {2, 2, 'n'} and {4, 1, 'r'}: a different letter begins a new run even when it
    // follows directly.
    if (!runs.empty() && runs.back().letter == letter &&
        runs.back().first + runs.back().length == i) {
      ++runs.back().length;
    } else {
      runs.push_back({.first = i, .length = 1, .letter = letter});
    }
  }
  return runs;
}

std::string StoredSlice(const StoredBasesType& bases, std::uint32_t first, std::uint32_t length) {
  std::string slice(bases.strand.substr(first, length));
  // Held in 64 bits, as first + length may pass the 32-bit range.
  const std::uint64_t end = std::uint64_t{first} + length;
  // The first run that ends after first.
  auto run = std::upper_bound(
      bases.others.begin(), bases.others.end(), first,
      [](std::uint32_t at, const LetterRunType& r) { return at < r.first + r.length; });
  for (; run != bases.others.end() && run->first < end; ++run) {
    // A run may begin before the slice or end after it: run {5, 4} with first 7 and length 10
    // fills slice bytes 0 and 1.
    const std::uint32_t from = std::max(run->first, first);
    const auto to =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(run->first + run->length, end));
    std::fill(slice.begin() + (from - first), slice.begin() + (to - first), run->letter);
  }
  return slice;
}

}  // namespace halvex
