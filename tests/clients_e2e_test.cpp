// Our files read by the tools users already have: gffread, samtools, seqkit, genometools and
// Biopython, on real outputs of shipped genomes (one of several records, genes on both strands).
// Also the console rules that pipelines depend on: results on standard output, quiet runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
using testing_support::RunHalvex;
using testing_support::ShellQuote;
using testing_support::WriteFile;

const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

// Runs a shell command in dir; its standard output, or a failure with its whole output.
std::string Tool(const fs::path& dir, const std::string& command) {
  const std::string full =
      "cd " + ShellQuote(dir.string()) + " && " + command + " > .tool.out 2> .tool.err";
  const int status = std::system(("bash -c " + ShellQuote(full)).c_str());
  const std::string out = ReadFile(dir / ".tool.out");
  EXPECT_EQ(status, 0) << command << "\n" << ReadFile(dir / ".tool.err");
  fs::remove(dir / ".tool.out");
  fs::remove(dir / ".tool.err");
  return out;
}

// FASTA records by name, sequence lines joined: line widths don't matter.
std::map<std::string, std::string> FastaByName(const std::string& text) {
  std::map<std::string, std::string> records;
  std::istringstream in(text);
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('>')) {
      name = line.substr(1, line.find(' ') - 1);
      EXPECT_FALSE(records.contains(name)) << "two records named " << name;
      records[name];
    } else {
      records[name] += line;
    }
  }
  return records;
}

// A genome of two records made of two shipped genomes, and a single one.
struct GenomeCaseType {
  const char* name;
  std::string fasta;
};

std::vector<GenomeCaseType> Genomes() {
  const std::string phiX = ReadGenomeBases(genomeDir / "phiX174.fna");
  const std::string lambda = ReadGenomeBases(genomeDir / "lambda.fna");
  return {
      {"lambda", ReadFile(genomeDir / "lambda.fna")},
      {"two records", ">phiX\n" + phiX + "\n>lambda\n" + lambda + "\n"},
  };
}

TEST(Clients, ReadTheGff3AndTheFastaFiles) {
  for (const GenomeCaseType& genome : Genomes()) {
    SCOPED_TRACE(genome.name);
    const fs::path dir = FreshDirectory(std::string(".") + genome.name);
    WriteFile(dir / "genome.fna", genome.fasta);
    const auto run = RunHalvex(dir, {"genome.fna", "genes.gff3", "--faa", "proteins.faa", "--ffn",
                                     "genes.ffn", "-i", "3"});
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    const auto genes = FastaByName(ReadFile(dir / "genes.ffn"));
    const auto proteins = FastaByName(ReadFile(dir / "proteins.faa"));
    ASSERT_GT(genes.size(), 10u);
    EXPECT_EQ(genes.size(), proteins.size());

    Tool(dir, "gt gff3validator genes.gff3");
    // Records stay in file order; the extractor wants seqids sorted, so it gets the file sorted.
    Tool(dir,
         "gt gff3 -sort -retainids genes.gff3 | gt extractfeat -type CDS -translate -seqfile "
         "genome.fna -matchdescstart -");

    // The CDS gffread cuts out are our genes, under our names; its proteins ours from the second
    // residue on (it translates the start codon as it reads, we write M).
    Tool(dir, "gffread -g genome.fna -x cds.fna -y prot.faa genes.gff3");
    auto cut = FastaByName(ReadFile(dir / "cds.fna"));
    for (auto& [name, bases] : cut) {
      for (char& base : bases)
        base = static_cast<char>(std::toupper(static_cast<unsigned char>(base)));
    }
    EXPECT_EQ(cut, genes);
    const auto translated = FastaByName(ReadFile(dir / "prot.faa"));
    ASSERT_EQ(translated.size(), proteins.size());
    for (const auto& [name, protein] : proteins) {
      ASSERT_TRUE(translated.contains(name)) << name;
      std::string theirs = translated.at(name);
      for (char& residue : theirs) {
        residue = static_cast<char>(std::toupper(static_cast<unsigned char>(residue)));
      }
      if (theirs.ends_with('.') || theirs.ends_with('*')) theirs.pop_back();
      EXPECT_EQ(theirs.substr(1), protein.substr(1)) << name;
      EXPECT_EQ(protein[0], 'M') << name;
    }

    for (const char* file : {"genes.ffn", "proteins.faa"}) {
      Tool(dir, std::string("samtools faidx ") + file);
      const std::string first = genes.begin()->first;
      const std::string fetched = Tool(dir, std::string("samtools faidx ") + file + " " + first);
      EXPECT_TRUE(fetched.starts_with(">" + first)) << fetched;
      const std::string stats = Tool(dir, std::string("seqkit stats -T ") + file);
      EXPECT_NE(stats.find(std::to_string(genes.size())), std::string::npos) << stats;
      const std::string count = Tool(
          dir,
          std::string("/usr/bin/python3 -c \"from Bio import SeqIO; print(len(SeqIO.to_dict(") +
              "SeqIO.parse('" + file + "', 'fasta'))))\"");
      EXPECT_EQ(count, std::to_string(genes.size()) + "\n");
    }
  }
}

