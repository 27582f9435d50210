/*
 * Makes a gene's name and score fit for GFF3 text, escaping the characters that have a meaning of
 * their own in the attribute column.
 */
#include "output/gene_names.h"

#include <cctype>
#include <iomanip>
#include <sstream>

namespace halvex {

std::string EscapeIdAttribute(std::string_view name) {
  constexpr std::string_view hexDigits = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    // Each is replaced by its two hex digits: ';' is 0x3B and becomes "%3B".
    if (c == '%' || c == ';' || c == '=' || c == '&' || c == ',') {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += hexDigits[byte >> 4];
      escaped += hexDigits[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string ScoreText(double zIndex) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << zIndex;
  return text.str();
}

}  // namespace halvex
