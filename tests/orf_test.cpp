#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "orf/candidate_table.h"
#include "orf/orf_scanner.h"
#include "run/settings.h"
#include "sequence/records.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;

struct FoundType {
  std::uint32_t start;
  std::uint32_t end;
  char strand;
  int frame;
  bool operator==(const FoundType&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FoundType& orf) {
  return out << orf.start << ".." << orf.end << " " << orf.strand << " frame " << orf.frame;
}

std::vector<FoundType> Found(const OrfListType& list) {
  std::vector<FoundType> found;
  for (const OrfNode& node : list) found.push_back({node.start, node.end, node.strand, node.frame});
  return found;
}

// The strand as the one record of its genome, as the driver hands it over.
std::vector<RecordType> WholeGenome(std::string_view strand) {
  return {{.identifier = "g", .firstBase = 0, .length = static_cast<std::uint32_t>(strand.size())}};
}

// Fresh settings for the test's scope, and none left behind.
struct SettingsReset {
  SettingsReset() { settings = {}; }
  ~SettingsReset() { settings = {}; }
};

TEST(FindOrfWatson, ScansOneRecordByPhase) {
  const SettingsReset reset;
  struct Case {
    const char* name;
    std::string strand;
    char sign;
    std::uint32_t minLength;
    std::int32_t startType;
    std::int32_t stopType;
    std::vector<FoundType> expected;
  };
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
    settings.startType = c.startType;
    settings.stopType = c.stopType;
    const OrfListType list = FindOrfWatson(c.strand, c.sign, c.minLength, WholeGenome(c.strand));
    EXPECT_EQ(Found(list), c.expected);
  }
}

TEST(FindOrfWatson, NoRecordTableIsOneRecord) {
  const SettingsReset reset;
  const std::string strand = "ccatgtaacatgtaa";
  EXPECT_EQ(Found(FindOrfWatson(strand, 'd', 6, {})),
            Found(FindOrfWatson(strand, 'd', 6, WholeGenome(strand))));
}

// Record 1 is 7 bases, record 2 is 12: "ccatgaa" + "ataaccatgtaa".
const std::vector<RecordType> twoRecords = {
    {.identifier = "r1", .firstBase = 0, .length = 7},
    {.identifier = "r2", .firstBase = 7, .length = 12},
};

TEST(FindOrfWatson, NoWatsonOrfRunsAcrossRecords) {
  const SettingsReset reset;
  const std::string watson =
      "ccatgaa"
      "ataaccatgtaa";
  // Joined, the atg of record 1 would reach the taa of record 2.
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, WholeGenome(watson))),
            (std::vector<FoundType>{{14, 19, 'd', 1}, {3, 11, 'd', 2}}));
  // Within its record the second orf is in phase 0 of the slice.
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, twoRecords)),
            (std::vector<FoundType>{{14, 19, 'd', 0}}));
}

TEST(FindOrfWatson, NoCrickOrfRunsAcrossRecords) {
  const SettingsReset reset;
  // Record 2's Crick slice comes first: bytes 0..11, then record 1's, bytes 12..18.
  const std::string crick =
      "ccccccccatga"
      "aataacc";
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, WholeGenome(crick))),
            (std::vector<FoundType>{{3, 11, 'c', 2}}));
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, twoRecords)), (std::vector<FoundType>{}));
}

TEST(FindOrfWatson, CrickOrfsAtRecordEdgesGetWatsonPositions) {
  const SettingsReset reset;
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
  EXPECT_EQ(Found(FindOrfWatson(crick, 'c', 6, records)),
            (std::vector<FoundType>{{1, 6, 'c', 0}, {7, 12, 'c', 0}}));
}

TEST(FindOrfWatson, WatsonOrfsListedRecordByRecord) {
  const SettingsReset reset;
  const std::vector<RecordType> records = {
      {.identifier = "r1", .firstBase = 0, .length = 7},
      {.identifier = "r2", .firstBase = 7, .length = 6},
  };
  const std::string watson =
      "catgtaa"
      "atgtaa";
  EXPECT_EQ(Found(FindOrfWatson(watson, 'd', 6, records)),
            (std::vector<FoundType>{{2, 7, 'd', 1}, {8, 13, 'd', 0}}));
}

