/*
 * Checks how overlapping gene candidates are thinned out by threshold rows, and that each GC class
 * selects the right rows. The threshold tests pin the tables by size, sums, end rows, sort order
 * and class bounds. The rest build small coordinate-ordered tables and drive them through three
 * layers: one marking pass, which sets overlapSign to 't'; passes repeated with removal until a
 * row has nothing left to mark; and a whole set of rows applied in turn. Pairwise rules (One)
 * weigh two neighbours, three-way rules (Two) weigh the middle of three. Survivors are read from
 * the front of the table, using the returned count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "orf/candidate_table.h"
#include "overlap/overlap_rules.h"
#include "overlap/threshold_sets.h"

namespace halvex {
namespace {

// Sets just the fields the rules are tested on. The mark stays at the record's default, which the
// tests expect to be 'f', so a test that needs a stale mark writes it after building the table.
// Lengths throughout are end minus start: 100 to 1000 counts as 900, not 901.
OrfType Gene(std::uint32_t orfNo, std::uint32_t start, std::uint32_t end, double zIndex) {
  return {.orfNo = orfNo, .start = start, .end = end, .zIndex = zIndex};
}

// The orfNo of the first count records, in table order.
std::vector<std::uint32_t> Numbers(const std::vector<OrfType>& table, std::uint32_t count) {
  // Reads only the first count records, because that count, not the vector's own size, says how
  // many survivors there are. The caller must pass a count no larger than the table.
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t i = 0; i < count; ++i) numbers.push_back(table[i].orfNo);
  return numbers;
}

// Walks the entire table, unlike Numbers, so it suits marking passes, which leave every record in
// its place, and calls that remove nothing.
std::vector<char> Signs(const std::vector<OrfType>& table) {
  std::vector<char> signs;
  for (const OrfType& record : table) signs.push_back(record.overlapSign);
  return signs;
}

// Survivors must come back with 'f', since a leftover 't' would make a later marking pass skip
// their pairs.
void ExpectAllUnmarked(const std::vector<OrfType>& table, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(table[i].overlapSign, 'f') << "record " << i;
}

// Values have at most two decimals, so hundredths sum exactly.
std::int64_t Hundredths(double value) { return std::llround(value * 100.0); }

// A GC fraction inside each class, A to F.
constexpr double gcInClass[] = {0.30, 0.52, 0.57, 0.62, 0.67, 0.80};

// The letter must lie between 'A' and 'F', as it indexes gcInClass directly: 'C' gives index 2,
// hence 0.57. The span outlives the temporary it is taken from because it only points at the
// stored rows, as the test of the class bounds confirms by address.
std::span<const OverlapThresholdType> Pairwise(char gcClass) {
  return SelectThresholdSets(gcInClass[gcClass - 'A']).pairwise;
}

std::span<const OverlapThresholdType> ThreeWay(char gcClass) {
  return SelectThresholdSets(gcInClass[gcClass - 'A']).threeWay;
}

// The plain sums miss a swap of two rows, which is what the weighted sums are for. In thresTwoB
// the four fractions 1.0, 1.0, 0.9, 0.9 add up to 380 and weigh 100 + 200 + 270 + 360 = 930; with
// the middle two swapped the sum is still 380 but the weight becomes 920. Any deliberate edit to a
// table needs its figures here recomputed.
TEST(SelectThresholdSets, SetsMatchTheirChecksums) {
  // Column sums in hundredths, then the same weighted by 1-based row number, so that a
  // mistyped value, a lost row or two swapped rows all change some figure.
  struct Case {
    const char* name;
    std::span<const OverlapThresholdType> set;
    std::size_t rows;
    std::int64_t fractionSum, ratioSum, marginSum;
    std::int64_t fractionWeighted, ratioWeighted, marginWeighted;
  };
  const Case cases[] = {
      {"thresOneA", Pairwise('A'), 22, 1210, 3790, 6, 10080, 53580, 791},
      {"thresTwoA", ThreeWay('A'), 8, 560, 1380, 64, 1960, 7130, 454},
      {"thresOneB", Pairwise('B'), 22, 1280, 3790, 22, 11080, 55340, 848},
      {"thresTwoB", ThreeWay('B'), 4, 380, 500, 2, 930, 1200, 6},
      {"thresOneC", Pairwise('C'), 41, 2610, 11050, 129, 42910, 239470, 5443},
      {"thresTwoC", ThreeWay('C'), 6, 540, 750, 30, 1810, 2550, 114},
      {"thresOneD", Pairwise('D'), 37, 2250, 8900, 131, 32570, 164460, 3401},
      {"thresTwoD", ThreeWay('D'), 6, 540, 750, 30, 1810, 2550, 114},
      {"thresOneE", Pairwise('E'), 37, 2250, 8900, 221, 32570, 164460, 6233},
      {"thresTwoE", ThreeWay('E'), 6, 540, 750, 60, 1810, 2550, 222},
      {"thresOneF", Pairwise('F'), 38, 2350, 9070, 361, 34920, 165870, 9813},
      {"thresTwoF", ThreeWay('F'), 9, 810, 1650, 81, 3870, 7650, 453},
  };
  for (const Case& c : cases) {
    // All cases run through the same assertions, so the trace is what tells which set failed.
    SCOPED_TRACE(c.name);
    // ASSERT rather than EXPECT: with a wrong row count the sums below would only add noise, so
    // the test ends here.
    ASSERT_EQ(c.set.size(), c.rows);
    std::int64_t sums[3] = {};
    std::int64_t weighted[3] = {};
    for (std::size_t i = 0; i < c.set.size(); ++i) {
      // Hundredths rounds instead of truncating, because a product such as 0.29 * 100 falls just
      // under 29 in double and would be cut to 28.
      const std::int64_t values[3] = {Hundredths(c.set[i].overlapFraction),
                                      Hundredths(c.set[i].lengthRatio),
                                      Hundredths(c.set[i].scoreMargin)};
      for (int k = 0; k < 3; ++k) {
        sums[k] += values[k];
        // The cast keeps the product signed. Margins can be negative, for example -0.10 becomes
        // -10, and an unsigned row number would drag the multiplication into unsigned arithmetic.
        weighted[k] += static_cast<std::int64_t>(i + 1) * values[k];
      }
    }
    EXPECT_EQ(sums[0], c.fractionSum);
    EXPECT_EQ(sums[1], c.ratioSum);
    EXPECT_EQ(sums[2], c.marginSum);
    EXPECT_EQ(weighted[0], c.fractionWeighted);
    EXPECT_EQ(weighted[1], c.ratioWeighted);
    EXPECT_EQ(weighted[2], c.marginWeighted);
  }
}

// Complements the sums, which could still agree if two errors cancelled out. Exact comparison of
// doubles is right here because nothing is computed: both sides should come from the same decimal
// literals. front and back need a set with at least one row.
TEST(SelectThresholdSets, FirstAndLastRowsMatch) {
  struct Case {
    const char* name;
    std::span<const OverlapThresholdType> set;
    OverlapThresholdType first, last;
  };
  const Case cases[] = {
      {"thresOneA", Pairwise('A'), {1.0, 1.5, -0.10}, {0.1, 1.5, 0.30}},
      {"thresTwoA", ThreeWay('A'), {1.0, 1.5, 0.00}, {0.1, 1.5, 0.30}},
      {"thresOneB", Pairwise('B'), {1.0, 1.5, -0.10}, {0.1, 5.0, 0.18}},
      {"thresTwoB", ThreeWay('B'), {1.0, 1.5, 0.00}, {0.9, 1.0, 0.01}},
      {"thresOneC", Pairwise('C'), {1.0, 4.0, -0.10}, {0.1, 5.0, 0.20}},
      {"thresTwoC", ThreeWay('C'), {1.0, 1.5, 0.02}, {0.8, 1.0, 0.08}},
      {"thresOneD", Pairwise('D'), {1.0, 4.0, -0.10}, {0.2, 0.3, 0.17}},
      {"thresTwoD", ThreeWay('D'), {1.0, 1.5, 0.02}, {0.8, 1.0, 0.08}},
      {"thresOneE", Pairwise('E'), {1.0, 4.0, -0.10}, {0.2, 0.3, 0.21}},
      {"thresTwoE", ThreeWay('E'), {1.0, 1.5, 0.08}, {0.8, 1.0, 0.11}},
      {"thresOneF", Pairwise('F'), {1.0, 5.0, -0.20}, {0.2, 0.5, 0.25}},
      {"thresTwoF", ThreeWay('F'), {1.0, 3.0, -0.01}, {0.8, 1.0, 0.15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set.front().overlapFraction, c.first.overlapFraction);
    EXPECT_EQ(c.set.front().lengthRatio, c.first.lengthRatio);
    EXPECT_EQ(c.set.front().scoreMargin, c.first.scoreMargin);
    EXPECT_EQ(c.set.back().overlapFraction, c.last.overlapFraction);
    EXPECT_EQ(c.set.back().lengthRatio, c.last.lengthRatio);
    EXPECT_EQ(c.set.back().scoreMargin, c.last.scoreMargin);
  }
}

// The order matters because rows are applied as stored and an earlier row can decide which gene is
// left for later ones. The comparison is strict, so two rows sharing both overlap fraction and
// length ratio fail as well, whatever their margins.
TEST(SelectThresholdSets, RowsRunFromTheHighestOverlapAndLengthRatioDown) {
  std::vector<std::span<const OverlapThresholdType>> sets;
  for (const char gcClass : {'A', 'B', 'C', 'D', 'E', 'F'}) {
    sets.push_back(Pairwise(gcClass));
    sets.push_back(ThreeWay(gcClass));
  }
  // Sets alternate between pairwise and three-way, so s / 2 gives the class: set 5 in a failure
  // message is the three-way set of class C. The row number printed is 1-based, like the weights
  // in the checksum test.
  for (std::size_t s = 0; s < sets.size(); ++s) {
    for (std::size_t i = 1; i < sets[s].size(); ++i) {
      const OverlapThresholdType& before = sets[s][i - 1];
      const OverlapThresholdType& after = sets[s][i];
      EXPECT_TRUE(before.overlapFraction > after.overlapFraction ||
                  (before.overlapFraction == after.overlapFraction &&
                   before.lengthRatio > after.lengthRatio))
          << "set " << s << ", row " << i + 1;
    }
  }
}

// Classes are half-open: 0.50 is already B, while the nearest double below it is still A.
// Comparing data pointers proves that the very array was chosen, not one with equal content, which
// matters as sets of different classes can have the same sums. A NaN compares false with every
// bound, so it is expected to land in the last class, F.
TEST(SelectThresholdSets, EachBoundBelongsToTheClassAbove) {
  struct Case {
    const char* name;
    double gcFraction;
    char gcClass;
    std::span<const OverlapThresholdType> pairwise, threeWay;
  };
  // Gives the largest double under the bound, so no value can slip in between the two cases on
  // either side of it.
  const auto below = [](double bound) { return std::nextafter(bound, 0.0); };
  const Case cases[] = {
      {"no GC at all", 0.0, 'A', thresOneA, thresTwoA},
      {"just below 0.50", below(0.50), 'A', thresOneA, thresTwoA},
      {"0.50", 0.50, 'B', thresOneB, thresTwoB},
      {"just below 0.55", below(0.55), 'B', thresOneB, thresTwoB},
      {"0.55", 0.55, 'C', thresOneC, thresTwoC},
      {"11 of 20 bases", 11.0 / 20.0, 'C', thresOneC, thresTwoC},
      {"just below 0.60", below(0.60), 'C', thresOneC, thresTwoC},
      {"0.60", 0.60, 'D', thresOneD, thresTwoD},
      {"just below 0.65", below(0.65), 'D', thresOneD, thresTwoD},
      {"0.65", 0.65, 'E', thresOneE, thresTwoE},
      {"just below 0.70", below(0.70), 'E', thresOneE, thresTwoE},
      {"0.70", 0.70, 'F', thresOneF, thresTwoF},
      {"all GC", 1.0, 'F', thresOneF, thresTwoF},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), 'F', thresOneF, thresTwoF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThresholdSetsType sets = SelectThresholdSets(c.gcFraction);
    EXPECT_EQ(sets.gcClass, c.gcClass);
    EXPECT_EQ(sets.pairwise.data(), c.pairwise.data());
    EXPECT_EQ(sets.pairwise.size(), c.pairwise.size());
    EXPECT_EQ(sets.threeWay.data(), c.threeWay.data());
    EXPECT_EQ(sets.threeWay.size(), c.threeWay.size());
  }
}

// The cases pin this rule: if A is at least lengthRatio times as long as B, B is weighed,
// otherwise A is weighed if B is that much longer. The weighed gene falls when the overlap reaches
// overlapFraction of its length and the other's score reaches its own score plus scoreMargin. All
// three comparisons accept equality. In the first case 900 = 1.5 * 600 and the overlap 1000 - 700
// = 300 = 0.5 * 600, so B is marked.
TEST(MarkOverlapSignOne, MarksOneOfTwoNeighbours) {
  struct Case {
    const char* name;
    OverlapThresholdType row;
    OrfType a, b;
    char signA, signB;
  };
  // Two cases guard the order of floating-point steps. 0.40 - 0.10 gives slightly more than 0.30
  // in double, so A's 0.30 does not reach it and B stays; moving the margin to the other side of
  // the comparison or adding a tolerance could flip such results.
  const Case cases[] = {
      {"longer A with the better score removes B, at equality",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 700, 1300, 0.20),
       'f',
       't'},
      {"better B stays, and A is not weighed either",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 700, 1300, 0.31),
       'f',
       'f'},
      {"overlap one short of the fraction",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 701, 1301, 0.20),
       'f',
       'f'},
      {"B wholly inside A meets a fraction of 1.0",
       {1.0, 1.5, 0.00},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 200, 400, 0.20),
       'f',
       't'},
      {"B wholly inside A overlaps by its own length, not up to A's end",
       {1.1, 1.5, 0.00},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 200, 400, 0.20),
       'f',
       'f'},
      {"longer B with the better score removes A",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 400, 0.10),
       Gene(2, 200, 1000, 0.30),
       't',
       'f'},
      {"neither gene is 1.5 times as long as the other",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 700, 0.10),
       Gene(2, 200, 1000, 0.30),
       'f',
       'f'},
      {"B exactly 1.5 times as long, with an equal score, removes A",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 500, 0.30),
       Gene(2, 200, 800, 0.30),
       't',
       'f'},
      {"a shared single base is an overlap of 0, which a fraction of 0 accepts",
       {0.0, 1.5, 0.00},
       Gene(1, 100, 400, 0.10),
       Gene(2, 400, 1000, 0.30),
       't',
       'f'},
      {"a shared single base is too little for any fraction in the sets",
       {0.1, 1.5, 0.00},
       Gene(1, 100, 400, 0.10),
       Gene(2, 400, 1000, 0.30),
       'f',
       'f'},
      {"neighbours that only touch are not compared",
       {0.0, 1.5, 0.00},
       Gene(1, 100, 399, 0.10),
       Gene(2, 400, 1000, 0.30),
       'f',
       'f'},
      {"B's score plus the margin is summed in double: 0.45 - 0.10 reaches 0.35",
       {0.5, 1.5, -0.10},
       Gene(1, 100, 1000, 0.35),
       Gene(2, 700, 1300, 0.45),
       'f',
       't'},
      {"B's score plus the margin is summed in double: 0.40 - 0.10 passes 0.30",
       {0.5, 1.5, -0.10},
       Gene(1, 100, 1000, 0.30),
       Gene(2, 700, 1300, 0.40),
       'f',
       'f'},
      {"genes on opposite strands are compared alike",
       {0.5, 1.5, 0.00},
       {.orfNo = 1, .start = 100, .end = 1000, .strand = 'd', .frame = 1, .zIndex = 0.30},
       {.orfNo = 2, .start = 700, .end = 1300, .strand = 'c', .frame = -2, .zIndex = 0.20},
       'f',
       't'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OrfType> table = {c.a, c.b};
    // The pass returns how many records it left unmarked, so with two fresh records that is 2
    // minus the expected marks.
    const std::uint32_t marks = (c.signA == 't' ? 1u : 0u) + (c.signB == 't' ? 1u : 0u);
    EXPECT_EQ(MarkOverlapSignOne(table, c.row), 2 - marks);
    EXPECT_EQ(table[0].overlapSign, c.signA);
    EXPECT_EQ(table[1].overlapSign, c.signB);
  }
}

// The lengths are 500 and 450 and the overlap is 400. A passes 500 >= 0.8 * 450, so only B is
// weighed, and B stays since 0.10 is below 0.51. Weighing A too would remove it: 450 >= 0.8 * 500,
// 400 >= 0.8 * 500 and 0.50 >= 0.11.
TEST(MarkOverlapSignOne, BranchOnLengthNeverWeighsA) {
  // With a ratio below 1 either gene is long enough to stay. The branch that weighs B is taken,
  // B wins on score, and A stays although it would fail every test of the other branch.
  std::vector<OrfType> table = {Gene(1, 100, 600, 0.10), Gene(2, 200, 650, 0.50)};
  EXPECT_EQ(MarkOverlapSignOne(table, {0.8, 0.8, 0.01}), 2u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'f', 'f'}));
}

// B and C overlap by 550 of 600 and B scores higher, so C would fall if the pair were compared.
// The case fails if the pass looks only at the mark of the pair's second record.
TEST(MarkOverlapSignOne, MarkedBSkipsItsRightNeighbour) {
  // B falls to A; B would have removed C, but a marked B is not compared again in the pass.
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 650, 1250, 0.20),
                                Gene(3, 700, 1300, 0.10)};
  EXPECT_EQ(MarkOverlapSignOne(table, {0.5, 1.0, 0.00}), 2u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'f', 't', 'f'}));
}

// The opposite of the case above: a mark on the first record of a pair does not stop the pass from
// moving on. B is 800 long against 300 for each neighbour and overlaps both by 200, more than the
// 150 required.
TEST(MarkOverlapSignOne, MarkedASpoilsNoLaterPair) {
  // A falls to B; the pair B, C is still compared and C falls to B as well.
  std::vector<OrfType> table = {Gene(1, 100, 400, 0.10), Gene(2, 200, 1000, 0.30),
                                Gene(3, 800, 1100, 0.10)};
  EXPECT_EQ(MarkOverlapSignOne(table, {0.5, 1.5, 0.00}), 1u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'t', 'f', 't'}));
}

// This pair would lose B if both records were unmarked. The result is 2, not 1, because the
// pairwise pass subtracts only the marks it makes itself from the table size; the mark that was
// there before does not count.
TEST(MarkOverlapSignOne, SkipsPairsWithAMarkedRecord) {
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 700, 1300, 0.20)};
  table[0].overlapSign = 't';
  EXPECT_EQ(MarkOverlapSignOne(table, {0.5, 1.5, 0.00}), 2u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'t', 'f'}));
}

// The row is so lenient that nearly any pair would meet it, so the unchanged result comes from
// there being no pair. Size 0 matters separately: a loop bound of size - 1 in unsigned arithmetic
// would wrap around to a huge number.
TEST(MarkOverlapSignOne, FewerThanTwoRecordsReturnTheirCount) {
  std::vector<OrfType> empty;
  EXPECT_EQ(MarkOverlapSignOne(empty, {0.0, 0.0, -1.0}), 0u);
  std::vector<OrfType> one = {Gene(1, 100, 1000, 0.30)};
  EXPECT_EQ(MarkOverlapSignOne(one, {0.0, 0.0, -1.0}), 1u);
  EXPECT_EQ(one[0].overlapSign, 'f');
}

// Repeated passes change who is next to whom. With B at 0.20, the first pass marks it and skips B
// and C; after removal A and C are neighbours, overlap by 300 = 0.5 * 600, and C falls. With B at
// 0.35 it outscores A, and B and C are both 600 long, so neither is 1.5 times the other and
// nothing is marked.
TEST(OverlapOne, NeighboursMeetOnlyOnceTheMiddleIsGone) {
  struct Case {
    const char* name;
    double zIndexB;
    std::vector<std::uint32_t> survivors;
  };
  // B's fate decides whether A and C ever meet; once B is gone they do, in the next pass.
  const Case cases[] = {
      {"B removed, then C by A in the next pass", 0.20, {1}},
      {"B stays, so A and C are never compared", 0.35, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 650, 1250, c.zIndexB),
                                  Gene(3, 700, 1300, 0.10)};
    const std::uint32_t count = OverlapOne(table, {0.5, 1.5, 0.00});
    EXPECT_EQ(Numbers(table, count), c.survivors);
    ExpectAllUnmarked(table, count);
  }
}

// A's 0.30 is below B's 0.31, so the first pass marks nothing, which must end the repetition with
// the full count. The empty table must end it too.
TEST(OverlapOne, KeepsEverythingWhenNothingIsMarked) {
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 700, 1300, 0.31)};
  EXPECT_EQ(OverlapOne(table, {0.5, 1.5, 0.00}), 2u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'f', 'f'}));
  std::vector<OrfType> empty;
  EXPECT_EQ(OverlapOne(empty, {0.5, 1.5, 0.00}), 0u);
}

// Three separate pairs, each losing its second gene, around a gene that overlaps nothing.
std::vector<OrfType> ThreePairs() {
  // Each pair repeats the same shape, lengths 900 and 600 with an overlap of 300, so one row
  // settles all of them and gaps open at several places in the table.
  return {Gene(1, 100, 1000, 0.30),  Gene(2, 700, 1300, 0.20),  Gene(3, 1500, 1800, 0.05),
          Gene(4, 2100, 3000, 0.30), Gene(5, 2700, 3300, 0.20), Gene(6, 4100, 5000, 0.30),
          Gene(7, 4700, 5300, 0.20)};
}

// Removal has to close several gaps without reordering, because the later passes depend on
// neighbours in the table being neighbours on the sequence.
TEST(OverlapDiscardOne, SurvivorsKeepTheirOrderAndAreUnmarked) {
  std::vector<OrfType> table = ThreePairs();
  const OverlapThresholdType set[] = {{0.5, 1.5, 0.00}};
  const std::uint32_t count = OverlapDiscardOne(table, set);
  EXPECT_EQ(Numbers(table, count), (std::vector<std::uint32_t>{1, 3, 4, 6}));
  ExpectAllUnmarked(table, count);
}

// The lengths are 300 and 800 and the overlap is 200. Under keepA, 300 >= 0.3 * 800 makes B the
// weighed gene and 200 >= 0.2 * 800 removes it. Under keepB, 300 misses 0.5 * 800, so A is
// weighed, and 0.20 >= 0.30 - 0.20 removes it although it has the better score.
TEST(OverlapDiscardOne, RowsApplyInStoredOrder) {
  // Row "keepA" removes B and row "keepB" removes A: whichever comes first decides.
  const OverlapThresholdType keepA = {0.2, 0.3, 0.00};
  const OverlapThresholdType keepB = {0.5, 0.5, -0.20};
  struct Case {
    const char* name;
    std::vector<OverlapThresholdType> set;
    std::uint32_t survivor;
  };
  const Case cases[] = {
      {"keepA first", {keepA, keepB}, 1},
      {"keepB first", {keepB, keepA}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OrfType> table = {Gene(1, 100, 400, 0.30), Gene(2, 200, 1000, 0.20)};
    const std::uint32_t count = OverlapDiscardOne(table, c.set);
    EXPECT_EQ(Numbers(table, count), std::vector<std::uint32_t>{c.survivor});
    ExpectAllUnmarked(table, count);
  }
}

TEST(OverlapDiscardOne, EveryRowStartsWithAllRecordsInPlay) {
  // A stale mark would skip the pair or drop the record; the reset at each row clears it.
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 700, 1300, 0.20),
                                Gene(3, 2000, 2600, 0.10)};
  // The mark sits on a gene that overlaps nothing, so its survival can only be due to the reset.
  table[2].overlapSign = 't';
  const OverlapThresholdType set[] = {{0.5, 1.5, 0.00}};
  const std::uint32_t count = OverlapDiscardOne(table, set);
  EXPECT_EQ(Numbers(table, count), (std::vector<std::uint32_t>{1, 3}));
  ExpectAllUnmarked(table, count);
}

// The reset belongs to the handling of a row, so with an empty set the stale 't' stays and the
// record is still counted.
TEST(OverlapDiscardOne, NoRowsLeaveTheTableUntouched) {
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30), Gene(2, 700, 1300, 0.20)};
  table[1].overlapSign = 't';
  EXPECT_EQ(OverlapDiscardOne(table, {}), 2u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'f', 't'}));
}

// A lone record has no neighbour, so even a full set of 38 rows must leave it alone.
TEST(OverlapDiscardOne, SmallTablesStayAsTheyAre) {
  for (std::uint32_t size = 0; size < 2; ++size) {
    SCOPED_TRACE(size);
    std::vector<OrfType> table(size, Gene(1, 100, 1000, 0.30));
    EXPECT_EQ(OverlapDiscardOne(table, thresOneF), size);
  }
}

// The triple followed by a record that overlaps nothing, so that the triple is examined.
std::vector<OrfType> Triple(OrfType a, OrfType b, OrfType c) {
  // The three-way pass does not examine a triple that ends on the last record, so without this
  // fourth gene the three under test would be ignored. Starting 1000 past C's end keeps it clear
  // of them.
  return {a, b, c, Gene(4, c.end + 1000, c.end + 1300, 0.50)};
}

// Only the middle gene can fall, and both outer genes must reach its score plus the margin. When
// the outer genes overlap, combined runs from A's start to C's end, and covered from B's start to
// the nearer end of B and C. Otherwise combined is the sum of the outer lengths, and covered is
// what each takes of B. Combined must be strictly greater than lengthRatio times B's length, while
// covered may equal overlapFraction of it. In the first case 1500 > 750 and 500 >= 400.
TEST(MarkOverlapSignTwo, MarksTheMiddleOfACoveredTriple) {
  struct Case {
    const char* name;
    OverlapThresholdType row;
    OrfType a, b, c;
    char signB;
  };
  const OverlapThresholdType tight = {0.8, 1.5, 0.02};
  const Case cases[] = {
      {"outer genes overlap: combined 1500, covered 500", tight, Gene(1, 100, 800, 0.30),
       Gene(2, 500, 1000, 0.10), Gene(3, 700, 1600, 0.25), 't'},
      {"combined 900 equals 1.5 * 600, which is not greater", tight, Gene(1, 100, 800, 0.30),
       Gene(2, 500, 1100, 0.10), Gene(3, 700, 1000, 0.25), 'f'},
      {"combined 901 is greater", tight, Gene(1, 99, 800, 0.30), Gene(2, 500, 1100, 0.10),
       Gene(3, 700, 1000, 0.25), 't'},
      {"A below the middle's score plus the margin", tight, Gene(1, 100, 800, 0.11),
       Gene(2, 500, 1000, 0.10), Gene(3, 700, 1600, 0.25), 'f'},
      {"C below the middle's score plus the margin", tight, Gene(1, 100, 800, 0.30),
       Gene(2, 500, 1000, 0.10), Gene(3, 700, 1600, 0.11), 'f'},
      {"outer genes do not meet: combined 1100, covered 200",
       {0.1, 1.5, 0.30},
       Gene(1, 100, 600, 0.50),
       Gene(2, 500, 1000, 0.10),
       Gene(3, 900, 1500, 0.45),
       't'},
      {"outer genes do not meet: combined 500 + 500 is not greater than 2.0 * 500",
       {0.1, 2.0, 0.00},
       Gene(1, 100, 600, 0.50),
       Gene(2, 500, 1000, 0.10),
       Gene(3, 900, 1400, 0.45),
       'f'},
      {"outer genes do not meet: combined 500 + 501 is greater",
       {0.1, 2.0, 0.00},
       Gene(1, 100, 600, 0.50),
       Gene(2, 500, 1000, 0.10),
       Gene(3, 899, 1400, 0.45),
       't'},
      {"outer genes do not meet: covered 100 + 100 reaches half of 400",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 600, 0.50),
       Gene(2, 500, 900, 0.10),
       Gene(3, 800, 1500, 0.45),
       't'},
      {"outer genes do not meet: covered 100 + 99 falls short",
       {0.5, 1.5, 0.00},
       Gene(1, 100, 600, 0.50),
       Gene(2, 500, 900, 0.10),
       Gene(3, 801, 1500, 0.45),
       'f'},
      {"C inside B: covered 200 + lenC 300 reaches half of 1000",
       {0.5, 0.5, 0.00},
       Gene(1, 100, 700, 0.50),
       Gene(2, 500, 1500, 0.10),
       Gene(3, 900, 1200, 0.45),
       't'},
      {"C inside B: covered 200 + lenC 299 falls short",
       {0.5, 0.5, 0.00},
       Gene(1, 100, 700, 0.50),
       Gene(2, 500, 1500, 0.10),
       Gene(3, 901, 1200, 0.45),
       'f'},
      {"outer genes meet with C ending with B: combined 1100, covered 700",
       {1.0, 1.5, 0.00},
       Gene(1, 100, 800, 0.30),
       Gene(2, 500, 1200, 0.10),
       Gene(3, 700, 1200, 0.30),
       't'},
      {"outer genes meet with C ending with B: combined 1050 is not greater",
       {1.0, 1.5, 0.00},
       Gene(1, 150, 800, 0.30),
       Gene(2, 500, 1200, 0.10),
       Gene(3, 700, 1200, 0.30),
       'f'},
      {"outer genes meet with C ending inside B: covered 500 is short of 0.9 * 600",
       {0.9, 1.0, 0.00},
       Gene(1, 100, 800, 0.30),
       Gene(2, 500, 1100, 0.10),
       Gene(3, 700, 1000, 0.25),
       'f'},
      {"combined runs to C's end however far A reaches past it",
       {1.0, 2.0, 0.00},
       Gene(1, 100, 1300, 0.30),
       Gene(2, 500, 1050, 0.10),
       Gene(3, 700, 1200, 0.30),
       'f'},
      {"the middle's score plus the margin is summed in double",
       {0.8, 1.5, -0.10},
       Gene(1, 100, 800, 0.35),
       Gene(2, 500, 1000, 0.45),
       Gene(3, 700, 1600, 0.35),
       't'},
      {"A does not reach B", tight, Gene(1, 100, 499, 0.30), Gene(2, 500, 1000, 0.10),
       Gene(3, 700, 1600, 0.25), 'f'},
      {"B does not reach C", tight, Gene(1, 100, 800, 0.30), Gene(2, 500, 1000, 0.10),
       Gene(3, 1001, 1600, 0.25), 'f'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OrfType> table = Triple(c.a, c.b, c.c);
    // The added fourth record is always among the unmarked, hence 3 or 4 and not 2 or 3.
    EXPECT_EQ(MarkOverlapSignTwo(table, c.row), c.signB == 't' ? 3u : 4u);
    EXPECT_EQ(Signs(table), (std::vector<char>{'f', c.signB, 'f', 'f'}));
  }
}

// The first gene ends at 50 and does not reach the second, so the one triple that is examined
// loses nothing. OverlapDiscardTwo must show the same limit, since it works through the same pass.
TEST(MarkOverlapSignTwo, LastTripleIsNeverExamined) {
  // Records 2, 3, 4 form a triple that would lose record 3, but it ends on the last record.
  std::vector<OrfType> table = {Gene(1, 10, 50, 0.50), Gene(2, 100, 800, 0.30),
                                Gene(3, 500, 1000, 0.10), Gene(4, 700, 1600, 0.25)};
  const OverlapThresholdType set[] = {{0.8, 1.5, 0.02}};
  EXPECT_EQ(MarkOverlapSignTwo(table, set[0]), 4u);
  EXPECT_EQ(OverlapDiscardTwo(table, set), 4u);
  EXPECT_EQ(Numbers(table, 4), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// The three genes are the ones that lose their middle in the covered-triple test, so size 3 shows
// that it is the missing fourth record that protects them.
TEST(MarkOverlapSignTwo, TablesOfUpToThreeRecordsStayAsTheyAre) {
  const std::vector<OrfType> removable = {Gene(1, 100, 800, 0.30), Gene(2, 500, 1000, 0.10),
                                          Gene(3, 700, 1600, 0.25)};
  const OverlapThresholdType set[] = {{0.8, 1.5, 0.02}};
  for (std::uint32_t size = 0; size <= 3; ++size) {
    SCOPED_TRACE(size);
    std::vector<OrfType> table(removable.begin(), removable.begin() + size);
    EXPECT_EQ(MarkOverlapSignTwo(table, set[0]), size);
    EXPECT_EQ(OverlapDiscardTwo(table, set), size);
    EXPECT_EQ(Signs(table), std::vector<char>(size, 'f'));
  }
}

// Each round expects 3, that is four records less the preset mark. If a triple with a marked outer
// gene were still examined, the middle would be marked too and the result would be 2.
TEST(MarkOverlapSignTwo, SkipsTriplesWithAMarkedRecord) {
  // Unlike its pairwise twin it returns the records still 'f', so an earlier mark counts too.
  for (std::size_t marked = 0; marked < 3; ++marked) {
    SCOPED_TRACE(marked);
    std::vector<OrfType> table =
        Triple(Gene(1, 100, 800, 0.30), Gene(2, 500, 1000, 0.10), Gene(3, 700, 1600, 0.25));
    table[marked].overlapSign = 't';
    EXPECT_EQ(MarkOverlapSignTwo(table, {0.8, 1.5, 0.02}), 3u);
    EXPECT_EQ(table[1].overlapSign, marked == 1 ? 't' : 'f');
  }
}

// In the first pass B C D would remove C: B and D cover 300 + 100 = 400 of its 500, exactly 0.8.
// Once B is gone, A and D cover only 100 + 100 = 200, so the skip decides C's fate. Examining
// triples after a mark would therefore change the final gene list.
TEST(OverlapTwo, MarkedMiddleSkipsTheNextTriple) {
  // B falls to A and C. The next triple, B C D, would lose C but is skipped, and in the next
  // pass A C D covers C too little: C survives the rule.
  std::vector<OrfType> table = {Gene(1, 100, 800, 0.30), Gene(2, 500, 1000, 0.10),
                                Gene(3, 700, 1200, 0.12), Gene(4, 1100, 2000, 0.30),
                                Gene(5, 3000, 3300, 0.30)};
  const OverlapThresholdType row = {0.8, 1.5, -0.10};
  // Marking writes into the table, so the single pass runs on a copy and OverlapTwo starts from
  // unmarked records.
  std::vector<OrfType> onePass = table;
  EXPECT_EQ(MarkOverlapSignTwo(onePass, row), 4u);
  EXPECT_EQ(Signs(onePass), (std::vector<char>{'f', 't', 'f', 'f', 'f'}));
  const std::uint32_t count = OverlapTwo(table, row);
  EXPECT_EQ(Numbers(table, count), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  ExpectAllUnmarked(table, count);
}

// At first C's left neighbour is B, whose 0.05 is below C's 0.10 + 0.02. After B is removed, A
// with 0.30 takes that place, A and D meet at 1000, and C is covered in full. The two lone genes
// at the end keep A C D from ending on the last record.
TEST(OverlapTwo, OuterGenesCloseInOnceTheMiddleIsGone) {
  // B goes in the first pass; only then do A and D flank C, which goes in the second.
  std::vector<OrfType> table = {Gene(1, 100, 1000, 0.30),  Gene(2, 400, 900, 0.05),
                                Gene(3, 500, 1100, 0.10),  Gene(4, 1000, 2000, 0.30),
                                Gene(5, 3000, 3300, 0.30), Gene(6, 4000, 4300, 0.30)};
  const OverlapThresholdType row = {0.8, 1.5, 0.02};
  std::vector<OrfType> onePass = table;
  EXPECT_EQ(MarkOverlapSignTwo(onePass, row), 5u);
  EXPECT_EQ(Signs(onePass), (std::vector<char>{'f', 't', 'f', 'f', 'f', 'f'}));
  const std::uint32_t count = OverlapTwo(table, row);
  EXPECT_EQ(Numbers(table, count), (std::vector<std::uint32_t>{1, 4, 5, 6}));
  ExpectAllUnmarked(table, count);
}

// The first row already removes both middle genes, as each is covered completely, so the second
// must run on the shortened table without losing more. The stale mark on the last record checks
// that the reset also reaches a gene outside the examined triples.
TEST(OverlapDiscardTwo, SurvivorsKeepTheirOrderAndAreUnmarked) {
  // Two examined triples far apart, each losing its middle gene, then a lone last record.
  std::vector<OrfType> table = {Gene(1, 100, 800, 0.30),   Gene(2, 500, 1000, 0.10),
                                Gene(3, 700, 1600, 0.25),  Gene(4, 5100, 5800, 0.30),
                                Gene(5, 5500, 6000, 0.10), Gene(6, 5700, 6600, 0.25),
                                Gene(7, 9000, 9300, 0.50)};
  table[6].overlapSign = 't';
  const OverlapThresholdType set[] = {{0.9, 1.5, 0.00}, {0.8, 1.5, 0.02}};
  const std::uint32_t count = OverlapDiscardTwo(table, set);
  EXPECT_EQ(Numbers(table, count), (std::vector<std::uint32_t>{1, 3, 4, 6, 7}));
  ExpectAllUnmarked(table, count);
}

// B would fall if a row were applied. With none, the result is the full table size of 4 even
// though one record carries 't', unlike the marking pass, which would leave it out of its count.
TEST(OverlapDiscardTwo, NoRowsLeaveTheTableUntouched) {
  std::vector<OrfType> table =
      Triple(Gene(1, 100, 800, 0.30), Gene(2, 500, 1000, 0.10), Gene(3, 700, 1600, 0.25));
  table[1].overlapSign = 't';
  EXPECT_EQ(OverlapDiscardTwo(table, {}), 4u);
  EXPECT_EQ(Signs(table), (std::vector<char>{'f', 't', 'f', 'f'}));
}

// Calls both stages in sequence, pairwise first, with each class's real sets, so no row in them
// may assume that a record exists.
TEST(OverlapDiscardTwo, EmptyTableStaysEmptyInEveryClass) {
  for (const double gcFraction : gcInClass) {
    SCOPED_TRACE(gcFraction);
    const ThresholdSetsType sets = SelectThresholdSets(gcFraction);
    std::vector<OrfType> table;
    EXPECT_EQ(OverlapDiscardOne(table, sets.pairwise), 0u);
    EXPECT_EQ(OverlapDiscardTwo(table, sets.threeWay), 0u);
  }
}

}  // namespace
}  // namespace halvex
