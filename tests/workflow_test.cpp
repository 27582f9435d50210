// The Snakemake workflow on shipped genomes: one job per genome, each in its own folder, a summary
// that agrees with the console reports, and a genome that fails ending its own job only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ShellQuote;

std::size_t CountLines(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line)) {
    if (line.starts_with(prefix)) ++count;
  }
  return count;
}

// A protein FASTA under a genome's name: more letters outside the IUPAC codes than halvex takes.
std::string ProteinFasta() {
  const std::string gfp =
      "MSKGEELFTGVVPILVELDGDVNGHKFSVSGEGEGDATYGKLTLKFICTTGKLPVPWPTLVTTFSYGVQCFSRYPDHMKQHDFFKSAMPEGYV"
      "QERTIFFKDDGNYKTRAEVKFEGDTLVNRIELKGIDFKEDGNILGHKLEYNYNSHNVYIMADKQKNGIKVNFKIRHNIEDGSVQLADHYQQNT"
      "PIGDGPVLLPDNHYLSTQSALSKDPNEKRDHMVLLEFVTAAGITHGMDELYK";
  std::string text;
  for (int copy = 1; copy <= 140; ++copy) {
    text += ">gfp_" + std::to_string(copy) + "\n";
    for (std::size_t at = 0; at < gfp.size(); at += 60) text += gfp.substr(at, 60) + "\n";
  }
  return text;
}

const std::string proteinMessage =
    "!!! Note: there are two many non-standard DNA bases in the analyzed genome.";

TEST(Workflow, AnnotatesEveryGenomeOfAFolder) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0)
      << "snakemake is missing (Debian package snakemake)";
  const fs::path dir = FreshDirectory();
  const fs::path genomes = dir / "genomes";
  fs::create_directories(genomes);
  const fs::path shipped = fs::path(TEST_DATA_DIR) / "genomes";
  fs::copy_file(shipped / "phiX174.fna", genomes / "phiX174.fna");
  fs::copy_file(shipped / "T7.fna", genomes / "T7.fas");
  // Compressed, and under a name that only the workflow's pattern can take apart.
  ASSERT_EQ(std::system(("gzip -c " + ShellQuote((shipped / "rubella.fna").string()) + " > " +
                         ShellQuote((genomes / "rubella.fa.gz").string()))
                            .c_str()),
            0);
  // A genome without an ORF: its own run ends with the no-genes note.
  fs::copy_file(fs::path(TEST_DATA_DIR) / "no_orfs.fna", genomes / "empty.fsa");
  fs::copy_file(shipped / "lambda.cds.tsv", genomes / "lambda.cds.tsv");  // not a genome
  // A relative halvex path, given from the folder Snakemake starts in.
  fs::create_directories(dir / "bin");
  fs::create_symlink(HALVEX_BINARY, dir / "bin" / "halvex");

  const std::string command = "cd " + ShellQuote(dir.string()) + " && snakemake -s " +
                              ShellQuote(WORKFLOW_FILE) + " --cores 2 --config genomes=genomes" +
                              " results=results halvex=bin/halvex > snakemake.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "snakemake.log");
  EXPECT_NE(ReadFile(dir / "snakemake.log").find("skipping 'lambda.cds.tsv'"), std::string::npos);

  const std::vector<std::string> names = {"T7", "empty", "phiX174", "rubella"};
  std::string expectedSummary = "genome\tlength\tgc\torfs\tgenes\tnote\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path results = dir / "results" / name;
    const std::string report = ReadFile(results / "report.txt");
    const std::string gff = ReadFile(results / "genes.gff3");
    const std::size_t features = CountLines(gff, "") - CountLines(gff, "#");
    EXPECT_EQ(CountLines(ReadFile(results / "genes.ffn"), ">"), features);
    EXPECT_EQ(CountLines(ReadFile(results / "proteins.faa"), ">"), features);
    EXPECT_EQ(CountLines(gff, "##gff-version 3"), 1u);

    // The summary row holds the report's own figures.
    std::istringstream lines(report);
    std::string line, length, gc, orfs, count = "0";
    while (std::getline(lines, line)) {
      std::istringstream words(line.substr(line.rfind(':') + 1));
      if (line.starts_with("The number of base pairs")) words >> length;
      if (line.starts_with("The GC content")) words >> gc;
      if (line.starts_with("The number of ORFs")) words >> orfs;
      if (line.starts_with("The number of genes")) words >> count;
    }
    gc.pop_back();  // the '%'
    EXPECT_EQ(count, std::to_string(features));
    const bool none = name == "empty";
    EXPECT_EQ(none, report.find("NO GENES FOUND") != std::string::npos);
    if (!none) {
      EXPECT_NE(report.find("Chromosome positions of predicted genes are saved in :"),
                std::string::npos);
    }
    expectedSummary += name + "\t" + length + "\t" + gc + "\t" + orfs + "\t" + count + "\t" +
                       (none ? "NOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE" : "") + "\n";
  }
  EXPECT_EQ(ReadFile(dir / "results" / "summary.tsv"), expectedSummary);
  EXPECT_FALSE(fs::exists(dir / "results" / "lambda"));
}

