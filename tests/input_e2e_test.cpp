// Whole runs on inputs as users hand them over: a FIFO, files the user may not read, the limit
// of non-standard letters, and an RNA genome.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::RunHalvex;
using testing_support::RunIn;
using testing_support::WriteFile;

// Erases the first occurrence of the given text, not the whole line around it, and returns the
// text unchanged if there is none. It takes out the output file's name, which differs between two
// runs that should otherwise print the same.
std::string WithoutLine(std::string text, const std::string& line) {
  const std::size_t at = text.find(line);
  if (at != std::string::npos) text.erase(at, line.size());
  return text;
}

TEST(WholeRunInput, FifoGivesTheSameResultAsTheFile) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / "one_gene.fna");
  // Opening a FIFO for writing blocks until a reader opens it, so cat has to run in the background
  // or this call would never return. It feeds the genome through once, so the program must get by
  // with a single pass.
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
  // User 65534 does not own the directory when root runs the test, yet must be able to enter it
  // and create files there.
  fs::permissions(dir, fs::perms::all);
  for (const char* name : {"genome.fna", "seed.fa"}) {
    fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / name);
  }
  fs::permissions(dir / "genome.fna", fs::perms::none);
  fs::permissions(dir / "seed.fa", fs::perms::none);
  // Root reads any file: run as nobody then.
  const std::string binary = getuid() == 0 ? "setpriv" : HALVEX_BINARY;
  std::vector<std::string> prefix;
  // setpriv takes the program to start as an argument, so the binary moves into the prefix.
  // Clearing the supplementary groups keeps root's groups from granting access.
  if (getuid() == 0) prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", HALVEX_BINARY};
  const std::string banner =
      "\n\n         WELCOME TO HALVORNE 1.0 SYSTEM! (LOCAL VERSION)\n"
      "   PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n";
  std::vector<std::string> args = prefix;
  args.insert(args.end(), {"genome.fna", "genes.gff3"});
  const auto genome = testing_support::RunIn(dir, binary, args);
  EXPECT_EQ(genome.exitStatus, 255);
  EXPECT_EQ(genome.out, banner + "\nERROR!!! Can't open the genome data file: 'genome.fna'.\n");

  // The genome must now be readable or the run would stop there again and not reach the seed. The
  // owner bit serves an ordinary user, the others bit serves user 65534.
  fs::permissions(dir / "genome.fna", fs::perms::owner_read | fs::perms::others_read);
  // Starts again from the prefix, because args still holds the first run's arguments.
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
  // Drops the fixture's header so that the sequence can follow the added letters inside one
  // record.
  const std::string sequence = gene.substr(gene.find('\n') + 1);
  WriteFile(dir / "limit.fna", ">limit\n" + std::string(10000, 'x') + "\n" + sequence);
  // One letter more than the limit, and in upper case, so both cases have to count.
  WriteFile(dir / "over.fna", ">over\n" + std::string(10001, 'X') + "\n" + sequence);

  const auto limit = RunHalvex(dir, {"limit.fna", "limit.gff3"});
  EXPECT_EQ(limit.exitStatus, 0);
  std::string report =
      "!!! NOTE: non-standard 15 DNA base codes of IUPAC-IUB. \n!!!      total number: 10000\n";
  // Positions are counted from 1, and the report shows the letter as it was read, before its
  // replacement.
  for (int position = 1; position <= 10000; ++position) {
    report += "!!!      " + std::to_string(position) + " : x\n";
  }
  report += "!!!      We have replaced these nonstandard bases with 'n'.\n";
  // Searched as one string, so nothing may come between the report and the length line. The length
  // is the 10000 added letters plus the fixture's 360 bases.
  EXPECT_NE(limit.out.find(report + "The number of base pairs in the analyzed genome:" +
                           std::string(15, ' ') + "10360\n"),
            std::string::npos);
  // The x's count as bases but not as g or c: 180 g and c of 10360 bases.
  EXPECT_NE(limit.out.find("The GC content of the genome:" + std::string(33, ' ') + "1.737%\n"),
            std::string::npos);
  // The added letters shift the gene by 10000: bases 31 to 330 of the fixture become 10031 to
  // 10330, still 300 bases.
  EXPECT_NE(ReadFile(dir / "limit.gff3").find("limit\tHALVORNE\tCDS\t10031\t10330\t0.500\t+"),
            std::string::npos);

  const auto over = RunHalvex(dir, {"over.fna", "over.gff3"});
  EXPECT_EQ(over.exitStatus, 255);
  // The note must follow the banner directly and end the output, so no list of positions is
  // printed in this case.
  EXPECT_TRUE(over.out.ends_with(
      "PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n"
      "!!! Note: there are two many non-standard DNA bases in the analyzed genome.\n"));
  EXPECT_FALSE(fs::exists(dir / "over.gff3"));
}

