#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// A run of one letter other than a, c, g and t in the bases as the reading pass stored them.
struct LetterRunType {
  std::uint32_t first = 0;  // 0-based Watson index
  std::uint32_t length = 0;
  char letter = 'n';
};

// The runs of every letter other than a, c, g and t, in Watson order.
std::vector<LetterRunType> OtherLetterRuns(std::string_view stored);

// The bases as the reading pass stored them (the letters the sequence files show), held as the
// normalised Watson strand with the stored letters where the two differ: most genomes hold only
// a, c, g and t, so the genome is not kept twice. A text that is itself the stored genome has
// no runs.
struct StoredBasesType {
  std::string_view strand;
  std::span<const LetterRunType> others = {};
};

// The stored letters of length bases from the 0-based index first.
std::string StoredSlice(const StoredBasesType& bases, std::uint32_t first, std::uint32_t length);

}  // namespace halvex