TEST(Workflow, AnnotatesEveryGenomeOfOneFile) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  const fs::path dir = FreshDirectory();
  const fs::path shipped = fs::path(TEST_DATA_DIR) / "genomes";
  testing_support::WriteFile(dir / "phages.fna",
                             ReadFile(shipped / "phiX174.fna") + ReadFile(shipped / "T7.fna") +
                                 ReadFile(fs::path(TEST_DATA_DIR) / "no_orfs.fna"));
  const std::string command = "cd " + ShellQuote(dir.string()) + " && snakemake -s " +
                              ShellQuote(WORKFLOW_FILE) +
                              " --cores 3 --config collection=phages.fna results=results halvex=" +
                              ShellQuote(HALVEX_BINARY) + " > snakemake.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "snakemake.log");
  const std::string records = ReadFile(dir / "results" / "records.tsv");
  EXPECT_EQ(CountLines(records, ""), 4u) << records;
  EXPECT_NE(records.find("\tNOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE\n"), std::string::npos);
  const std::string gff = ReadFile(dir / "results" / "genes.gff3");
  EXPECT_EQ(CountLines(ReadFile(dir / "results" / "proteins.faa"), ">"),
            CountLines(gff, "") - CountLines(gff, "#"));
  EXPECT_NE(
      ReadFile(dir / "results" / "report.txt").find("The number of sequence records analysed:"),
      std::string::npos);
}

TEST(Workflow, AFailedRunKeepsItsMessage) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  const fs::path dir = FreshDirectory();
  fs::create_directories(dir / "genomes");
  fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / "genomes" / "g.fna");
  const std::string command =
      "cd " + ShellQuote(dir.string()) + " && snakemake -s " + ShellQuote(WORKFLOW_FILE) +
      " --cores 1 --config genomes=genomes results=results halvex=" + ShellQuote(HALVEX_BINARY) +
      " options=-l5 > snakemake.log 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "results" / "g" / "report.txt"),
            "Note:  Please define the minimum orf length between 30 and 10000 bp.\n");
}

// One genome that halvex refuses ends its own job only: with the documented --keep-going every
// other genome runs to the end, and the run still fails, naming the genome and its message.
TEST(Workflow, AFailedGenomeLetsTheOthersFinish) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  const fs::path dir = FreshDirectory();
  const fs::path genomes = dir / "genomes";
  fs::create_directories(genomes);
  const fs::path shipped = fs::path(TEST_DATA_DIR) / "genomes";
  fs::copy_file(shipped / "phiX174.fna", genomes / "phiX174.fna");
  fs::copy_file(shipped / "T7.fna", genomes / "T7.fna");
  testing_support::WriteFile(genomes / "gfp.fasta", ProteinFasta());
  const std::string command = "cd " + ShellQuote(dir.string()) + " && snakemake -s " +
                              ShellQuote(WORKFLOW_FILE) +
                              " --cores 1 --keep-going --config genomes=genomes results=results" +
                              " halvex=" + ShellQuote(HALVEX_BINARY) + " > snakemake.log 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::string log = ReadFile(dir / "snakemake.log");

  const std::vector<std::string> good = {"phiX174", "T7"};
  for (const std::string& name : good) {
    SCOPED_TRACE(name);
    const fs::path results = dir / "results" / name;
    const std::string gff = ReadFile(results / "genes.gff3");
    EXPECT_GT(CountLines(gff, "") - CountLines(gff, "#"), 0u);
    EXPECT_GT(CountLines(ReadFile(results / "proteins.faa"), ">"), 0u);
    EXPECT_EQ(log.find("genome " + name + " failed"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "results" / "gfp" / "genes.gff3"));
  EXPECT_NE(ReadFile(dir / "results" / "gfp" / "report.txt").find(proteinMessage),
            std::string::npos);
  EXPECT_EQ(CountLines(log, "halvex workflow: genome gfp failed: " + proteinMessage), 1u) << log;
  // A table that lacked a genome would read as complete.
  EXPECT_FALSE(fs::exists(dir / "results" / "summary.tsv"));
}

// A report that an earlier run left beside missing results is not a failure of this run.
TEST(Workflow, AnEarlierFailureIsNotReportedAgain) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  const fs::path dir = FreshDirectory();
  fs::create_directories(dir / "genomes");
  fs::copy_file(fs::path(TEST_DATA_DIR) / "genomes" / "phiX174.fna",
                dir / "genomes" / "phiX174.fna");
  testing_support::WriteFile(dir / "genomes" / "gfp.fasta", ProteinFasta());
  const fs::path stale = dir / "results" / "phiX174" / "report.txt";
  fs::create_directories(stale.parent_path());
  testing_support::WriteFile(stale, "ERROR!!! An earlier message.\n");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Only the protein file's job runs.
  const std::string command =
      "cd " + ShellQuote(dir.string()) + " && snakemake -s " + ShellQuote(WORKFLOW_FILE) +
      " --cores 1 results/gfp/genes.gff3 --config genomes=genomes results=results halvex=" +
      ShellQuote(HALVEX_BINARY) + " > snakemake.log 2>&1";
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::string log = ReadFile(dir / "snakemake.log");
  EXPECT_EQ(CountLines(log, "halvex workflow: genome gfp failed: " + proteinMessage), 1u) << log;
  EXPECT_EQ(log.find("An earlier message"), std::string::npos) << log;
  EXPECT_EQ(CountLines(log, "halvex workflow: genomes not run: phiX174 "), 1u) << log;
}

}  // namespace
}  // namespace halvex