// Every T of phage lambda written as U, on every other line in lower case: the RNA genome gives
// the DNA genome's results, in both flavours and record by record, with a note where a whole
// file is read.
TEST(WholeRunInput, RnaGenomeGivesTheResultsOfItsDna) {
  const std::string dna = ReadFile(fs::path(TEST_DATA_DIR) / "genomes" / "lambda.fna");
  std::string rna;
  bool lower = false;
  for (std::size_t at = 0; at < dna.size();) {
    // end is one past the newline, so each piece keeps its line break and the file's last line
    // needs one too.
    const std::size_t end = dna.find('\n', at) + 1;
    std::string line = dna.substr(at, end - at);
    if (!line.starts_with('>')) {
      for (char& c : line) {
        // This has to come before the lowering: T becomes U and then u, while a T lowered first
        // would be t and escape the comparison.
        if (c == 'T') c = 'U';
        if (lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // Flipped after sequence lines only, so a header does not disturb the alternation; the first
      // sequence line stays in upper case.
      lower = !lower;
    }
    rna += line;
    at = end;
  }
  ASSERT_NE(rna.find('u'), std::string::npos);
  ASSERT_NE(rna.find('U'), std::string::npos);
  // Checks the converted text itself. The search starts after the first header, which may contain
  // the letter T.
  ASSERT_EQ(rna.find_first_of("Tt", rna.find('\n')), std::string::npos);

  const std::string note = "!!! NOTE: U is read as T in this genome.\n";
  const std::string lengthLine = "The number of base pairs in the analyzed genome:";
  struct Case {
    const char* name;
    const char* binary;
    std::vector<std::string> options;
    // Whether the RNA run must print the note; when false, its output has to equal the DNA run's
    // exactly.
    bool noted;
  };
  const Case cases[] = {
      {"local", HALVEX_BINARY, {"-n", "-p"}, true},
      {"web", HALVEX_WEB_BINARY, {}, true},
      {"every record its own genome",
       HALVEX_BINARY,
       {"--each-record", "--ffn", "genes.ffn"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both texts are stored under the same file name, so a name in the output cannot make the runs
    // differ; the tag separates their directories.
    const auto runOn = [&c](const std::string& tag, const std::string& text) {
      const fs::path dir = FreshDirectory(tag);
      WriteFile(dir / "lambda.fna", text);
      std::vector<std::string> args = {"lambda.fna", "genes.gff3"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const auto result = RunIn(dir, c.binary, args);
      // The input goes before the listing, since the DNA and RNA texts differ and would spoil the
      // comparison of the files.
      fs::remove(dir / "lambda.fna");
      return std::pair(result, DirectoryFiles(dir));
    };
    const auto [dnaRun, dnaFiles] = runOn(".dna", dna);
    const auto [rnaRun, rnaFiles] = runOn(".rna", rna);
    // The DNA run is the reference, so its failure ends the test instead of letting two failed
    // runs agree.
    ASSERT_EQ(dnaRun.exitStatus, 0);
    EXPECT_EQ(rnaRun.exitStatus, 0);
    EXPECT_EQ(rnaFiles, dnaFiles);
    EXPECT_EQ(rnaRun.err, dnaRun.err);
    std::string expected = dnaRun.out;
    if (c.noted) {
      // Needed before the insertion, because insert throws when find returns npos. The note
      // belongs directly in front of the length line.
      ASSERT_NE(expected.find(lengthLine), std::string::npos);
      expected.insert(expected.find(lengthLine), note);
    }
    EXPECT_EQ(rnaRun.out, expected);
  }
}

}  // namespace
}  // namespace halvex
