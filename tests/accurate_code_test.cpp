// The accurate mode's genetic code choice: the read-through screens, the confirmation by covered
// bases and the ATG check of -i 2 and -i 3, then whole runs of genomes that read TGA or TAG
// through and of one whose trainings with and without GTG starts contradict each other.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "accurate/code_choice.h"
#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReverseComplement;
using testing_support::RunHalvex;

TEST(ScreenCounts, EveryCodonButTheLastOnEitherStrand) {
  // Code 4's window: atg tga tgg TGG tgn, then tga as the stop; code 15's: atg tag caa cag, then
  // taa; on the Crick strand the same codons lie in the mirrored window.
  const std::string code4 = "atgtgatggTGGtgntga";
  const std::string code15 = "atgtagcaacagtaa";
  const std::string watson = code4 + "cc" + ReverseComplement(code15);
  const std::string crick = ReverseComplement(watson);
  const std::vector<StrandWindowType> genes = {{0, 0, 18}, {1, 0, 15}};
  ASSERT_EQ(crick.substr(0, 15), code15);
  const CodeScreenType tga = ScreenCounts(watson, crick, genes, 4);
  EXPECT_EQ(tga.readThrough, 1u);
  EXPECT_EQ(tga.alternatives, 2u);
  const CodeScreenType tag = ScreenCounts(watson, crick, genes, 15);
  EXPECT_EQ(tag.readThrough, 1u);
  EXPECT_EQ(tag.alternatives, 2u);
  EXPECT_EQ(ScreenCounts(watson, crick, {}, 4).readThrough, 0u);
}

TEST(ScreenPasses, WholeNumberTestsAndTheirTies) {
  struct Case {
    std::uint32_t code;
    std::uint64_t genomeLength;
    std::uint64_t readThrough;
    std::uint64_t alternatives;
    bool passes;
  };
  const Case cases[] = {
      // From 20000 bases: code 4 needs n_X > n_A, code 15 10 n_X > 3 n_A.
      {4, 20000, 5, 5, false},
      {4, 20000, 6, 5, true},
      {4, 20000, 1, 0, true},
      {4, 20000, 0, 0, false},
      {15, 20000, 3, 10, false},
      {15, 20000, 4, 13, true},
      {15, 20000, 0, 0, false},
      // Below: code 4 n_X > 2 n_A, code 15 5 n_X > 3 n_A.
      {4, 19999, 10, 5, false},
      {4, 19999, 11, 5, true},
      {4, 19999, 6, 5, false},
      {15, 19999, 3, 5, false},
      {15, 19999, 4, 6, true},
      {15, 19999, 4, 13, false},
      {15, 100, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " L " << c.genomeLength << " X "
                                    << c.readThrough << " A " << c.alternatives);
    EXPECT_EQ(ScreenPasses({c.readThrough, c.alternatives}, c.code, c.genomeLength), c.passes);
  }
}

TEST(CodeConfirmed, MoreBasesThanTheStandardAndHalfTheGenome) {
  struct Case {
    std::uint64_t genomeLength;
    std::uint64_t covered;
    std::uint64_t standardCovered;
    bool confirmed;
  };
  const Case cases[] = {
      {20000, 11000, 10000, false},  // a tenth more exactly
      {20000, 11001, 10000, true},
      {20000, 10000, 9000, false},  // half the genome exactly
      {20000, 10001, 9000, true},
      {19999, 10800, 9000, false},  // a fifth more exactly
      {19999, 10801, 9000, true},
      {19999, 10000, 9000, false},  // a tenth more is not enough
                                    // below 20000
      {12000, 6000, 5000, false},
      {12000, 6001, 5000, true},
      {1000, 501, 0, true},
      {1000, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "L " << c.genomeLength << " B " << c.covered << " B(11) " << c.standardCovered);
    EXPECT_EQ(CodeConfirmed(c.covered, c.standardCovered, c.genomeLength), c.confirmed);
  }
}

