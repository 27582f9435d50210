/*
 * Follows open reading frames from a strand's bases to the candidate table: a scan finds them
 * phase by phase, the table builder numbers them and sorts them by start, and later steps pick the
 * longest and move unmarked records to the front. A Crick strand is passed in already
 * reverse-complemented, and its ORFs come back in Watson positions counted from 1. Small helpers
 * turn results into short lists that are compared in order, since the order of the scan decides
 * the numbers. A slow reference scan, run on each record alone, checks the real one on random
 * genomes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "sequence/records.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;
using testing_support::ReverseComplement;

// One ORF as a test states it. start and end are Watson positions that include both ends and the
// stop codon, with start below end on both strands. strand is d for Watson and c for Crick, and
// frame is the phase, 0 to 2, within the slice of the piece, not within the whole genome.
struct FoundType {
  std::uint32_t start;
  std::uint32_t end;
  char strand;
  int frame;
  bool operator==(const FoundType&) const = default;
};

// Lets GoogleTest print a mismatch as 4..12 c frame 0 instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FoundType& orf) {
  return out << orf.start << ".." << orf.end << " " << orf.strand << " frame " << orf.frame;
}

// Keeps the list's order, so a comparison also checks the order in which the scan reports ORFs.
std::vector<FoundType> Found(const OrfListType& list) {
  std::vector<FoundType> found;
  for (const OrfNode& node : list) found.push_back({node.start, node.end, node.strand, node.frame});
  return found;
}

// The strand as the one piece of its genome, as the driver hands it over.
std::vector<PieceType> WholeGenome(std::string_view strand) {
  return {{.firstBase = 0, .length = static_cast<std::uint32_t>(strand.size())}};
}

// The first number says how many of atg, gtg, ttg are starts, the second how many of taa, tag, tga
// are stops: here atg alone and all three stops.
const CodonsInUseType atgOnly = CodonsInUse(1, 3);

TEST(FindOrfWatson, ScansOnePieceByPhase) {
  struct Case {
    const char* name;
    std::string strand;
    char sign;
    std::uint32_t minLength;
    std::int32_t startType;
    std::int32_t stopType;
    std::vector<FoundType> expected;
  };
  // The minimum length includes the stop codon, so atgtaa passes a minimum of 6. Phases are listed
  // 0, 1, 2 whatever the positions: in ccatgtaacatgtaa the atg at byte 9 is phase 0 and comes
  // before the one at byte 2, phase 2. In the case with Crick coordinates, bytes 0 to 8 of 12,
  // counted from the other end, are Watson 4 to 12.
  const Case cases[] = {
      {"shortest orf", "atgtaa", 'd', 6, 1, 3, {{1, 6, 'd', 0}}},
      {"shorter than the minimum", "atgtaa", 'd', 9, 1, 3, {}},
      {"second phase", "aatgtaa", 'd', 6, 1, 3, {{2, 7, 'd', 1}}},
      {"inner start opens nothing", "atgaaaatgaaataa", 'd', 6, 1, 3, {{1, 15, 'd', 0}}},
      {"stop after stop closes nothing", "atgtaatag", 'd', 6, 1, 3, {{1, 6, 'd', 0}}},
      {"crick coordinates", "atgaaataaccc", 'c', 6, 1, 3, {{4, 12, 'c', 0}}},
      {"crick phase is its own", "catgtaa", 'c', 6, 1, 3, {{1, 6, 'c', 1}}},
      {"crick orfs descend", "atgtaaatgtaa", 'c', 6, 1, 3, {{7, 12, 'c', 0}, {1, 6, 'c', 0}}},
      {"phases in order, not positions",
       "ccatgtaacatgtaa",
       'd',
       6,
       1,
       3,
       {{10, 15, 'd', 0}, {3, 8, 'd', 2}}},
      {"no stop gives nothing", "atgaaaaaa", 'd', 6, 1, 3, {}},
      {"no stop keeps earlier orfs", "atgtaaatgaaa", 'd', 6, 1, 3, {{1, 6, 'd', 0}}},
      {"no stop ends only its phase", "atgcatgtaa", 'd', 6, 1, 3, {{5, 10, 'd', 1}}},
      {"gtg not in use", "gtgatgtaa", 'd', 6, 1, 3, {{4, 9, 'd', 0}}},
      {"gtg in use", "gtgatgtaa", 'd', 6, 2, 3, {{1, 9, 'd', 0}}},
      {"ttg needs type 3", "ttgatgtaa", 'd', 6, 2, 3, {{4, 9, 'd', 0}}},
      {"ttg in use", "ttgatgtaa", 'd', 6, 3, 3, {{1, 9, 'd', 0}}},
      {"tga closes", "atgtgataa", 'd', 6, 1, 3, {{1, 6, 'd', 0}}},
      {"tga read through", "atgtgataa", 'd', 6, 1, 2, {{1, 9, 'd', 0}}},
      {"length equal to the minimum", "atgaaataa", 'd', 9, 1, 3, {{1, 9, 'd', 0}}},
      {"one codon short", "atgaaataa", 'd', 12, 1, 3, {}},
      {"minimum between codons", "atgaaataa", 'd', 10, 1, 3, {}},
      {"too short still resumes after its stop",
       "atgtaaatgaaataa",
       'd',
       9,
       1,
       3,
       {{7, 15, 'd', 0}}},
      {"no whole codon", "at", 'd', 1, 1, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OrfListType list = FindOrfWatson(
        c.strand, c.sign, c.minLength, CodonsInUse(c.startType, c.stopType), WholeGenome(c.strand));
    EXPECT_EQ(Found(list), c.expected);
  }
}

// Piece 1 is 7 bases, piece 2 is 12: "ccatgaa" + "ataaccatgtaa".
const std::vector<PieceType> twoPieces = {
    {.firstBase = 0, .length = 7},
    {.firstBase = 7, .length = 12},
};

// On the joined strand the atg at byte 2 runs over aaa to the taa at bytes 8 to 10, giving 3..11.
// The atg at byte 13 is phase 1 of the whole but byte 6 of piece 2, phase 0, so cutting the genome
// changes the frame and not the position.
TEST(FindOrfWatson, NoWatsonOrfRunsAcrossPieces) {
  const std::string watson =
      "ccatgaa"
      "ataaccatgtaa";
  // Joined, the atg of piece 1 would reach the taa of piece 2.
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, atgOnly, WholeGenome(watson))),
            (std::vector<FoundType>{{14, 19, 'd', 1}, {3, 11, 'd', 2}}));
  // Within its piece the second orf is in phase 0 of the slice.
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, atgOnly, twoPieces)),
            (std::vector<FoundType>{{14, 19, 'd', 0}}));
}

TEST(FindOrfWatson, NoCrickOrfRunsAcrossPieces) {
  // Piece 2's Crick slice comes first: bytes 0..11, then piece 1's, bytes 12..18.
  const std::string crick =
      "ccccccccatga"
      "aataacc";
  // The ORF covers bytes 8 to 16 of 19, so its Watson start is 19 - 16 = 3 and its end 19 - 8 =
  // 11. With two pieces the slices meet at byte 12, before the stop, and no ORF is left.
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, atgOnly, WholeGenome(crick))),
            (std::vector<FoundType>{{3, 11, 'c', 2}}));
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, atgOnly, twoPieces)), (std::vector<FoundType>{}));
}

TEST(FindOrfWatson, CrickOrfsAtRecordEdgesGetWatsonPositions) {
  // Record 1 holds Watson 1..6, an empty record follows, record 3 holds 7..15. Crick bytes
  // 0..8 are record 3's slice and bytes 9..14 record 1's.
  const std::vector<RecordType> records = {
      {.identifier = "r1", .firstBase = 0, .length = 6},
      {.identifier = "r2", .firstBase = 6, .length = 0},
      {.identifier = "r3", .firstBase = 6, .length = 9},
  };
  const std::string crick =
      "cccatgtaa"
      "atgtaa";
  // Bytes 9 to 14 of 15 become 1..6 and bytes 3 to 8 become 7..12. Record 1 is listed first
  // although its slice comes last on the Crick strand: the order follows the pieces. The empty
  // record shares its firstBase with r3 and adds nothing.
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, atgOnly, RecordPieces(records))),
            (std::vector<FoundType>{{1, 6, 'c', 0}, {7, 12, 'c', 0}}));
}

// Phases start over in each record, so the phase 1 ORF of r1 comes before the phase 0 ORF of r2.
TEST(FindOrfWatson, WatsonOrfsListedRecordByRecord) {
  const std::vector<RecordType> records = {
      {.identifier = "r1", .firstBase = 0, .length = 7},
      {.identifier = "r2", .firstBase = 7, .length = 6},
  };
  const std::string watson =
      "catgtaa"
      "atgtaa";
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, atgOnly, RecordPieces(records))),
            (std::vector<FoundType>{{2, 7, 'd', 1}, {8, 13, 'd', 0}}));
}

// The limit applies to the total: 100000 and 99999 ORFs are each below it and still bring the
// warning together. The list must be complete even when the warning is printed.
TEST(FindOrfWatson, WarnsAbove199998OrfsOverAllPieces) {
  const std::string warning =
      " Warning : The genome sequence is too large or minimum gene length is too small to deal with.\n";
  struct Case {
    const char* name;
    std::uint32_t firstPieceOrfs;
    std::uint32_t secondPieceOrfs;
    const char* printed;
  };
  const Case cases[] = {
      {"199998 in one piece", 199998, 0, ""},
      {"199999 in one piece", 199999, 0, warning.c_str()},
      {"199999 over two pieces", 100000, 99999, warning.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every atgtaa is one orf of phase 0; the other phases hold no atg.
    std::string strand;
    for (std::uint32_t i = 0; i < c.firstPieceOrfs + c.secondPieceOrfs; ++i) strand += "atgtaa";
    std::vector<PieceType> pieces = {{.firstBase = 0, .length = 6 * c.firstPieceOrfs}};
    if (c.secondPieceOrfs > 0) {
      pieces.push_back({.firstBase = 6 * c.firstPieceOrfs, .length = 6 * c.secondPieceOrfs});
    }
    // The capture has to exist before the scan, as the warning is printed during the call.
    CoutCapture capture;
    const OrfListType list = FindOrfWatson(strand, 'd', 6, atgOnly, pieces);
    EXPECT_EQ(capture.Text(), c.printed);
    ASSERT_EQ(list.size(), c.firstPieceOrfs + c.secondPieceOrfs);
    EXPECT_EQ(list.back().start, strand.size() - 5);
    EXPECT_EQ(list.back().end, strand.size());
  }
}

// The scan as first written: every start walks to its stop or the strand's end. A record
// scanned alone, as its own genome, with positions shifted to the whole genome's.
std::vector<FoundType> ReferenceScan(std::string_view strand, char sign, std::uint32_t minLength,
                                     std::int32_t startType, std::int32_t stopType,
                                     std::uint32_t shift) {
  // A type of k puts the first k codons of a list in use, so their order matters: stop type 2 is
  // taa and tag, and a frame then reads through tga.
  const std::vector<std::string> starts = {"atg", "gtg", "ttg"};
  const std::vector<std::string> stops = {"taa", "tag", "tga"};
  const auto inUse = [](const std::vector<std::string>& set, std::int32_t type,
                        std::string_view codon) {
    for (std::int32_t k = 0; k < type; ++k) {
      if (set[static_cast<std::size_t>(k)] == codon) return true;
    }
    return false;
  };
  const std::size_t length = strand.size();
  std::vector<FoundType> found;
  for (int phase = 0; phase < 3; ++phase) {
    std::size_t pos = static_cast<std::size_t>(phase);
    // Adding to pos, not subtracting from the unsigned length, keeps a strand of fewer than three
    // bases from wrapping below zero.
    while (pos + 3 <= length) {
      if (!inUse(starts, startType, strand.substr(pos, 3))) {
        pos += 3;
        continue;
      }
      std::size_t q = pos + 3;
      while (q + 3 <= length && !inUse(stops, stopType, strand.substr(q, 3))) q += 3;
      // No stop follows in this phase, so later starts in it will fail as well. Stepping on by one
      // codon gives the same result as leaving the loop, only more slowly.
      if (q + 3 > length) {
        pos += 3;
        continue;
      }
      if (q + 3 - pos >= minLength) {
        // pos and q are the first bytes of the start and stop codons. Crick bytes are counted back
        // from the strand's end: length 12, pos 0 and q 6 give start 12 - 6 - 2 = 4 and end 12.
        const std::size_t start = sign == 'd' ? pos + 1 : length - q - 2;
        const std::size_t end = sign == 'd' ? q + 3 : length - pos;
        found.push_back({static_cast<std::uint32_t>(start + shift),
                         static_cast<std::uint32_t>(end + shift), sign, phase});
      }
      // An ORF below the minimum is passed over to its stop too; a start inside it could only give
      // a shorter one.
      pos = q + 3;
    }
  }
  return found;
}

// Expects the scan over pieces to give, record by record, what the reference gives for each record
// alone. The fixed seed makes a failure repeatable, though another standard library may draw other
// numbers from it.
TEST(FindOrfWatson, MatchesEachRecordScannedAlone) {
  std::mt19937 random(20240611);
  // Uniform over 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest value.
  const auto below = [&random](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  const std::uint32_t minLengths[] = {6, 9, 30, 60};
  for (int trial = 0; trial < 300; ++trial) {
    const auto startType = static_cast<std::int32_t>(1 + below(3));
    const auto stopType = static_cast<std::int32_t>(2 + below(2));
    const CodonsInUseType codons = CodonsInUse(startType, stopType);
    const std::uint32_t minLength = minLengths[below(4)];
    std::string watson;
    std::vector<RecordType> records;
    const std::uint32_t recordCount = 1 + below(3);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
      // One record in five is made empty outright, as below(400) alone gives 0 just once in 400
      // draws on average.
      const std::uint32_t length = below(5) == 0 ? 0 : below(400);
      records.push_back({.identifier = std::to_string(r + 1),
                         .firstBase = static_cast<std::uint32_t>(watson.size()),
                         .length = length});
      for (std::uint32_t k = 0; k < length; ++k) watson += "acgt"[below(4)];
    }
    std::vector<FoundType> expectedWatson;
    std::vector<FoundType> expectedCrick;
    for (const RecordType& record : records) {
      const std::string own = watson.substr(record.firstBase, record.length);
      for (const FoundType& orf :
           ReferenceScan(own, 'd', minLength, startType, stopType, record.firstBase)) {
        expectedWatson.push_back(orf);
      }
      // Each record is reverse-complemented alone but shifted as on Watson, since both strands
      // report Watson positions. Records are visited in Watson order, although the complement of
      // the whole genome has the last record's slice first.
      for (const FoundType& orf : ReferenceScan(ReverseComplement(own), 'c', minLength, startType,
                                                stopType, record.firstBase)) {
        expectedCrick.push_back(orf);
      }
    }
    SCOPED_TRACE(watson);
    const std::vector<PieceType> pieces = RecordPieces(records);
    EXPECT_EQ(Found(FindOrfWatson(watson, 'd', minLength, codons, pieces)), expectedWatson);
    EXPECT_EQ(Found(FindOrfWatson(ReverseComplement(watson), 'c', minLength, codons, pieces)),
              expectedCrick);
  }
}

// Capacity must fall to 0 as well: clear() alone would empty the vector and keep its memory.
TEST(DeleteSingleLink, ReleasesTheList) {
  OrfListType list(1000);
  DeleteSingleLink(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.capacity(), 0u);
}

OrfNode Node(std::uint32_t start, char strand) {
  return {.start = start, .end = start + 5, .strand = strand, .frame = 0};
}

// Numbers are given in list order, Watson first: 40 and 70 get 1 and 2, then 90, 10 and 55 get 3,
// 4 and 5. The sort by start carries them along, which gives 4, 1, 5, 2, 3. Both input lists are
// emptied by the call.
TEST(BuildCandidateTable, NumbersWatsonFirstThenCrick) {
  OrfListType watson = {Node(40, 'd'), Node(70, 'd')};
  OrfListType crick = {Node(90, 'c'), Node(10, 'c'), Node(55, 'c')};
  const std::vector<OrfType> table = BuildCandidateTable(watson, crick);
  EXPECT_TRUE(watson.empty());
  EXPECT_TRUE(crick.empty());
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> numbers;
  for (const OrfType& record : table) {
    starts.push_back(record.start);
    numbers.push_back(record.orfNo);
    EXPECT_EQ(record.overlapSign, 'f');
    EXPECT_EQ(record.end, record.start + 5);
    EXPECT_EQ(record.strand, record.orfNo <= 2 ? 'd' : 'c');
  }
  EXPECT_EQ(starts, (std::vector<std::uint32_t>{10, 40, 55, 70, 90}));
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{4, 1, 5, 2, 3}));
}

TEST(BuildCandidateTable, SingleStrandNumbersFromOne) {
  OrfListType watson = {Node(30, 'd'), Node(20, 'd'), Node(10, 'd')};
  OrfListType crick;
  const std::vector<OrfType> table = BuildCandidateTable(watson, crick);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].orfNo, 3u);
  EXPECT_EQ(table[1].orfNo, 2u);
  EXPECT_EQ(table[2].orfNo, 1u);
}

// The Watson record is numbered first but sorts second, so each frame has to move with its record.
TEST(BuildCandidateTable, KeepsFrames) {
  OrfListType watson = {{.start = 5, .end = 10, .strand = 'd', .frame = 2}};
  OrfListType crick = {{.start = 1, .end = 6, .strand = 'c', .frame = 1}};
  const std::vector<OrfType> table = BuildCandidateTable(watson, crick);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].frame, 1);
  EXPECT_EQ(table[1].frame, 2);
}

TEST(BuildCandidateTable, EmptyListsGiveEmptyTable) {
  OrfListType watson;
  OrfListType crick;
  EXPECT_TRUE(BuildCandidateTable(watson, crick).empty());
}

// Numbers the records 1, 2, 3 in the order of starts, so the numbers show after a sort where each
// record came from, even among equal starts.
std::vector<OrfType> Numbered(const std::vector<std::uint32_t>& starts) {
  std::vector<OrfType> table;
  for (std::uint32_t start : starts) {
    table.push_back(
        {.orfNo = static_cast<std::uint32_t>(table.size() + 1), .start = start, .end = start + 2});
  }
  return table;
}

std::vector<std::uint32_t> Numbers(const std::vector<OrfType>& table) {
  std::vector<std::uint32_t> numbers;
  for (const OrfType& record : table) numbers.push_back(record.orfNo);
  return numbers;
}

// The bounds are inclusive and signed: an empty table gives 0 and -1, an empty range. The cast
// comes before the subtraction, as an unsigned 0 - 1 would wrap.
void SortAll(std::vector<OrfType>& table) {
  QuickSort(table, 0, static_cast<std::int32_t>(table.size()) - 1);
}

// The sort is not stable, and these cases fix the order it leaves among ties. For 2, 1, 1 the
// pivot is A: C, found from the back, goes to the front, B stays and A lands last. C and B are
// equal and then keep their places.
TEST(QuickSort, TiesComeOutAsThePartitionLeavesThem) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> sortedNumbers;
  };
  const Case cases[] = {
      {"one record", {7}, {1}},
      {"2, 1, 1 gives C, B, A", {2, 1, 1}, {3, 2, 1}},
      {"an equal pair stays", {5, 5}, {1, 2}},
      {"reversed", {3, 2, 1}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OrfType> table = Numbered(c.starts);
    SortAll(table);
    EXPECT_EQ(Numbers(table), c.sortedNumbers);
  }
}

TEST(QuickSort, EmptyRangeDoesNothing) {
  std::vector<OrfType> table = Numbered({3, 1});
  // The table is out of order, so sorting its full range would swap the records. A range with its
  // end below its start and a range of one record must both leave it alone.
  QuickSort(table, 1, 0);
  QuickSort(table, 1, 1);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2}));
}

TEST(Partition, PlacesThePivotAndReturnsItsIndex) {
  // Worked by hand: pivot 4 (record 1); 2 moves to the front, 9 to the back, 1 into the hole,
  // and the scan meets at index 2.
  std::vector<OrfType> table = Numbered({4, 9, 1, 4, 7, 2});
  EXPECT_EQ(Partition(table, 0, 5), 2);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{6, 3, 1, 4, 5, 2}));
}

TEST(QuickSort, SortsTheSameTableToAHandWorkedOrder) {
  // The partition above, then the parts {2, 1} and {4, 7, 9}: the pivot's equal (record 4)
  // stays behind it.
  std::vector<OrfType> table = Numbered({4, 9, 1, 4, 7, 2});
  SortAll(table);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{3, 6, 1, 4, 5, 2}));
}

TEST(QuickSort, SortsScanRunsIntoAscendingStarts) {
  // Three ascending Watson runs and three descending Crick runs, with starts shared between
  // the strands, as the scan hands them over: the shape that would deepen a plain recursion.
  std::vector<std::uint32_t> starts;
  // Watson starts are six apart and Crick starts four, so values such as 1 and 13 occur on both
  // strands and ties are part of the input.
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    for (std::uint32_t k = 0; k < 2000; ++k) starts.push_back(1 + phase + 6 * k);
  }
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    for (std::uint32_t k = 2000; k-- > 0;) starts.push_back(1 + phase + 4 * k);
  }
  std::vector<OrfType> table = Numbered(starts);
  SortAll(table);
  for (std::size_t k = 1; k < table.size(); ++k) ASSERT_LE(table[k - 1].start, table[k].start);
  // Ascending starts alone would not show a lost or doubled record. The sorted numbers must be 1
  // to 12000, and each number must still stand beside the start it was given.
  std::vector<std::uint32_t> numbers = Numbers(table);
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t k = 0; k < numbers.size(); ++k) ASSERT_EQ(numbers[k], k + 1);
  for (const OrfType& record : table) ASSERT_EQ(record.start, starts[record.orfNo - 1]);
}

// Records 2, 3 and 4 all have length 299, as 303 - 5 + 1 and 698 - 400 + 1. Records 2 and 3 share
// both ends, so the strand is what shows that the first was taken.
TEST(PickSeedORF, TakesTheFirstLongest) {
  const std::vector<OrfType> table = {
      {.orfNo = 1, .start = 1, .end = 90, .strand = 'd'},
      {.orfNo = 2, .start = 5, .end = 303, .strand = 'c', .frame = 2},
      {.orfNo = 3, .start = 5, .end = 303, .strand = 'd'},
      {.orfNo = 4, .start = 400, .end = 698, .strand = 'd'},
      {.orfNo = 5, .start = 700, .end = 850, .strand = 'd'},
  };
  std::uint32_t seedLength = 7;
  const OrfType seed = PickSeedORF(table, seedLength);
  EXPECT_EQ(seedLength, 299u);
  EXPECT_EQ(seed.start, 5u);
  EXPECT_EQ(seed.end, 303u);
  EXPECT_EQ(seed.strand, 'c');
}

TEST(PickSeedORF, OneRecordIsTheSeed) {
  const std::vector<OrfType> table = {{.orfNo = 1, .start = 10, .end = 15, .strand = 'c'}};
  std::uint32_t seedLength = 0;
  const OrfType seed = PickSeedORF(table, seedLength);
  EXPECT_EQ(seedLength, 6u);
  EXPECT_EQ(seed.start, 10u);
  EXPECT_EQ(seed.end, 15u);
  EXPECT_EQ(seed.strand, 'c');
}

TEST(PickSeedORF, EmptyTableGivesLengthZero) {
  // seedLength is an output, so the 7 must be overwritten. Length 0 is what tells a caller that
  // there was no record to pick.
  std::uint32_t seedLength = 7;
  PickSeedORF({}, seedLength);
  EXPECT_EQ(seedLength, 0u);
}

// The second argument is the number of records not marked t. Records 2, 5 and 6 move to the front,
// and the places behind them keep what they held, 4, 5 and 6. The table is not shortened, so just
// the first keep entries count afterwards.
TEST(Adjust, MovesKeptRecordsForwardInOrder) {
  std::vector<OrfType> table = Numbered({1, 2, 3, 4, 5, 6});
  table[0].overlapSign = 't';
  table[2].overlapSign = 't';
  table[3].overlapSign = 't';
  table[3].zIndex = 0.25;
  EXPECT_EQ(Adjust(table, 3), 3u);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{2, 5, 6, 4, 5, 6}));
  // The record at keep is left whole, as it was.
  EXPECT_EQ(table[3].overlapSign, 't');
  EXPECT_EQ(table[3].zIndex, 0.25);
}

TEST(Adjust, NothingMarkedKeepsAll) {
  std::vector<OrfType> table = Numbered({1, 2, 3});
  EXPECT_EQ(Adjust(table, 3), 3u);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(Adjust, AllMarkedKeepsNone) {
  std::vector<OrfType> table = Numbered({1, 2});
  for (OrfType& record : table) record.overlapSign = 't';
  // With keep 0 no record moves, and the table still has its two marked records.
  EXPECT_EQ(Adjust(table, 0), 0u);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2}));
}

}  // namespace
}  // namespace halvex
