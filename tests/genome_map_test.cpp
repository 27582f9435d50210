/*
 * Tests the SVG genome map both as finished files and through the layout, scaling and text helpers
 * behind it. The whole-map tests go through WriteMap, which derives pieces and gene rows from the
 * input, draws the map and returns the file's path, its text and the console output. They then
 * pick the SVG apart with plain string searches, so they depend on how its classes and attributes
 * are spelled. Well-formedness and rendering are judged by xmllint and rsvg-convert, run through
 * the shell. The helper tests compare direct calls with values worked out by hand.
 */
#include "output/genome_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "output/map_layout.h"
#include "output/svg_text.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;
using testing_support::FreshDirectory;
using testing_support::MixedBases;
using testing_support::ReadFile;
using testing_support::ShellQuote;
using testing_support::WriteFile;

namespace fs = std::filesystem;

// The outcome of one drawing. The path is kept beside the text because the external tools read the
// file itself and write their pictures into its directory.
struct MapType {
  fs::path path;
  std::string svg;
  std::string printed;
};

// The map of the inputs written as map.svg in a fresh directory; rows and pieces as a run
// makes them.
MapType WriteMap(const std::vector<OrfType>& genes, std::string_view genome,
                 const std::vector<RecordType>& records, std::string_view tag = "") {
  MapType map;
  map.path = FreshDirectory(tag) / "map.svg";
  const std::vector<PieceType> pieces = GenomePieces(records, genome);
  const std::vector<GeneRowType> rows = GeneRows(genes, records);
  // Capturing starts after the pieces and rows are made, so the printed text is that of
  // OutGenomeMap alone and can be compared in full.
  CoutCapture capture;
  OutGenomeMap(rows, {.strand = genome}, records, pieces, map.path.string());
  map.printed = capture.Text();
  map.svg = ReadFile(map.path);
  return map;
}

// Records of the given lengths, joined in order.
std::vector<RecordType> Records(const std::vector<std::pair<std::string, std::uint32_t>>& rows) {
  std::vector<RecordType> records;
  std::uint32_t firstBase = 0;
  for (const auto& [identifier, length] : rows) {
    records.push_back({.identifier = identifier, .firstBase = firstBase, .length = length});
    // firstBase is a 0-based offset into the joined genome. Lengths 1000, 0, 500 and 2000 give 0,
    // 1000, 1000 and 1500: an empty record shares its offset with the one after it.
    firstBase += length;
  }
  return records;
}

// The elements that open with head ("<g class=\"gene\"", ...), each up to its closing tag.
std::vector<std::string> Elements(const std::string& svg, std::string_view head,
                                  std::string_view close) {
  std::vector<std::string> found;
  // The first closing tag after the head ends an element, so this suits elements that hold no
  // child with the same closing tag. Results come in document order, which the callers rely on
  // when they compare lists.
  for (std::size_t at = svg.find(head); at != std::string::npos; at = svg.find(head, at + 1)) {
    found.push_back(svg.substr(at, svg.find(close, at) + close.size() - at));
  }
  return found;
}

// The value of an attribute of an element's opening tag, entities as written.
std::string Attribute(const std::string& element, std::string_view name) {
  // The leading space makes the name match whole: asking for "start" does not find "data-start".
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = element.find(key);
  // A match beyond the first '>' belongs to a child or to text, so it counts as missing. To read a
  // child's attribute, pass a string that begins at that child, as ArrowBox does.
  if (at == std::string::npos || at > element.find('>')) return "(none)";
  const std::size_t from = at + key.size();
  return element.substr(from, element.find('"', from) - from);
}

std::string Title(const std::string& element) {
  const std::size_t from = element.find("<title>");
  if (from == std::string::npos) return "(none)";
  // 7 is the length of "<title>". The text is returned with its entities still escaped, so
  // expected rows spell a&b as a&amp;b.
  return element.substr(from + 7, element.find("</title>") - from - 7);
}

// Folds a gene's data attributes and its tooltip into one string, so one comparison checks that
// the two agree and a failure prints both.
std::string GeneRow(const std::string& element) {
  return Attribute(element, "data-name") + " " + Attribute(element, "data-start") + ".." +
         Attribute(element, "data-end") + " " + Attribute(element, "data-strand") + " | " +
         Title(element);
}

std::vector<std::string> PanelNames(const std::string& svg) {
  std::vector<std::string> names;
  // With ">" as the closing mark, just the opening tag is cut out. A '>' within a name cannot end
  // it early as long as names are written with &gt;.
  for (const std::string& panel : Elements(svg, "<g class=\"record\"", ">")) {
    names.push_back(Attribute(panel, "data-name"));
  }
  return names;
}

bool XmlIsValid(const fs::path& path) {
  // Without a validation option xmllint checks well-formedness, not conformity to an SVG schema.
  // Its messages are dropped, so a failure shows up as a plain false.
  return std::system(("xmllint --noout " + ShellQuote(path.string()) + " 2> /dev/null").c_str()) ==
         0;
}

