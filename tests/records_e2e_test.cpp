// Whole runs on genomes of several records made from the shipped genomes: genes stay inside
// their record, and a record beside an empty one is predicted as if it were alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::ReverseComplement;
using testing_support::RunHalvex;
using testing_support::WriteFile;

const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

// One GFF3 row as far as the checks need it: the record's name, a 1-based start, an inclusive end
// and the strand.
struct FeatureType {
  std::string seqid;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  char strand = '+';
};

// Turns the text of a GFF3 file into its feature rows, in file order. Blank lines and lines that
// start with '#' are skipped, so a file of directives alone gives an empty list.
std::vector<FeatureType> ReadFeatures(const std::string& gff) {
  std::vector<FeatureType> features;
  std::istringstream in(gff);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream columns(line);
    FeatureType feature;
    std::string source, type, score;
    columns >> feature.seqid >> source >> type >> feature.start >> feature.end >> score >>
        feature.strand;
    features.push_back(feature);
  }
  return features;
}

// Lays the bases out in lines of 70, so 150 bases become lines of 70, 70 and 10. The header must
// bring its own '>', and a record without bases is the header line alone.
std::string Fasta(const std::string& header, const std::string& bases) {
  std::string text = header + "\n";
  for (std::size_t i = 0; i < bases.size(); i += 70) text += bases.substr(i, 70) + "\n";
  return text;
}

// Erases the first occurrence only, so a line printed twice still shows up as a difference. A text
// without the line comes back unchanged.
std::string WithoutLine(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

// Every gene of a record is a whole ORF of that record's own bases.
void ExpectWholeOrfsOfTheirRecords(const std::vector<FeatureType>& features,
                                   const std::map<std::string, std::string>& records) {
  for (const FeatureType& feature : features) {
    SCOPED_TRACE(feature.seqid + ":" + std::to_string(feature.start) + ".." +
                 std::to_string(feature.end) + feature.strand);
    // A failed ASSERT returns from this helper and skips the remaining features, but the calling
    // test goes on.
    ASSERT_TRUE(records.contains(feature.seqid));
    const std::string& watson = records.at(feature.seqid);
    ASSERT_TRUE(feature.start >= 1 && feature.start < feature.end && feature.end <= watson.size());
    // Both ends count: a gene at 711..2636 has 1926 bases, which is 642 codons. The bounds checked
    // above keep substr from throwing or cutting the gene short.
    const std::uint32_t length = feature.end - feature.start + 1;
    const std::string bases = feature.strand == '+'
                                  ? watson.substr(feature.start - 1, length)
                                  : ReverseComplement(watson.substr(feature.start - 1, length));
    EXPECT_EQ(bases.substr(0, 3), "atg");
    // Steps through the codons after the start codon. A stop must appear at the last one and
    // nowhere earlier: with 9 bases, offset 3 must hold no stop and offset 6 must hold one.
    for (std::uint32_t offset = 3; offset + 3 <= length; offset += 3) {
      const std::string codon = bases.substr(offset, 3);
      const bool stop = codon == "taa" || codon == "tag" || codon == "tga";
      EXPECT_EQ(stop, offset + 3 == length) << "codon " << codon << " at " << offset;
    }
  }
}

TEST(MultiRecordRun, RecordBesideAnEmptyOneIsPredictedAsAlone) {
  const fs::path dir = FreshDirectory();
  const std::string phage = ReadGenomeBases(genomeDir / "T7.fna");
  WriteFile(dir / "alone.fna", Fasta(">T7 alone", phage));
  WriteFile(dir / "beside.fna", Fasta(">T7 alone", phage) + ">empty record\n");
  // gene_na.txt and protein_aa.txt have fixed names, so each run needs a folder of its own or the
  // second would replace the first's files.
  fs::create_directories(dir / "alone");
  fs::create_directories(dir / "beside");
  const auto alone = RunHalvex(dir / "alone", {"../alone.fna", "genes.gff3", "-r", "-n", "-p"});
  const auto beside = RunHalvex(dir / "beside", {"../beside.fna", "genes.gff3", "-r", "-n", "-p"});
  ASSERT_EQ(alone.exitStatus, 0) << alone.out;
  ASSERT_EQ(beside.exitStatus, 0) << beside.out;
  const std::string note =
      "!!! NOTE: The genome file holds 2 sequence records; genes are predicted within each "
      "record.\n";
  EXPECT_NE(beside.out.find(note), std::string::npos);
  EXPECT_EQ(WithoutLine(beside.out, note), alone.out);
  EXPECT_EQ(ReadFile(dir / "beside" / "genes.gff3"), ReadFile(dir / "alone" / "genes.gff3"));

  // The sequence files name the record; otherwise they are the same.
  std::string genes = ReadFile(dir / "alone" / "gene_na.txt");
  std::string proteins = ReadFile(dir / "alone" / "protein_aa.txt");
  for (std::string* text : {&genes, &proteins}) {
    // Turns '>Potential gene 1:' into '>Potential gene 1:T7:'. The insertion lands behind at, so
    // searching on from at + 1 finds the next header and not the same one again.
    for (std::size_t at = text->find(">Potential "); at != std::string::npos;
         at = text->find(">Potential ", at + 1)) {
      text->insert(text->find(':', at) + 1, "T7:");
    }
  }
  EXPECT_EQ(ReadFile(dir / "beside" / "gene_na.txt"), genes);
  EXPECT_EQ(ReadFile(dir / "beside" / "protein_aa.txt"), proteins);
}

TEST(MultiRecordRun, NoGeneCrossesARecordBoundary) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> records;
    // The map sorts its keys and would put T7 before phiX174; this list keeps the order in which
    // the records go into the file.
    std::vector<std::string> order;
  };
  const std::string lambda = ReadGenomeBases(genomeDir / "lambda.fna");
  const std::string phiX = ReadGenomeBases(genomeDir / "phiX174.fna");
  const std::string t7 = ReadGenomeBases(genomeDir / "T7.fna");
  // Each cut falls inside a gene predicted on the whole genome (the first one in its seed ORF).
  const std::uint32_t cuts[] = {18000, 37500, 39000, 48502};
  Case contigs{"lambda in contigs", {}, {}};
  std::uint32_t from = 0;
  for (std::size_t i = 0; i < std::size(cuts); ++i) {
    const std::string name = "contig" + std::to_string(i + 1);
    contigs.records[name] = lambda.substr(from, cuts[i] - from);
    contigs.order.push_back(name);
    from = cuts[i];
  }
  const Case cases[] = {
      contigs,
      {"two phages", {{"phiX174", phiX}, {"T7", t7}}, {"phiX174", "T7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    std::string text;
    // The GFF3 has to name the record by the key alone, without the word after the blank, or the
    // lookup in the record map fails.
    for (const std::string& name : c.order) text += Fasta(">" + name + " part", c.records.at(name));
    WriteFile(dir / "genome.fna", text);
    const auto result = RunHalvex(dir, {"genome.fna", "genes.gff3"});
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    const std::vector<FeatureType> features = ReadFeatures(ReadFile(dir / "genes.gff3"));
    // An empty list would pass the ORF check without testing a thing, so a minimum number of genes
    // is asked for first.
    EXPECT_GT(features.size(), 10u);
    ExpectWholeOrfsOfTheirRecords(features, c.records);
  }
}

}  // namespace
}  // namespace halvex
