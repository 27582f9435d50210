#include "output/genome_map.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <sstream>
#include <vector>

#include "output/gene_position.h"
#include "output/result_file.h"
#include "sequence/bases.h"

namespace halvex {

namespace {

constexpr double pageWidth = 1200;
constexpr double plotLeft = 84;               // room for the row labels
constexpr double plotRight = pageWidth - 40;  // room for the Z-curve's line labels
constexpr double plotWidth = plotRight - plotLeft;
constexpr std::uint64_t maxCurveSteps = 1000;  // keeps a 10 Mb record's curve small
constexpr std::uint32_t maxLanes = 8;          // deeper overlaps share the last lanes
constexpr double laneHeight = 15;
constexpr double arrowHeight = 11;
constexpr double curveHeight = 84;
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view minus = "\xE2\x88\x92";        // U+2212, the typographic minus

struct ColourStopType {
  double at = 0;
  int red = 0;
  int green = 0;
  int blue = 0;
};

// A perceptually even scale, dark for the lowest score and light for the highest, that reads
// the same to most colour-blind eyes.
inline constexpr ColourStopType scoreColours[] = {
    {0.000, 0x44, 0x01, 0x54}, {0.125, 0x48, 0x28, 0x78}, {0.250, 0x3e, 0x49, 0x89},
    {0.375, 0x31, 0x68, 0x8e}, {0.500, 0x26, 0x82, 0x8e}, {0.625, 0x1f, 0x9e, 0x89},
    {0.750, 0x35, 0xb7, 0x79}, {0.875, 0x6e, 0xce, 0x58}, {1.000, 0xfd, 0xe7, 0x25},
};
static_assert(std::size(scoreColours) == 9);

struct CurveComponentType {
  const char* label;
  const char* formula;
  const char* meaning;
  const char* colour;
};

inline constexpr CurveComponentType curveComponents[] = {
    {"x", "(a+g)\xE2\x88\x92(c+t)", "purine vs pyrimidine", "#d95f02"},
    {"y", "(a+c)\xE2\x88\x92(g+t)", "amino vs keto", "#1f78b4"},
    {"z", "(a+t)\xE2\x88\x92(g+c)", "weak vs strong", "#33a02c"},
};
static_assert(std::size(curveComponents) == 3);

// One drawn gene: where it lies in its record and the lane it is stacked in.
struct MapGeneType {
  std::string name;
  std::uint32_t start = 0;  // 1-based within its record
  std::uint32_t end = 0;
  bool watson = true;
  double zIndex = 0;
  std::uint32_t lane = 0;
};

struct ScoreRangeType {
  double lowest = 0;
  double highest = 0;
  bool any = false;
};

// The bytes of text as well-formed UTF-8 without control bytes other than tab and newline.
std::string Sanitised(std::string_view text) {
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
    // The well-formed sequences: the lead byte fixes the length and the range of the second.
    std::size_t length = 0;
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
    if (wellFormed) {
      clean.append(text.substr(i, length));
      i += length;
    } else {
      clean += replacement;
      ++i;
    }
  }
  return clean;
}

std::string Escaped(std::string_view clean) {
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
      // Parsers turn a raw tab or newline of an attribute into a blank.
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

// At most limit characters of well-formed UTF-8 text, an ellipsis marking a cut.
std::string Shortened(const std::string& clean, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if ((static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) continue;
    if (++characters > limit) return clean.substr(0, i) + "\xE2\x80\xA6";
  }
  return clean;
}

// 48502 as "48,502".
std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string SignedGrouped(std::int64_t value) {
  if (value >= 0) return Grouped(static_cast<std::uint64_t>(value));
  return std::string(minus) + Grouped(static_cast<std::uint64_t>(-(value + 1)) + 1);
}

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

// A score for reading: the typographic minus, 3 decimals.
std::string ScoreText(double value) {
  const std::string text = Fixed(value, 3);
  return text.starts_with('-') ? std::string(minus) + text.substr(1) : text;
}

// A coordinate in pixels, to a tenth.
std::string Px(double value) {
  const double rounded = std::round(value * 10) / 10;
  return Fixed(rounded == 0 ? 0.0 : rounded, 1);
}

// The colour of a score at fraction of the scale; shade below 1 darkens it, for outlines that
// keep a thin arrow's hue.
std::string ScoreColour(double fraction, double shade = 1.0) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  std::size_t upper = 1;
  while (upper + 1 < std::size(scoreColours) && scoreColours[upper].at < fraction) ++upper;
  const ColourStopType& a = scoreColours[upper - 1];
  const ColourStopType& b = scoreColours[upper];
  const double share = (fraction - a.at) / (b.at - a.at);
  auto channel = [share, shade](int from, int to) {
    return static_cast<int>(std::lround(shade * (from + share * (to - from))));
  };
  std::ostringstream text;
  text << '#' << std::hex << std::setfill('0') << std::setw(2) << channel(a.red, b.red)
       << std::setw(2) << channel(a.green, b.green) << std::setw(2) << channel(a.blue, b.blue);
  return text.str();
}

double ScoreFraction(double zIndex, const ScoreRangeType& range) {
  if (range.highest <= range.lowest) return 0.5;
  return (zIndex - range.lowest) / (range.highest - range.lowest);
}

std::string TickLabel(std::uint64_t position, std::uint64_t step) {
  if (position == 0) return "0";
  if (step >= 1000000) return Grouped(position / 1000000) + " Mb";
  if (step >= 1000) return Grouped(position / 1000) + " kb";
  if (step >= 100) return Fixed(static_cast<double>(position) / 1000, 1) + " kb";
  return Grouped(position) + " bp";
}

// Stacks the genes of one strand: each takes the lowest lane whose genes all end before it
// starts, so overlapping genes never hide each other. Returns the number of lanes used.
std::uint32_t StackInLanes(std::vector<MapGeneType*>& strandGenes) {
  std::stable_sort(strandGenes.begin(), strandGenes.end(),
                   [](const MapGeneType* a, const MapGeneType* b) { return a->start < b->start; });
  std::vector<std::uint32_t> laneEnds;
  for (MapGeneType* gene : strandGenes) {
    auto lane = std::find_if(laneEnds.begin(), laneEnds.end(),
                             [gene](std::uint32_t end) { return end < gene->start; });
    if (lane == laneEnds.end()) {
      if (laneEnds.size() < maxLanes) {
        laneEnds.push_back(0);
        lane = laneEnds.end() - 1;
      } else {
        lane = std::min_element(laneEnds.begin(), laneEnds.end());
      }
    }
    *lane = std::max(*lane, gene->end);
    gene->lane = static_cast<std::uint32_t>(lane - laneEnds.begin());
  }
  return static_cast<std::uint32_t>(laneEnds.size());
}

// The record's Z-curve sampled at evenly spaced base counts, the first at 0 and the last at
// the record's length; n and other letters add nothing.
struct ZCurveSamplesType {
  std::vector<std::uint64_t> at;        // bases read
  std::vector<std::int64_t> values[3];  // x, y, z after them
};

ZCurveSamplesType SampleZCurve(std::string_view bases) {
  ZCurveSamplesType samples;
  const std::uint64_t length = bases.size();
  const std::uint64_t steps = std::min<std::uint64_t>(length, maxCurveSteps);
  std::int64_t x = 0, y = 0, z = 0;
  std::uint64_t step = 0;
  auto record = [&](std::uint64_t read) {
    samples.at.push_back(read);
    samples.values[0].push_back(x);
    samples.values[1].push_back(y);
    samples.values[2].push_back(z);
  };
  record(0);
  for (std::uint64_t i = 0; i < length; ++i) {
    const ZStepType zStep = ZStepOf(bases[i]);
    x += zStep.x, y += zStep.y, z += zStep.z;
    while (step < steps && (step + 1) * length / steps == i + 1) {
      ++step;
      record(i + 1);
    }
  }
  return samples;
}

// The stretches of the record outside every piece, as 1-based first and last positions within
// the record. pieces are in Watson order; next is where this record's pieces begin, and is left
// where the next record's begin.
std::vector<std::pair<std::uint32_t, std::uint32_t>> RecordGaps(const RecordType& record,
                                                                std::span<const PieceType> pieces,
                                                                std::size_t& next) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> gaps;
  const std::uint64_t recordEnd = std::uint64_t{record.firstBase} + record.length;
  while (next < pieces.size() && pieces[next].firstBase < record.firstBase) ++next;
  std::uint64_t covered = record.firstBase;  // 0-based Watson index of the first base not seen
  for (; next < pieces.size() && pieces[next].firstBase < recordEnd; ++next) {
    if (pieces[next].firstBase > covered) {
      gaps.emplace_back(static_cast<std::uint32_t>(covered - record.firstBase + 1),
                        pieces[next].firstBase - record.firstBase);
    }
    covered = std::max<std::uint64_t>(covered,
                                      std::uint64_t{pieces[next].firstBase} + pieces[next].length);
  }
  if (covered < recordEnd) {
    gaps.emplace_back(static_cast<std::uint32_t>(covered - record.firstBase + 1), record.length);
  }
  return gaps;
}

