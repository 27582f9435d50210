/*
 * Merges the ORFs of both strands into one table of candidate genes ordered by start, then serves
 * the passes that use it: picking the longest record as seed, compacting away marked records and
 * fetching a gene's bases. BuildCandidateTable fills the table through AppendList and orders it
 * with QuickSort, which relies on Partition. The functions share no state beyond the table they
 * are handed.
 */
#include "orf/candidate_table.h"

#include "sequence/strand.h"

namespace halvex {

namespace {

void AppendList(const OrfListType& list, std::vector<OrfType>& table) {
  for (const OrfNode& node : list) {
    // Numbering continues from what the table already holds: after 3 Watson ORFs the first Crick
    // one gets 4. Sorting later moves the numbers along with their records.
    table.push_back({.orfNo = static_cast<std::uint32_t>(table.size() + 1),
                     .start = node.start,
                     .end = node.end,
                     .strand = node.strand,
                     .frame = node.frame,
                     .overlapSign = 'f'});
  }
}

}  // namespace

std::vector<OrfType> BuildCandidateTable(OrfListType& watsonList, OrfListType& crickList) {
  std::vector<OrfType> table;
  table.reserve(watsonList.size() + crickList.size());
  AppendList(watsonList, table);
  DeleteSingleLink(watsonList);
  AppendList(crickList, table);
  DeleteSingleLink(crickList);
  // With no ORFs high is -1 and the loop in QuickSort doesn't run, so the indices must stay
  // signed.
  QuickSort(table, 0, static_cast<std::int32_t>(table.size()) - 1);
  return table;
}

std::int32_t Partition(std::span<OrfType> table, std::int32_t low, std::int32_t high) {
  const auto at = [&table](std::int32_t index) -> OrfType& {
    return table[static_cast<std::size_t>(index)];
  };
  const OrfType pivot = at(low);
  std::int32_t i = low;
  std::int32_t j = high;
  // The pivot's copy leaves a free slot that the two scans fill in turn. Starts 5 9 2 7: 2 moves
  // to slot 0, 9 to slot 2, i and j meet at 1 and the pivot goes there, giving 2 5 9 7.
  do {
    while (i < j && at(j).start >= pivot.start) --j;
    if (i < j) {
      at(i) = at(j);
      ++i;
    }
    while (i < j && at(i).start <= pivot.start) ++i;
    if (i < j) {
      at(j) = at(i);
      --j;
    }
  } while (i != j);
  at(i) = pivot;
  return i;
}

void QuickSort(std::span<OrfType> table, std::int32_t low, std::int32_t high) {
  // The parts are disjoint, so sorting the smaller first changes nothing but the stack depth,
  // which stays logarithmic even on the long ascending and descending runs of the scan.
  while (low < high) {
    const std::int32_t pivot = Partition(table, low, high);
    if (pivot - low < high - pivot) {
      QuickSort(table, low, pivot - 1);
      low = pivot + 1;
    } else {
      QuickSort(table, pivot + 1, high);
      high = pivot - 1;
    }
  }
}

OrfType PickSeedORF(std::span<const OrfType> table, std::uint32_t& seedLength) {
  seedLength = 0;
  OrfType seed;
  for (const OrfType& record : table) {
    const std::uint32_t length = GeneLength(record);
    if (length > seedLength) {
      seedLength = length;
      seed = {.start = record.start, .end = record.end, .strand = record.strand};
    }
  }
  return seed;
}

std::uint32_t Adjust(std::span<OrfType> table, std::uint32_t keep) {
  // In place: a kept record only ever moves forward, onto a slot already read.
  std::uint32_t kept = 0;
  for (const OrfType& record : table) {
    if (record.overlapSign != 'f') continue;
    // keep limits the writes, not the count returned.
    if (kept < keep) table[kept] = record;
    ++kept;
  }
  return kept;
}

std::string GeneBasesAsRead(const OrfType& record, const StoredBasesType& stored) {
  std::string watsonSlice = StoredSlice(stored, record.start - 1, GeneLength(record));
  if (record.strand == 'd') return watsonSlice;
  return CrickStrand(watsonSlice);
}

}  // namespace halvex
