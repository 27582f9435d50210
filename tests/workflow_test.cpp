// The Snakemake workflow on shipped genomes: one job per genome, each in its own folder, a summary
// that agrees with the console reports, and a genome that fails ending its own job only; a contig
// set in chunks, joined into the files of one run.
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

// The bases as FASTA lines of 60.
std::string FastaLines(const std::string& bases) {
  std::string text;
  for (std::size_t at = 0; at < bases.size(); at += 60) text += bases.substr(at, 60) + "\n";
  return text;
}

// A shipped genome cut into pieces of 3 kb (the last one shorter), each a record
// "<genome>_<n> piece".
std::vector<std::string> GenomePieces(const std::string& genome) {
  const std::string bases =
      testing_support::ReadGenomeBases(fs::path(TEST_DATA_DIR) / "genomes" / (genome + ".fna"));
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bases.size(); at += 3000) {
    pieces.push_back(">" + genome + "_" + std::to_string(pieces.size() + 1) + " piece\n" +
                     FastaLines(bases.substr(at, 3000)));
  }
  return pieces;
}

// Runs the workflow on the contig set in dir, in chunks of chunkRecords; its exit status.
int RunContigWorkflow(const fs::path& dir, const std::string& contigs, int chunkRecords) {
  const std::string command =
      "cd " + ShellQuote(dir.string()) + " && snakemake -s " + ShellQuote(WORKFLOW_FILE) +
      " --cores 3 --config contigs=" + ShellQuote(contigs) +
      " chunk_records=" + std::to_string(chunkRecords) +
      " chunk_threads=2 results=results halvex=" + ShellQuote(HALVEX_BINARY) +
      " > snakemake.log 2>&1";
  return std::system(command.c_str());
}

// One single run of halvex over the whole contig set, writing into dir/single.
testing_support::RunResultType RunWhole(const fs::path& dir, const std::string& contigs) {
  fs::create_directories(dir / "single");
  return testing_support::RunHalvex(
      dir, {contigs, "single/genes.gff3", "--meta", "--ffn", "single/genes.ffn", "--faa",
            "single/proteins.faa", "--summary", "single/records.tsv"});
}