// Where bases before a 0-based count lie across the plot.
double BaseX(std::uint64_t count, std::uint32_t length) {
  return plotLeft + plotWidth * static_cast<double>(count) / static_cast<double>(length);
}

// The left and right edges of positions first..last (1-based), at least one pixel apart.
std::pair<double, double> SpanX(std::uint32_t first, std::uint32_t last, std::uint32_t length) {
  const double left = std::round(BaseX(first - 1, length) * 10) / 10;
  const double right = std::max(left + 1, std::round(BaseX(last, length) * 10) / 10);
  return {left, right};
}

std::string ArrowPoints(double left, double right, double top, bool watson) {
  const double bottom = top + arrowHeight;
  const double middle = top + arrowHeight / 2;
  const double width = right - left;
  std::ostringstream points;
  if (width < 3) {
    points << Px(left) << ',' << Px(top) << ' ' << Px(right) << ',' << Px(top) << ' ' << Px(right)
           << ',' << Px(bottom) << ' ' << Px(left) << ',' << Px(bottom);
    return points.str();
  }
  const double head = std::min(7.0, width / 2);
  if (watson) {
    points << Px(left) << ',' << Px(top) << ' ' << Px(right - head) << ',' << Px(top) << ' '
           << Px(right) << ',' << Px(middle) << ' ' << Px(right - head) << ',' << Px(bottom) << ' '
           << Px(left) << ',' << Px(bottom);
  } else {
    points << Px(right) << ',' << Px(top) << ' ' << Px(left + head) << ',' << Px(top) << ' '
           << Px(left) << ',' << Px(middle) << ' ' << Px(left + head) << ',' << Px(bottom) << ' '
           << Px(right) << ',' << Px(bottom);
  }
  return points.str();
}