// The PNG rsvg-convert draws of the SVG file, "" when it fails.
std::string Rendered(const fs::path& svg, const fs::path& png) {
  const std::string command = "rsvg-convert -f png -o " + ShellQuote(png.string()) + " " +
                              ShellQuote(svg.string()) + " 2> /dev/null";
  // The empty string returned here becomes the size {0, 0} in PngSize, so a failed rendering
  // surfaces as a wrong width in ExpectValidPicture.
  if (std::system(command.c_str()) != 0) return "";
  return ReadFile(png);
}

// Width and height from the PNG's header chunk (big-endian, right after the signature).
std::pair<std::uint32_t, std::uint32_t> PngSize(std::string_view png) {
  // A PNG opens with 8 signature bytes, a 4-byte chunk length and the type IHDR at offset 12.
  // Width and height follow at 16 and 20, so 24 bytes are the least that can be read.
  if (png.size() < 24 || png.substr(12, 4) != "IHDR") return {0, 0};
  auto word = [png](std::size_t at) {
    // Bytes are shifted in from the highest down: 00 00 04 B0 gives 4 * 256 + 176 = 1200. The cast
    // to unsigned char matters, since a signed B0 would be negative and fill the upper bits with
    // ones.
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
      value = value << 8 | static_cast<unsigned char>(png[at + k]);
    return value;
  };
  return {word(16), word(20)};
}

// Checks that map is well-formed XML and renders at the fixed width into a picture that holds
// more than the white page of its size.
void ExpectValidPicture(const MapType& map) {
  // A missing tool fails the test instead of skipping it. ASSERT leaves just this helper, so the
  // caller carries on with its remaining checks.
  ASSERT_EQ(std::system("command -v xmllint rsvg-convert > /dev/null 2>&1"), 0)
      << "xmllint (libxml2-utils) or rsvg-convert (librsvg2-bin) is missing";
  EXPECT_TRUE(XmlIsValid(map.path));
  const std::string png = Rendered(map.path, map.path.parent_path() / "map.png");
  const auto [width, height] = PngSize(png);
  EXPECT_EQ(width, 1200u);
  // The height is needed for the blank page below, so a picture that did not render must stop
  // here.
  ASSERT_GT(height, 0u);
  const fs::path blank = map.path.parent_path() / "blank.svg";
  WriteFile(blank, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"" +
                       std::to_string(height) +
                       "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/></svg>\n");
  const std::string blankPng = Rendered(blank, map.path.parent_path() / "blank.png");
  // Byte counts can be compared fairly just between pictures of equal size, hence this check
  // before the next one.
  EXPECT_EQ(PngSize(blankPng), PngSize(png));
  // The white page compresses to almost nothing; drawn arrows, text and lines do not.
  EXPECT_GT(png.size(), 4 * blankPng.size());
}