// A contig set in chunks gives, joined, the very files of one run over it: genes named by record,
// one GFF3 header naming every record, one summary header. The set holds a first record before
// any header and records without a name, which halvex names after the file and their number in
// it; an empty record and a chunk without any gene; 21 records in chunks of 4, the last partial.
TEST(Workflow, ContigChunksJoinIntoTheFilesOfOneRun) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  std::vector<std::string> records = GenomePieces("phiX174");
  const std::vector<std::string> t7 = GenomePieces("T7");
  records.erase(records.begin() + 2, records.end());
  records.front() = records.front().substr(records.front().find('\n') + 1);  // no header
  records.insert(records.end(), t7.begin(), t7.begin() + 2);
  const std::string noOrfs = ReadFile(fs::path(TEST_DATA_DIR) / "no_orfs.fna");
  std::string repeat;
  for (int copy = 0; copy < 30; ++copy) repeat += "ACGT";
  // Records 5 to 8, the second chunk: bases, but no gene.
  const std::vector<std::string> withoutGenes = {">empty\n", ">\n" + FastaLines(repeat), noOrfs,
                                                 "> blank before the name\n" + repeat + "\n"};
  records.insert(records.end(), withoutGenes.begin(), withoutGenes.end());
  records.insert(records.end(), t7.begin() + 2, t7.end());
  records.push_back(">\n" + FastaLines(testing_support::ReadGenomeBases(fs::path(TEST_DATA_DIR) /
                                                                        "genomes" / "phiX174.fna")
                                           .substr(0, 2000)));
  ASSERT_EQ(records.size(), 21u);
  std::string text;
  for (const std::string& record : records) text += record;

  struct CaseType {
    std::string file;
    std::string fileText;
    std::string unnamed;  // how halvex names a record without a name, before "_<n>"
  };
  const std::size_t half = text.find(">T7_5 ");
  const std::vector<CaseType> cases = {
      {"contigs.fna", text, "contigs"},
      // Two gzip members, and the file's name cut at its last '.' only.
      {"contigs.fna.gz",
       testing_support::Gzip(text.substr(0, half)) + testing_support::Gzip(text.substr(half)),
       "contigs.fna"},
  };
  for (const CaseType& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = FreshDirectory(c.file);
    testing_support::WriteFile(dir / c.file, c.fileText);
    const testing_support::RunResultType whole = RunWhole(dir, c.file);
    ASSERT_EQ(whole.exitStatus, 0) << whole.out << whole.err;
    ASSERT_EQ(RunContigWorkflow(dir, c.file, 4), 0) << ReadFile(dir / "snakemake.log");

    for (const std::string name : {"genes.gff3", "genes.ffn", "proteins.faa", "records.tsv"}) {
      SCOPED_TRACE(name);
      const std::string single = ReadFile(dir / "single" / name);
      ASSERT_FALSE(single.empty());
      EXPECT_EQ(ReadFile(dir / "results" / name), single);
    }
    // What the equality rests on.
    const std::string summary = ReadFile(dir / "single" / "records.tsv");
    EXPECT_EQ(CountLines(summary, ""), 22u);
    for (const int unnamed : {1, 6, 8, 21}) {
      EXPECT_EQ(CountLines(summary, c.unnamed + "_" + std::to_string(unnamed) + "\t"), 1u);
    }
    EXPECT_EQ(CountLines(summary, "empty\t0\t"), 1u);
    EXPECT_EQ(CountLines(ReadFile(dir / "single" / "genes.gff3"), "##sequence-region "), 20u);
    std::size_t chunks = 0;
    for (const auto& entry : fs::directory_iterator(dir / "results" / "chunk_results")) {
      chunks += entry.path().string().ends_with(".report.txt");
    }
    EXPECT_EQ(chunks, 6u);
  }
}

// A contig set that one run refuses for two records of one name fails the same way, naming the
// same record, before any chunk's job and with no result left; the name may be the one halvex
// gives a record without.
TEST(Workflow, AContigSetWithTwoRecordsOfOneNameFailsAsOneRun) {
  ASSERT_EQ(std::system("command -v snakemake > /dev/null 2>&1"), 0);
  std::string bases;
  for (int copy = 0; copy < 40; ++copy) bases += "ACGTTGCA";
  struct CaseType {
    std::vector<std::string> names;
    std::string named;  // the name halvex reports: the one whose second record comes first
  };
  const std::vector<CaseType> cases = {
      {{"a", "b", "c", "b", "d", "a"}, "b"},
      {{"a", "", "c", "contigs_2"}, "contigs_2"},
  };
  for (const CaseType& c : cases) {
    SCOPED_TRACE(c.named);
    const fs::path dir = FreshDirectory(c.named);
    std::string text;
    for (const std::string& name : c.names) text += ">" + name + "\n" + FastaLines(bases);
    testing_support::WriteFile(dir / "contigs.fna", text);
    const std::string message =
        "ERROR!!! The genome file holds two sequence records named '" + c.named + "'.";
    const testing_support::RunResultType whole = RunWhole(dir, "contigs.fna");
    EXPECT_EQ(whole.exitStatus, 255);
    EXPECT_EQ(CountLines(whole.out, message), 1u) << whole.out;

    EXPECT_NE(RunContigWorkflow(dir, "contigs.fna", 2), 0);
    const std::string log = ReadFile(dir / "snakemake.log");
    EXPECT_EQ(CountLines(log, "halvex workflow: contigs contigs.fna failed: " + message), 1u)
        << log;
    EXPECT_FALSE(fs::exists(dir / "results" / "chunk_results"));
    for (const std::string name : {"genes.gff3", "genes.ffn", "proteins.faa", "records.tsv"}) {
      EXPECT_FALSE(fs::exists(dir / "results" / name)) << name;
    }
  }
}

}  // namespace
}  // namespace halvex