void WriteGene(std::ostream& out, const MapGeneType& gene, std::uint32_t recordLength, double top,
               const ScoreRangeType& range) {
  const auto [left, right] = SpanX(gene.start, gene.end, recordLength);
  const std::string name = XmlText(gene.name);
  const char strand = gene.watson ? '+' : '-';
  const double fraction = ScoreFraction(gene.zIndex, range);
  out << "<g class=\"gene\" data-name=\"" << name << "\" data-start=\"" << gene.start
      << "\" data-end=\"" << gene.end << "\" data-strand=\"" << strand << "\" data-score=\""
      << Fixed(gene.zIndex, 3) << "\"><title>" << name << ": " << gene.start << ".." << gene.end
      << ", strand " << strand << ", " << Grouped(gene.end - gene.start + 1) << " bp, score "
      << Fixed(gene.zIndex, 3) << "</title><polygon points=\""
      << ArrowPoints(left, right, top, gene.watson) << "\" fill=\"" << ScoreColour(fraction)
      << "\" stroke=\"" << ScoreColour(fraction, 0.6) << "\"/></g>\n";
}

// Draws one record's panel with its top at top; returns the panel's height.
double WritePanel(std::ostream& out, const RecordType& record, std::vector<MapGeneType>& genes,
                  std::string_view genome, std::span<const PieceType> pieces,
                  std::size_t& nextPiece, double top, const ScoreRangeType& range) {
  const std::string name = EscapeSeqId(record.identifier);
  const std::uint32_t length = record.length;
  const std::string_view bases = genome.substr(record.firstBase, length);
  const ZCurveSamplesType curve = SampleZCurve(bases);
  const auto gaps = RecordGaps(record, pieces, nextPiece);

  std::vector<MapGeneType*> watsonGenes, crickGenes;
  for (MapGeneType& gene : genes) (gene.watson ? watsonGenes : crickGenes).push_back(&gene);
  const std::uint32_t watsonLanes = std::max(1u, StackInLanes(watsonGenes));
  const std::uint32_t crickLanes = std::max(1u, StackInLanes(crickGenes));

  const double watsonTop = top + 32;
  const double axisY = watsonTop + watsonLanes * laneHeight + 3;
  const double crickTop = axisY + 20;
  const double crickBottom = crickTop + crickLanes * laneHeight;
  const double legendY = crickBottom + 22;
  const double curveTop = legendY + 8;
  const double curveBottom = curveTop + curveHeight;
  const double height = curveBottom - top + 24;

  out << "<g class=\"record\" data-name=\"" << XmlText(name) << "\" data-length=\"" << length
      << "\">\n";
  // A long name is cut so that the facts after it stay on the page; its title keeps it whole.
  const std::string cleanName = Sanitised(name);
  const std::string shownName = Shortened(cleanName, 48);
  out << "<text class=\"name\" x=\"" << Px(plotLeft) << "\" y=\"" << Px(top + 18) << "\">";
  if (shownName != cleanName) out << "<title>" << Escaped(cleanName) << "</title>";
  out << Escaped(shownName) << "<tspan class=\"facts\" dx=\"12\">" << Grouped(length)
      << " bp \xC2\xB7 " << genes.size() << (genes.size() == 1 ? " gene" : " genes");
  if (!genes.empty()) {
    out << " (" << watsonGenes.size() << " on +, " << crickGenes.size() << " on " << minus << ')';
  }
  // The reading pass's figure, as the console and the summary state it: a run of n counts.
  out << " \xC2\xB7 GC " << Fixed(100 * GcFractionOf(bases), 1) << '%';
  if (!gaps.empty()) out << " \xC2\xB7 " << gaps.size() << (gaps.size() == 1 ? " gap" : " gaps");
  out << "</tspan></text>\n";

  out << "<text class=\"row\" x=\"" << Px(plotLeft - 8) << "\" y=\""
      << Px((watsonTop + axisY) / 2 + 3) << "\">+ strand</text>\n";
  out << "<text class=\"row\" x=\"" << Px(plotLeft - 8) << "\" y=\""
      << Px((crickTop + crickBottom) / 2 + 3) << "\">" << minus << " strand</text>\n";
  out << "<text class=\"row\" x=\"" << Px(plotLeft - 8) << "\" y=\""
      << Px((curveTop + curveBottom) / 2 + 3) << "\">Z-curve</text>\n";

  // Gaps first, so genes and lines stay on top of them.
  for (const auto& [first, last] : gaps) {
    const auto [left, right] = SpanX(first, last, length);
    // Two bands, over the genes and over the curve, so the legend between stays readable.
    out << "<g class=\"gap\" data-start=\"" << first << "\" data-end=\"" << last << "\"><title>gap "
        << Grouped(first) << ".." << Grouped(last) << ": " << Grouped(last - first + 1)
        << " bp of n</title><rect x=\"" << Px(left) << "\" y=\"" << Px(watsonTop - 2)
        << "\" width=\"" << Px(right - left) << "\" height=\"" << Px(crickBottom - watsonTop + 4)
        << "\" fill=\"url(#gapHatch)\"/><rect x=\"" << Px(left) << "\" y=\"" << Px(curveTop)
        << "\" width=\"" << Px(right - left) << "\" height=\"" << Px(curveHeight)
        << "\" fill=\"url(#gapHatch)\"/></g>\n";
  }

  const std::uint64_t step = TickStep(length);
  out << "<g class=\"axis\">\n";
  out << "<line x1=\"" << Px(plotLeft) << "\" y1=\"" << Px(axisY) << "\" x2=\"" << Px(plotRight)
      << "\" y2=\"" << Px(axisY) << "\"/>\n";
  for (std::uint64_t at = 0; at <= length; at += step) {
    const double x = BaseX(at, length);
    out << "<line x1=\"" << Px(x) << "\" y1=\"" << Px(axisY) << "\" x2=\"" << Px(x) << "\" y2=\""
        << Px(axisY + 4) << "\"/><text x=\"" << Px(x) << "\" y=\"" << Px(axisY + 14) << "\">"
        << TickLabel(at, step) << "</text>\n";
    out << "<line class=\"grid\" x1=\"" << Px(x) << "\" y1=\"" << Px(curveTop) << "\" x2=\""
        << Px(x) << "\" y2=\"" << Px(curveBottom) << "\"/>\n";
  }
  out << "</g>\n";

  for (const MapGeneType& gene : genes) {
    const double laneTop =
        gene.watson ? axisY - 2 - (gene.lane + 1) * laneHeight + (laneHeight - arrowHeight)
                    : crickTop + gene.lane * laneHeight;
    WriteGene(out, gene, length, laneTop, range);
  }

  // Each line on its own scale: the three ranges differ by orders of magnitude.
  out << "<rect class=\"frame\" x=\"" << Px(plotLeft) << "\" y=\"" << Px(curveTop) << "\" width=\""
      << Px(plotWidth) << "\" height=\"" << Px(curveHeight) << "\"/>\n";
  double labelY[3];
  for (std::size_t c = 0; c < 3; ++c) {
    const std::vector<std::int64_t>& values = curve.values[c];
    const auto extremes = std::minmax_element(values.begin(), values.end());
    const auto low = extremes.first;
    const auto high = extremes.second;
    const double span = static_cast<double>(*high - *low);
    auto y = [&](std::int64_t value) {
      if (span == 0) return (curveTop + curveBottom) / 2;
      return curveBottom - 3 - (curveHeight - 6) * static_cast<double>(value - *low) / span;
    };
    const CurveComponentType& component = curveComponents[c];
    out << "<polyline class=\"zcurve\" data-component=\"" << component.label << "\" data-end=\""
        << values.back() << "\" stroke=\"" << component.colour << "\" points=\"";
    for (std::size_t k = 0; k < values.size(); ++k) {
      out << (k == 0 ? "" : " ") << Px(BaseX(curve.at[k], length)) << ',' << Px(y(values[k]));
    }
    out << "\"><title>" << component.label << " = " << component.formula << " ("
        << component.meaning << "), from " << SignedGrouped(*low) << " to " << SignedGrouped(*high)
        << "</title></polyline>\n";
    labelY[c] = y(values.back()) + 4;

    const double legendX = plotLeft + static_cast<double>(c) * 300;
    out << "<line class=\"swatch\" x1=\"" << Px(legendX) << "\" y1=\"" << Px(legendY - 4)
        << "\" x2=\"" << Px(legendX + 18) << "\" y2=\"" << Px(legendY - 4) << "\" stroke=\""
        << component.colour << "\"/><text class=\"legend\" x=\"" << Px(legendX + 24) << "\" y=\""
        << Px(legendY) << "\"><tspan font-weight=\"bold\">" << component.label
        << "</tspan> = " << component.formula << ": " << SignedGrouped(*low) << " to "
        << SignedGrouped(*high) << "</text>\n";
  }
  out << "<text class=\"note\" x=\"" << Px(plotRight) << "\" y=\"" << Px(curveBottom + 13)
      << "\">counts of the bases read 5\xE2\x80\xB2\xE2\x86\x92"
         "3\xE2\x80\xB2 on the + strand; each line on its own scale</text>\n";
  // Line labels at the lines' right ends, pushed apart where the ends meet.
  std::size_t order[3] = {0, 1, 2};
  std::sort(std::begin(order), std::end(order),
            [&labelY](std::size_t a, std::size_t b) { return labelY[a] < labelY[b]; });
  for (std::size_t k = 1; k < 3; ++k) {
    labelY[order[k]] = std::max(labelY[order[k]], labelY[order[k - 1]] + 11);
  }
  const double overflow = labelY[order[2]] - (curveBottom + 4);
  for (std::size_t c = 0; c < 3; ++c) {
    if (overflow > 0) labelY[c] -= overflow;
    out << "<text class=\"linelabel\" x=\"" << Px(plotRight + 5) << "\" y=\"" << Px(labelY[c])
        << "\" style=\"fill: " << curveComponents[c].colour << "\">" << curveComponents[c].label
        << "</text>\n";
  }
  out << "</g>\n";
  return height;
}

