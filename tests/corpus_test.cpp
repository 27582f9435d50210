// Whole runs on the shipped real genomes, one per GC class and several kinds of virus, with
// several option sets. Exact outputs of real genomes can't be worked out by hand, so these
// check what must hold of every predicted gene whatever the scores were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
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
using testing_support::ShellQuote;
using testing_support::WriteFile;

// Runs the halvex program on one shipped genome at a time with seven option sets and checks its
// output files against the genome's own bases. ShippedGenomes supplies the names that become the
// parameters of Corpus. The test reads the bases and picks a seed gene once; then, for each option
// set, it runs the program and parses genes.gff3 with ReadGff. The bases at those coordinates are
// kept in gene order, so the records of the sequence files can be compared with them by index.
const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

// Reads the codon as a base-4 number with t, c, a, g as 0 to 3, first letter most significant:
// "atg" gives 16 * 2 + 4 * 0 + 3 = 35, the M of the table. It needs three lower-case letters;
// anything but t, c and a counts as g.
char Codon(std::string_view codon, bool mycoplasma) {
  static const std::string table =
      "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  auto v = [](char b) { return b == 't' ? 0 : b == 'c' ? 1 : b == 'a' ? 2 : 3; };
  // The table holds a stop for tga (index 14), so the one codon that differs must be caught before
  // the lookup.
  if (mycoplasma && codon == "tga") return 'W';
  return table[static_cast<std::size_t>(16 * v(codon[0]) + 4 * v(codon[1]) + v(codon[2]))];
}

// Both ends are 1-based, inclusive and counted on Watson for either strand, so a gene has end -
// start + 1 bases.
struct GeneType {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  char strand = '+';
};

std::vector<GeneType> ReadGff(const std::string& text, const std::string& seqid) {
  std::vector<GeneType> genes;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) columns.push_back(field);
    EXPECT_EQ(columns.size(), 9u) << line;
    // The failed check above doesn't leave the function, so a line of another width must be
    // skipped before its columns are indexed.
    if (columns.size() != 9) continue;
    EXPECT_EQ(columns[0], seqid);
    EXPECT_EQ(columns[1], "HALVORNE");
    EXPECT_EQ(columns[2], "CDS");
    EXPECT_EQ(columns[7], "0");
    EXPECT_EQ(columns[8], ".");
    const double score = std::stod(columns[5]);
    EXPECT_TRUE(score >= 0.0 && score <= 0.5) << line;
    genes.push_back({static_cast<std::uint32_t>(std::stoul(columns[3])),
                     static_cast<std::uint32_t>(std::stoul(columns[4])), columns[6][0]});
  }
  return genes;
}

// The records of gene_na.txt or protein_aa.txt: header line and the joined sequence lines.
std::vector<std::pair<std::string, std::string>> ReadRecords(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> records;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // A header opens a record with an empty sequence, and the lines after it are joined on, so the
    // line width of the output doesn't matter.
    if (line.starts_with('>')) {
      records.emplace_back(line, "");
    } else if (!records.empty()) {
      records.back().second += line;
    }
  }
  return records;
}

