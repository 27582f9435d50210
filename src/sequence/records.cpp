#include "sequence/records.h"

#include <algorithm>

namespace halvex {

const RecordType& RecordOf(std::span<const RecordType> records, std::uint32_t position) {
  // Record r begins at Watson position firstBase + 1; an empty record begins where the next
  // one does and so is never the last to begin at or before a position.
  const auto after = std::upper_bound(
      records.begin(), records.end(), position,
      [](std::uint32_t p, const RecordType& record) { return p <= record.firstBase; });
  return after == records.begin() ? records.front() : *(after - 1);
}

}  // namespace halvex