// The page's head: title, counts, the score scale and the key to the marks.
double WriteHead(std::ostream& out, std::size_t geneCount, std::size_t recordCount,
                 const ScoreRangeType& range) {
  out << "<text class=\"title\" x=\"" << Px(plotLeft)
      << "\" y=\"28\">Genes predicted by "
         "HALVORNE<tspan class=\"facts\" dx=\"12\">"
      << Grouped(geneCount) << (geneCount == 1 ? " gene" : " genes") << " in "
      << Grouped(recordCount) << (recordCount == 1 ? " record" : " records") << "</tspan></text>\n";

  const double barLeft = plotLeft + 44, barTop = 44, barWidth = 260, barHeight = 12;
  out << "<g class=\"scorelegend\">\n<text class=\"legend\" x=\"" << Px(plotLeft) << "\" y=\""
      << Px(barTop + 10) << "\">Score</text>\n";
  if (!range.any) {
    out << "<text class=\"legend\" x=\"" << Px(barLeft) << "\" y=\"" << Px(barTop + 10)
        << "\">no genes</text>\n";
  } else if (range.highest <= range.lowest) {
    out << "<rect x=\"" << Px(barLeft) << "\" y=\"" << Px(barTop) << "\" width=\"" << Px(barHeight)
        << "\" height=\"" << Px(barHeight) << "\" fill=\"" << ScoreColour(0.5)
        << "\"/><text class=\"legend\" x=\"" << Px(barLeft + barHeight + 6) << "\" y=\""
        << Px(barTop + 10) << "\">" << ScoreText(range.lowest) << " (every gene)</text>\n";
  } else {
    out << "<rect x=\"" << Px(barLeft) << "\" y=\"" << Px(barTop) << "\" width=\"" << Px(barWidth)
        << "\" height=\"" << Px(barHeight) << "\" fill=\"url(#scoreScale)\"/>\n";
    for (int k = 0; k <= 4; ++k) {
      const double x = barLeft + barWidth * k / 4;
      const double value = range.lowest + (range.highest - range.lowest) * k / 4;
      out << "<line class=\"tick\" x1=\"" << Px(x) << "\" y1=\"" << Px(barTop + barHeight)
          << "\" x2=\"" << Px(x) << "\" y2=\"" << Px(barTop + barHeight + 3)
          << "\"/><text class=\"scale\" x=\"" << Px(x) << "\" y=\"" << Px(barTop + barHeight + 13)
          << "\">" << ScoreText(value) << "</text>\n";
    }
  }
  out << "</g>\n";

  // The key: the two arrow directions and a gap.
  const double keyLeft = barLeft + barWidth + 60;
  out << "<g class=\"key\">\n<polygon points=\"" << ArrowPoints(keyLeft, keyLeft + 30, barTop, true)
      << "\" fill=\"" << ScoreColour(0.5) << "\"/><text class=\"legend\" x=\"" << Px(keyLeft + 36)
      << "\" y=\"" << Px(barTop + 10) << "\">gene on the + strand</text>\n";
  const double crickKey = keyLeft + 170;
  out << "<polygon points=\"" << ArrowPoints(crickKey, crickKey + 30, barTop, false) << "\" fill=\""
      << ScoreColour(0.5) << "\"/><text class=\"legend\" x=\"" << Px(crickKey + 36) << "\" y=\""
      << Px(barTop + 10) << "\">gene on the " << minus << " strand</text>\n";
  const double gapKey = crickKey + 170;
  out << "<rect x=\"" << Px(gapKey) << "\" y=\"" << Px(barTop - 1) << "\" width=\"30\" height=\""
      << Px(arrowHeight + 2) << "\" fill=\"url(#gapHatch)\"/><text class=\"legend\" x=\""
      << Px(gapKey + 36) << "\" y=\"" << Px(barTop + 10) << "\">gap (50 or more n)</text>\n</g>\n";
  return 84;
}

