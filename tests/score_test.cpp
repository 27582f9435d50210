/*
 * Checks the scoring arithmetic from a base sequence to the final gene list, often by exact
 * comparison of doubles, so that a changed order of operations or rounding shows up. XyzValue
 * turns a sequence into 33 components, MakeSeedVector takes such a vector from an ORF or a seed
 * file, and SeedLengthTest judges the seed's length by it. ScoreCandidates then measures
 * candidates against the seed vector, and FinalLengthTest drops genes whose index is too low for
 * their length. The seed and candidate tests share the watson and crick strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "orf/candidate_table.h"
#include "score/z_curve.h"
#include "score/z_index.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;
using testing_support::FreshDirectory;
using testing_support::WriteFile;

ZCurveType Xyz(std::string_view sequence) {
  ZCurveType values;
  values.fill(99.0);  // every component must be written
  XyzValue(sequence, values);
  return values;
}

// Components from index first on, as a vector for whole-block comparison.
std::vector<double> Part(const ZCurveType& values, std::size_t first, std::size_t count) {
  return {values.begin() + static_cast<std::ptrdiff_t>(first),
          values.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

using Block = std::vector<double>;

// The first nine components are x, y, z of codon positions 1, 2 and 3 in turn. Here a gives 1, 1,
// 1, then t gives -1, -1, 1 and g gives 1, -1, -1.
TEST(XyzValue, AtgGivesTheWorkedVector) {
  const ZCurveType values = Xyz("atg");
  EXPECT_EQ(Part(values, 0, 9), (Block{1, 1, 1, -1, -1, 1, 1, -1, -1}));
  // Components 9 to 20 cover the pairs of codon positions 1-2 and 21 to 32 those of positions 2-3,
  // three per first base in the order a, g, c, t. A first base that does not occur leaves zeros.
  EXPECT_EQ(Part(values, 9, 12), (Block{-1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Part(values, 21, 12), (Block{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1}));
}

TEST(XyzValue, AtgaaataaGivesTheWorkedVector) {
  const ZCurveType values = Xyz("atgaaataa");
  // Position 1 reads a, a, t, so x = 2 * 2/3 - 1 = 1/3 and z = 2 * (2/3 + 1/3) - 1 = 1. The
  // constants divide before they add, because the exact comparison would notice another rounding.
  const double third = 2 * (0.0 / 3.0 + 2.0 / 3.0) - 1;
  const double one = 2 * (1.0 / 3.0 + 2.0 / 3.0) - 1;
  EXPECT_EQ(Part(values, 0, 9), (Block{third, third, one, third, third, one, one, third, third}));
  EXPECT_NEAR(values[0], 1.0 / 3.0, 1e-15);
  EXPECT_EQ(Part(values, 9, 12), (Block{0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(Part(values, 21, 12), (Block{1, 1, 1, 0, 0, 0, 0, 0, 0, 1, -1, -1}));
}

TEST(XyzValue, KeepsTheOperationOrder) {
  // Length 11: e = 11/3, and g/e + a/e rounds differently from (g + a)/e.
  const ZCurveType codon = Xyz("gttattattct");
  // Position 1 holds g, a, a, c, so the value is 2 * (3/11 + 6/11) - 1 = 7/11, and the last digit
  // depends on the order of operations.
  EXPECT_EQ(codon[0], 0.6363636363636367);
  // First base a in phase 0 followed by g, c, t, t, t: ((A + G) - C) - T, not (A + G) - (C + T).
  const ZCurveType pairs = Xyz("agcaccatcatcat");
  EXPECT_EQ(pairs[9], -0.6);
  EXPECT_NE(pairs[9], (0.0 + 0.2) - (0.2 + 0.6));
}

TEST(XyzValue, SeedLettersCountInLengthAndPairsOnly) {
  // n, r and y: not counted at the codon positions, but e is 6 / 3; in pairs r is g, n and y c.
  const ZCurveType values = Xyz("atgnry");
  EXPECT_EQ(Part(values, 0, 9), (Block{0, 0, 0, -1, -1, 0, 0, -1, -1}));
  // Phase 0: a-t and n-r (c-g). Phase 1: t-g and r-y (g-c).
  EXPECT_EQ(Part(values, 9, 12), (Block{-1, -1, 1, 0, 0, 0, 1, -1, -1, 0, 0, 0}));
  EXPECT_EQ(Part(values, 21, 12), (Block{0, 0, 0, -1, 1, -1, 0, 0, 0, 1, -1, -1}));
}

TEST(XyzValue, CodonPositionsIgnoreCase) { EXPECT_EQ(Xyz("ATGAAATAA"), Xyz("atgaaataa")); }

TEST(XyzValue, ShortSeeds) {
  struct Case {
    const char* name;
    const char* sequence;
    Block codons;
    Block phase0;
  };
  const Block none(12, 0.0);
  // The divisor is length / 3 even below one codon. For one base it is 1/3, so a counts 3 and
  // gives 2 * 3 - 1 = 5, while a position without bases gives -1. For two bases a counts 1.5 and
  // gives 2.
  const Case cases[] = {
      {"one base", "a", {5, 5, 5, -1, -1, -1, -1, -1, -1}, none},
      {"two bases", "at", {2, 2, 2, -1, -1, 2, -1, -1, -1}, {-1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZCurveType values = Xyz(c.sequence);
    EXPECT_EQ(Part(values, 0, 9), c.codons);
    EXPECT_EQ(Part(values, 9, 12), c.phase0);
    EXPECT_EQ(Part(values, 21, 12), none);
  }
}

// Watson and Crick strands of one genome, normalised.
const std::string watson = "ccatgaaagggtaacccttattttcatcc";
const std::string crick = "ggatgaaaataagggttaccctttcatgg";

TEST(MakeSeedVector, ReadsTheSeedOrfOnItsStrand) {
  struct Case {
    const char* name;
    OrfType seed;
    const char* bases;
  };
  // Crick ORFs carry Watson coordinates counted from 1: 19 to 27 is tattttcat on watson, and its
  // reverse complement starts at index 29 - 27 = 2 of crick.
  const Case cases[] = {
      {"watson", {.start = 3, .end = 14, .strand = 'd'}, "atgaaagggtaa"},
      {"crick", {.start = 19, .end = 27, .strand = 'c'}, "atgaaaata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t seedLength = 0;
    EXPECT_EQ(MakeSeedVector(c.seed, seedLength, watson, crick, std::nullopt), Xyz(c.bases));
    EXPECT_EQ(seedLength, std::string_view(c.bases).size());
  }
}

TEST(MakeSeedVector, SeedFileIsUsedAsRead) {
  const std::filesystem::path path = FreshDirectory() / "seed.fa";
  WriteFile(path, ">seed one\nATGNRY\nxa\n");
  const std::string seedPath = path.string();
  std::uint32_t seedLength = 0;
  ZCurveType values;
  {
    CoutCapture capture;
    // The ORF passed here plays no part once a seed path is given; vector and length both come
    // from the file.
    values =
        MakeSeedVector({.start = 1, .end = 6, .strand = 'd'}, seedLength, watson, crick, seedPath);
  }
  // Stored lower case, x as n, and without the Filter pass.
  EXPECT_EQ(values, Xyz("atgnryna"));
  EXPECT_NE(values, Xyz("atgcgcca"));
  EXPECT_EQ(seedLength, 8u);
}

TEST(MakeSeedVector, SeedFileWithoutBasesNowHasChanged) {
  const std::filesystem::path path = FreshDirectory() / "seed.fa";
  // A header without bases ends with the same error as a file that changed between the passes.
  WriteFile(path, ">seed\n");
  const std::string seedPath = path.string();
  std::uint32_t seedLength = 0;
  try {
    MakeSeedVector({.start = 1, .end = 6, .strand = 'd'}, seedLength, watson, crick, seedPath);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "\nERROR!!! The file '" + seedPath + "' changed while it was being read.");
  }
}

// A length must exceed 500 when t is above 0.3 and 210 otherwise. A length equal to its limit
// fails, and t equal to 0.3 takes the lower limit.
TEST(SeedLengthTest, LongerSeedNeededAboveThreshold) {
  struct Case {
    const char* name;
    double s4;
    std::uint32_t seedLength;
    bool passes;
  };
  const Case cases[] = {
      {"t > 0.3, 500", 0.5, 500, false},
      {"t > 0.3, 501", 0.5, 501, true},
      {"t <= 0.3, 210", 0.1, 210, false},
      {"t <= 0.3, 211", 0.1, 211, true},
      {"t = 0.3 exactly, 211", 0.3, 211, true},
      {"t = 0.3 exactly, 210", 0.3, 210, false},
      {"t just above 0.3, 211", std::nextafter(0.3, 1.0), 211, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZCurveType seedVector{};
    seedVector[4] = c.s4;
    seedVector[3] = 0.9;  // neighbours of s4..s6 play no part
    seedVector[7] = 0.9;
    EXPECT_EQ(SeedLengthTest(seedVector, c.seedLength), c.passes);
  }
}

// A length of 300 lies between the two limits, so the result shows which one t selected.
TEST(SeedLengthTest, SubtractsFiveThenSix) {
  ZCurveType seedVector{};
  seedVector[4] = 0.9;
  seedVector[5] = 0.2;
  seedVector[6] = 0.3;  // t = 0.4
  EXPECT_FALSE(SeedLengthTest(seedVector, 300));
  seedVector[6] = 0.5;  // t = 0.2
  EXPECT_TRUE(SeedLengthTest(seedVector, 300));
}

// The distance as the scoring takes it: component order, from 0.0.
double Distance(const ZCurveType& v, const ZCurveType& s) {
  double d2 = 0.0;
  for (std::size_t j = 0; j < zCurveSize; ++j) d2 += (v[j] - s[j]) * (v[j] - s[j]);
  return d2;
}

TEST(ScoreCandidates, AcceptsUpToDistanceED) {
  std::vector<OrfType> table = {
      {.orfNo = 4, .start = 3, .end = 14, .strand = 'd'},
      {.orfNo = 1, .start = 4, .end = 12, .strand = 'c', .frame = 1},
      {.orfNo = 2, .start = 19, .end = 27, .strand = 'c'},
  };
  const ZCurveType seedVector = Xyz("atgaaagggtaa");
  // This distance is passed as the limit below, which puts the third candidate exactly on the
  // border. The first candidate is the seed sequence itself, at distance 0.
  const double d2 = Distance(Xyz("atgaaaata"), seedVector);
  const double farther = Distance(Xyz("accctttca"), seedVector);
  ASSERT_GT(farther, d2);
  const std::vector<OrfType> accepted = ScoreCandidates(table, watson, crick, seedVector, d2);
  // The index is (limit - distance) / (2 * limit): 0.5 at distance 0, 0 at the limit, negative
  // beyond. Rejected candidates get theirs in the table too, while accepted ones are returned
  // separately in table order.
  EXPECT_EQ(table[0].zIndex, 0.5);
  EXPECT_EQ(table[1].zIndex, (d2 - farther) / (d2 + d2));
  EXPECT_EQ(table[2].zIndex, 0.0);
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_EQ(accepted[0].orfNo, 4u);
  EXPECT_EQ(accepted[1].orfNo, 2u);
  EXPECT_EQ(accepted[1].strand, 'c');
  EXPECT_EQ(accepted[1].start, 19u);
  EXPECT_EQ(accepted[1].zIndex, 0.0);
}

TEST(ScoreCandidates, RejectsJustAboveED) {
  std::vector<OrfType> table = {{.orfNo = 1, .start = 19, .end = 27, .strand = 'c'}};
  const ZCurveType seedVector = Xyz("atgaaagggtaa");
  const double d2 = Distance(Xyz("atgaaaata"), seedVector);
  EXPECT_TRUE(ScoreCandidates(table, watson, crick, seedVector, std::nextafter(d2, 0.0)).empty());
  EXPECT_LT(table[0].zIndex, 0.0);
}

TEST(ScoreCandidates, EmptyTableAcceptsNothing) {
  std::vector<OrfType> table;
  EXPECT_TRUE(ScoreCandidates(table, watson, crick, Xyz("atg"), 6.9).empty());
}

OrfType Gene(std::uint32_t length, double zIndex) {
  return {.start = 1, .end = length, .zIndex = zIndex};
}

TEST(FinalLengthTest, LengthScaleFollowsGcClass) {
  struct Case {
    const char* name;
    double gcFraction;
    double lengthScale;
  };
  // A gene needs an index of at least 0.6 * exp(-length / scale). For 90 bases that is about 0.255
  // with scale 105, 0.274 with 115 and 0.329 with 150.
  const Case cases[] = {
      {"low", 0.30, 105},    {"0.42 is low", 0.42, 105},
      {"middle", 0.50, 115}, {"0.56 is middle", 0.56, 115},
      {"high", 0.60, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly at the threshold stays; the next double below is dropped.
    const double threshold = 0.6 * std::exp(-90.0 / c.lengthScale);
    std::vector<OrfType> table = {Gene(90, threshold), Gene(90, std::nextafter(threshold, 0.0))};
    table[0].orfNo = 1;
    table[1].orfNo = 2;
    EXPECT_EQ(FinalLengthTest(table, c.gcFraction), 1u);
    EXPECT_EQ(table[0].orfNo, 1u);
  }
}

TEST(FinalLengthTest, CompactsInOrder) {
  std::vector<OrfType> table = {
      {.orfNo = 1, .start = 1, .end = 90, .zIndex = 0.20},     // needs 0.25
      {.orfNo = 2, .start = 100, .end = 249, .zIndex = 0.15},  // needs 0.14
      {.orfNo = 3, .start = 300, .end = 389, .zIndex = 0.30},
      {.orfNo = 4, .start = 400, .end = 699, .zIndex = 0.02},  // needs 0.03
      {.orfNo = 5, .start = 800, .end = 1399, .zIndex = 0.01, .overlapSign = 't'},
  };
  // Genes 1 and 4 fall short, so 2, 3 and 5 move to the front and the result tells how many
  // entries count. Gene 5 has 600 bases and needs only about 0.002.
  EXPECT_EQ(FinalLengthTest(table, 0.40), 3u);
  EXPECT_EQ(table[0].orfNo, 2u);
  EXPECT_EQ(table[1].orfNo, 3u);
  EXPECT_EQ(table[2].orfNo, 5u);
  // Gene 5 came in with 't' and still leaves with 'f'.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(table[k].overlapSign, 'f');
}

TEST(FinalLengthTest, NoGenesGivesZero) { EXPECT_EQ(FinalLengthTest({}, 0.5), 0u); }

}  // namespace
}  // namespace halvex