TEST(CoveredBases, EachGeneFromStartToEnd) {
  const std::vector<OrfType> genes = {{.start = 1, .end = 90}, {.start = 50, .end = 250}};
  EXPECT_EQ(CoveredBases(genes), 90u + 201u);
  EXPECT_EQ(CoveredBases({}), 0u);
}

TEST(StopsMostlyShared, HalfOfTheDistinctStopsKeepTheStartSet) {
  const auto gene = [](std::uint32_t start, std::uint32_t end, char strand) {
    return OrfType{.start = start, .end = end, .strand = strand};
  };
  // Stops: Watson 100 (twice), Watson 400, Crick 500.
  const std::vector<OrfType> own = {gene(1, 100, 'd'), gene(31, 100, 'd'), gene(200, 400, 'd'),
                                    gene(500, 800, 'c')};
  struct Case {
    const char* name;
    std::vector<OrfType> other;
    bool shared;
  };
  const Case cases[] = {
      {"none", {}, false},
      {"one of three", {gene(10, 100, 'd')}, false},
      {"two of three", {gene(10, 100, 'd'), gene(500, 700, 'c')}, true},
      {"the start of a Crick gene is its stop", {gene(10, 100, 'd'), gene(400, 900, 'c')}, false},
      {"another strand is another stop", {gene(10, 100, 'd'), gene(300, 500, 'd')}, false},
      {"all", {gene(10, 100, 'd'), gene(300, 400, 'd'), gene(500, 600, 'c')}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StopsMostlyShared(own, c.other), c.shared);
  }
  // Half exactly keeps it, and so does a result without genes.
  const std::vector<OrfType> two = {gene(1, 100, 'd'), gene(200, 400, 'd')};
  const std::vector<OrfType> first = {gene(7, 100, 'd')};
  EXPECT_TRUE(StopsMostlyShared(two, first));
  EXPECT_TRUE(StopsMostlyShared({}, first));
}

// The genome of a run, copied into its directory.
struct ChoiceCaseType {
  const char* name;
  fs::path genome;
  const char* code;
  const char* codeLines;  // the header lines after the start codon line
};

std::vector<ChoiceCaseType> ChoiceCases() {
  return {{"SVTS2", fs::path(TEST_DATA_DIR) / "genomes" / "SVTS2.fna", "4",
           "#    Stop codons: TAA and TAG\n"},
          {"T4tag", fs::path(TEST_DATA_DIR) / "accurate" / "T4tag.fna", "15",
           "#    Stop codons: TAA and TGA\n#    Genetic code: 15\n"}};
}

std::string WithoutLine(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

TEST(AccurateCodeChoice, OutputIsThatOfTheChosenCodeWithOneLineAdded) {
  for (const ChoiceCaseType& c : ChoiceCases()) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    fs::copy_file(c.genome, dir / "g.fna");
    fs::create_directory(dir / "chosen");
    fs::create_directory(dir / "given");
    const auto chosen = RunHalvex(dir / "chosen", {"../g.fna", "g.gff3", "--accurate", "-p"});
    const auto given =
        RunHalvex(dir / "given", {"../g.fna", "g.gff3", "--accurate", "--code", c.code, "-p"});
    ASSERT_EQ(chosen.exitStatus, 0) << chosen.out;
    ASSERT_EQ(given.exitStatus, 0) << given.out;
    // The console shows the chosen code's first pass, its ORF count included.
    EXPECT_EQ(chosen.out, given.out);
    EXPECT_EQ(ReadFile(dir / "chosen" / "protein_aa.txt"),
              ReadFile(dir / "given" / "protein_aa.txt"));
    const std::string gff3 = ReadFile(dir / "chosen" / "g.gff3");
    const std::string chosenLine = std::string("#    Accurate mode: genetic code ") + c.code +
                                   (std::string(c.code) == "4" ? " chosen (TGA read through)\n"
                                                               : " chosen (TAG read through)\n");
    EXPECT_NE(gff3.find(std::string("#    Start codon: ATG\n") + c.codeLines +
                        "#    Training mode: self-training\n"
                        "#    Accurate mode: trained discriminant, start model and best gene "
                        "set\n" +
                        chosenLine),
              std::string::npos)
        << gff3;
    EXPECT_EQ(WithoutLine(gff3, chosenLine), ReadFile(dir / "given" / "g.gff3"));
  }
}

