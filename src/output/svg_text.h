#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvex {

inline constexpr std::string_view typographicMinus = "\xE2\x88\x92";  // U+2212

// The bytes of text as well-formed UTF-8 that XML can hold: control bytes other than tab and
// newline, bytes that are not well-formed UTF-8, U+FFFE and U+FFFF each become U+FFFD.
std::string CleanText(std::string_view text);

// Clean text with '&', '<', '>', '"' and '\'' as entities, tab and newline as character
// references (a parser turns them raw into blanks in an attribute value).
std::string EscapedText(std::string_view clean);

// text as XML character data or attribute value: EscapedText of CleanText, so any record name
// gives well-formed XML.
std::string XmlText(std::string_view text);

// At most limit characters of clean text, an ellipsis in place of what is cut.
std::string ShortenedText(const std::string& clean, std::size_t limit);

// 48502 as "48,502".
std::string Grouped(std::uint64_t value);

// Grouped, negative values after the typographic minus.
std::string SignedGrouped(std::int64_t value);

// value with a fixed number of decimals, as std::fixed writes it.
std::string FixedDecimals(double value, int decimals);

// A score for reading: 3 decimals after the typographic minus where negative.
std::string ScoreLabel(double value);

// A coordinate in pixels, rounded to a tenth; a value that rounds to zero is "0.0", never
// "-0.0".
std::string Px(double value);

// The label of the axis tick at position (bases) for ticks step apart: in Mb, kb or bp as the
// step reads best; 0 alone.
std::string TickLabel(std::uint64_t position, std::uint64_t step);

// The attributes of a point, ' x="…" y="…"', each through Px.
std::string PointAttributes(double x, double y);

// The attributes of a line, ' x1="…" y1="…" x2="…" y2="…"', each through Px.
std::string LineAttributes(double x1, double y1, double x2, double y2);

// The attributes of a box, ' x="…" y="…" width="…" height="…"', each through Px.
std::string BoxAttributes(double x, double y, double width, double height);

}  // namespace halvex