TEST(OutGenomeMap, WritesValidXmlThatRendersAtTheFixedWidth) {
  const std::string bases = MixedBases(3000);
  // Replaces bases 1001..1200 by n and keeps the length at 1000 + 200 + 1800 = 3000, so the gene
  // at 1300..2500 still lies clear of the gap.
  const std::string gapped = bases.substr(0, 1000) + std::string(200, 'n') + bases.substr(1200);
  struct Case {
    const char* name;
    std::string genome;
    std::vector<RecordType> records;
    std::vector<OrfType> genes;
  };
  // The bases of each genome add up to the lengths of its records: the gapped one has 3000 bases
  // plus the single "a" of the second record, 3001 in all.
  const Case cases[] = {
      {"genes on both strands, overlapping",
       bases,
       Records({{"seq1", 3000}}),
       {{.start = 10, .end = 900, .strand = 'd', .zIndex = 0.5},
        {.start = 400, .end = 1200, .strand = 'd', .zIndex = 1.5},
        {.start = 1300, .end = 1302, .strand = 'c', .zIndex = -0.25}}},
      {"no genes", bases, Records({{"seq1", 3000}}), {}},
      {"a name with markup, quotes and control bytes",
       bases,
       Records({{"a&b<c>\"d'e\x01\x7f\xff\xc3(\xed\xa0\x80\xef\xbf\xbe\xc3\xa9\tf\ng", 3000}}),
       {{.start = 10, .end = 900, .strand = 'd', .zIndex = 2.0}}},
      {"a gap and a record of one base",
       gapped + "a",
       Records({{"gapped", 3000}, {"tiny", 1}}),
       {{.start = 1300, .end = 2500, .strand = 'c', .zIndex = 0.75}}},
      {"a long record",
       MixedBases(2'000'000),
       Records({{"long", 2'000'000}}),
       {{.start = 1, .end = 90, .strand = 'd', .zIndex = 1.0},
        {.start = 1'999'000, .end = 2'000'000, .strand = 'c', .zIndex = 3.0}}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The running number tags the directory because the case names hold spaces and commas.
    const MapType map = WriteMap(c.genes, c.genome, c.records, std::to_string(++number));
    ExpectValidPicture(map);
    // setw pads on the left up to 68 characters and never cuts, so a longer path is expected in
    // full.
    std::ostringstream notice;
    notice << "The genome map is saved in :\n" << std::setw(68) << map.path.string() << "\n";
    EXPECT_EQ(map.printed, notice.str());
    // The picture must neither run code nor point to other resources. The search covers the whole
    // text, so a record name with either word in it would fail here too.
    EXPECT_EQ(map.svg.find("<script"), std::string::npos);
    EXPECT_EQ(map.svg.find("href"), std::string::npos);
  }
}

TEST(OutGenomeMap, OneTitledArrowPerGeneNamedWithinItsRecord) {
  // An empty record gets no panel; a record without genes still gets one.
  const std::vector<RecordType> records =
      Records({{"#first", 1000}, {"empty", 0}, {"no genes", 500}, {"a&b", 2000}});
  // The genes are given in whole-genome positions. The last two lie in "a&b", whose firstBase is
  // 1500, so 1601..1690 becomes 101..190 and 2500..3500 becomes 1000..2000. Their numbers restart
  // at 1 in that record, and lengths count both ends: 2000 - 1000 + 1 = 1,001.
  const std::vector<OrfType> genes = {
      {.start = 101, .end = 400, .strand = 'd', .zIndex = 1.25},
      {.start = 301, .end = 900, .strand = 'c', .zIndex = -0.5},
      {.start = 1601, .end = 1690, .strand = 'c', .zIndex = 0.0004},
      {.start = 2500, .end = 3500, .strand = 'd', .zIndex = 2.0},
  };
  const MapType map = WriteMap(genes, MixedBases(3500), records);
  EXPECT_EQ(PanelNames(map.svg), (std::vector<std::string>{"%23first", "no genes", "a&amp;b"}));
  std::vector<std::string> rows;
  for (const std::string& gene : Elements(map.svg, "<g class=\"gene\"", "</g>")) {
    rows.push_back(GeneRow(gene));
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{
                "%23first_1 101..400 + | %23first_1: 101..400, strand +, 300 bp, score 1.250",
                "%23first_2 301..900 - | %23first_2: 301..900, strand -, 600 bp, score -0.500",
                "a&amp;b_1 101..190 - | a&amp;b_1: 101..190, strand -, 90 bp, score 0.000",
                "a&amp;b_2 1000..2000 + | a&amp;b_2: 1000..2000, strand +, 1,001 bp, score "
                "2.000",
            }));
}

struct BoxType {
  // The extremes start inverted, so the first point read replaces all four. A gene without points
  // would keep a negative width and fail the one-pixel check.
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  std::size_t pointsAtRight = 0, pointsAtLeft = 0;  // a single point at one end is a tip
};

BoxType ArrowBox(const std::string& gene) {
  BoxType box;
  std::vector<std::pair<double, double>> points;
  // Attribute looks no further than the first opening tag, and a gene's text begins with its <g>.
  // Cutting at "<polygon" makes the arrow's own tag the first.
  std::istringstream text(Attribute(gene.substr(gene.find("<polygon")), "points"));
  double x = 0, y = 0;
  char comma = 0;
  while (text >> x >> comma >> y) {
    points.emplace_back(x, y);
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  // A second pass is needed because the ends are known just after the last point. Exact comparison
  // is sound, as the extremes are copies of these same values. A Watson arrow with x values 10,
  // 33, 40, 33, 10 gives one point at the right and two at the left.
  for (const auto& point : points) {
    box.pointsAtRight += point.first == box.right;
    box.pointsAtLeft += point.first == box.left;
  }
  return box;
}

TEST(OutGenomeMap, OverlappingGenesStayVisibleAndSmallOnesKeepAPixel) {
  const std::vector<OrfType> genes = {
      {.start = 1'000, .end = 30'000, .strand = 'd'},
      {.start = 20'000, .end = 50'000, .strand = 'd'},
      {.start = 25'000, .end = 26'000, .strand = 'd'},
      {.start = 50'001, .end = 50'090, .strand = 'd'},  // far below one pixel wide
      {.start = 60'000, .end = 90'000, .strand = 'c'},
      {.start = 89'000, .end = 120'000, .strand = 'c'},
      {.start = 1'999'911, .end = 2'000'000, .strand = 'c'},
  };
  const MapType map = WriteMap(genes, MixedBases(2'000'000), Records({{"long", 2'000'000}}));
  std::vector<BoxType> boxes;
  for (const std::string& gene : Elements(map.svg, "<g class=\"gene\"", "</g>")) {
    boxes.push_back(ArrowBox(gene));
  }
  ASSERT_EQ(boxes.size(), genes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(boxes[i].right - boxes[i].left, 1.0);
    // An arrow narrower than this may be drawn as a plain rectangle, with two points at either
    // end, so no tip is asked of it.
    if (boxes[i].right - boxes[i].left >= 3) {
      EXPECT_EQ(genes[i].strand == 'd' ? boxes[i].pointsAtRight : boxes[i].pointsAtLeft, 1u);
    }
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      // Also passes over i == k, so the rest compares genes of opposite strands.
      if (genes[k].strand == genes[i].strand) continue;
      // Watson arrows lie above every Crick arrow.
      const BoxType& watson = genes[i].strand == 'd' ? boxes[i] : boxes[k];
      const BoxType& crick = genes[i].strand == 'd' ? boxes[k] : boxes[i];
      // In SVG y grows downwards, so lying above means that the lower edge has the smaller y.
      EXPECT_LT(watson.bottom, crick.top);
    }
    for (std::size_t k = 0; k < i; ++k) {
      // Two boxes are apart as soon as they are separated along one axis, and shared edges are
      // allowed. Genes 1 and 2 overlap in x, so they pass by having different heights.
      const bool apart = boxes[i].left >= boxes[k].right || boxes[k].left >= boxes[i].right ||
                         boxes[i].top >= boxes[k].bottom || boxes[k].top >= boxes[i].bottom;
      EXPECT_TRUE(apart) << "covers arrow " << k;
    }
  }
}

