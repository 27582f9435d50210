// Whole runs of the built binaries on small fixture genomes, compared with hand-made goldens:
// exit status, console text, and every file the run left in its working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::RunIn;

// One row of a test table, filled in by position, so a new member belongs at the end with a
// default. Several rows may name the same golden, which demands equal status, console text and
// files from different ways of starting the program.
struct WholeRunCase {
  const char* golden;               // tests/golden/<golden>/
  std::vector<std::string> inputs;  // copied from tests/data into the working directory
  std::vector<std::string> args;    // after the program's name
  // Shell text for the run's standard input. With /dev/null a read meets end of file at once; rows
  // that feed a file use its name in the working directory.
  std::string stdinRedirect = "< /dev/null";
  const char* binary = HALVEX_BINARY;
};

// The checks are EXPECTs, so one mismatch still lets the others report. The tag keeps rows that
// share a golden apart: the two help rows ask for ".help2" and ".help3" instead of one directory
// name for both.
void ExpectMatchesGolden(const WholeRunCase& c, const std::string& tag) {
  SCOPED_TRACE(std::string(c.golden) + tag);
  const fs::path dir = FreshDirectory("." + std::string(c.golden) + tag);
  for (const std::string& input : c.inputs) {
    // A trailing slash asks for an empty directory instead of a copy, as "gene_na.txt/" does to
    // occupy the name of an output file.
    if (input.ends_with('/')) {
      fs::create_directory(dir / input);
    } else {
      // filename() drops the folder, so "genomes/T7.fna" is placed as "T7.fna", the name the
      // arguments use. A missing fixture makes copy_file throw, which fails the test.
      fs::copy_file(fs::path(TEST_DATA_DIR) / input, dir / fs::path(input).filename());
    }
  }
  const testing_support::RunResultType result = RunIn(dir, c.binary, c.args, c.stdinRedirect);
  const fs::path golden = fs::path(GOLDEN_DIR) / c.golden;
  EXPECT_EQ(std::to_string(result.exitStatus) + "\n", ReadFile(golden / "status.txt"));
  EXPECT_EQ(result.out, ReadFile(golden / "console.txt"));
  EXPECT_EQ(result.err, "");

  std::set<std::string> inputs;  // folders list nothing
  // For "folder/" filename() is empty, which matches no file. Inputs are left out by name alone,
  // so an expected output must not carry the name of an input, or it would go uncompared.
  for (const std::string& input : c.inputs) inputs.insert(fs::path(input).filename().string());
  std::vector<std::pair<std::string, std::string>> written;
  // The reference is not const so that std::move can take over the name and contents. Filtering
  // keeps the order DirectoryFiles gives, and expected comes from the same function, so the two
  // vectors can be compared directly.
  for (auto& file : DirectoryFiles(dir)) {
    if (!inputs.contains(file.first)) written.push_back(std::move(file));
  }
  std::vector<std::pair<std::string, std::string>> expected;
  // Without a files folder expected stays empty, and then a single leftover file fails the case.
  // That is how a golden says that the run writes nothing.
  if (fs::exists(golden / "files")) expected = DirectoryFiles(golden / "files");
  EXPECT_EQ(written, expected);
}

TEST(WholeRun, CommandLineAloneDecidesTheRun) {
  const WholeRunCase cases[] = {
      {"usage_without_paths", {}, {}},
      {"usage_with_one_path", {}, {"genome.fna"}},
      {"help", {}, {"-h"}},
      {"help", {}, {"--help"}},
      {"version", {}, {"-v"}},
      {"version", {}, {"--version"}},
      {"near_miss_version", {}, {"-V"}},
      {"near_miss_version", {}, {"--versionx"}},
      // Option errors end the run before the banner.
      {"option_without_value", {"one_gene.fna"}, {"one_gene.fna", "genes.gff3", "-s", "-l"}},
      {"flag_after_rejected_value",
       {"one_gene.fna"},
       {"one_gene.fna", "genes.gff3", "-l", "5", "-s"}},
  };
  // n counts rows, not uses of a golden, so tags stay unique when a golden repeats. Inserting a
  // row shifts the later tags, which changes directory names and traces but not the goldens.
  int n = 0;
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, std::to_string(n++));
}

