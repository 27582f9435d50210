// The Snakemake workflow on three shipped genomes: one job per genome, each in its own folder,
// and a summary that agrees with the console reports.
#include <gtest/gtest.h>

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

TEST(Workflow, AnnotatesEveryGenomeOfAFolder) {
  if (std::system("command -v snakemake > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "snakemake is not installed (Debian package snakemake); workflow not tested";
  }
  const fs::path dir = FreshDirectory();
  const fs::path genomes = dir / "genomes";
  fs::create_directories(genomes);
  const fs::path shipped = fs::path(TEST_DATA_DIR) / "genomes";
  fs::copy_file(shipped / "phiX174.fna", genomes / "phiX174.fna");
  fs::copy_file(shipped / "T7.fna", genomes / "T7.fasta");
  // Compressed, and under a name that only the workflow's pattern can take apart.
  ASSERT_EQ(std::system(("gzip -c " + ShellQuote((shipped / "rubella.fna").string()) + " > " +
                         ShellQuote((genomes / "rubella.fa.gz").string()))
                            .c_str()),
            0);
  fs::copy_file(shipped / "lambda.cds.tsv", genomes / "lambda.cds.tsv");  // not a genome

  const std::string command = "cd " + ShellQuote(dir.string()) + " && snakemake -s " +
                              ShellQuote(WORKFLOW_FILE) + " --cores 2 --config genomes=genomes" +
                              " results=results halvex=" + ShellQuote(HALVEX_BINARY) +
                              " > snakemake.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "snakemake.log");

  const std::vector<std::string> names = {"T7", "phiX174", "rubella"};
  std::string expectedSummary = "genome\tlength\tgc\torfs\tgenes\n";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path results = dir / "results" / name;
    const std::string report = ReadFile(results / "report.txt");
    EXPECT_NE(report.find("Chromosome positions of predicted genes are saved in :"),
              std::string::npos);
    const std::string gff = ReadFile(results / "genes.gff3");
    const std::size_t features = CountLines(gff, "") - CountLines(gff, "#") - 1;  // 1 empty line
    EXPECT_EQ(CountLines(ReadFile(results / "gene_na.txt"), ">Potential gene "), features);
    EXPECT_EQ(CountLines(ReadFile(results / "protein_aa.txt"), ">Potential protein "), features);

    // The summary row holds the report's own figures.
    std::istringstream lines(report);
    std::string line, length, gc, orfs, count;
    while (std::getline(lines, line)) {
      std::istringstream words(line.substr(line.rfind(':') + 1));
      if (line.starts_with("The number of base pairs")) words >> length;
      if (line.starts_with("The GC content")) words >> gc;
      if (line.starts_with("The number of ORFs")) words >> orfs;
      if (line.starts_with("The number of genes")) words >> count;
    }
    gc.pop_back();  // the '%'
    EXPECT_EQ(count, std::to_string(features));
    expectedSummary += name + "\t" + length + "\t" + gc + "\t" + orfs + "\t" + count + "\n";
  }
  EXPECT_EQ(ReadFile(dir / "results" / "summary.tsv"), expectedSummary);
  EXPECT_FALSE(fs::exists(dir / "results" / "lambda"));
}

}  // namespace
}  // namespace halvex
