/*
 * Checks the start-site code from the bottom up: the cumulative curve, the line fitted to it, the
 * candidate starts found in a gene, the choice between them, and finally the rewriting of a gene
 * table. Each later stage relies on the earlier ones, so a wrong curve or slope also shows up in
 * the relocation tests. The sequences are mostly weak bases (a, t) with a few strong ones (g, c)
 * placed to steer the slopes. Gene positions are 1-based and inclusive on the strand being read,
 * while the curve functions take 0-based indexes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "start/start_sites.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::ReverseComplement;

// Start type 1 accepts only atg; stop type 3 ends a search at taa and at tga, as the stop codon
// cases below show.
const CodonsInUseType atgOnly = CodonsInUse(1, 3);

// length bases of fill with the given codons written at their 1-based positions.
std::string Strand(std::size_t length, char fill,
                   const std::vector<std::pair<std::uint32_t, std::string_view>>& codons) {
  // Entries are applied in order, so a later one overwrites an earlier one where they overlap.
  // Positions start at 1: a 0 would wrap around and make replace throw. An entry running past the
  // end lengthens the strand.
  std::string strand(length, fill);
  for (const auto& [position, codon] : codons) strand.replace(position - 1, codon.size(), codon);
  return strand;
}

std::vector<std::uint32_t> Positions(const std::vector<geneStartType>& candidates) {
  std::vector<std::uint32_t> positions;
  for (const geneStartType& candidate : candidates) positions.push_back(candidate.position);
  return positions;
}

// Gives the expected slope for a window by running the z curve over all of it with phase 0 and
// fitting a line. The window must not be empty, because size minus one would wrap around.
double WindowSlope(std::string_view window) {
  std::vector<std::int32_t> values(window.size());
  CumulativeCurve(window, 0, static_cast<std::uint32_t>(window.size() - 1), values, 'z', 0);
  return LineFit(values);
}

TEST(CumulativeCurve, CountsEachComponent) {
  struct Case {
    const char* name;
    std::string_view sequence;
    char component;
    std::vector<std::int32_t> values;
  };
  // Each value is a running sum of +1 or -1 per base. For z over acgt the steps are +1, -1, -1,
  // +1, giving 1, 0, -1, 0; the n adds nothing, so the last value repeats.
  const Case cases[] = {
      {"x: purines up", "acgtn", 'x', {1, 0, 1, 0, 0}},
      {"y: amino up", "acgtn", 'y', {1, 2, 1, 0, 0}},
      {"z: weak up", "acgtn", 'z', {1, 0, -1, 0, 0}},
      {"upper-case component", "acgtn", 'Z', {1, 0, -1, 0, 0}},
      {"upper-case bases", "ACGTN", 'z', {1, 0, -1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 99 filler is a value no case expects, so an element left unwritten fails the comparison.
    std::vector<std::int32_t> values(c.values.size(), 99);
    CumulativeCurve(c.sequence, 0, 4, values, c.component, 0);
    EXPECT_EQ(values, c.values);
  }
}

TEST(CumulativeCurve, PhaseTakesEveryThirdBase) {
  struct Case {
    int phase;
    std::vector<std::int32_t> values;
  };
  // Phase 1 reads a, t, g, c; phase 2 c, a, t, g; phase 3 g, c, a, t.
  const Case cases[] = {
      {1, {1, 2, 1, 0}},
      {2, {-1, 0, 1, 0}},
      {3, {-1, -2, -1, 0}},
  };
  // Phase p starts at the p-th base and steps by three, so 12 bases fill only 4 values. Phase 2
  // reads c, a, t, g: -1, then 0, 1, 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    std::vector<std::int32_t> values(4, 99);
    CumulativeCurve("acgtacgtacgt", 0, 11, values, 'z', c.phase);
    EXPECT_EQ(values, c.values);
  }
}

TEST(CumulativeCurve, StartsAtFrom) {
  std::vector<std::int32_t> values(3, 99);
  // Both the first and last index are included, and the output begins at element 0 rather than at
  // the index of the first base. The four g before index 4 must not count, otherwise the curve
  // would begin at -3.
  CumulativeCurve("ggggaat", 4, 6, values, 'z', 0);
  EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, 3}));
}

TEST(CumulativeCurve, LeavesValuesAloneWhenNothingToDo) {
  std::vector<std::int32_t> values(3, 7);
  // Two inputs leave the output untouched: a range whose start lies after its end, and a component
  // letter that is not known. The 7s would be overwritten by either call if it did any work.
  CumulativeCurve("aaaa", 3, 2, values, 'z', 0);
  EXPECT_EQ(values, (std::vector<std::int32_t>{7, 7, 7}));
  CumulativeCurve("aaaa", 0, 2, values, 'q', 0);
  EXPECT_EQ(values, (std::vector<std::int32_t>{7, 7, 7}));
}

TEST(LineFit, SlopeOfWeakAndStrongWindows) {
  // A window of only weak bases climbs 1, 2, ... 57, a perfect line of slope 1, and one of only
  // strong bases falls the same way. Mixing a with t, or g with c, must change nothing.
  EXPECT_EQ(WindowSlope(std::string(57, 'a')), 1.0);
  EXPECT_EQ(WindowSlope(Strand(57, 't', {{1, "atatat"}})), 1.0);
  EXPECT_EQ(WindowSlope(std::string(57, 'g')), -1.0);
  EXPECT_EQ(WindowSlope(Strand(57, 'c', {{10, "gcgcgc"}})), -1.0);
}

TEST(LineFit, LeastSquaresSlope) {
  // With x = 0, 1, 2 the means are 1 and 2; the products of the deviations sum to 1 and the
  // squared x deviations to 2, hence 0.5.
  EXPECT_EQ(LineFit(std::vector<std::int32_t>{1, 3, 2}), 0.5);
  EXPECT_EQ(LineFit(std::vector<std::int32_t>{4, 4, 4, 4}), 0.0);
}

TEST(LineFit, FewerThanTwoValuesIsNotANumber) {
  // One point or none leaves no spread in x to divide by, so callers get NaN rather than a
  // misleading 0.
  EXPECT_TRUE(std::isnan(LineFit(std::vector<std::int32_t>{5})));
  EXPECT_TRUE(std::isnan(LineFit(std::vector<std::int32_t>{})));
}

TEST(FindPossibleStart, SlopeUsesTheWindowAroundTheCodon) {
  const std::uint32_t p = 60;
  // Strong bases just outside the window on both sides catch a window shifted by one.
  const std::string strand = Strand(200, 'a', {{p - 37, "g"}, {p, "atg"}, {p + 21, "c"}});
  const std::vector<geneStartType> candidates = FindPossibleStart(strand, p, p + 89, atgOnly);
  ASSERT_EQ(candidates.size(), 1u);
  // The window is 57 bases long, from 36 before the codon's first base to 20 after it. For p = 60
  // that is bases 24 to 80, which is 0-based offset 23, or p - 37.
  const double expected = WindowSlope(std::string_view(strand).substr(p - 37, 57));
  EXPECT_NE(expected, WindowSlope(std::string_view(strand).substr(p - 38, 57)));
  EXPECT_NE(expected, WindowSlope(std::string_view(strand).substr(p - 36, 57)));
  EXPECT_EQ(candidates[0].slope, expected);
  EXPECT_EQ(candidates[0].position, p);
  EXPECT_EQ(candidates[0].geneEnd, p + 89);
}

TEST(FindPossibleStart, WindowMustFitTheStrand) {
  struct Case {
    const char* name;
    std::uint32_t position;
    std::size_t length;
    bool fits;
  };
  // A window needs bases position - 36 to position + 20. At 38 that is 2 to 58, so 58 bases
  // suffice and 57 do not. At 37 it would begin at base 1, which still counts as not fitting.
  const Case cases[] = {
      {"gene at the first base", 1, 200, false},
      {"window from the first base", 37, 200, false},
      {"window from the second base", 38, 200, true},
      {"window up to the last base", 38, 58, true},
      {"window past the last base", 38, 57, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string strand = Strand(c.length, 'a', {{c.position, "atg"}});
    const auto end = static_cast<std::uint32_t>(c.length);
    const std::vector<geneStartType> candidates =
        FindPossibleStart(strand, c.position, end, atgOnly);
    ASSERT_EQ(candidates.size(), 1u);
    if (c.fits) {
      // The g of the atg is the only strong base in the window, which keeps the slope slightly
      // under 1. A candidate whose window does not fit is still listed, but with slope 0.
      EXPECT_GT(candidates[0].slope, 0.9);
    } else {
      EXPECT_EQ(candidates[0].slope, 0.0);
    }
  }
}

TEST(FindPossibleStart, SearchesTheFirstSeventyPercent) {
  struct Case {
    const char* name;
    std::uint32_t length;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> positions;
  };
  // The limit is 0.7 times the gene length, and an offset equal to it is still searched. In
  // doubles 0.7 * 90 falls just under 63, so offset 63 is dropped, whereas 0.7 * 300 is exactly
  // 210 and offset 210 is kept.
  const Case cases[] = {
      {"90 bases: limit just below 63", 90, {0, 60, 63}, {11, 71}},
      {"300 bases: limit exactly 210", 300, {0, 207, 210, 213}, {11, 218, 221}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string strand(c.length + 20, 'a');
    for (const std::uint32_t offset : c.offsets) strand.replace(10 + offset, 3, "atg");
    EXPECT_EQ(Positions(FindPossibleStart(strand, 11, 10 + c.length, atgOnly)), c.positions);
  }
}

TEST(FindPossibleStart, KeepsAtMostFiftyCandidates) {
  std::string strand;
  for (int i = 0; i < 100; ++i) strand += "atg";
  const std::vector<geneStartType> candidates = FindPossibleStart(strand, 1, 300, atgOnly);
  ASSERT_EQ(candidates.size(), maxStartCandidates);
  // The 70 percent limit alone would admit 71 codons here (offsets 0 to 210), so it is the cap
  // that ends the list. The earliest candidates are kept: the fiftieth starts at 1 + 49 * 3 = 148.
  EXPECT_EQ(candidates.back().position, 148u);
}

TEST(FindPossibleStart, StopCodonInUseEndsTheSearch) {
  struct Case {
    const char* name;
    std::string_view stop;
    std::int32_t stopType;
    std::vector<std::uint32_t> positions;
  };
  const Case cases[] = {
      {"taa", "taa", 3, {1, 7}},
      {"tga", "tga", 3, {1, 7}},
      {"tga read through", "tga", 2, {1, 7, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stop at 10 lies in frame between the second and third atg. When it is in use, the atg at
    // 13 is never reached; stop type 2 does not count tga, so the search goes on.
    const std::string strand = Strand(90, 'a', {{1, "atg"}, {7, "atg"}, {10, c.stop}, {13, "atg"}});
    EXPECT_EQ(Positions(FindPossibleStart(strand, 1, 90, CodonsInUse(1, c.stopType))), c.positions);
  }
}

TEST(FindPossibleStart, StartCodonsInUse) {
  struct Case {
    std::int32_t startType;
    std::vector<std::uint32_t> positions;
  };
  const Case cases[] = {
      {1, {1}},
      {2, {1, 4}},
      {3, {1, 4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startType);
    // Four codons in a row: atg, gtg, ttg, ctg. Each higher start type adds the next one, and ctg
    // at 10 is not accepted by any of the three.
    const std::string strand = Strand(90, 'a', {{1, "atggtgttgctg"}});
    EXPECT_EQ(Positions(FindPossibleStart(strand, 1, 90, CodonsInUse(c.startType, 3))),
              c.positions);
  }
}

TEST(PredictRealStart, LaterCandidateMustGainMoreThanTwoTenths) {
  // In doubles 0.1 + 0.2 lands slightly above 0.3, so the tie must be built by the same addition.
  // The rule has to compare with best + 0.2: subtracting 0.1 from this value rounds to just over
  // 0.2 and would let the tie win.
  const double tie = 0.1 + 0.2;
  const double justAbove = std::nextafter(tie, std::numeric_limits<double>::infinity());
  struct Case {
    const char* name;
    std::vector<double> slopes;
    std::uint32_t chosen;
  };
  // The bar moves with the best slope so far. After 0.5 has beaten 0.0, a later slope must exceed
  // 0.7, so 0.6 loses although it is well above the first candidate, and 0.8 wins.
  const Case cases[] = {
      {"single candidate", {-3.0}, 1},
      {"gain of exactly 0.2 keeps the first", {0.1, tie}, 1},
      {"a gain just above 0.2 wins", {0.1, justAbove}, 2},
      {"compared with the best so far", {0.0, 0.5, 0.6}, 2},
      {"best so far beaten again", {0.0, 0.5, 0.8}, 3},
      {"lower slopes never win", {0.5, 0.2, -1.0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<geneStartType> candidates;
    std::uint32_t position = 1;
    for (const double slope : c.slopes) {
      candidates.push_back({.position = position, .geneEnd = 900, .slope = slope});
      position += 3;
    }
    // Candidates sit at 1, 4, 7, so the chosen ordinal 3 becomes position 7.
    EXPECT_EQ(PredictRealStart(candidates), 1 + 3 * (c.chosen - 1));
  }
}

// Zero cannot be mistaken for a real start, since positions begin at 1.
TEST(PredictRealStart, EmptyListGivesZero) { EXPECT_EQ(PredictRealStart({}), 0u); }

// A gene whose bases read 5' to 3' on its strand are content[start - 1 .. end - 1], placed as
// one record of a genome whose other records hold 100 bases of 'a'.
struct PlacedGeneType {
  std::string watson;
  std::string crick;
  std::vector<RecordType> records;
  OrfType gene;
};

// Builds both strands and the record list around one gene. geneRecord counts from 0 and must be
// below recordCount, otherwise no record receives the content and the gene's coordinates are not
// set.
PlacedGeneType PlaceGene(std::string_view content, std::uint32_t start, std::uint32_t end,
                         char strand, std::size_t recordCount, std::size_t geneRecord) {
  PlacedGeneType placed;
  const auto length = static_cast<std::uint32_t>(content.size());
  for (std::size_t r = 0; r < recordCount; ++r) {
    const auto firstBase = static_cast<std::uint32_t>(placed.watson.size());
    std::string bases(100, 'a');
    if (r == geneRecord) {
      // A Crick gene is stored reverse complemented on Watson, so that the complement of the whole
      // genome, taken below, reads as content again.
      bases = strand == 'd' ? std::string(content) : ReverseComplement(content);
      if (strand == 'd') {
        placed.gene = {.start = firstBase + start, .end = firstBase + end, .strand = 'd'};
      } else {
        // Watson coordinates mirror those on Crick: local position q becomes length + 1 - q, which
        // also swaps the ends. With length 400, the gene 41..340 lands on 61..360.
        placed.gene = {.start = firstBase + length + 1 - end,
                       .end = firstBase + length + 1 - start,
                       .strand = 'c'};
      }
    }
    placed.records.push_back({.identifier = "r" + std::to_string(r + 1),
                              .firstBase = firstBase,
                              .length = static_cast<std::uint32_t>(bases.size())});
    placed.watson += bases;
  }
  placed.crick = ReverseComplement(placed.watson);
  return placed;
}

// The gene as moved to the local start position on its record's slice.
OrfType Moved(const PlacedGeneType& placed, std::size_t geneRecord, std::uint32_t position) {
  OrfType moved = placed.gene;
  const RecordType& record = placed.records[geneRecord];
  if (moved.strand == 'd') {
    moved.start = record.firstBase + position;
  } else {
    // On Crick the gene begins at its higher Watson coordinate, so a new start changes end and
    // leaves start alone.
    moved.end = record.firstBase + record.length + 1 - position;
  }
  return moved;
}

void ExpectSameGene(const OrfType& actual, const OrfType& expected) {
  EXPECT_EQ(actual.start, expected.start);
  EXPECT_EQ(actual.end, expected.end);
  EXPECT_EQ(actual.strand, expected.strand);
}

// The gene 41..340 starts in a strong stretch; the atg at 101 sits in a weak one and wins.
const std::string movingGene =
    Strand(400, 'a', {{1, std::string(40, 'c')}, {41, "atg"}, {101, "atg"}, {338, "taa"}});

TEST(RelocateStartSites, MovesOnlyWithOption) {
  struct Case {
    const char* name;
    char strand;
    bool relocate;
  };
  const Case cases[] = {
      {"Watson, -r", 'd', true},
      {"Watson, no -r", 'd', false},
      {"Crick, -r", 'c', true},
      {"Crick, no -r", 'c', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedGeneType placed = PlaceGene(movingGene, 41, 340, c.strand, 1, 0);
    std::vector<OrfType> table = {placed.gene};
    RelocateStartSites(table, placed.watson, placed.crick, RecordPieces(placed.records), atgOnly,
                       c.relocate);
    ExpectSameGene(table[0], c.relocate ? Moved(placed, 0, 101) : placed.gene);
  }
}

TEST(RelocateStartSites, CrickGeneMovesItsEnd) {
  const PlacedGeneType placed = PlaceGene(movingGene, 41, 340, 'c', 1, 0);
  ASSERT_EQ(placed.gene.start, 61u);
  ASSERT_EQ(placed.gene.end, 360u);
  std::vector<OrfType> table = {placed.gene};
  RelocateStartSites(table, placed.watson, placed.crick, RecordPieces(placed.records), atgOnly,
                     true);
  EXPECT_EQ(table[0].start, 61u);
  // Local start 101 on a 400-base record maps to 300, so the gene shrinks from 61..360 to 61..300.
  EXPECT_EQ(table[0].end, 400u + 1 - 101);
}

TEST(RelocateStartSites, UnbeatenStartStays) {
  // Alike windows around both atg codons: the later one gains nothing.
  const std::string even = Strand(400, 'a', {{41, "atg"}, {101, "atg"}, {338, "taa"}});
  const PlacedGeneType placed = PlaceGene(even, 41, 340, 'd', 1, 0);
  std::vector<OrfType> table = {placed.gene};
  RelocateStartSites(table, placed.watson, placed.crick, RecordPieces(placed.records), atgOnly,
                     true);
  ExpectSameGene(table[0], placed.gene);
}

TEST(RelocateStartSites, KeepsOrderAndCount) {
  // The second gene (other frame, ended at once by the tga at 102) stays at 96, so the first
  // one's new start passes it; the table is not sorted again.
  const std::string watson = Strand(
      400, 'a', {{1, std::string(40, 'c')}, {41, "atg"}, {96, "atg"}, {101, "atg"}, {338, "taa"}});
  const std::vector<RecordType> records = {{.identifier = "r1", .firstBase = 0, .length = 400}};
  // Frame matters here: from 96 the codons read atg, aaa, tga, which leaves the second gene a
  // single candidate. The first gene, in the frame of 41, steps over both and reaches the atg at
  // 101.
  std::vector<OrfType> table = {{.orfNo = 1, .start = 41, .end = 340, .strand = 'd'},
                                {.orfNo = 2, .start = 96, .end = 155, .strand = 'd'}};
  RelocateStartSites(table, watson, ReverseComplement(watson), RecordPieces(records), atgOnly,
                     true);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].orfNo, 1u);
  EXPECT_EQ(table[0].start, 101u);
  EXPECT_EQ(table[1].start, 96u);
}

TEST(RelocateStartSites, KeepsTheWindowInsideTheRecord) {
  // Alike windows at 37 and 97: only a window rule local to the record tells them apart, as the
  // window of the record's base 37 begins at its first base.
  const std::string fromRecordStart = Strand(360, 'a', {{37, "atg"}, {97, "atg"}, {334, "taa"}});
  // A 60-base gene at the record's end: the window of the atg at 79 would reach 3 bases beyond.
  const std::string atRecordEnd = Strand(96, 'a', {{37, "atg"}, {79, "atg"}, {94, "taa"}});
  struct Case {
    const char* name;
    const std::string& content;
    std::uint32_t start;
    std::uint32_t end;
    char strand;
    std::size_t geneRecord;
    std::uint32_t chosen;
  };
  // In the first four cases the start at 37 gets slope 0 and loses to 97. Judged on the whole
  // strand, some of these windows would fit and tie, leaving the gene in place. In the last two,
  // both windows fail to fit, so 0 against 0 keeps 37; borrowing bases from the neighbouring
  // record would let 79 win.
  const Case cases[] = {
      {"first record, Watson", fromRecordStart, 37, 336, 'd', 0, 97},
      {"first record, Crick", fromRecordStart, 37, 336, 'c', 0, 97},
      {"second record, Watson", fromRecordStart, 37, 336, 'd', 1, 97},
      {"second record, Crick", fromRecordStart, 37, 336, 'c', 1, 97},
      {"window into the next record, Watson", atRecordEnd, 37, 96, 'd', 0, 37},
      {"window into the next record, Crick", atRecordEnd, 37, 96, 'c', 1, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacedGeneType placed = PlaceGene(c.content, c.start, c.end, c.strand, 2, c.geneRecord);
    std::vector<OrfType> table = {placed.gene};
    RelocateStartSites(table, placed.watson, placed.crick, RecordPieces(placed.records), atgOnly,
                       true);
    ExpectSameGene(table[0], Moved(placed, c.geneRecord, c.chosen));
  }
}

}  // namespace
}  // namespace halvex