TEST(AccurateCodeChoice, TagRecodedPhageGivesItsExpectedGenes) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "accurate" / "T4tag.fna", dir / "g.fna");
  const auto run = RunHalvex(dir, {"g.fna", "g.gff3", "--accurate"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  std::istringstream lines(ReadFile(dir / "g.gff3"));
  std::string list = "start\tend\tstrand\tscore\n";
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    list += columns[3] + "\t" + columns[4] + "\t" + columns[6] + "\t" + columns[5] + "\n";
  }
  EXPECT_EQ(list, ReadFile(fs::path(TEST_DATA_DIR) / "accurate" / "T4tag.tsv"));
}

TEST(AccurateCodeChoice, GivenCodesAndOtherStartSets) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "genomes" / "SVTS2.fna", dir / "g.fna");
  struct Case {
    std::vector<std::string> options;
    bool chosen;
  };
  // -m and --code turn the choice off; -i 2, -i 3, -l and -s keep it (the genome's code is 4).
  const Case cases[] = {{{"--code", "11"}, false},
                        {{"-m"}, false},
                        {{"--code", "4"}, false},
                        {{"-i", "2"}, true},
                        {{"-i", "3"}, true},
                        {{"-l", "120"}, true},
                        {{"-s"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    std::vector<std::string> args = {"g.fna", "g.gff3", "--accurate"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunHalvex(dir, args).exitStatus, 0);
    const std::string gff3 = ReadFile(dir / "g.gff3");
    EXPECT_EQ(gff3.find("genetic code 4 chosen") != std::string::npos, c.chosen) << gff3;
    if (!c.chosen) continue;
    // The genes are those of the code given; the header keeps the run's start codons.
    args.insert(args.end(), {"--code", "4"});
    args[1] = "given.gff3";
    ASSERT_EQ(RunHalvex(dir, args).exitStatus, 0);
    EXPECT_EQ(testing_support::FeatureLines(gff3),
              testing_support::FeatureLines(ReadFile(dir / "given.gff3")));
    EXPECT_EQ(gff3.find("Start codon: ATG\n") != std::string::npos, c.options[0] != "-i");
  }
}

TEST(AccurateCodeChoice, SeedFromStandardInputServesEveryPass) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "genomes" / "SVTS2.fna", dir / "g.fna");
  // The seed: the first gene of a plain run.
  ASSERT_EQ(RunHalvex(dir, {"g.fna", "plain.gff3", "-n"}).exitStatus, 0);
  std::istringstream genes(ReadFile(dir / "gene_na.txt"));
  std::string seed;
  int headers = 0;
  for (std::string line; std::getline(genes, line);) {
    if (line.starts_with('>') && ++headers == 2) break;
    if (headers == 1) seed += line + "\n";
  }
  testing_support::WriteFile(dir / "seed.fna", seed);
  const auto fromFile = RunHalvex(dir, {"g.fna", "file.gff3", "--accurate", "-t", "seed.fna"});
  const auto fromInput =
      RunHalvex(dir, {"g.fna", "input.gff3", "--accurate", "-t", "-"}, "< seed.fna");
  ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.out;
  ASSERT_EQ(fromInput.exitStatus, 0) << fromInput.out;
  const std::string gff3 = ReadFile(dir / "input.gff3");
  EXPECT_NE(gff3.find("genetic code 4 chosen"), std::string::npos);
  EXPECT_EQ(gff3, ReadFile(dir / "file.gff3"));
}