TEST(Clients, Gff3OnStandardOutputWithTheConsoleOnStandardError) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(genomeDir / "lambda.fna", dir / "lambda.fna");
  const auto toFile = RunHalvex(dir, {"lambda.fna", "genes.gff3", "--ids"});
  const auto toStdout = RunHalvex(dir, {"lambda.fna", "-", "--ids"});
  EXPECT_EQ(toStdout.exitStatus, 0);
  EXPECT_EQ(toStdout.out, ReadFile(dir / "genes.gff3"));
  EXPECT_NE(toStdout.err.find("recognized by halvex:"), std::string::npos);
  EXPECT_EQ(toFile.err, "");
  Tool(dir, ShellQuote(HALVEX_BINARY) + " lambda.fna - --ids 2> /dev/null | gt gff3validator -");
  EXPECT_FALSE(fs::exists(dir / "-"));
}

TEST(Clients, QuietRunsPrintOnlyTheirFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"success", {"g.fna", "genes.gff3", "-q", "-n"}, 0, ""},
      {"success, long form first", {"g.fna", "genes.gff3", "--quiet", "--faa", "p.faa"}, 0, ""},
      {"no genes",
       {"none.fna", "genes.gff3", "--quiet"},
       255,
       "!!!!!! NOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE\n"},
      {"missing genome",
       {"absent.fna", "genes.gff3", "-q"},
       255,
       "\nERROR!!! Can't open the genome data file: 'absent.fna'.\n"},
      {"rejected value, -q before it",
       {"g.fna", "genes.gff3", "-q", "-l", "5"},
       255,
       "Note:  Please define the minimum orf length between 30 and 10000 bp.\n"},
      {"unrecognised option", {"g.fna", "genes.gff3", "-q", "-z"}, 255, "Unrecognized option -z\n"},
      {"a flag after a rejected value",
       {"g.fna", "genes.gff3", "-q", "-l", "5", "-s"},
       255,
       "Unrecognized option -s\n"},
      {"a path missing",
       {"g.fna", "genes.gff3", "-q", "--ffn"},
       255,
       "\nERROR!!! The option --ffn needs a file path.\n"},
      {"two results on standard output",
       {"g.fna", "-", "-q", "--faa=-"},
       255,
       "\nERROR!!! Only one result can go to standard output.\n"},
      {"the summary and the GFF3 on standard output",
       {"g.fna", "-", "-q", "--each-record", "--summary", "-"},
       255,
       "\nERROR!!! Only one result can go to standard output.\n"},
      {"the map and a FASTA file on standard output",
       {"g.fna", "genes.gff3", "-q", "--map=-", "--ffn", "-"},
       255,
       "\nERROR!!! Only one result can go to standard output.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    fs::copy_file(fs::path(TEST_DATA_DIR) / "one_gene.fna", dir / "g.fna");
    fs::copy_file(fs::path(TEST_DATA_DIR) / "no_orfs.fna", dir / "none.fna");
    const auto result = RunHalvex(dir, c.args);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// start_type names the start codon as the genome has it: a gene that starts with ATR (r read
// as g for the scan) is not reported as starting with ATG, in the GFF3 nor in the FASTA files.
TEST(Clients, StartTypeShowsTheGenomesOwnLetters) {
  const fs::path dir = FreshDirectory();
  std::string bases = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "one_gene.fna");
  ASSERT_EQ(bases.substr(30, 3), "atg");
  // The same gene on the other strand too, where its start codon reads "yat" on Watson.
  std::string crick = testing_support::ReverseComplement(bases);
  ASSERT_EQ(crick.substr(crick.size() - 33, 3), "cat");
  crick[crick.size() - 33] = 'y';
  bases[32] = 'r';
  WriteFile(dir / "atr.fna", ">w\n" + bases + "\n>c\n" + crick + "\n");
  const auto run = RunHalvex(dir, {"atr.fna", "genes.gff3", "--ffn", "genes.ffn", "--each-record"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const std::string gff = ReadFile(dir / "genes.gff3");
  EXPECT_NE(gff.find("\tID=w_1;start_type=ATR\n"), std::string::npos) << gff;
  EXPECT_NE(gff.find("\tID=c_1;start_type=ATR\n"), std::string::npos) << gff;
  EXPECT_EQ(gff.find("start_type=ATG"), std::string::npos) << gff;
  const std::string ffn = ReadFile(dir / "genes.ffn");
  EXPECT_NE(ffn.find(" # ID=w_1;start_type=ATR;"), std::string::npos) << ffn;
  EXPECT_NE(ffn.find("\nATRAATTTTG"), std::string::npos) << ffn;
}

}  // namespace
}  // namespace halvex