void WriteDefinitions(std::ostream& out) {
  out << "<defs>\n<linearGradient id=\"scoreScale\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">\n";
  for (const ColourStopType& stop : scoreColours) {
    out << "<stop offset=\"" << Fixed(stop.at, 3) << "\" stop-color=\"" << ScoreColour(stop.at)
        << "\"/>\n";
  }
  out << "</linearGradient>\n"
         "<pattern id=\"gapHatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ececec\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#9a9a9a\" stroke-width=\"2\"/>"
         "</pattern>\n</defs>\n"
         "<style>\n"
         "text { font-family: sans-serif; font-size: 11px; fill: #222; }\n"
         ".title { font-size: 18px; font-weight: bold; }\n"
         ".name { font-size: 14px; font-weight: bold; }\n"
         ".facts { font-size: 12px; font-weight: normal; fill: #555; }\n"
         ".row { text-anchor: end; fill: #555; }\n"
         ".axis line { stroke: #444; stroke-width: 1; }\n"
         ".axis text { text-anchor: middle; font-size: 10px; fill: #444; paint-order: stroke; "
         "stroke: #fff; stroke-width: 3px; stroke-linejoin: round; }\n"
         ".axis line.grid { stroke: #e4e4e4; }\n"
         ".gene polygon { stroke-width: 0.6; }\n"
         ".key polygon { stroke: #1d5e5e; stroke-width: 0.6; }\n"
         ".scale { text-anchor: middle; font-size: 10px; }\n"
         ".tick { stroke: #444; }\n"
         ".frame { fill: none; stroke: #bbb; stroke-width: 1; }\n"
         ".zcurve { fill: none; stroke-width: 1.3; stroke-linejoin: round; }\n"
         ".swatch { stroke-width: 2.5; }\n"
         ".note { text-anchor: end; fill: #777; font-style: italic; }\n"
         ".linelabel { font-weight: bold; }\n"
         ".more { font-size: 13px; fill: #555; }\n"
         "</style>\n";
}