TEST(WholeRun, PredictsTheGenesOfSmallGenomes) {
  // Values are given both apart from their option ("-i", "3") and joined to it ("-e8"), so both
  // forms are covered.
  const WholeRunCase cases[] = {
      {"one_gene", {"one_gene.fna"}, {"one_gene.fna", "genes.gff3"}},
      {"one_gene_all_sequences", {"one_gene.fna"}, {"one_gene.fna", "genes.gff3", "-n", "-p"}},
      {"one_gene_every_setting",
       {"one_gene.fna"},
       {"one_gene.fna", "genes.gff3", "-s", "-m", "-i", "3", "-r", "-l", "100", "-e8"}},
      {"crick_gene", {"crick_gene.fna"}, {"crick_gene.fna", "genes.gff3", "-n"}},
      {"no_header_line", {"bare.fna"}, {"bare.fna", "genes.gff3"}},
      {"two_genes", {"two_genes.fna"}, {"two_genes.fna", "genes.gff3"}},
      // The rejected length keeps its default; the distance that follows clears the mark.
      {"rejected_value_then_accepted_option",
       {"one_gene.fna"},
       {"one_gene.fna", "genes.gff3", "-l", "5", "-e", "5"}},
      {"seed_far_from_every_orf",
       {"one_gene.fna", "all_a_seed.fa"},
       {"one_gene.fna", "genes.gff3", "-t", "all_a_seed.fa"}},
  };
  // No golden repeats in this table, so an empty tag is enough; a second row on the same golden
  // would call for the counter.
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, "");
}

// A real genome's exact output; its genes were checked against a separate implementation of the
// method written for that purpose, so any change in what is reported shows here.
TEST(WholeRun, RealGenomeGivesItsKnownGenes) {
  const WholeRunCase cases[] = {
      {"t7_defaults", {"genomes/T7.fna"}, {"T7.fna", "genes.gff3"}},
      {"t7_relocated_three_starts", {"genomes/T7.fna"}, {"T7.fna", "genes.gff3", "-r", "-i", "3"}},
  };
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, "");
}

TEST(WholeRun, WebFlavourWritesEverythingOnTheConsole) {
  ExpectMatchesGolden({"one_gene_web",
                       {"one_gene.fna"},
                       {"one_gene.fna", "genes.gff3", "-n", "-p"},
                       "< /dev/null",
                       HALVEX_WEB_BINARY},
                      "");
}

TEST(WholeRun, GenomeThroughAPipeGivesTheSameResult) {
  // The genome is copied in so that the redirection finds it. Because "/dev/stdin" and "-" share a
  // golden, the console text must not depend on which was given.
  const WholeRunCase cases[] = {
      {"genome_through_a_pipe", {"one_gene.fna"}, {"/dev/stdin", "genes.gff3"}, "< one_gene.fna"},
      {"genome_through_a_pipe", {"one_gene.fna"}, {"-", "genes.gff3"}, "< one_gene.fna"},
  };
  int n = 0;
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, std::to_string(n++));
}

TEST(WholeRun, FailuresEndWithTheirMessageAndNoResult) {
  // /dev/full is the Linux device whose writes fail for lack of space, so that row's output can be
  // opened and the failure comes only with the writing.
  const WholeRunCase cases[] = {
      {"no_orfs", {"no_orfs.fna"}, {"no_orfs.fna", "genes.gff3"}},
      {"seed_too_short", {"short_seed.fna"}, {"short_seed.fna", "genes.gff3"}},
      {"header_only", {"header_only.fna"}, {"header_only.fna", "genes.gff3"}},
      {"binary_file", {"binary.bin"}, {"binary.bin", "genes.gff3"}},
      {"empty_file", {"empty.fna"}, {"empty.fna", "genes.gff3"}},
      {"one_base", {"one_base.fna"}, {"one_base.fna", "genes.gff3"}},
      {"missing_genome", {}, {"absent.fna", "genes.gff3"}},
      {"genome_is_a_directory", {"folder/"}, {"folder", "genes.gff3"}},
      {"missing_seed", {"one_gene.fna"}, {"one_gene.fna", "genes.gff3", "-t", "absent.fa"}},
      {"seed_is_a_directory",
       {"one_gene.fna", "folder/"},
       {"one_gene.fna", "genes.gff3", "-t", "folder"}},
      {"output_to_full_disk", {"one_gene.fna"}, {"one_gene.fna", "/dev/full"}},
      // The position file was saved and says so; the gene file was not, and nothing claims it.
      {"gene_file_cannot_be_created",
       {"one_gene.fna", "gene_na.txt/"},
       {"one_gene.fna", "genes.gff3", "-n", "-p"}},
  };
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, "");
}