TEST(OutGenomeMap, DrawsTheFirstHundredRecordsThenCountsTheRest) {
  struct Case {
    std::uint32_t records;
    std::size_t panels;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {100, 100, ""},
      {101, 100,
       "100 records drawn; 1 more record with bases not drawn: the map shows the first 100."},
      {250, 100,
       "100 records drawn; 150 more records with bases not drawn: the map shows the first 100."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<std::pair<std::string, std::uint32_t>> rows;
    for (std::uint32_t k = 1; k <= c.records; ++k) rows.push_back({"r" + std::to_string(k), 60});
    const std::vector<RecordType> records = Records(rows);
    // Ninety-nine records of 60 bases end at 5940, so this gene covers bases 1..20 of r100, the
    // last record to be drawn.
    const std::vector<OrfType> genes = {{.start = 5941, .end = 5960, .strand = 'd'}};
    const MapType map =
        WriteMap(genes, MixedBases(60 * c.records), records, std::to_string(c.records));
    const std::vector<std::string> names = PanelNames(map.svg);
    ASSERT_EQ(names.size(), c.panels);
    EXPECT_EQ(names.front(), "r1");
    EXPECT_EQ(names.back(), "r100");
    const std::vector<std::string> notes = Elements(map.svg, "<text class=\"more\"", "</text>");
    // With 100 records or fewer nothing is left out and no note may appear. The other cases cover
    // both the singular and the plural wording.
    if (*c.note == '\0') {
      EXPECT_TRUE(notes.empty());
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
    }
    EXPECT_TRUE(XmlIsValid(map.path));
  }
}

TEST(OutGenomeMap, MarksTheStretchesOutsideEveryPieceAsGaps) {
  const std::string bases = MixedBases(400);
  struct Case {
    const char* name;
    std::string genome;
    std::vector<std::string> gaps;  // "start..end" within the record
  };
  // The limit lies between the second and third case: 49 n in a row are no gap, 50 are. At both
  // ends, 60 + 280 + 60 bases put the second gap at 341..400.
  const Case cases[] = {
      {"no run of n", bases, {}},
      {"a run too short", bases.substr(0, 100) + std::string(49, 'n') + bases.substr(149), {}},
      {"inside", bases.substr(0, 100) + std::string(50, 'n') + bases.substr(150), {"101..150"}},
      {"at both ends",
       std::string(60, 'n') + bases.substr(60, 280) + std::string(60, 'n'),
       {"1..60", "341..400"}},
      {"the whole record", std::string(400, 'n'), {"1..400"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record under test lies second, so its gaps count from its own first base.
    const std::vector<RecordType> records = Records({{"before", 100}, {"gapped", 400}});
    // The 100 bases in front shift the record under test, so its inner gap lies at 201..250 of the
    // genome and must still be reported as 101..150.
    const MapType map = WriteMap({}, MixedBases(100) + c.genome, records, c.name);
    std::vector<std::string> gaps;
    for (const std::string& gap : Elements(map.svg, "<g class=\"gap\"", "</g>")) {
      gaps.push_back(Attribute(gap, "data-start") + ".." + Attribute(gap, "data-end"));
    }
    EXPECT_EQ(gaps, c.gaps);
  }
}

TEST(OutGenomeMap, ZCurveEndsAtEachRecordsOwnCumulativeCounts) {
  // "aaacgnr": a 3, c 1, g 1, others nothing; "ttg": t 2, g 1.
  const std::vector<RecordType> records = Records({{"one", 7}, {"two", 3}, {"long", 10'000'000}});
  const std::string genome = "aaacgnr" + std::string("ttg") + MixedBases(10'000'000);
  const MapType map = WriteMap({}, genome, records);
  std::vector<std::string> ends;
  std::size_t mostPoints = 0;
  for (const std::string& line : Elements(map.svg, "<polyline class=\"zcurve\"", "</polyline>")) {
    ends.push_back(Attribute(line, "data-component") + "=" + Attribute(line, "data-end"));
    const std::string points = Attribute(line, "points");
    // Points are separated by single spaces, so there is one more point than there are spaces.
    const auto count = static_cast<std::size_t>(std::count(points.begin(), points.end(), ' ')) + 1;
    mostPoints = std::max(mostPoints, count);
  }
  // Three records with three components each. Only the first six ends are compared with fixed
  // values, since those of the long record depend on MixedBases.
  ASSERT_EQ(ends.size(), 9u);
  // Record "one" ends at x = 3 - 1 + 1 = 3, y = 3 + 1 - 1 = 3 and z = 3 - 1 - 1 = 1. Record "two"
  // starts again from zero and ends at x = -2 + 1 = -1, y = -2 - 1 = -3 and z = 2 - 1 = 1.
  EXPECT_EQ(std::vector<std::string>(ends.begin(), ends.begin() + 6),
            (std::vector<std::string>{"x=3", "y=3", "z=1", "x=-1", "y=-3", "z=1"}));
  // A 10 Mb record keeps each line to about a thousand points.
  EXPECT_LE(mostPoints, 1001u);
  EXPECT_LT(map.svg.size(), 200'000u);
}

TEST(TickStep, GivesSixToFifteenTicksOfOneTwoOrFive) {
  struct Case {
    std::uint64_t length;
    std::uint64_t step;
  };
  // The cases fit the smallest step of 1, 2 or 5 times a power of ten that divides the length into
  // at most 15 parts. For 31 a step of 2 would give 15.5 parts, so 5 is taken; 75,000 / 5,000 is
  // exactly 15, and one base more moves on to 10,000. A length of 1 stays below six ticks.
  const Case cases[] = {
      {1, 1},          {15, 1},          {16, 2},
      {31, 5},         {151, 20},        {48'502, 5'000},
      {75'000, 5'000}, {75'001, 10'000}, {10'000'000, 1'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(TickStep(c.length), c.step);
  }
}

TEST(XmlText, EscapesMarkupAndReplacesWhatXmlCannotHold) {
  struct Case {
    std::string_view text;
    std::string_view xml;
  };
  // Replacement goes byte by byte: the three bytes of a surrogate become three U+FFFD, and after a
  // broken lead byte the "(" survives. Tab and newline become character references, because an XML
  // parser would turn them into spaces inside an attribute.
  const Case cases[] = {
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {"t\tn\n", "t&#9;n&#10;"},
      {"\x01\x7f", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xc3\xa9\xe2\x88\x92\xf0\x9f\xa7\xac", "\xc3\xa9\xe2\x88\x92\xf0\x9f\xa7\xac"},
      {"\xff\xc3(", "\xEF\xBF\xBD\xEF\xBF\xBD("},
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xef\xbf\xbe", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlText(c.text), c.xml);
  }
}

TEST(StackInLanes, OverlappingSpansNeverShareALane) {
  struct Case {
    const char* name;
    std::vector<BaseSpanType> spans;
    std::vector<std::uint32_t> lanes;
    std::uint32_t count;
  };
  std::vector<BaseSpanType> nine;
  // Builds nested spans, 1..1000, 2..999 and so on to 9..992, so that all nine overlap and the
  // lanes run out.
  for (std::uint32_t k = 0; k < 9; ++k) nine.push_back({1 + k, 1000 - k});
  // Expected lanes are listed in input order although spans are placed by start. For {500, 600},
  // {1, 550}, {601, 700} the second span goes first and takes lane 0, the first then needs lane 1,
  // and the third finds lane 0 free again. Once maxLanes are in use, overlapping spans do share a
  // lane, as the last case shows.
  const Case cases[] = {
      {"none", {}, {}, 0},
      {"apart", {{1, 100}, {101, 200}}, {0, 0}, 1},
      {"sharing a base", {{1, 100}, {100, 200}}, {0, 1}, 2},
      {"a freed lane is taken again", {{1, 100}, {50, 300}, {150, 200}}, {0, 1, 0}, 2},
      {"taken by start, not as given", {{500, 600}, {1, 550}, {601, 700}}, {1, 0, 0}, 2},
      // The ninth goes where the spans end first: the last lane, its span the shortest.
      {"deeper than the lanes", nine, {0, 1, 2, 3, 4, 5, 6, 7, 7}, maxLanes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LanesType lanes = StackInLanes(c.spans);
    EXPECT_EQ(lanes.laneOf, c.lanes);
    EXPECT_EQ(lanes.count, c.count);
  }
}

TEST(SpanX, FillsThePlotAndKeepsSmallGenesAPixelWide) {
  struct Case {
    std::uint32_t first, last, length;
    double left, right;
  };
  // The numbers imply a plot from 84 to 1160: half way is 622.0, and 50,000 of 2,000,000 bases
  // give 84 + 26.9 = 110.9. Results are whole tenths, so the last base, starting at about
  // 1159.9995, counts as plotRight. It is widened to the right and so passes the plot's edge by
  // one pixel.
  const Case cases[] = {
      {1, 100, 100, plotLeft, plotRight},
      {51, 100, 100, 622.0, plotRight},
      {50'001, 50'090, 2'000'000, 110.9, 111.9},  // 90 bases are a twentieth of a pixel
      {2'000'000, 2'000'000, 2'000'000, plotRight, plotRight + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const auto [left, right] = SpanX(c.first, c.last, c.length);
    EXPECT_DOUBLE_EQ(left, c.left);
    EXPECT_DOUBLE_EQ(right, c.right);
  }
}

TEST(RecordGaps, GivesEachRecordTheStretchesOutsideItsPieces) {
  // Three records of 100, 400 and 200 bases; the second has gaps at both ends and inside.
  const std::vector<RecordType> records = {
      {.identifier = "one", .firstBase = 0, .length = 100},
      {.identifier = "two", .firstBase = 100, .length = 400},
      {.identifier = "three", .firstBase = 500, .length = 200},
  };
  // Pieces hold a 0-based start in the genome and a length, while gaps are 1-based within the
  // record. The piece {160, 90} covers bases 61..150 of "two", which starts at 100, and {300, 40}
  // covers 201..240, leaving 1..60, 151..200 and 241..400.
  const std::vector<PieceType> pieces = {{0, 100}, {160, 90}, {300, 40}, {500, 150}};
  const std::vector<std::vector<BaseSpanType>> gaps = {
      {}, {{1, 60}, {151, 200}, {241, 400}}, {{151, 200}}};
  const std::size_t nextAfter[] = {1, 3, 4};
  // Each call moves this index past the pieces of its record, so records must be visited in order
  // with the same variable. "two" uses up two pieces and takes it from 1 to 3.
  std::size_t next = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(records[i].identifier);
    EXPECT_EQ(RecordGaps(records[i], pieces, next), gaps[i]);
    EXPECT_EQ(next, nextAfter[i]);
  }
}

TEST(PanelLayout, StacksLanesAroundTheAxisAndTheCurveBelow) {
  for (const std::uint32_t lanes : {0u, 1u, 3u, maxLanes}) {
    SCOPED_TRACE(lanes);
    const PanelLayoutType panel = PanelLayout(100, lanes, lanes);
    // A strand without genes still gets the room of one lane, so 0 and 1 lanes lay out alike.
    const double room = std::max(1u, lanes) * laneHeight;
    EXPECT_DOUBLE_EQ(panel.crickBottom - panel.crickTop, room);
    EXPECT_GE(panel.axisY - panel.watsonTop, room);
    EXPECT_DOUBLE_EQ(panel.curveBottom - panel.curveTop, curveHeight);
    EXPECT_LT(panel.crickBottom, panel.legendY);
    EXPECT_LT(panel.legendY, panel.curveTop);
    EXPECT_GT(panel.top + panel.height, panel.curveBottom);
    for (std::uint32_t lane = 0; lane < std::max(1u, lanes); ++lane) {
      // Each arrow lies in its strand's room, the lanes of a strand one above another.
      const double watson = ArrowTop(panel, true, lane);
      const double crick = ArrowTop(panel, false, lane);
      EXPECT_GE(watson, panel.watsonTop);
      EXPECT_LE(watson + arrowHeight, panel.axisY - 2);
      EXPECT_GE(crick, panel.axisY + 2);
      EXPECT_LE(crick + arrowHeight, panel.crickBottom);
      // Lanes are counted outwards from the axis: a higher lane moves up for Watson and down for
      // Crick. The lane after the last is used here just to measure the spacing.
      EXPECT_DOUBLE_EQ(ArrowTop(panel, true, lane + 1), watson - laneHeight);
      EXPECT_DOUBLE_EQ(ArrowTop(panel, false, lane + 1), crick + laneHeight);
    }
  }
}

TEST(ArrowOutline, PointsAlongTheStrandWithAHeadThatFits) {
  struct Case {
    const char* name;
    double left, right;
    bool watson;
    std::vector<PointType> points;
  };
  // The head is 7 long, or half the width if that is less: 40 - 7 = 33 for the wide arrow, 16 - 3
  // = 13 for the one 6 wide. Points start at the tail's upper corner, so the Crick arrow lists its
  // right end first.
  const Case cases[] = {
      {"Watson", 10, 40, true, {{10, 0}, {33, 0}, {40, 5.5}, {33, 11}, {10, 11}}},
      {"Crick", 10, 40, false, {{40, 0}, {17, 0}, {10, 5.5}, {17, 11}, {40, 11}}},
      {"short: half the width is head",
       10,
       16,
       true,
       {{10, 0}, {13, 0}, {16, 5.5}, {13, 11}, {10, 11}}},
      {"too thin for a head", 10, 12.5, false, {{10, 0}, {12.5, 0}, {12.5, 11}, {10, 11}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArrowOutline(c.left, c.right, 0, c.watson), c.points);
  }
}

TEST(CurveSampleCounts, SamplesEvenlyUpToTheRecordsLength) {
  EXPECT_EQ(CurveSampleCounts(0), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(CurveSampleCounts(4), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  for (const std::uint64_t length : {999u, 1000u, 2500u, 10'000'000u}) {
    SCOPED_TRACE(length);
    const std::vector<std::uint64_t> at = CurveSampleCounts(length);
    ASSERT_EQ(at.size(), std::min<std::uint64_t>(length, maxCurveSteps) + 1);
    EXPECT_EQ(at.back(), length);
    // Whole-number division gives the smaller of the two step sizes allowed. If 2500 bases were
    // split into 1000 steps, each would be 2 or 3 long.
    const std::uint64_t even = length / (at.size() - 1);
    for (std::size_t k = 1; k < at.size(); ++k) {
      EXPECT_GE(at[k] - at[k - 1], even);
      // The positions are unsigned, so a sequence that ran backwards would wrap to a huge
      // difference and fail this bound.
      EXPECT_LE(at[k] - at[k - 1], even + 1);
    }
  }
}

TEST(SampleZCurve, CountsEachBaseOnceAndNothingElse) {
  // a (+1 +1 +1), c (-1 +1 -1), g (+1 -1 -1), t (-1 -1 +1); n, r and the like add nothing.
  for (const std::string_view bases : {"aaacgnrt", "AAACGNRT"}) {
    SCOPED_TRACE(bases);
    const ZCurveSamplesType curve = SampleZCurve(bases);
    // Eight bases give nine samples, because the curve includes the point before the first base.
    // The three value lists are x, y and z, and both letter cases must give the same curve.
    EXPECT_EQ(curve.at, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(curve.values[0], (std::vector<std::int64_t>{0, 1, 2, 3, 2, 3, 3, 3, 2}));
    EXPECT_EQ(curve.values[1], (std::vector<std::int64_t>{0, 1, 2, 3, 4, 3, 3, 3, 2}));
    EXPECT_EQ(curve.values[2], (std::vector<std::int64_t>{0, 1, 2, 3, 2, 1, 1, 1, 2}));
  }
}

TEST(CurveY, ScalesEachLineToTheCurveBox) {
  const PanelLayoutType panel = PanelLayout(0, 1, 1);
  // Low values lie at the bottom because y grows downwards, and 3 pixels are kept free at both
  // edges. The flat line in the last check has no range to divide by and goes to the middle.
  EXPECT_DOUBLE_EQ(CurveY(panel, -50, -50, 150), panel.curveBottom - 3);
  EXPECT_DOUBLE_EQ(CurveY(panel, 150, -50, 150), panel.curveTop + 3);
  EXPECT_DOUBLE_EQ(CurveY(panel, 50, -50, 150), (panel.curveTop + panel.curveBottom) / 2);
  EXPECT_DOUBLE_EQ(CurveY(panel, 7, 7, 7), (panel.curveTop + panel.curveBottom) / 2);
}

TEST(SpreadLabels, PushesMeetingLabelsApartAndKeepsThemInTheBox) {
  struct Case {
    const char* name;
    std::array<double, 3> ends;
    std::array<double, 3> labels;
  };
  // Labels need 11 pixels between them and come back in input order. Ends 195, 198 and 200 would
  // first spread to 195, 206 and 217; the lowest may sit no further down than 204 for a box ending
  // at 200, so all three move up by 13 to 182, 193 and 204.
  const Case cases[] = {
      {"apart", {120, 100, 140}, {120, 100, 140}},
      {"meeting", {105, 100, 102}, {122, 100, 111}},
      {"pushed below the box", {200, 198, 195}, {204, 193, 182}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpreadLabels(c.ends, 200), c.labels);
  }
}

TEST(ScoreColour, RunsAlongTheScaleBetweenItsStops) {
  struct Case {
    double fraction, shade;
    const char* colour;
  };
  // Fractions outside 0..1 take the colour of the nearer end. The shade multiplies each channel
  // and rounds: 0.6 turns 44, 01, 54 (68, 1, 84) into 41, 1 and 50, which is #290132.
  const Case cases[] = {
      {0.0, 1.0, "#440154"}, {1.0, 1.0, "#fde725"},    {-3.0, 1.0, "#440154"},
      {7.0, 1.0, "#fde725"}, {0.0625, 1.0, "#461566"}, {0.5, 1.0, "#26828e"},
      {0.0, 0.6, "#290132"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(ScoreColour(c.fraction, c.shade), c.colour);
  }
}

TEST(ScoreFraction, PlacesScoresOnTheRangeOfTheGenesDrawn) {
  ScoreRangeType range;
  // The range grows one score at a time, and Widened returns a new value, so the result has to be
  // assigned back. Here -1.5..2.5 spans 4, which puts 1.5 at 3 / 4 = 0.75.
  for (const double zIndex : {0.5, -1.5, 2.5}) range = Widened(range, zIndex);
  EXPECT_TRUE(range.any);
  EXPECT_DOUBLE_EQ(range.lowest, -1.5);
  EXPECT_DOUBLE_EQ(range.highest, 2.5);
  EXPECT_DOUBLE_EQ(ScoreFraction(-1.5, range), 0.0);
  EXPECT_DOUBLE_EQ(ScoreFraction(1.5, range), 0.75);
  // One score for every gene: the middle of the scale.
  EXPECT_DOUBLE_EQ(ScoreFraction(3.0, Widened({}, 3.0)), 0.5);
}

TEST(SvgText, WritesNumbersForReading) {
  struct Case {
    std::string text;
    std::string_view expected;
  };
  // Numbers meant for reading carry the sign U+2212, while coordinates need the ASCII hyphen that
  // SVG can parse. Its literal is split from the digits because a hex escape would swallow them.
  // INT64_MIN has no positive counterpart in its type, so its magnitude needs separate care. The
  // tie 2.25 is expected as 2.3, where printf's usual rounding to even would give 2.2.
  const Case cases[] = {
      {Grouped(0), "0"},
      {Grouped(999), "999"},
      {Grouped(48'502), "48,502"},
      {Grouped(1'234'567), "1,234,567"},
      {SignedGrouped(-1'234),
       "\xE2\x88\x92"
       "1,234"},
      {SignedGrouped(INT64_MIN),
       "\xE2\x88\x92"
       "9,223,372,036,854,775,808"},
      {ScoreLabel(-0.5),
       "\xE2\x88\x92"
       "0.500"},
      {ScoreLabel(1.25), "1.250"},
      {Px(12.345), "12.3"},
      {Px(-0.04), "0.0"},
      {Px(-0.06), "-0.1"},
      {TickLabel(0, 1'000'000), "0"},
      {TickLabel(2'000'000, 1'000'000), "2 Mb"},
      {TickLabel(45'000, 5'000), "45 kb"},
      {TickLabel(1'500, 500), "1.5 kb"},
      {TickLabel(20, 2), "20 bp"},
      {LineAttributes(1, 2.25, 3, 4), " x1=\"1.0\" y1=\"2.3\" x2=\"3.0\" y2=\"4.0\""},
      {BoxAttributes(84, 0, 1076, 11), " x=\"84.0\" y=\"0.0\" width=\"1076.0\" height=\"11.0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.text, c.expected);
  }
}

TEST(ShortenedText, CutsCharactersNotBytes) {
  const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";  // three characters, six bytes
  EXPECT_EQ(ShortenedText(accents, 3), accents);
  EXPECT_EQ(ShortenedText(accents, 2), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
  // The limit counts the characters kept, and the ellipsis comes on top: a limit of 4 gives five
  // characters. Text that just fits is returned without one.
  EXPECT_EQ(ShortenedText("abcdef", 4), "abcd\xE2\x80\xA6");
  EXPECT_EQ(ShortenedText("", 4), "");
}

// A real genome read as a run reads it, with the reference genes of its annotation.
TEST(OutGenomeMap, DrawsLambdaWithItsReferenceGenes) {
  const std::string fasta = std::string(TEST_DATA_DIR) + "/genomes/lambda.fna";
  std::string genome;
  std::vector<RecordType> records;
  {
    CoutCapture quiet;
    // The string must have its full length before ReadSeq fills it, so the length is taken in a
    // first pass over the file. The enclosing block ends this capture before WriteMap starts its
    // own.
    genome.assign(CheckSeqLen(fasta, genomeFileMode), '\0');
    ReadSeq(fasta, genome, &records, genomeFileMode);
  }
  std::ifstream table(std::string(TEST_DATA_DIR) + "/genomes/lambda.cds.tsv");
  std::string line;
  // Drops the table's heading row, which would otherwise be parsed as a gene.
  std::getline(table, line);
  std::vector<OrfType> genes;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    OrfType gene;
    std::string strand;
    fields >> gene.start >> gene.end >> strand;
    gene.strand = strand == "+" ? 'd' : 'c';
    // Any spread of scores will do: longer genes score higher here.
    gene.zIndex = GeneLength(gene) / 1000.0;
    genes.push_back(gene);
  }
  // If the table could not be opened, the loop above would simply add no genes. The fixed count
  // turns that into a failure instead of a test of an empty map.
  ASSERT_EQ(genes.size(), 73u);
  const MapType map = WriteMap(genes, genome, records);
  ExpectValidPicture(map);
  // The identifier is compared as read, which works because this name holds nothing the map would
  // have to escape.
  EXPECT_EQ(PanelNames(map.svg), (std::vector<std::string>{records[0].identifier}));
  EXPECT_EQ(Elements(map.svg, "<g class=\"gene\"", "</g>").size(), genes.size());
}

}  // namespace
}  // namespace halvex
