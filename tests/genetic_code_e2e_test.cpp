// Whole runs under the genetic codes of --code: the stop codons of the scan and of the
// accurate mode's rows, the proteins' table, the header lines and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FeatureLines;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::RunHalvex;
using testing_support::WriteFile;

// TEST_DATA_DIR has to come from the build as a quoted string. Being a global, it is set before a
// test body runs, so the helper below can use it.
const fs::path dataDir = TEST_DATA_DIR;

// one_gene's gene (31..330) with its 50th codon made TAG (code 15 reads it as Q) or TGA
// (code 25 reads it as G).
std::string Recoded(std::string_view codon) {
  // The 50th codon starts 49 codons after the gene's first base, at index 30 + 147 = 177, so bases
  // 178..180 are replaced. Three bases give way to three, so the gene keeps its frame and its ends
  // at 31 and 330.
  std::string bases = ReadGenomeBases(dataDir / "one_gene.fna");
  bases.replace(30 + 3 * 49, 3, codon);
  return ">g\n" + bases + "\n";
}

TEST(GeneticCode, FourIsTheMycoplasmaCodeAndElevenTheDefault) {
  const fs::path genome = dataDir / "genomes" / "lambda.fna";
  struct Case {
    std::vector<std::string> given;
    std::vector<std::string> same;
  };
  // Each row pairs options with a shorter spelling that must give the same run. The middle row
  // shows that -m and --code=4 may stand together, since they name the same code.
  const Case cases[] = {
      {{"--code", "4"}, {"-m"}}, {{"-m", "--code=4"}, {"-m"}}, {{"--code", "11"}, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.back());
    // The last and first option together make the tag, such as ".a4--code", so the three rows and
    // the two sides use differently tagged directories.
    const fs::path a = FreshDirectory(".a" + c.given.back() + c.given.front());
    const fs::path b = FreshDirectory(".b" + c.given.back() + c.given.front());
    // The output names are relative and shared by both runs, so a difference in the console text
    // or the files comes from the options and not from the paths.
    std::vector<std::string> argsA = {genome.string(), "genes.gff3", "-p", "--faa", "p.faa"};
    std::vector<std::string> argsB = argsA;
    argsA.insert(argsA.end(), c.given.begin(), c.given.end());
    argsB.insert(argsB.end(), c.same.begin(), c.same.end());
    const auto runA = RunHalvex(a, argsA);
    const auto runB = RunHalvex(b, argsB);
    EXPECT_EQ(runA.exitStatus, 0);
    EXPECT_EQ(runA.out, runB.out);
    EXPECT_EQ(DirectoryFiles(a), DirectoryFiles(b));
  }
}

TEST(GeneticCode, RecodedStopsAreReadThroughAndTranslated) {
  struct Case {
    const char* code;
    const char* codon;
    const char* stopLine;
    char residue;
  };
  const Case cases[] = {
      {"15", "tag", "#    Stop codons: TAA and TGA\n#    Genetic code: 15\n", 'Q'},
      {"25", "tga", "#    Stop codons: TAA and TAG\n#    Genetic code: 25\n", 'G'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (const bool accurate : {false, true}) {
      SCOPED_TRACE(accurate ? "accurate" : "default");
      const fs::path dir = FreshDirectory(std::string(".") + c.code + (accurate ? "a" : "d"));
      WriteFile(dir / "g.fna", Recoded(c.codon));
      std::vector<std::string> args = {"g.fna", "genes.gff3", "--faa", "p.faa", "--code", c.code};
      if (accurate) args.push_back("--accurate");
      const auto run = RunHalvex(dir, args);
      ASSERT_EQ(run.exitStatus, 0) << run.out;
      const std::string gff = ReadFile(dir / "genes.gff3");
      // The expected text spans two adjacent header lines, so their order and the lack of a line
      // between them are checked too.
      EXPECT_NE(gff.find(c.stopLine), std::string::npos) << gff;
      // The whole gene, its recoded codon read through.
      const std::vector<std::string> features = FeatureLines(gff);
      // This must stop the test on a mismatch, because features[0] is read next. A gene split at
      // the recoded codon into two features would fail here.
      ASSERT_EQ(features.size(), 1u) << gff;
      EXPECT_NE(features[0].find("\tCDS\t31\t330\t"), std::string::npos) << features[0];
      const std::string faa = ReadFile(dir / "p.faa");
      // Skips the FASTA header, so index 49 is the 50th residue, the one Recoded changed. That
      // holds as long as the first sequence line has at least 50 letters.
      const std::string protein = faa.substr(faa.find('\n') + 1);
      EXPECT_EQ(protein[49], c.residue) << faa;
    }
    // The standard code stops there.
    const fs::path standard = FreshDirectory(std::string(".standard") + c.code);
    // Same bases, no --code: the 50th codon now ends the reading frame, so 31..330 cannot be
    // reported whole. A shorter gene in its place would be accepted.
    WriteFile(standard / "g.fna", Recoded(c.codon));
    const auto run = RunHalvex(standard, {"g.fna", "genes.gff3"});
    EXPECT_EQ(ReadFile(standard / "genes.gff3").find("\tCDS\t31\t330\t"), std::string::npos);
    EXPECT_EQ(run.out.find("Genetic code"), std::string::npos);
  }
}

TEST(GeneticCode, OtherCodesAndDisagreementsAreRefusedBeforeTheBanner) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::string needs = "\nERROR!!! The option --code needs 11, 4, 15 or 25.\n";
  const std::string disagree = "\nERROR!!! -m and --code disagree.\n";
  // The bare --code goes last on the command line, so no value follows it. The last row shows that
  // writing out the default 11 still conflicts with -m, whereas leaving --code out does not.
  const Case cases[] = {
      {{"--code", "12"}, needs},
      {{"--code=1"}, needs},
      {{"--code="}, needs},
      {{"--code"}, needs},
      {{"--code", "x15"}, needs},
      {{"-m", "--code", "15"}, disagree},
      {{"--code", "25", "-m"}, disagree},
      {{"--code=11", "-m"}, disagree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    const fs::path dir = FreshDirectory();
    std::vector<std::string> args = {(dataDir / "one_gene.fna").string(), "genes.gff3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunHalvex(dir, args);
    EXPECT_EQ(run.exitStatus, 255);
    // Comparing the whole output, not searching in it, is what proves that nothing was printed
    // before the message. The empty directory below shows that the refusal also comes before
    // genes.gff3 is created.
    EXPECT_EQ(run.out, c.message);
    EXPECT_EQ(DirectoryFiles(dir).size(), 0u);
  }
  // A web build knows no --code.
  const fs::path dir = FreshDirectory(".web");
  const auto web = testing_support::RunIn(
      dir, HALVEX_WEB_BINARY, {(dataDir / "one_gene.fna").string(), "x", "--code", "15"});
  EXPECT_EQ(web.exitStatus, 255);
}

}  // namespace
}  // namespace halvex