TEST(WholeRun, CompressedGenomesAreReadByTheirContent) {
  // The first three rows share a golden, so neither the file's name nor its arrival on standard
  // input may show in the results. The compressed seed is held to the golden that the plain seed
  // has in PredictsTheGenesOfSmallGenomes.
  const WholeRunCase cases[] = {
      {"gzip_is_read_by_its_content", {"one_gene.fna.gz"}, {"one_gene.fna.gz", "genes.gff3"}},
      {"gzip_is_read_by_its_content", {"two_members.fna.gz"}, {"two_members.fna.gz", "genes.gff3"}},
      {"gzip_is_read_by_its_content",
       {"one_gene.fna.gz"},
       {"-", "genes.gff3"},
       "< one_gene.fna.gz"},
      {"seed_far_from_every_orf",
       {"one_gene.fna", "all_a_seed.fa.gz"},
       {"one_gene.fna", "genes.gff3", "-t", "all_a_seed.fa.gz"}},
      {"plain_text_named_gz", {"plain.fna.gz"}, {"plain.fna.gz", "genes.gff3"}},
      {"damaged_gzip_truncated", {"truncated.fna.gz"}, {"truncated.fna.gz", "genes.gff3"}},
      {"damaged_gzip_trailing_junk",
       {"trailing_junk.fna.gz"},
       {"trailing_junk.fna.gz", "genes.gff3"}},
  };
  int n = 0;
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, std::to_string(n++));
}

TEST(WholeRun, StandardInputServesTheGenomeOrTheSeed) {
  // The seed row reuses the golden of reading the same seed by name. In the last row both inputs
  // ask for the single standard input, and its golden fixes the outcome.
  const WholeRunCase cases[] = {
      {"stdin_without_header", {"bare.fna"}, {"-", "genes.gff3"}, "< bare.fna"},
      {"seed_far_from_every_orf",
       {"one_gene.fna", "all_a_seed.fa"},
       {"one_gene.fna", "genes.gff3", "-t", "-"},
       "< all_a_seed.fa"},
      {"stdin_both_genome_and_seed",
       {"one_gene.fna"},
       {"-", "genes.gff3", "-t", "-"},
       "< one_gene.fna"},
  };
  int n = 0;
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, std::to_string(n++));
}

TEST(WholeRun, GenesArePredictedWithinEachRecord) {
  // The first two rows share a golden, so the files written for -n and -p must match byte for byte
  // between the two fixtures as well.
  const WholeRunCase cases[] = {
      {"two_records", {"two_records.fna"}, {"two_records.fna", "genes.gff3", "-n", "-p"}},
      {"two_records", {"two_records_crlf.fna"}, {"two_records_crlf.fna", "genes.gff3", "-n", "-p"}},
      {"unnamed_records", {"unnamed_records.fna"}, {"unnamed_records.fna", "genes.gff3"}},
      {"empty_record", {"empty_record.fna"}, {"empty_record.fna", "genes.gff3"}},
      {"duplicate_record_names", {"duplicate_names.fna"}, {"duplicate_names.fna", "genes.gff3"}},
      {"two_records_single_strand", {"two_records.fna"}, {"two_records.fna", "genes.gff3", "-s"}},
      {"two_records_relocated", {"two_records.fna"}, {"two_records.fna", "genes.gff3", "-r", "-n"}},
      {"seed_of_two_records",
       {"one_gene.fna", "two_record_seed.fa"},
       {"one_gene.fna", "genes.gff3", "-t", "two_record_seed.fa"}},
  };
  int n = 0;
  for (const WholeRunCase& c : cases) ExpectMatchesGolden(c, std::to_string(n++));
}

}  // namespace
}  // namespace halvex
