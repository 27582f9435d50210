/*
 * Scores candidate ORFs by how close their Z-curve vectors lie to that of a seed. The seed vector
 * comes first, since ScoreCandidates measures squared distances from it; the length test then
 * judges that same vector with its own length. FinalLengthTest reads the zIndex stored in the
 * records, so it needs scored ones, and asks more of short ORFs than of long ones.
 */
#include "score/z_index.h"

#include <cmath>
#include <string>

#include "base/fatal.h"
#include "sequence/genome_reader.h"

namespace halvex {

ZCurveType MakeSeedVector(const OrfType& seed, std::uint32_t& seedLength, std::string_view watson,
                          std::string_view crick, std::optional<std::string_view> seedFile) {
  ZCurveType seedVector{};
  if (!seedFile) {
    seedLength = GeneLength(seed);
    XyzValue(GeneBases(seed, watson, crick), seedVector);
    return seedVector;
  }
  // The seed file is counted again: its length now is the one that belongs to the vector.
  seedLength = CheckSeqLen(*seedFile, seedFileMode);
  // An empty sequence would make XyzValue divide by zero.
  if (seedLength == 0) throw FatalError(ChangedWhileRead(*seedFile));
  // Used as read, without the Filter pass the genome strands get.
  std::string sequence(seedLength, 'n');
  ReadSeq(*seedFile, sequence, nullptr, seedFileMode);
  XyzValue(sequence, seedVector);
  return seedVector;
}

bool SeedLengthTest(const ZCurveType& seedVector, std::uint32_t seedLength) {
  // Second-position y minus z, less third-position x; above 0.3 the seed needs at least 501 bases,
  // otherwise 211.
  const double t = (seedVector[4] - seedVector[5]) - seedVector[6];
  if (t > 0.3) return seedLength > 500;
  return seedLength > 210;
}

std::vector<OrfType> ScoreCandidates(std::span<OrfType> table, std::string_view watson,
                                     std::string_view crick, const ZCurveType& seedVector,
                                     double maximumED) {
  std::vector<ZCurveType> vectors(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    XyzValue(GeneBases(table[i], watson, crick), vectors[i]);
  }
  std::size_t acceptedCount = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    double d2 = 0.0;
    for (std::size_t j = 0; j < zCurveSize; ++j) {
      d2 += (vectors[i][j] - seedVector[j]) * (vectors[i][j] - seedVector[j]);
    }
    // Distance 0 gives 0.5 and a distance equal to maximumED gives 0, so zIndex >= 0 means within
    // the limit.
    table[i].zIndex = (maximumED - d2) / (maximumED + maximumED);
    if (table[i].zIndex >= 0) ++acceptedCount;
  }
  std::vector<OrfType> accepted;
  accepted.reserve(acceptedCount);
  for (const OrfType& record : table) {
    if (record.zIndex >= 0) accepted.push_back(record);
  }
  return accepted;
}

std::uint32_t FinalLengthTest(std::span<OrfType> table, double gcFraction) {
  if (table.empty()) return 0;
  // overlapSign serves here as the rejection mark, so values from earlier use must be cleared.
  for (OrfType& record : table) record.overlapSign = 'f';
  const double lengthScale = gcFraction <= 0.42 ? 105 : gcFraction <= 0.56 ? 115 : 150;
  std::uint32_t marked = 0;
  for (OrfType& record : table) {
    const double len = static_cast<double>(GeneLength(record));
    // The threshold decays with length: 90 bases at GC 0.5 give 0.6 * exp(-90 / 115), about 0.27.
    const double threshold = 0.6 * std::exp(-len / lengthScale);
    if (record.zIndex - threshold < 0) {
      record.overlapSign = 't';
      ++marked;
    }
  }
  return Adjust(table, static_cast<std::uint32_t>(table.size()) - marked);
}

}  // namespace halvex