struct OptionSetType {
  const char* name;
  std::vector<std::string> options;
};

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, EveryGeneIsAWholeOrfInEveryOptionSet) {
  const std::string name = GetParam();
  const fs::path genomePath = genomeDir / (name + ".fna");
  const std::string watson = ReadGenomeBases(genomePath);
  const std::string crick = ReverseComplement(watson);
  const auto L = static_cast<std::uint32_t>(watson.size());
  std::string seqid;
  {
    std::ifstream in(genomePath);
    std::getline(in, seqid);
    // The first word without its '>': in ">ab cd" the space is at 3, so two letters are taken.
    // Without a space the count is huge and substr stops at the end of the line.
    seqid = seqid.substr(1, seqid.find(' ') - 1);
  }
  // A seed from the genome's own reference genes: the longest of them.
  std::string seed;
  {
    std::ifstream in(genomeDir / (name + ".cds.tsv"));
    std::string line;
    // The first line is dropped unread, as the loop below takes numbers from the start.
    std::getline(in, line);
    std::uint32_t s = 0, e = 0;
    char strand = '+';
    while (in >> s >> e >> strand) {
      // Takes the rest of the line, so columns after the strand can't be read as the next gene's
      // start.
      std::getline(in, line);
      if (e - s + 1 > seed.size()) {
        // Watson's base e is Crick's offset L - e: with L = 100, a minus gene 21..30 begins at
        // Crick offset 70 and has 10 bases. Of equally long genes the first is kept.
        seed = strand == '+' ? watson.substr(s - 1, e - s + 1) : crick.substr(L - e, e - s + 1);
      }
    }
  }

  const OptionSetType optionSets[] = {
      {"defaults", {}},
      {"relocated with sequences", {"-r", "-n", "-p"}},
      {"single strand", {"-s", "-n"}},
      {"mycoplasma code", {"-m", "-p"}},
      {"three start codons relocated", {"-i", "3", "-r", "-p"}},
      {"short genes, far distance", {"-l", "60", "-e", "8.5", "-n"}},
      {"seed file", {"-t", "seed.fa", "-n", "-p"}},
  };
  for (const OptionSetType& set : optionSets) {
    SCOPED_TRACE(name + ", " + set.name);
    const fs::path dir = FreshDirectory(std::string(".") + set.name);
    // Written for each set, though only the last names it; that set finds it by its relative name
    // because the program runs in dir.
    WriteFile(dir / "seed.fa", ">seed\n" + seed + "\n");
    std::vector<std::string> args = {genomePath.string(), "genes.gff3"};
    args.insert(args.end(), set.options.begin(), set.options.end());
    const auto has = [&](std::string_view option) {
      return std::find(set.options.begin(), set.options.end(), option) != set.options.end();
    };
    const bool mycoplasma = has("-m");
    const bool relocated = has("-r");
    const std::vector<std::string> starts =
        has("-i") ? std::vector<std::string>{"atg", "gtg", "ttg"} : std::vector<std::string>{"atg"};
    // With -m tga codes for W, so it may stand inside a gene and can't end one.
    std::vector<std::string> stops = {"taa", "tag"};
    if (!mycoplasma) stops.push_back("tga");
    const std::uint32_t minLength = has("-l") ? 60 : 90;

    const testing_support::RunResultType result = RunHalvex(dir, args);
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const std::vector<GeneType> genes = ReadGff(ReadFile(dir / "genes.gff3"), seqid);
    // setw pads the count to six places, so 66 genes must be printed with four spaces before the
    // number.
    std::ostringstream genesLine;
    genesLine << "recognized by halvex:" << std::setw(6) << genes.size() << "\n";
    EXPECT_NE(result.out.find(genesLine.str()), std::string::npos);
    // Without this an empty gene list would pass the checks below, which loop over the genes.
    EXPECT_GT(genes.size(), 0u);

    std::vector<std::string> geneBases;
    for (const GeneType& gene : genes) {
      SCOPED_TRACE(std::to_string(gene.start) + ".." + std::to_string(gene.end) + gene.strand);
      // Ends the test at once: coordinates outside the genome would make the substr calls below
      // throw or cut the gene short.
      ASSERT_TRUE(gene.start >= 1 && gene.start < gene.end && gene.end <= L);
      const std::uint32_t length = gene.end - gene.start + 1;
      ASSERT_EQ(length % 3, 0u);
      // The minimum is checked only without -r, since a relocated start can leave a gene shorter
      // than the limit.
      if (!relocated) {
        EXPECT_GE(length, minLength);
      }
      if (has("-s")) {
        EXPECT_EQ(gene.strand, '+');
      }
      const std::string bases = gene.strand == '+' ? watson.substr(gene.start - 1, length)
                                                   : crick.substr(L - gene.end, length);
      EXPECT_NE(std::find(starts.begin(), starts.end(), bases.substr(0, 3)), starts.end());
      // Stops before the last codon: a gene of 9 bases is read at offsets 0 and 3, and the codon
      // at 6 must be a stop, which is checked after the loop.
      for (std::uint32_t offset = 0; offset + 3 < length; offset += 3) {
        ASSERT_EQ(std::find(stops.begin(), stops.end(), bases.substr(offset, 3)), stops.end())
            << "in-frame stop at " << offset;
      }
      EXPECT_NE(std::find(stops.begin(), stops.end(), bases.substr(length - 3)), stops.end());
      geneBases.push_back(bases);
    }

    // A missing validator is a failure: a skipped check would pass every file.
    ASSERT_EQ(std::system("command -v gt > /dev/null 2>&1"), 0) << "gt (genometools) is missing";
    // Both paths are quoted because the directory takes the set's name, which may hold spaces and
    // commas.
    const std::string validate = "gt gff3validator " + ShellQuote((dir / "genes.gff3").string()) +
                                 " > " + ShellQuote((dir / "gt.log").string()) + " 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << ReadFile(dir / "gt.log");

    if (has("-n")) {
      const auto records = ReadRecords(ReadFile(dir / "gene_na.txt"));
      ASSERT_EQ(records.size(), genes.size());
      for (std::size_t i = 0; i < genes.size(); ++i) {
        // Genes are numbered from 1 in the order of the GFF lines. The coordinates stay those of
        // Watson, while the sequence is read along the gene's own strand.
        EXPECT_EQ(records[i].first, ">Potential gene " + std::to_string(i + 1) + ":" +
                                        std::to_string(genes[i].start) + ".." +
                                        std::to_string(genes[i].end) + ", " +
                                        std::to_string(geneBases[i].size()) + " bp");
        EXPECT_EQ(records[i].second, geneBases[i]);
      }
    }
    if (has("-p")) {
      const auto records = ReadRecords(ReadFile(dir / "protein_aa.txt"));
      ASSERT_EQ(records.size(), genes.size());
      for (std::size_t i = 0; i < genes.size(); ++i) {
        std::string protein;
        // The stop codon isn't translated: 90 bases give 29 amino acids.
        for (std::size_t offset = 0; offset + 3 < geneBases[i].size(); offset += 3) {
          protein += Codon(std::string_view(geneBases[i]).substr(offset, 3), mycoplasma);
        }
        EXPECT_EQ(records[i].first, ">Potential protein " + std::to_string(i + 1) + ":" +
                                        std::to_string(genes[i].start) + ".." +
                                        std::to_string(genes[i].end) + ", " +
                                        std::to_string(protein.size()) + " aa");
        EXPECT_EQ(records[i].second, protein);
        EXPECT_EQ(protein.find('*'), std::string::npos);
        // With -i a gene may begin with gtg or ttg, which Codon gives as V and L, so M is certain
        // only where atg is the sole start.
        if (!has("-i")) {
          EXPECT_EQ(protein[0], 'M');
        }
      }
    }
  }
}

std::vector<std::string> ShippedGenomes() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(genomeDir)) {
    if (entry.path().extension() == ".fna") names.push_back(entry.path().stem().string());
  }
  // A directory is listed in no fixed order; sorting keeps the order of the tests the same between
  // machines.
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(ShippedGenomes, Corpus, ::testing::ValuesIn(ShippedGenomes()),
                         [](const ::testing::TestParamInfo<std::string>& genome) {
                           // The name becomes part of the test's name, where GoogleTest takes only
                           // letters, digits and underscores; a new genome file must be named
                           // accordingly.
                           return genome.param;
                         });

}  // namespace
}  // namespace halvex