std::string GenomeMapSvg(std::span<const OrfType> genes, std::string_view genome,
                         std::span<const RecordType> records, std::span<const PieceType> pieces) {
  ScoreRangeType range;
  std::vector<std::vector<MapGeneType>> recordGenes(records.size());
  for (const OrfType& gene : genes) {
    const GenePlaceType place = PlaceInRecord(gene, records);
    const auto index = static_cast<std::size_t>(place.record - records.data());
    std::vector<MapGeneType>& own = recordGenes[index];
    own.push_back(
        {.name = EscapeSeqId(place.record->identifier) + "_" + std::to_string(own.size() + 1),
         .start = place.start,
         .end = place.end,
         .watson = gene.strand == 'd',
         .zIndex = gene.zIndex});
    range.lowest = range.any ? std::min(range.lowest, gene.zIndex) : gene.zIndex;
    range.highest = range.any ? std::max(range.highest, gene.zIndex) : gene.zIndex;
    range.any = true;
  }

  std::vector<std::size_t> withBases;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].length > 0) withBases.push_back(i);
  }

  std::ostringstream body;
  double y = WriteHead(body, genes.size(), withBases.size(), range);
  std::size_t nextPiece = 0;
  const std::size_t drawn = std::min(withBases.size(), maxMapPanels);
  for (std::size_t k = 0; k < drawn; ++k) {
    const std::size_t index = withBases[k];
    body << "<line class=\"separator\" x1=\"" << Px(plotLeft) << "\" y1=\"" << Px(y) << "\" x2=\""
         << Px(plotRight) << "\" y2=\"" << Px(y) << "\" stroke=\"#ccc\"/>\n";
    y += WritePanel(body, records[index], recordGenes[index], genome, pieces, nextPiece, y, range);
  }
  if (withBases.size() > drawn) {
    const std::size_t more = withBases.size() - drawn;
    body << "<text class=\"more\" x=\"" << Px(plotLeft) << "\" y=\"" << Px(y + 16) << "\">"
         << Grouped(more) << " more " << (more == 1 ? "record" : "records")
         << " with bases not drawn: the map shows the first " << maxMapPanels << ".</text>\n";
    y += 28;
  }
  const double height = std::ceil(y + 8);

  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
      << pageWidth << "\" height=\"" << height << "\" viewBox=\"0 0 " << pageWidth << ' ' << height
      << "\">\n";
  WriteDefinitions(svg);
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" << body.str() << "</svg>\n";
  return svg.str();
}

}  // namespace

void OutGenomeMap(std::span<const OrfType> genes, std::string_view genome,
                  std::span<const RecordType> records, std::span<const PieceType> pieces,
                  std::string_view path) {
  const std::string svg = GenomeMapSvg(genes, genome, records, pieces);
  ResultFileType file(path);
  file.Stream() << svg;
  file.Close();
  PrintSavedNotice("The genome map is saved in :", path);
}

std::uint64_t TickStep(std::uint64_t length) {
  std::uint64_t power = 1;
  for (;;) {
    for (const std::uint64_t multiple : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5}}) {
      if (length <= 15 * multiple * power) return multiple * power;
    }
    power *= 10;
  }
}

std::string XmlText(std::string_view text) { return Escaped(Sanitised(text)); }

}  // namespace halvex
