// Whole runs on inputs as users hand them over: a FIFO, files the user may not read, and the
// limit of non-standard letters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::RunHalvex;
using testing_support::WriteFile;

std::string WithoutLine(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

TEST(WholeRunInput, FifoGivesTheSameResultAsTheFile) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / "one_gene.fna");
  ASSERT_EQ(
      std::system(
          ("cd " + testing_support::ShellQuote(dir.string()) +
           " && mkfifo genome.fifo && (cat one_gene.fna > genome.fifo 2> /dev/null < /dev/null &)")
              .c_str()),
      0);
  const auto fromFifo = RunHalvex(dir, {"genome.fifo", "fifo.gff3"});
  const auto fromFile = RunHalvex(dir, {"one_gene.fna", "file.gff3"});
  EXPECT_EQ(fromFifo.exitStatus, 0);
  EXPECT_EQ(WithoutLine(fromFifo.out, "fifo.gff3"), WithoutLine(fromFile.out, "file.gff3"));
  EXPECT_EQ(ReadFile(dir / "fifo.gff3"), ReadFile(dir / "file.gff3"));
}

TEST(WholeRunInput, UnreadableFilesCantBeOpened) {
  const fs::path dir = FreshDirectory();
  fs::permissions(dir, fs::perms::all);
  for (const char* name : {"genome.fna", "seed.fa"}) {
    fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / name);
  }
  fs::permissions(dir / "genome.fna", fs::perms::none);
  fs::permissions(dir / "seed.fa", fs::perms::none);
  // Root reads any file: run as nobody then.
  const std::string binary = getuid() == 0 ? "setpriv" : HALVEX_BINARY;
  std::vector<std::string> prefix;
  if (getuid() == 0) prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", HALVEX_BINARY};
  const std::string banner =
      "\n\n         WELCOME TO HALVORNE 1.0 SYSTEM! (LOCAL VERSION)\n"
      "   PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n";
  std::vector<std::string> args = prefix;
  args.insert(args.end(), {"genome.fna", "genes.gff3"});
  const auto genome = testing_support::RunIn(dir, binary, args);
  EXPECT_EQ(genome.exitStatus, 255);
  EXPECT_EQ(genome.out, banner + "\nERROR!!! Can't open the genome data file: 'genome.fna'.\n");

  fs::permissions(dir / "genome.fna", fs::perms::owner_read | fs::perms::others_read);
  args = prefix;
  args.insert(args.end(), {"genome.fna", "genes.gff3", "-t", "seed.fa"});
  const auto seed = testing_support::RunIn(dir, binary, args);
  EXPECT_EQ(seed.exitStatus, 255);
  EXPECT_EQ(seed.out, banner + "\nERROR!!! Can't open the file contiaining seed ORFs sequence.\n");
  EXPECT_FALSE(fs::exists(dir / "genes.gff3"));
}

TEST(WholeRunInput, TenThousandNonStandardLettersAreTheLimit) {
  const fs::path dir = FreshDirectory();
  const std::string gene = ReadFile(fs::path(TEST_DATA_DIR) / "one_gene.fna");
  const std::string sequence = gene.substr(gene.find('\n') + 1);
  WriteFile(dir / "limit.fna", ">limit\n" + std::string(10000, 'x') + "\n" + sequence);
  WriteFile(dir / "over.fna", ">over\n" + std::string(10001, 'X') + "\n" + sequence);

  const auto limit = RunHalvex(dir, {"limit.fna", "limit.gff3"});
  EXPECT_EQ(limit.exitStatus, 0);
  std::string report =
      "!!! NOTE: non-standard 15 DNA base codes of IUPAC-IUB. \n!!!      total number: 10000\n";
  for (int position = 1; position <= 10000; ++position) {
    report += "!!!      " + std::to_string(position) + " : x\n";
  }
  report += "!!!      We have replaced these nonstandard bases with 'n'.\n";
  EXPECT_NE(limit.out.find(report + "The number of base pairs in the analyzed genome:" +
                           std::string(15, ' ') + "10360\n"),
            std::string::npos);
  // The x's count as bases but not as g or c: 180 g and c of 10360 bases.
  EXPECT_NE(limit.out.find("The GC content of the genome:" + std::string(33, ' ') + "1.737%\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(dir / "limit.gff3").find("limit\tHALVORNE\tCDS\t10031\t10330\t0.500\t+"),
            std::string::npos);

  const auto over = RunHalvex(dir, {"over.fna", "over.gff3"});
  EXPECT_EQ(over.exitStatus, 255);
  EXPECT_TRUE(over.out.ends_with(
      "PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n"
      "!!! Note: there are two many non-standard DNA bases in the analyzed genome.\n"));
  EXPECT_FALSE(fs::exists(dir / "over.gff3"));
}

}  // namespace
}  // namespace halvex