TEST(FindOrfWatson, WarnsAbove199998OrfsOverAllRecords) {
  const SettingsReset reset;
  const std::string warning =
      " Warning : The genome sequence is too large or minimum gene length is too small to deal with.\n";
  struct Case {
    const char* name;
    std::uint32_t firstRecordOrfs;
    std::uint32_t secondRecordOrfs;
    const char* printed;
  };
  const Case cases[] = {
      {"199998 in one record", 199998, 0, ""},
      {"199999 in one record", 199999, 0, warning.c_str()},
      {"199999 over two records", 100000, 99999, warning.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every atgtaa is one orf of phase 0; the other phases hold no atg.
    std::string strand;
    for (std::uint32_t i = 0; i < c.firstRecordOrfs + c.secondRecordOrfs; ++i) strand += "atgtaa";
    const std::vector<RecordType> records = {
        {.identifier = "r1", .firstBase = 0, .length = 6 * c.firstRecordOrfs},
        {.identifier = "r2", .firstBase = 6 * c.firstRecordOrfs, .length = 6 * c.secondRecordOrfs},
    };
    CoutCapture capture;
    const OrfListType list = FindOrfWatson(strand, 'd', 6, records);
    EXPECT_EQ(capture.Text(), c.printed);
    ASSERT_EQ(list.size(), c.firstRecordOrfs + c.secondRecordOrfs);
    EXPECT_EQ(list.back().start, strand.size() - 5);
    EXPECT_EQ(list.back().end, strand.size());
  }
}

// The scan as first written: every start walks to its stop or the strand's end. A record
// scanned alone, as its own genome, with positions shifted to the whole genome's.
std::vector<FoundType> ReferenceScan(std::string_view strand, char sign, std::uint32_t minLength,
                                     std::uint32_t shift) {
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
    while (pos + 3 <= length) {
      if (!inUse(starts, settings.startType, strand.substr(pos, 3))) {
        pos += 3;
        continue;
      }
      std::size_t q = pos + 3;
      while (q + 3 <= length && !inUse(stops, settings.stopType, strand.substr(q, 3))) q += 3;
      if (q + 3 > length) {
        pos += 3;
        continue;
      }
      if (q + 3 - pos >= minLength) {
        const std::size_t start = sign == 'd' ? pos + 1 : length - q - 2;
        const std::size_t end = sign == 'd' ? q + 3 : length - pos;
        found.push_back({static_cast<std::uint32_t>(start + shift),
                         static_cast<std::uint32_t>(end + shift), sign, phase});
      }
      pos = q + 3;
    }
  }
  return found;
}

std::string ReverseComplement(std::string_view watson) {
  std::string crick;
  for (std::size_t k = watson.size(); k-- > 0;) {
    crick += watson[k] == 'a' ? 't' : watson[k] == 'c' ? 'g' : watson[k] == 'g' ? 'c' : 'a';
  }
  return crick;
}

TEST(FindOrfWatson, MatchesEachRecordScannedAlone) {
  const SettingsReset reset;
  std::mt19937 random(20240611);
  const auto below = [&random](std::uint32_t n) {
    return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
  };
  const std::uint32_t minLengths[] = {6, 9, 30, 60};
  for (int trial = 0; trial < 300; ++trial) {
    settings.startType = static_cast<std::int32_t>(1 + below(3));
    settings.stopType = static_cast<std::int32_t>(2 + below(2));
    const std::uint32_t minLength = minLengths[below(4)];
    std::string watson;
    std::vector<RecordType> records;
    const std::uint32_t recordCount = 1 + below(3);
    for (std::uint32_t r = 0; r < recordCount; ++r) {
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
      for (const FoundType& orf : ReferenceScan(own, 'd', minLength, record.firstBase)) {
        expectedWatson.push_back(orf);
      }
      for (const FoundType& orf :
           ReferenceScan(ReverseComplement(own), 'c', minLength, record.firstBase)) {
        expectedCrick.push_back(orf);
      }
    }
    SCOPED_TRACE(watson);
    EXPECT_EQ(Found(FindOrfWatson(watson, 'd', minLength, records)), expectedWatson);
    EXPECT_EQ(Found(FindOrfWatson(ReverseComplement(watson), 'c', minLength, records)),
              expectedCrick);
  }
}

