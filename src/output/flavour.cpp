#include "output/flavour.h"

#include <cctype>
#include <cstddef>

namespace halvex {

namespace {

// Whether the first word.size() characters of mode, upper-cased, read word.
bool StartsWithUpper(std::string_view mode, std::string_view word) {
  if (mode.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(mode[i])) != word[i]) return false;
  }
  return true;
}

}  // namespace

FlavourType WriterFlavour(std::string_view mode) {
  if (StartsWithUpper(mode, "LOCAL")) return FlavourType::local;
  if (StartsWithUpper(mode, "WEB")) return FlavourType::web;
  return FlavourType::none;
}

}  // namespace halvex
