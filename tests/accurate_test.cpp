/*
 * Tests the accurate mode from its parts up to whole program runs. The first tests feed small
 * hand-made strands and matrices to the window parameters, the start model, the candidate rows,
 * the gene set choice and the linear algebra, and compare with values worked out by hand. Later
 * ones join these parts through AccurateGenes, on a synthetic repeat genome or on shipped genomes
 * whose expected gene lists also serve as training genes. The last ones run the binary in a fresh
 * directory and read back its GFF3 file. Windows and rows are 0-based and half-open with strand 0
 * or 1, while OrfType genes are 1-based and inclusive with strand 'd' or 'c', so the tests convert
 * between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "accurate/accurate_genes.h"
#include "accurate/candidate_rows.h"
#include "accurate/discriminant.h"
#include "accurate/gene_set.h"
#include "accurate/start_model.h"
#include "accurate/window_parameters.h"
#include "orf/candidate_table.h"
#include "score/z_curve.h"
#include "sequence/records.h"
#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::ReverseComplement;
using testing_support::RunHalvex;

std::string Upper(std::string text) {
  // std::toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A random a, c, g, t text, the same for every run.
std::string RandomBases(std::size_t length, std::uint32_t seed) {
  // The standard fixes the output of mt19937 but not that of its distributions, so the plain
  // remainder keeps the text the same with any library.
  std::mt19937 random(seed);
  std::string bases(length, 'a');
  for (char& c : bases) c = "acgt"[random() % 4];
  return bases;
}

// The windows are whole codons long (3, 600 and 2997 bases) and begin in three different phases.
// The first zCurveSize parameters must equal XyzValue's result exactly, not just closely.
TEST(ParametersOf, StartWithTheZCurveParameters) {
  const std::string strand = RandomBases(3000, 7);
  for (const auto& [s, e] : {std::pair<std::uint32_t, std::uint32_t>{0, 3}, {5, 605}, {1, 2998}}) {
    SCOPED_TRACE(std::to_string(s) + ".." + std::to_string(e));
    const WindowParametersType x = WindowParameters(strand, s, e);
    ZCurveType z;
    XyzValue(std::string_view(strand).substr(s, e - s), z);
    for (std::size_t i = 0; i < zCurveSize; ++i) EXPECT_EQ(x[i], z[i]) << "parameter " << i;
  }
}

// Pins the layout behind the Z curve part: 12 joint values from index 33, then 48 values for the
// 16 two-base codon prefixes from index 45. The second comparison runs to the end of the array, so
// it also fixes the total at 93.
TEST(ParametersOf, JointsAndCodonsOfAtgAaaTaa) {
  const WindowParametersType x = WindowParameters("atgaaataa", 0, 9);
  // Joints g-a (atg to aaa) and a-t (aaa to taa): rows a and g, in the order a, g, c, t.
  const std::vector<double> joints(x.begin() + 33, x.begin() + 45);
  // A joint is a codon's last base with the next codon's first. Row a holds the step of t, (-1,
  // -1, 1), and row g the step of a, (1, 1, 1); rows c and t stay 0 because no joint begins with
  // them.
  EXPECT_EQ(joints, (std::vector<double>{-1, -1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  // Codons by their first two bases: at ends in g, aa and ta in a; no other prefix occurs.
  std::vector<double> prefixes(48, 0.0);
  // Bases are numbered a 0, g 1, c 2, t 3, so prefix at (0, 3) begins at 3 * 3 = 9 and prefix ta
  // (3, 0) at 3 * 12 = 36.
  const auto set = [&](std::size_t b1, std::size_t b2, std::vector<double> z) {
    std::copy(z.begin(), z.end(),
              prefixes.begin() + static_cast<std::ptrdiff_t>(3 * (4 * b1 + b2)));
  };
  set(0, 3, {1, -1, -1});
  set(0, 0, {1, 1, 1});
  set(3, 0, {1, 1, 1});
  EXPECT_EQ(std::vector<double>(x.begin() + 45, x.end()), prefixes);
}

// Adding codons one at a time is what lets rows with a common stop share the work. The comparison
// is exact, so the parameters must depend on the counts alone and not on the order in which codons
// were added.
TEST(ParametersOf, CountsGrownFromTheStopMatchEveryWindow) {
  // The rows of a group share their stop: counts grown codon by codon towards the starts must
  // give each window's own parameters.
  const std::string strand = RandomBases(900, 11);
  const std::uint32_t e = 897;
  CodonCountsType counts;
  // j is unsigned: the test before the subtraction ends the loop at 0 instead of letting it wrap.
  for (std::uint32_t j = e; j >= 3;) {
    j -= 3;
    AddCodonBefore(counts, strand, j, e);
    // A codon is added at every step, but only each nineteenth start is compared: 855, 798 and so
    // on down to 0, 16 windows in all.
    if (j % 57 != 0) continue;
    SCOPED_TRACE(j);
    EXPECT_EQ(ParametersOf(counts, e - j), WindowParameters(strand, j, e));
  }
}

// The same bases in capitals must give the same parameters, bit for bit.
TEST(ParametersOf, CaseDoesNotMatter) {
  const std::string strand = RandomBases(600, 3);
  EXPECT_EQ(WindowParameters(Upper(strand), 3, 594), WindowParameters(strand, 3, 594));
}

// A strand of c up to the start codon at s, with each motif at its spacer before it; the start's
// second codon is cgt.
struct MotifType {
  const char* bases;
  // The number of bases between the motif's last base and the start codon.
  std::uint32_t spacer;
};

// Builds a strand whose start codon sits at s. The filler is c because the motifs are made of a
// and g, so it can neither form a motif nor lengthen one. The spacer and the motif's length
// together must not exceed s, and where two motifs overlap the later one overwrites the earlier.
std::string Upstream(const std::vector<MotifType>& motifs, std::uint32_t s) {
  std::string strand(s, 'c');
  strand += "atgcgt";
  for (const MotifType& motif : motifs) {
    const std::string bases = motif.bases;
    // For agg at spacer 7 and s 40 this writes bytes 30 to 32 and leaves 33 to 39 as the spacer.
    // The replacement is as long as what it replaces, so the start codon stays at s.
    strand.replace(s - motif.spacer - bases.size(), bases.size(), bases);
  }
  return strand;
}

// The cases fix a numbering: 0 is no motif, then two bins for each length class of 3, 4 and 5 or 6
// bases, the odd one for spacers 5 to 10 and the even one for 3, 4 and 11 to 20. A longer motif
// contains shorter ones, so length has to be settled before the spacer: gagg at spacer 6 also
// holds an agg at 6, yet gives 3 and not 1.
TEST(RbsBin, LongestMotifThenSpacerNearestSeven) {
  struct Case {
    const char* name;
    std::vector<MotifType> motifs;
    std::uint8_t bin;
  };
  const Case cases[] = {
      {"no motif", {}, 0},
      {"agg at spacer 7", {{"agg", 7}}, 1},
      {"gga at spacer 5, the near range's first", {{"gga", 5}}, 1},
      {"gag at spacer 10, the near range's last", {{"gag", 10}}, 1},
      {"agg at spacer 4", {{"agg", 4}}, 2},
      {"agg at spacer 11", {{"agg", 11}}, 2},
      {"agg at spacer 3, the nearest that counts", {{"agg", 3}}, 2},
      {"agg at spacer 20, the farthest that counts", {{"agg", 20}}, 2},
      {"agg at spacer 2 is too near", {{"agg", 2}}, 0},
      {"agg at spacer 21 is too far", {{"agg", 21}}, 0},
      {"agc is no motif", {{"agc", 7}}, 0},
      {"agga at spacer 8", {{"agga", 8}}, 3},
      {"ggag at spacer 12", {{"ggag", 12}}, 4},
      {"gagg at spacer 6", {{"gagg", 6}}, 3},
      {"aggag at spacer 9", {{"aggag", 9}}, 5},
      {"ggagg at spacer 15", {{"ggagg", 15}}, 6},
      {"aggagg at spacer 7", {{"aggagg", 7}}, 5},
      {"aggagg at spacer 13", {{"aggagg", 13}}, 6},
      {"a longer motif beats a nearer spacer", {{"agg", 7}, {"ggag", 15}}, 4},
      {"spacers 4 and 10 tie: the smaller wins", {{"agg", 4}, {"agg", 10}}, 2},
      {"spacer 9 is nearer 7 than spacer 4", {{"agg", 4}, {"agg", 9}}, 1},
      {"upper case reads alike", {{"AGG", 7}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start lies at 40, which leaves room for the farthest motif tried, three bases at spacer
    // 21, so its 0 comes from the spacer and not from the strand's edge.
    EXPECT_EQ(RbsBin(Upstream(c.motifs, 40), 0, 40), c.bin);
  }
}

// The second argument is the piece's first byte. Moving it from 30 to 31 cuts the a off agg, and
// the gg that is left is no motif; at 40 nothing lies upstream at all.
TEST(RbsBin, NeverReadsBeforeThePiece) {
  const std::string strand = Upstream({{"agg", 7}}, 40);  // agg at bytes 30 .. 32
  EXPECT_EQ(RbsBin(strand, 30, 40), 1);
  EXPECT_EQ(RbsBin(strand, 31, 40), 0);
  EXPECT_EQ(RbsBin(strand, 40, 40), 0);
}

// A weight is the log of the share among chosen starts over the share among all candidates.
// Working the fractions out by hand checks both the starting count of 1 and the size of each
// table.
TEST(StartWeights, AreLogRatiosOfShares) {
  // One chosen first ATG, its group a first ATG and another ATG; every count starts at 1.
  const std::string strand = Upstream({}, 20);
  StartCountsType chosen;
  StartCountsType all;
  // The last two arguments are the motif bin and the neighbour class, as StartScore takes them.
  CountStart(chosen, strand, 0, 20, codonClassFirstAtg, 0, 2);
  CountStart(all, strand, 0, 20, codonClassFirstAtg, 0, 2);
  CountStart(all, strand, 0, 20, codonClassAtg, 0, 5);
  const StartModelType model = StartWeights(chosen, all);
  // The denominators are the table's size plus the starts counted: four codon classes give 4 + 1
  // and 4 + 2, the seven bins 8 and 9, the eight neighbour classes 9 and 10, and the four bases of
  // a profile position 5 and 6.
  EXPECT_DOUBLE_EQ(model.codon[codonClassAtg], std::log((1.0 / 5) / (2.0 / 6)));
  EXPECT_DOUBLE_EQ(model.codon[codonClassFirstAtg], std::log((2.0 / 5) / (2.0 / 6)));
  // A class seen in neither set still gets a finite weight, ln 1.2, thanks to the starting counts;
  // with counts from 0 this would be 0 / 0.
  EXPECT_DOUBLE_EQ(model.codon[codonClassTtg], std::log((1.0 / 5) / (1.0 / 6)));
  EXPECT_DOUBLE_EQ(model.rbs[0], std::log((2.0 / 8) / (3.0 / 9)));
  EXPECT_DOUBLE_EQ(model.rbs[1], std::log((1.0 / 8) / (1.0 / 9)));
  EXPECT_DOUBLE_EQ(model.neighbour[2], std::log((2.0 / 9) / (2.0 / 10)));
  EXPECT_DOUBLE_EQ(model.neighbour[5], std::log((1.0 / 9) / (2.0 / 10)));
  EXPECT_DOUBLE_EQ(model.neighbour[0], std::log((1.0 / 9) / (1.0 / 10)));
  // Every upstream byte is c (code 2); the second codon is c, g, t.
  EXPECT_DOUBLE_EQ(model.profile[0][2], std::log((2.0 / 5) / (3.0 / 6)));
  // Profile positions 0 to 14 are the 15 bytes before the start codon and 15 to 17 the codon after
  // it. The start codon has no position of its own, as its class is weighed apart.
  EXPECT_DOUBLE_EQ(model.profile[14][0], std::log((1.0 / 5) / (1.0 / 6)));
  EXPECT_DOUBLE_EQ(model.profile[15][2], std::log((2.0 / 5) / (3.0 / 6)));
  EXPECT_DOUBLE_EQ(model.profile[16][1], std::log((2.0 / 5) / (3.0 / 6)));
  EXPECT_DOUBLE_EQ(model.profile[17][3], std::log((2.0 / 5) / (3.0 / 6)));
  EXPECT_DOUBLE_EQ(model.profile[17][2], std::log((1.0 / 5) / (1.0 / 6)));
}

// Gives the four bases the weights 1, 2, 4 and 8, so a misread base changes the sum. All weights
// are exact in binary, which is why the sums can be compared with EXPECT_EQ.
TEST(StartScore, AddsOnlyTheBytesInThePiece) {
  StartModelType model;
  model.codon = {0.5, 1.0, -1.0, -2.0};
  // Bin 1 carries 0.25, so the 0.5 in the sums below shows it being added twice.
  model.rbs = {0.0, 0.25, 0, 0, 0, 0, 0};
  model.neighbour = {0, 0, 0, 16.0, 0, 0, 0, 0};
  for (std::size_t o = 0; o < profileLength; ++o) model.profile[o] = {1.0, 2.0, 4.0, 8.0};
  const std::string strand = "tttttttttttgacaatgcgtaaa";  // start at 15; 15 bytes before it
  // All 15 upstream bytes: eleven t, then g, a, c, a; the second codon c, g, t; the RBS weight
  // counts twice.
  EXPECT_EQ(StartScore(model, strand, 0, 15, codonClassGtg, 1, 3),
            -1.0 + 0.5 + 88 + 2 + 1 + 4 + 1 + 4 + 2 + 8 + 16);
  // The piece begins at byte 12: only a, c, a count upstream.
  EXPECT_EQ(StartScore(model, strand, 12, 15, codonClassGtg, 1, 0),
            -1.0 + 0.5 + 1 + 4 + 1 + 4 + 2 + 8);
  // CountStart must leave out the same bytes as StartScore. With s 15 the upstream profile
  // position equals the byte's index, and position 16 is byte 19, the g of the second codon.
  StartCountsType counts;
  CountStart(counts, strand, 12, 15, codonClassGtg, 1, 3);
  EXPECT_EQ(counts.profile[11][0], 1u);  // byte 11 lies before the piece
  EXPECT_EQ(counts.profile[12][0], 2u);
  EXPECT_EQ(counts.profile[13][2], 2u);
  EXPECT_EQ(counts.profile[16][1], 2u);
  EXPECT_EQ(counts.neighbour[3], 2u);
}

// The cases sit on the borders of the classes. A gap of 0 means adjacent genes and a negative one
// an overlap. No upstream gene and a gap above 100 share class 0. Overlaps of 1 and 4 bases have
// classes of their own, 3 and 4, so -2, -3 and -5 to -20 form class 5 around them.
TEST(NeighbourClass, GapsFromTheUpstreamGene) {
  struct Case {
    bool hasUpstream;
    std::int64_t gap;
    std::uint8_t neighbourClass;
  };
  const Case cases[] = {{false, 0, 0},  {true, 101, 0}, {true, 100, 1}, {true, 21, 1},
                        {true, 20, 2},  {true, 0, 2},   {true, -1, 3},  {true, -4, 4},
                        {true, -2, 5},  {true, -3, 5},  {true, -5, 5},  {true, -20, 5},
                        {true, -21, 6}, {true, -60, 6}, {true, -61, 7}, {true, -5000, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    EXPECT_EQ(NeighbourClass(c.hasUpstream, c.gap), c.neighbourClass);
  }
}

// A row as the tests compare it.
struct RowType {
  // 0 for Watson, 1 for Crick; s and e are counted on that strand, from its own first base.
  std::uint8_t strand;
  std::uint32_t s;
  // One past the last base of the stop codon.
  std::uint32_t e;
  std::uint8_t codonClass;
  bool operator==(const RowType&) const = default;
};

// GoogleTest prints a mismatch through this operator. Without int{} a uint8_t would be written as
// a character, and 0 or 1 would be unreadable.
std::ostream& operator<<(std::ostream& out, const RowType& row) {
  return out << int{row.strand} << ":" << row.s << ".." << row.e << " class "
             << int{row.codonClass};
}

// A row holds its start and codon class, while the strand and the stop live once in its group;
// this joins the two. It keeps the table's order, so the expected lists below also fix that order.
std::vector<RowType> Rows(const CandidateTableType& table) {
  std::vector<RowType> rows;
  for (const CandidateRowType& row : table.rows) {
    const OrfGroupType& group = table.groups[row.group];
    rows.push_back({group.strand, row.s, group.e, row.codonClass});
  }
  return rows;
}

// Covers which starts become rows on one strand. The length runs from the start to the end of the
// stop codon, and a row of exactly minLength stays: atgtaa passes with 6. With a minimum of 10,
// gtgatgttgatgtaa has starts of length 15, 12, 9 and 6 and keeps the first two.
TEST(CandidateRows, EveryStartOfAGroupLongEnough) {
  struct Case {
    const char* name;
    std::string watson;
    std::uint32_t minLength;
    bool tgaIsStop;
    std::vector<RowType> rows;
  };
  const Case cases[] = {
      {"one row per start, the first ATG told apart",
       "atggtgttgatgtaa",
       6,
       true,
       {{0, 0, 15, codonClassFirstAtg},
        {0, 3, 15, codonClassGtg},
        {0, 6, 15, codonClassTtg},
        {0, 9, 15, codonClassAtg}}},
      {"too short a row is left out, and the first ATG is the first long enough",
       "gtgatgttgatgtaa",
       10,
       true,
       {{0, 0, 15, codonClassGtg}, {0, 3, 15, codonClassFirstAtg}}},
      {"a stop clears the starts before it",
       "atgtaaatgaaatag",
       6,
       true,
       {{0, 0, 6, 1}, {0, 6, 15, 1}}},
      {"phases are apart", "catgaaatagc", 6, true, {{0, 1, 10, codonClassFirstAtg}}},
      {"starts without a stop give nothing", "taaatgaaaaaa", 6, true, {}},
      {"TGA ends a group", "atgtgaaaataa", 6, true, {{0, 0, 6, codonClassFirstAtg}}},
      {"TGA read through", "atgtgaaaataa", 6, false, {{0, 0, 12, codonClassFirstAtg}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string crick = ReverseComplement(c.watson);
    // An empty piece list covers the whole strand here. The last argument keeps the search on
    // Watson, so starts that happen to lie on the reverse complement need no entry in the expected
    // rows.
    EXPECT_EQ(Rows(CandidateRows(c.watson, crick, {}, c.minLength, c.tgaIsStop, true)), c.rows);
  }
}

// Three ORFs of 9 bases meet a minimum of 9, so the one missing from the result is dropped for
// crossing the border at 20, not for its length.
TEST(CandidateRows, CrickRowsLieMirroredAndStayInTheirPiece) {
  // Pieces [0, 20) and [20, 40). Watson holds an ORF across the pieces' border and one inside
  // the second piece; the Crick strand one inside the first piece.
  std::string watson(40, 'c');
  // Watson bytes 2 to 10 of 40 are Crick bytes 40 - 11 = 29 to 37, so the row's e is 38.
  watson.replace(2, 9, ReverseComplement("atgaaataa"));  // Crick bytes 29 .. 37
  watson.replace(15, 9, "gtgaaataa");                    // across the border
  watson.replace(28, 9, "atgaaataa");
  const std::string crick = ReverseComplement(watson);
  const std::vector<PieceType> pieces = {{.firstBase = 0, .length = 20},
                                         {.firstBase = 20, .length = 20}};
  EXPECT_EQ(
      Rows(CandidateRows(watson, crick, pieces, 9, true, false)),
      (std::vector<RowType>{{0, 28, 37, codonClassFirstAtg}, {1, 29, 38, codonClassFirstAtg}}));
  // With the single-strand flag set the Crick row disappears and the Watson row stays as it was.
  EXPECT_EQ(Rows(CandidateRows(watson, crick, pieces, 9, true, true)),
            (std::vector<RowType>{{0, 28, 37, codonClassFirstAtg}}));
  const CandidateTableType table = CandidateRows(watson, crick, pieces, 9, true, false);
  // Groups keep the piece's first byte on their own strand, the limit that upstream reads must
  // respect.
  EXPECT_EQ(table.groups[0].pieceBegin, 20u);
  EXPECT_EQ(table.groups[1].pieceBegin, 20u);  // the first piece lies at the Crick end
}

// Pins how far two neighbours may overlap: 60 bases on one strand, 200 when a Watson gene runs
// into a Crick gene, none when a Crick gene is followed by a Watson gene. The overlap is b - a +
// 1, so a row ending at 300 and one starting at 241 share 60 bases.
TEST(BestGeneSet, OverlapAllowances) {
  struct Case {
    const char* name;
    // Each row is first base, last base, strand and score, 1-based and inclusive.
    std::vector<GeneSetRowType> rows;
    // Indexes into rows as given, not into a sorted order.
    std::vector<std::uint32_t> chosen;
  };
  // Two rows of 10 each, or a lone row of 15: the pair wins when its overlap is allowed.
  const Case cases[] = {
      {"same strand, 60 bases",
       {{1, 300, 'd', 10}, {241, 600, 'd', 10}, {2, 700, 'd', 15}},
       {0, 1}},
      {"same strand, 61 bases", {{1, 300, 'd', 10}, {240, 600, 'd', 10}, {2, 700, 'd', 15}}, {2}},
      {"Crick pair, 60 bases", {{1, 300, 'c', 10}, {241, 600, 'c', 10}, {2, 700, 'd', 15}}, {0, 1}},
      {"3' ends facing, 200 bases",
       {{1, 300, 'd', 10}, {101, 600, 'c', 10}, {2, 700, 'd', 15}},
       {0, 1}},
      {"3' ends facing, 201 bases",
       {{1, 300, 'd', 10}, {100, 600, 'c', 10}, {2, 700, 'd', 15}},
       {2}},
      {"5' ends facing, adjacent",
       {{1, 300, 'c', 10}, {301, 600, 'd', 10}, {2, 700, 'd', 15}},
       {0, 1}},
      {"5' ends facing, 1 base", {{1, 300, 'c', 10}, {300, 600, 'd', 10}, {2, 700, 'd', 15}}, {2}},
      {"a row inside another is never a neighbour",
       {{1, 600, 'd', 10}, {100, 590, 'd', 10}, {2, 700, 'd', 15}},
       {2}},
      {"rows of no score take no part", {{1, 300, 'd', 10}, {400, 600, 'd', 0}}, {0}},
      {"nothing above 0", {{1, 300, 'd', -1}}, {}},
  };
  // The lone row overlaps both others by more than is allowed, so the choice is between 20 and 15.
  // Each border is tested from both sides, which would show an allowance off by one base.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BestGeneSet(c.rows), c.chosen);
  }
}

// Ties need a fixed rule, or the genes reported could change with the order in which the rows
// arrive.
TEST(BestGeneSet, EqualTotalsKeepTheEarlierRow) {
  // Two rows that exclude each other with one score: the first by (b, a, strand) stays.
  EXPECT_EQ(BestGeneSet(std::vector<GeneSetRowType>{{100, 400, 'd', 5}, {1, 300, 'd', 5}}),
            (std::vector<std::uint32_t>{1}));
  // With equal ends the Watson row comes first although 'c' sorts before 'd' as a character, so
  // index 1 is kept.
  EXPECT_EQ(BestGeneSet(std::vector<GeneSetRowType>{{1, 300, 'c', 5}, {1, 300, 'd', 5}}),
            (std::vector<std::uint32_t>{1}));
  // Row 2 may follow row 0 (ending before it) or row 1 (overlapping by 50), both worth 10: the
  // row ending before it is taken first, and an equal overlapping one does not replace it.
  EXPECT_EQ(BestGeneSet(std::vector<GeneSetRowType>{
                {1, 130, 'c', 10}, {120, 300, 'd', 10}, {251, 600, 'd', 1}}),
            (std::vector<std::uint32_t>{0, 2}));
}

// Shrinking scales the entries off the diagonal by 0.8 and leaves the diagonal alone apart from a
// ridge of 1e-9 times its mean, here (4 + 9 + 2) / 3 = 5.
TEST(ShrinkScatter, KeepsFourFifthsOffTheDiagonalAndAddsTheRidge) {
  std::vector<double> matrix = {4, 2, 0, 2, 9, 3, 0, 3, 2};
  ShrinkScatter(matrix, 3);
  const double ridge = 1e-9 * 5.0;  // the diagonal's mean is 5
  EXPECT_EQ(matrix[1], 0.8 * 2);
  EXPECT_EQ(matrix[2], 0.0);
  EXPECT_EQ(matrix[5], 0.8 * 3);
  EXPECT_EQ(matrix[7], 0.8 * 3);
  EXPECT_DOUBLE_EQ(matrix[0], 4 + ridge);
  EXPECT_DOUBLE_EQ(matrix[4], 9 + ridge);
  EXPECT_DOUBLE_EQ(matrix[8], 2 + ridge);

  // With a zero diagonal a ridge taken from the mean would be 0 too and the matrix would stay
  // singular, so 1e-9 itself is added.
  std::vector<double> zero(9, 0.0);
  ShrinkScatter(zero, 3);
  EXPECT_EQ(zero, (std::vector<double>{1e-9, 0, 0, 0, 1e-9, 0, 0, 0, 1e-9}));
}

// The matrix is stored by rows, and the right-hand sides and their solutions follow one another:
// three values for the first side, then three for the second.
TEST(SolveLinear, PivotsAndSolvesSeveralSides) {
  // The first pivot is 0: only a row swap gets past it. Solutions (1, 2, 3) and (-1, 0, 2).
  const std::vector<double> matrix = {0, 1, 1, 2, 1, 0, 1, 0, 3};
  // Row one of the matrix is (0, 1, 1), so the solution (1, 2, 3) gives 2 + 3 = 5, the first
  // right-hand value, and (-1, 0, 2) gives 2, the fourth.
  const std::vector<double> solutions = SolveLinear(matrix, 3, {5, 4, 10, 2, -2, 5}, 2);
  const std::vector<double> expected = {1, 2, 3, -1, 0, 2};
  ASSERT_EQ(solutions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(solutions[i], expected[i], 1e-14);
  // A zero pivot leaves its unknown at 0 rather than dividing by it.
  EXPECT_EQ(SolveLinear(std::vector<double>(9, 0.0), 3, {1, 2, 3}, 1),
            (std::vector<double>{0, 0, 0}));
}

// The score is the negative log of the mean of exp(-l_k), over the five shadow frames in
// MixtureLlr and over these plus the background, the sixth entry, in BackgroundLlr. CodingLlr must
// agree exactly with ShadowScores followed by MixtureLlr.
TEST(CodingLlr, MixesTheFiveShadowFramesAndTheBackground) {
  // w = 0, so l_k = -n c_k: for one codon l = (0, 1, 1, 1, 1, 2).
  DiscriminantType discriminant;
  discriminant.c = {0, -1, -1, -1, -1, -2};
  const WindowParametersType x{};
  // The length is in bases: 3 is one codon, so n is 1 and l_k is simply -c_k.
  const double llr = CodingLlr(discriminant, x, 3);
  EXPECT_DOUBLE_EQ(llr, -std::log((1 + 4 * std::exp(-1.0)) / 5));
  ShadowScoresType l;
  ShadowScores(discriminant, std::span(&x, 1), std::vector<std::uint32_t>{3}, std::span(&l, 1));
  EXPECT_EQ(MixtureLlr(l), llr);
  EXPECT_DOUBLE_EQ(BackgroundLlr(l), -std::log((1 + 4 * std::exp(-1.0) + std::exp(-2.0)) / 6));
  // Shadows far below the window: the LLR is the least l_k plus ln 5 (ln 6 with the background).
  const ShadowScoresType apart = {1e6, 1e6 + 800, 1e6 + 900, 1e6 + 1000, 1e6 + 2000, 1e6 + 900};
  EXPECT_DOUBLE_EQ(MixtureLlr(apart), 1e6 + std::log(5.0));
  EXPECT_DOUBLE_EQ(BackgroundLlr(apart), 1e6 + std::log(6.0));
  // The background as the least score sets the level of the mixture.
  const ShadowScoresType below = {5, 6, 7, 8, 9, 1};
  // The least score is 1, so the exponents are the distances from it: 5 - 1 = 4 up to 9 - 1 = 8,
  // and 0 for the background itself.
  EXPECT_DOUBLE_EQ(BackgroundLlr(below),
                   1 - std::log((std::exp(-4.0) + std::exp(-5.0) + std::exp(-6.0) + std::exp(-7.0) +
                                 std::exp(-8.0) + 1) /
                                6));
}

TEST(TrainDiscriminant, ScoresMatchWindowsScoredOneByOne) {
  // Windows three at a time and one at a time give the same shadow scores.
  const std::string watson = RandomBases(3000, 5);
  const std::string crick = ReverseComplement(watson);
  // Strand, first base and end on that strand. Each window is a whole number of codons, from 300
  // to 999 bases, and both strands take part.
  const std::vector<StrandWindowType> genes = {
      {0, 0, 300}, {0, 301, 901}, {1, 20, 620}, {1, 1000, 1900}, {0, 2000, 2999}};
  const DiscriminantType discriminant = TrainDiscriminant(watson, crick, genes);
  std::vector<WindowParametersType> xs;
  std::vector<std::uint32_t> lengths;
  // Seven windows are two groups of three and one left over, so both the grouped path and the
  // remainder are compared.
  for (std::uint32_t s = 0; s < 7 * 30; s += 30) {
    xs.push_back(WindowParameters(watson, s, s + 600));
    lengths.push_back(600);
  }
  std::vector<ShadowScoresType> together(xs.size());
  ShadowScores(discriminant, xs, lengths, together);
  for (std::size_t r = 0; r < xs.size(); ++r) {
    ShadowScoresType alone;
    ShadowScores(discriminant, std::span(&xs[r], 1), std::span(&lengths[r], 1),
                 std::span(&alone, 1));
    // Equality is exact: a window's scores must not depend on which windows stand beside it.
    EXPECT_EQ(together[r], alone);
    EXPECT_EQ(MixtureLlr(alone), CodingLlr(discriminant, xs[r], 600));
  }
}

// A genome of one gene repeated with a spacer: every gene, and each of its shadows, is like
// every other, so the scatter of the training windows is 0.
struct RepeatGenomeType {
  std::string watson;
  std::string crick;
  std::vector<OrfType> genes;
};

// The gene is atg, 22 codons without a stop among them and taa, 72 bases in all. Twelve copies,
// each followed by ten c, give a genome of 984 bases with starts at 1, 83, 165 and so on.
RepeatGenomeType RepeatGenome() {
  std::string gene = "atg";
  for (const char* codon :
       {"aaa", "cgc", "aag", "gct", "tgc", "gac", "atc", "gcc", "aag", "ccg", "cgt",
        "cag", "gcg", "aaa", "gac", "gca", "ccg", "ctc", "gcc", "aag", "gac", "att"}) {
    gene += codon;
  }
  gene += "taa";
  RepeatGenomeType genome;
  for (std::uint32_t i = 0; i < 12; ++i) {
    const auto start = static_cast<std::uint32_t>(genome.watson.size()) + 1;
    // The score 1.0 is a mark: later tests use it to tell an untouched first-pass gene from a
    // rescored one.
    genome.genes.push_back({.start = start,
                            .end = start + static_cast<std::uint32_t>(gene.size()) - 1,
                            .zIndex = 1.0});
    genome.watson += gene + "cccccccccc";
  }
  genome.crick = ReverseComplement(genome.watson);
  return genome;
}

// A scatter of 0 has no inverse, so a plain solve would divide by 0 and spread NaN or infinity
// through the weights. Both the weights and a score made from them have to stay finite.
TEST(TrainDiscriminant, IdenticalWindowsStayFinite) {
  const RepeatGenomeType genome = RepeatGenome();
  std::vector<StrandWindowType> windows;
  // The gene 1..72 becomes the window [0, 72): the start drops by one, and the inclusive last base
  // already equals the exclusive end.
  for (const OrfType& gene : genome.genes) windows.push_back({0, gene.start - 1, gene.end});
  const DiscriminantType discriminant = TrainDiscriminant(genome.watson, genome.crick, windows);
  for (const auto& row : discriminant.w) {
    for (const double w : row) ASSERT_TRUE(std::isfinite(w));
  }
  for (const double c : discriminant.c) ASSERT_TRUE(std::isfinite(c));
  const WindowParametersType x = WindowParameters(genome.watson, 0, 72);
  EXPECT_TRUE(std::isfinite(CodingLlr(discriminant, x, 72)));
}

// Runs the same degenerate genome through the complete chain, from training to the chosen genes.
TEST(AccurateGenes, IdenticalTrainingWindowsGiveFiniteScores) {
  const RepeatGenomeType genome = RepeatGenome();
  const std::vector<PieceType> pieces = {
      {.firstBase = 0, .length = static_cast<std::uint32_t>(genome.watson.size())}};
  // The genes are 72 bases long, so the minimum is set to 60 to let them in.
  const std::vector<OrfType> genes = AccurateGenes(
      {.watson = genome.watson, .crick = genome.crick, .pieces = pieces, .geneMinLen = 60},
      genome.genes);
  ASSERT_EQ(genes.size(), genome.genes.size());
  for (const OrfType& gene : genes) {
    EXPECT_TRUE(std::isfinite(gene.zIndex));
    EXPECT_NE(gene.zIndex, 1.0);  // a row score, not the first pass's
  }
}

// Two genes are the most that are handed back without training. The score must still be the mark
// 1.0, which shows that no rescoring took place.
TEST(AccurateGenes, FewerThanThreeFirstPassGenesComeBackUnchanged) {
  const RepeatGenomeType genome = RepeatGenome();
  const std::vector<OrfType> two(genome.genes.begin(), genome.genes.begin() + 2);
  const std::vector<OrfType> genes =
      AccurateGenes({.watson = genome.watson, .crick = genome.crick, .pieces = {}}, two);
  ASSERT_EQ(genes.size(), 2u);
  EXPECT_EQ(genes[1].start, two[1].start);
  EXPECT_EQ(genes[1].zIndex, two[1].zIndex);
}

// Genes as start, end, strand and score, as the expected lists hold them.
std::vector<OrfType> ExpectedGenes(const std::string& genome) {
  std::ifstream in(fs::path(TEST_DATA_DIR) / "accurate" / (genome + ".tsv"));
  std::string line;
  // Drops the line with the column names.
  std::getline(in, line);
  std::vector<OrfType> genes;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    OrfType gene;
    std::string strand;
    // The score lands in zIndex, the field in which AccurateGenes returns its row scores.
    fields >> gene.start >> gene.end >> strand >> gene.zIndex;
    gene.strand = strand == "+" ? 'd' : 'c';
    genes.push_back(gene);
  }
  return genes;
}

struct GenomeType {
  std::string watson;
  std::string crick;
  std::vector<PieceType> pieces;
};

// Loads a genome as one piece that covers it completely, so no border limits the genes; the Crick
// strand is the reverse complement of the bases read.
GenomeType ShippedGenome(const std::string& name) {
  GenomeType genome;
  genome.watson = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "genomes" / (name + ".fna"));
  genome.crick = ReverseComplement(genome.watson);
  genome.pieces = {{.firstBase = 0, .length = static_cast<std::uint32_t>(genome.watson.size())}};
  return genome;
}

// The rows' groups scored on several threads give the genes of one thread, score for score.
TEST(AccurateGenes, ThreadsGiveTheSameGenes) {
  // A sum that depended on how the groups were shared out among threads would differ in its last
  // bits, so the scores are compared exactly and not within a tolerance.
  const GenomeType genome = ShippedGenome("HCMV");
  const std::vector<OrfType> training = ExpectedGenes("HCMV");
  const auto genes = [&](std::uint32_t threads) {
    return AccurateGenes({.watson = genome.watson,
                          .crick = genome.crick,
                          .pieces = genome.pieces,
                          .threads = threads},
                         training);
  };
  const std::vector<OrfType> one = genes(1);
  // Two empty lists would be equal as well; this makes sure there is something to compare.
  ASSERT_GE(one.size(), 100u);
  for (const std::uint32_t threads : {2u, 7u}) {
    SCOPED_TRACE(threads);
    const std::vector<OrfType> many = genes(threads);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(many[i].start, one[i].start);
      EXPECT_EQ(many[i].end, one[i].end);
      EXPECT_EQ(many[i].zIndex, one[i].zIndex);
    }
  }
}

// Both strands are given in capitals while training and pieces stay the same, so a lookup that
// knew only small letters would change a score or lose a gene.
TEST(AccurateGenes, UpperCaseStrandsGiveTheSameGenes) {
  const GenomeType genome = ShippedGenome("phiX174");
  const std::vector<OrfType> training = ExpectedGenes("phiX174");
  const std::vector<OrfType> lower = AccurateGenes(
      {.watson = genome.watson, .crick = genome.crick, .pieces = genome.pieces}, training);
  const std::string watson = Upper(genome.watson);
  const std::string crick = Upper(genome.crick);
  const std::vector<OrfType> upper =
      AccurateGenes({.watson = watson, .crick = crick, .pieces = genome.pieces}, training);
  ASSERT_EQ(upper.size(), lower.size());
  ASSERT_GE(lower.size(), 3u);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    EXPECT_EQ(upper[i].start, lower[i].start);
    EXPECT_EQ(upper[i].end, lower[i].end);
    EXPECT_EQ(upper[i].zIndex, lower[i].zIndex);
  }
}

// Cuts lambda at 3000 and 25000 and checks that the genes found stay within one piece, carry
// finite scores, come from the permitted strands and are sorted.
TEST(AccurateGenes, GenesKeepToTheirPiecesAndStrand) {
  const GenomeType genome = ShippedGenome("lambda");
  const auto length = static_cast<std::uint32_t>(genome.watson.size());
  // A border inside a Watson gene of the expected list (2836..4437) and one inside a Crick gene
  // (24509..25399); the first pass would find no gene across them.
  const std::vector<PieceType> pieces = {{.firstBase = 0, .length = 3000},
                                         {.firstBase = 3000, .length = 22000},
                                         {.firstBase = 25000, .length = length - 25000}};
  std::vector<OrfType> training;
  for (const OrfType& gene : ExpectedGenes("lambda")) {
    const PieceType& piece = PieceOf(pieces, gene.start);
    // The inclusive 1-based end may equal the exclusive 0-based end of the piece. Gene 2836..4437
    // starts in the first piece but ends beyond 3000 and is left out, and 24509..25399 is left out
    // at 25000.
    if (gene.end <= piece.firstBase + piece.length) training.push_back(gene);
  }
  struct Case {
    const char* name;
    bool singleStrand;
  };
  for (const Case c : {Case{"both strands", false}, Case{"Watson only", true}}) {
    SCOPED_TRACE(c.name);
    const std::vector<OrfType> genes = AccurateGenes({.watson = genome.watson,
                                                      .crick = genome.crick,
                                                      .pieces = pieces,
                                                      .singleStrand = c.singleStrand},
                                                     training);
    ASSERT_GE(genes.size(), 3u);
    bool crickSeen = false;
    for (const OrfType& gene : genes) {
      const PieceType& piece = PieceOf(pieces, gene.start);
      EXPECT_LE(gene.end, piece.firstBase + piece.length) << gene.start << ".." << gene.end;
      EXPECT_TRUE(std::isfinite(gene.zIndex));
      crickSeen = crickSeen || gene.strand == 'c';
    }
    // Works both ways: Crick genes must be missing when the run is limited to Watson, and at least
    // one must turn up otherwise, or the first check would prove little.
    EXPECT_EQ(crickSeen, !c.singleStrand);
    // Ordered by start and then by end. The comparison is strict, so two genes with the same start
    // and end would fail too.
    for (std::size_t i = 1; i < genes.size(); ++i) {
      EXPECT_TRUE(genes[i - 1].start < genes[i].start ||
                  (genes[i - 1].start == genes[i].start && genes[i - 1].end < genes[i].end));
    }
  }
}

// The feature lines of a GFF3 file as the expected lists hold them: start, end, strand, score.
std::string GeneList(const std::string& gff3) {
  // The result is compared with an expected file as one text, so the column header and the tabs
  // have to match it to the byte.
  std::istringstream lines(gff3);
  std::string line;
  std::string list = "start\tend\tstrand\tscore\n";
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // The line below reads up to column 6, so a shorter line has to be skipped first.
    if (columns.size() < 7) continue;
    // GFF3 puts start, end, score and strand in columns 3 to 6 counted from 0; the lists have the
    // strand before the score, hence 6 before 5.
    list += columns[3] + "\t" + columns[4] + "\t" + columns[6] + "\t" + columns[5] + "\n";
  }
  return list;
}

// Compares complete runs with stored lists, scores included as printed text, so a change in the
// last printed digit fails as well. Standard error has to stay empty.
TEST(AccurateRun, ShippedGenomesGiveTheirExpectedGenes) {
  for (const char* genome : {"Chah", "HCMV", "HSV2", "L5", "Mu", "P2", "SVTS2", "T7", "fs2",
                             "lambda", "mpox", "phiX174", "rubella"}) {
    SCOPED_TRACE(genome);
    // A directory for each genome keeps the output of one run from being read as another's.
    const fs::path dir = FreshDirectory(std::string(".") + genome);
    fs::copy_file(fs::path(TEST_DATA_DIR) / "genomes" / (std::string(genome) + ".fna"),
                  dir / "genome.fna");
    const testing_support::RunResultType result =
        RunHalvex(dir, {"genome.fna", "genes.gff3", "--accurate"});
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const std::string gff3 = ReadFile(dir / "genes.gff3");
    EXPECT_NE(
        gff3.find("#    Training mode: self-training\n"
                  "#    Accurate mode: trained discriminant, start model and best gene set\n"),
        std::string::npos);
    EXPECT_EQ(GeneList(gff3),
              ReadFile(fs::path(TEST_DATA_DIR) / "accurate" / (std::string(genome) + ".tsv")));
  }
}

// Both orders of the two options are tried, as the conflict must be found whichever comes first.
// The directory holds no genome.fna, so the message also shows that the options are checked before
// the input is opened.
TEST(AccurateRun, RefusesStartRelocation) {
  const fs::path dir = FreshDirectory();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"genome.fna", "genes.gff3", "-r", "--accurate"},
        std::vector<std::string>{"genome.fna", "genes.gff3", "--accurate", "-r"}}) {
    const testing_support::RunResultType result = RunHalvex(dir, args);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, "\nERROR!!! -r can't be used with --accurate.\n");
    EXPECT_FALSE(fs::exists(dir / "genes.gff3"));
  }
}

// The web build is a separate binary that has to reject --accurate like any unknown option.
TEST(AccurateRun, WebBuildDoesNotKnowTheOption) {
  const fs::path dir = FreshDirectory();
  const testing_support::RunResultType result =
      testing_support::RunIn(dir, HALVEX_WEB_BINARY, {"genome.fna", "genes.gff3", "--accurate"});
  EXPECT_EQ(result.exitStatus, 255);
  EXPECT_EQ(result.out, "Unrecognized option --accurate\n");
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

using testing_support::FeatureLines;

// The same rule as for AccurateGenes with two genes, seen from outside: with one gene to train on,
// the feature lines equal those of a plain run.
TEST(AccurateRun, FewerThanThreeFirstPassGenesAreTheResult) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / "g.fna");
  ASSERT_EQ(RunHalvex(dir, {"g.fna", "plain.gff3"}).exitStatus, 0);
  ASSERT_EQ(RunHalvex(dir, {"g.fna", "accurate.gff3", "--accurate"}).exitStatus, 0);
  EXPECT_EQ(FeatureLines(ReadFile(dir / "accurate.gff3")),
            FeatureLines(ReadFile(dir / "plain.gff3")));
}

// Genes must cross neither a run of N nor the border between records, and their positions must
// restart at 1 in each record. The T7 bound would fail if record b were numbered on from record a.
TEST(AccurateRun, RecordsAndGapsBoundEveryGene) {
  const fs::path genomes = fs::path(TEST_DATA_DIR) / "genomes";
  const std::string lambda = ReadGenomeBases(genomes / "lambda.fna");
  const std::string t7 = ReadGenomeBases(genomes / "T7.fna");
  const fs::path dir = FreshDirectory();
  // Record a: lambda, a gap, lambda again; record b: T7.
  testing_support::WriteFile(
      dir / "g.fna", ">a\n" + lambda + std::string(300, 'N') + lambda + "\n>b\n" + t7 + "\n");
  const auto run = RunHalvex(dir, {"g.fna", "genes.gff3", "--accurate"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  std::size_t inA = 0;
  std::size_t inB = 0;
  for (const std::string& line : FeatureLines(ReadFile(dir / "genes.gff3"))) {
    std::istringstream columns(line);
    std::string seqid, source, type;
    std::uint32_t start = 0, end = 0;
    columns >> seqid >> source >> type >> start >> end;
    // The first N, counted from 1. The gap fills gapFirst to gapFirst + 299, so the second copy of
    // lambda begins at gapFirst + 300.
    const auto gapFirst = static_cast<std::uint32_t>(lambda.size() + 1);
    if (seqid == "a") {
      ++inA;
      EXPECT_TRUE(end < gapFirst || start >= gapFirst + 300) << line;
    } else {
      ++inB;
      EXPECT_LE(end, t7.size()) << line;
    }
  }
  // The checks in the loop pass when there are no genes, so both records have to contribute a fair
  // number of them.
  EXPECT_GT(inA, 80u);
  EXPECT_GT(inB, 30u);
}

}  // namespace
}  // namespace halvex