TEST(AccurateAtgCheck, ContradictingTrainingsSwitchToAtgStarts) {
  // HSV2 read as single-stranded with GTG starts: the trainings on the first pass and on the
  // ATG-only pass share hardly a stop, so the genes are those of -i 1; the header and the ORF
  // count stay those of -i 2.
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "genomes" / "HSV2.fna", dir / "g.fna");
  const auto switched = RunHalvex(dir, {"g.fna", "i2.gff3", "--accurate", "-i", "2", "-s"});
  const auto atg = RunHalvex(dir, {"g.fna", "i1.gff3", "--accurate", "-i", "1", "-s"});
  const auto plain = RunHalvex(dir, {"g.fna", "plain.gff3", "-i", "2", "-s"});
  ASSERT_EQ(switched.exitStatus, 0) << switched.out;
  ASSERT_EQ(atg.exitStatus, 0);
  ASSERT_EQ(plain.exitStatus, 0);
  const std::string gff3 = ReadFile(dir / "i2.gff3");
  EXPECT_EQ(testing_support::FeatureLines(gff3),
            testing_support::FeatureLines(ReadFile(dir / "i1.gff3")));
  EXPECT_NE(gff3.find("#    Start codons: ATG and GTG\n"), std::string::npos);
  const std::string orfLine = "The number of ORFs longer than";
  const auto line = [&](const std::string& console) {
    const std::size_t at = console.find(orfLine);
    return console.substr(at, console.find('\n', at) - at);
  };
  EXPECT_EQ(line(switched.out), line(plain.out));
  EXPECT_NE(line(switched.out), line(atg.out));
}

TEST(AccurateCodeChoice, EveryRecordChoosesItsOwnCode) {
  const fs::path genomes = fs::path(TEST_DATA_DIR) / "genomes";
  const fs::path dir = FreshDirectory();
  testing_support::WriteFile(dir / "two.fna",
                             ReadFile(genomes / "SVTS2.fna") + ReadFile(genomes / "phiX174.fna"));
  fs::copy_file(genomes / "SVTS2.fna", dir / "svts2.fna");
  fs::copy_file(genomes / "phiX174.fna", dir / "phix.fna");
  const auto each = RunHalvex(dir, {"two.fna", "two.gff3", "--accurate", "--each-record", "--faa",
                                    "two.faa", "--summary", "two.tsv"});
  ASSERT_EQ(each.exitStatus, 0) << each.out;
  const auto svts2 = RunHalvex(dir, {"svts2.fna", "a.gff3", "--accurate", "--faa", "a.faa"});
  const auto phix = RunHalvex(dir, {"phix.fna", "b.gff3", "--accurate", "--faa", "b.faa"});
  ASSERT_EQ(svts2.exitStatus, 0);
  ASSERT_EQ(phix.exitStatus, 0);
  // Proteins by each record's own code; one header, the options'.
  EXPECT_EQ(ReadFile(dir / "two.faa"), ReadFile(dir / "a.faa") + ReadFile(dir / "b.faa"));
  const std::string gff3 = ReadFile(dir / "two.gff3");
  EXPECT_EQ(gff3.find("chosen"), std::string::npos);
  EXPECT_NE(gff3.find("#    Stop codons: TAA, TAG and TGA\n"), std::string::npos);
  // The summary counts the ORFs of the chosen code's first pass.
  const std::string summary = ReadFile(dir / "two.tsv");
  const auto orfCount = [](const std::string& console) {
    const std::string label = "The number of ORFs longer than    90 bp:";
    const std::size_t at = console.find(label);
    return std::stoul(console.substr(at + label.size()));
  };
  EXPECT_NE(summary.find("\t" + std::to_string(orfCount(svts2.out)) + "\t16\t"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\t" + std::to_string(orfCount(phix.out)) + "\t"), std::string::npos);
}

}  // namespace
}  // namespace halvex