TEST(DeleteSingleLink, ReleasesTheList) {
  OrfListType list(1000);
  DeleteSingleLink(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.capacity(), 0u);
}

OrfNode Node(std::uint32_t start, char strand) {
  return {.start = start, .end = start + 5, .strand = strand, .frame = 0};
}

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

void SortAll(std::vector<OrfType>& table) {
  QuickSort(table, 0, static_cast<std::int32_t>(table.size()) - 1);
}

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
  QuickSort(table, 1, 0);
  QuickSort(table, 1, 1);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2}));
}

// The partition scheme and the plain recursion, written out again as the reference order.
std::int32_t ReferencePartition(std::vector<OrfType>& table, std::int32_t low, std::int32_t high) {
  const auto at = [&table](std::int32_t k) -> OrfType& {
    return table[static_cast<std::size_t>(k)];
  };
  const OrfType pivot = at(low);
  std::int32_t i = low;
  std::int32_t j = high;
  while (true) {
    while (i < j && at(j).start >= pivot.start) j = j - 1;
    if (i < j) {
      at(i) = at(j);
      i = i + 1;
    }
    while (i < j && at(i).start <= pivot.start) i = i + 1;
    if (i < j) {
      at(j) = at(i);
      j = j - 1;
    }
    if (i == j) break;
  }
  at(i) = pivot;
  return i;
}

void ReferenceSort(std::vector<OrfType>& table, std::int32_t low, std::int32_t high) {
  if (low < high) {
    const std::int32_t p = ReferencePartition(table, low, high);
    ReferenceSort(table, low, p - 1);
    ReferenceSort(table, p + 1, high);
  }
}

TEST(QuickSort, MatchesThePlainRecursionOnScanRuns) {
  // Three ascending Watson runs and three descending Crick runs, with starts shared between
  // the strands, as the scan hands them over.
  std::vector<std::uint32_t> starts;
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    for (std::uint32_t k = 0; k < 2000; ++k) starts.push_back(1 + phase + 6 * k);
  }
  for (std::uint32_t phase = 0; phase < 3; ++phase) {
    for (std::uint32_t k = 2000; k-- > 0;) starts.push_back(1 + phase + 4 * k);
  }
  std::vector<OrfType> table = Numbered(starts);
  std::vector<OrfType> reference = table;
  SortAll(table);
  ReferenceSort(reference, 0, static_cast<std::int32_t>(reference.size()) - 1);
  EXPECT_EQ(Numbers(table), Numbers(reference));
  for (std::size_t k = 1; k < table.size(); ++k) ASSERT_LE(table[k - 1].start, table[k].start);
}

TEST(Partition, PlacesThePivotAndReturnsItsIndex) {
  std::vector<OrfType> table = Numbered({4, 9, 1, 4, 7, 2});
  std::vector<OrfType> reference = table;
  const std::int32_t pivot = Partition(table, 0, 5);
  EXPECT_EQ(pivot, ReferencePartition(reference, 0, 5));
  EXPECT_EQ(Numbers(table), Numbers(reference));
  EXPECT_EQ(table[static_cast<std::size_t>(pivot)].orfNo, 1u);
}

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
  std::uint32_t seedLength = 7;
  PickSeedORF({}, seedLength);
  EXPECT_EQ(seedLength, 0u);
}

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
  EXPECT_EQ(Adjust(table, 0), 0u);
  EXPECT_EQ(Numbers(table), (std::vector<std::uint32_t>{1, 2}));
}

}  // namespace
}  // namespace halvex
