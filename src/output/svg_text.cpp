/*
 * Prepares text and numbers for an SVG file: makes any bytes valid XML text, shortens and escapes
 * labels, and formats coordinates, scores and axis positions. Text goes through CleanText first,
 * then ShortenedText if it must fit, and EscapedText last, since cutting escaped text could split
 * an entity. XmlText joins the first and last step, and the attribute helpers send their numbers
 * through Px.
 */
#include "output/svg_text.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace halvex {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence that begins at text[i] (its lead byte 0x80 or
// above), 0 when none does.
std::size_t WellFormedLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte fixes the length and the range of the second byte.
  std::size_t length = 0;
  // The narrowed ranges shut out overlong forms after E0 and F0 and values above U+10FFFF after
  // F4. Other lead bytes, such as a stray continuation byte or C0, leave length at 0.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  // The size test comes first, so a sequence cut off by the end of the text is rejected before its
  // missing bytes are read.
  bool wellFormed = length > 0 && i + length <= text.size();
  for (std::size_t k = 1; wellFormed && k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    wellFormed = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
  }
  // U+FFFE and U+FFFF are not XML characters.
  if (wellFormed && length == 3 && lead == 0xEF &&
      static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
    wellFormed = false;
  }
  return wellFormed ? length : 0;
}

}  // namespace

// Tab and newline are kept; other control characters become U+FFFD. A bad byte is replaced alone
// and reading resumes at the next one, so a text ending in E2 80 gets two replacements.
std::string CleanText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      const bool control = (lead < 0x20 && lead != '\t' && lead != '\n') || lead == 0x7F;
      if (control) {
        clean += replacement;
      } else {
        clean += static_cast<char>(lead);
      }
      ++i;
      continue;
    }
    const std::size_t length = WellFormedLength(text, i);
    if (length > 0) {
      clean.append(text.substr(i, length));
      i += length;
    } else {
      clean += replacement;
      ++i;
    }
  }
  return clean;
}

// One pass over the input, so the ampersands it adds aren't escaped again. Tab and newline become
// character references because an XML parser would turn them into spaces inside an attribute.
std::string EscapedText(std::string_view clean) {
  std::string escaped;
  escaped.reserve(clean.size());
  for (const char c : clean) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string XmlText(std::string_view text) { return EscapedText(CleanText(text)); }

std::string ShortenedText(const std::string& clean, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    // Continuation bytes don't count, so limit is in code points and the cut falls on a lead byte.
    // With limit 3, "abcde" becomes "abc" and an ellipsis, while "abc" stays as it is.
    if ((static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) continue;
    if (++characters > limit) return clean.substr(0, i) + "\xE2\x80\xA6";
  }
  return clean;
}

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before index
    // 1 and index 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SignedGrouped(std::int64_t value) {
  if (value >= 0) return Grouped(static_cast<std::uint64_t>(value));
  // -(value + 1) + 1: the lowest value has no positive counterpart in 64 bits.
  return std::string(typographicMinus) + Grouped(static_cast<std::uint64_t>(-(value + 1)) + 1);
}

std::string FixedDecimals(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

std::string ScoreLabel(double value) {
  const std::string text = FixedDecimals(value, 3);
  return text.starts_with('-') ? std::string(typographicMinus) + text.substr(1) : text;
}

std::string Px(double value) {
  const double rounded = std::round(value * 10) / 10;
  // Rounding first catches small negatives: -0.04 rounds to negative zero, which equals 0 and is
  // written as 0.0, not -0.0.
  return FixedDecimals(rounded == 0 ? 0.0 : rounded, 1);
}

// The unit follows the step, not the position, so the nonzero labels of one axis share it. Step
// 500 at position 1500 gives "1.5 kb"; step 50 at 1250 gives "1,250 bp". The whole-number branches
// divide without remainder only if position is a multiple of the unit.
std::string TickLabel(std::uint64_t position, std::uint64_t step) {
  if (position == 0) return "0";
  if (step >= 1000000) return Grouped(position / 1000000) + " Mb";
  if (step >= 1000) return Grouped(position / 1000) + " kb";
  if (step >= 100) return FixedDecimals(static_cast<double>(position) / 1000, 1) + " kb";
  return Grouped(position) + " bp";
}

// Starts with a space, like the two below, so it can follow an element's name directly.
std::string PointAttributes(double x, double y) {
  return " x=\"" + Px(x) + "\" y=\"" + Px(y) + "\"";
}

std::string LineAttributes(double x1, double y1, double x2, double y2) {
  return " x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\"";
}

std::string BoxAttributes(double x, double y, double width, double height) {
  return PointAttributes(x, y) + " width=\"" + Px(width) + "\" height=\"" + Px(height) + "\"";
}

}  // namespace halvex
