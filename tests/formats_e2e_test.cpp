// Whole runs on the shipped genomes as other formats hold them: GenBank and EMBL files made from
// the FASTA file and its reference genes, compressed files made by the usual tools, and a file
// that begins with a byte order mark. Each must give exactly the FASTA file's run.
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
using testing_support::ReadGenomeBases;
using testing_support::releaseHeader;
using testing_support::RunHalvex;
using testing_support::RunIn;
using testing_support::RunResultType;
using testing_support::ShellQuote;
using testing_support::WriteFile;

// LoadGenome expects two files per genome under this directory: name.fna with the sequence and
// name.cds.tsv with its genes.
const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

// The coordinates stay text because Location only copies them into the flat files and nothing here
// computes with them.
struct FeatureType {
  std::string start;
  std::string end;
  bool crick = false;
  std::string product;
};

// The common source for GenBankText and EmblText, so that both flat files describe the same record
// as the FASTA file.
struct GenomeType {
  std::string identifier;
  std::string description;
  std::string bases;
  std::vector<FeatureType> features;
};

// Reads the FASTA file twice, once for its header line and once through ReadGenomeBases for the
// bases. The header line must not be empty, since substr(1) throws on an empty string.
GenomeType LoadGenome(const std::string& name) {
  GenomeType genome;
  std::istringstream fasta(ReadFile(genomeDir / (name + ".fna")));
  std::string header;
  std::getline(fasta, header);
  const std::size_t blank = header.find(' ');
  // For ">ab cd" the blank is at 3, so two characters from 1 give "ab" and the description is
  // "cd". Without a blank the count is npos - 1, which substr clips to the rest of the line.
  genome.identifier = header.substr(1, blank - 1);
  genome.description = blank == std::string::npos ? "" : header.substr(blank + 1);
  genome.bases = ReadGenomeBases(genomeDir / (name + ".fna"));
  std::istringstream table(ReadFile(genomeDir / (name + ".cds.tsv")));
  std::string line;
  // The first line of the table is dropped before the loop, so that it never becomes a feature.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    FeatureType feature;
    std::string strand;
    std::getline(fields, feature.start, '\t');
    std::getline(fields, feature.end, '\t');
    std::getline(fields, strand, '\t');
    // No tab is given as delimiter here, so the product takes the rest of the line with its blanks
    // and tabs.
    std::getline(fields, feature.product);
    feature.crick = strand == "-";
    genome.features.push_back(feature);
  }
  return genome;
}

// Both formats write locations alike: 5 and 20 give "5..20", or "complement(5..20)" when the gene
// is on the other strand.
std::string Location(const FeatureType& feature) {
  const std::string span = feature.start + ".." + feature.end;
  return feature.crick ? "complement(" + span + ")" : span;
}

// The max keeps a text longer than width whole. A plain resize to width would cut it, and a cut
// identifier would no longer match the FASTA one.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// The comparison comes first because the sizes are unsigned: width - text.size() would wrap to a
// huge count for a longer text.
std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// Groups of ten bases, six to a line.
std::vector<std::string> SequenceLines(const std::string& bases) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bases.size(); at += 60) {
    std::string line;
    // The inner bound stops at the end of the bases, so 125 bases give lines of 60, 60 and 5. A
    // full line is 65 characters long, 60 bases and five blanks between groups.
    for (std::size_t group = at; group < std::min(at + 60, bases.size()); group += 10) {
      line += (group == at ? "" : " ") + bases.substr(group, 10);
    }
    lines.push_back(line);
  }
  return lines;
}

// LOCUS, ACCESSION and VERSION all carry the same identifier, so the record has the FASTA name
// whichever of them the reader takes it from.
std::string GenBankText(const GenomeType& genome) {
  const std::string length = std::to_string(genome.bases.size());
  std::string text = "LOCUS       " + Padded(genome.identifier, 16) + RightAligned(length, 12) +
                     " bp    DNA     linear   PHG 01-JAN-2000\n";
  text += "DEFINITION  " + genome.description + ".\n";
  text += "ACCESSION   " + genome.identifier + "\n";
  text += "VERSION     " + genome.identifier + "\n";
  // Feature keys begin after five blanks and locations after 21 characters. The qualifier lines
  // below are indented by the same 21.
  text += "KEYWORDS    .\nFEATURES             Location/Qualifiers\n";
  text += "     source          1.." + length + "\n";
  for (const FeatureType& feature : genome.features) {
    text += "     CDS             " + Location(feature) + "\n";
    text += "                     /product=\"" + feature.product + "\"\n";
  }
  text += "ORIGIN      \n";
  // Each sequence line begins with the number of its first base, counted from 1: 1, 61, 121.
  // Adding a full 60 after a shorter last line does no harm, as no line follows it.
  std::size_t position = 1;
  for (const std::string& line : SequenceLines(genome.bases)) {
    text += RightAligned(std::to_string(position), 9) + " " + line + "\n";
    position += 60;
  }
  return text + "//\n";
}

// The ID line has no SV field on purpose of the comparison: the reader would join its number to
// the name with a dot, and the record would no longer be called what the FASTA header calls it.
std::string EmblText(const GenomeType& genome) {
  const std::string length = std::to_string(genome.bases.size());
  std::string text = "ID   " + genome.identifier + "; linear; genomic DNA; STD; PHG; " + length +
                     " BP.\nXX\nAC   " + genome.identifier + ";\nXX\nDE   " + genome.description +
                     "\nXX\nFH   Key             Location/Qualifiers\nFH\n";
  for (const FeatureType& feature : genome.features) {
    text += "FT   CDS             " + Location(feature) + "\n";
    text += "FT                   /product=\"" + feature.product + "\"\n";
  }
  text += "XX\nSQ   Sequence " + length + " BP;\n";
  std::size_t done = 0;
  for (const std::string& line : SequenceLines(genome.bases)) {
    // Here the number stands at the end of the line and counts the bases up to there. For 125
    // bases it runs 60, 120, 125, the min holding the last one at the true length.
    done = std::min(done + 60, genome.bases.size());
    // A full line of 65 characters is padded to 66, so at least one blank parts the bases from the
    // number, and a short last line keeps its number in the same column.
    text += "     " + Padded(line, 66) + RightAligned(std::to_string(done), 9) + "\n";
  }
  return text + "//\n";
}

// A run on the file in a directory of its own, so that console and results name nothing else.
RunResultType RunOn(const std::string& name, const std::string& content,
                    const std::vector<std::string>& options = {}) {
  const fs::path dir = FreshDirectory("." + name);
  WriteFile(dir / name, content);
  std::vector<std::string> args = {name, "genes.gff3"};
  args.insert(args.end(), options.begin(), options.end());
  RunResultType result = RunHalvex(dir, args);
  // The results are appended only after the run has written them. With them in err, ExpectSameRun
  // compares the GFF3 file without a field of its own for it.
  result.err += ReadFile(dir / "genes.gff3");
  return result;
}

// Two runs that fail in the same way would also be equal, so each caller first asserts that the
// expected run ended with status 0. EXPECT rather than ASSERT lets one failure show all three
// differences.
void ExpectSameRun(const RunResultType& result, const RunResultType& expected) {
  EXPECT_EQ(result.exitStatus, expected.exitStatus);
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, expected.err);  // standard error, then the GFF3 file
}

// The parameter is the base name of a genome's files, which also names the test.
class FlatFileRun : public ::testing::TestWithParam<const char*> {};

TEST_P(FlatFileRun, GenBankAndEmblGiveTheFastaResult) {
  const std::string name = GetParam();
  const GenomeType genome = LoadGenome(name);
  // A table that gave no genes would leave the flat files without CDS entries, and the features
  // section would go nearly untested.
  ASSERT_FALSE(genome.features.empty());
  const RunResultType fasta = RunOn(name + ".fna", ReadFile(genomeDir / (name + ".fna")));
  ASSERT_EQ(fasta.exitStatus, 0);
  // The GFF3 part of err must hold at least one predicted gene. Otherwise the comparisons could
  // pass on results without genes.
  ASSERT_NE(fasta.err.find("\tCDS\t"), std::string::npos);
  {
    SCOPED_TRACE("GenBank");
    ExpectSameRun(RunOn(name + ".gb", GenBankText(genome)), fasta);
  }
  {
    SCOPED_TRACE("EMBL");
    ExpectSameRun(RunOn(name + ".embl", EmblText(genome)), fasta);
  }
}

// The last argument turns the parameter into the test's name. GoogleTest accepts only letters,
// digits and underscores there, and the names must differ, which a new genome's name has to
// respect too.
INSTANTIATE_TEST_SUITE_P(ShippedGenomes, FlatFileRun,
                         ::testing::Values("Chah", "HCMV", "HSV2", "L5", "Mu", "P2", "SVTS2", "T7",
                                           "fs2", "lambda", "mpox", "phiX174", "rubella"),
                         [](const auto& genome) { return std::string(genome.param); });

// The format is also the word the program puts in its message about a damaged file, so it must
// match that spelling.
struct ToolType {
  const char* format;
  const char* command;  // compresses standard input to standard output
  const char* suffix;
};
// The order matters: tests below take gzip as tools[0] and xz as tools[2].
const ToolType tools[] = {
    {"gzip", "gzip -c", ".gz"},
    {"bzip2", "bzip2 -c", ".bz2"},
    {"xz", "xz -c", ".xz"},
    {"zstd", "zstd -q -c", ".zst"},
};

// Returns the packed bytes rather than a path, so that callers can join streams, damage them or
// store them under another name.
std::string Compressed(const ToolType& tool, const std::string& text) {
  const fs::path dir = FreshDirectory(std::string(".") + tool.format);
  WriteFile(dir / "text", text);
  const std::string command =
      "cd " + ShellQuote(dir.string()) + " && " + tool.command + " < text > packed";
  // The && makes the status 0 only if both the change of directory and the tool succeed. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(std::system(command.c_str()), 0) << tool.command;
  return ReadFile(dir / "packed");
}

// A flat file led by blank lines, or by a release header, is still read as GenBank or EMBL.
TEST(WholeRunFormats, FlatFilesAfterBlankLinesOrAReleaseHeader) {
  const GenomeType genome = LoadGenome("lambda");
  const RunResultType expected = RunOn("lambda.fna", ReadFile(genomeDir / "lambda.fna"));
  ASSERT_EQ(expected.exitStatus, 0);
  ASSERT_NE(expected.err.find("\tCDS\t"), std::string::npos);
  struct Case {
    const char* name;
    std::string text;
  };
  // Every text holds the same record behind a different lead. The last one stacks three layers,
  // with the mark outermost in the text and gzip around it all.
  const Case cases[] = {
      {"GenBank after blank lines", "\n  \t\n\r\n" + GenBankText(genome)},
      {"GenBank after a release header", releaseHeader + GenBankText(genome)},
      {"EMBL after blank lines", "\n\n \n" + EmblText(genome)},
      {"EMBL after a release header", "EMBL release 143\nStandard\n\n" + EmblText(genome)},
      {"GenBank with a byte order mark and a release header, compressed",
       Compressed(tools[0], "\xef\xbb\xbf" + releaseHeader + GenBankText(genome))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name tells nothing of the format, not even for the gzip case, so the content alone has
    // to decide it.
    ExpectSameRun(RunOn("lambda.flat", c.text), expected);
  }
}

TEST(WholeRunFormats, CompressedFilesGiveThePlainResult) {
  const std::string plain = ReadFile(genomeDir / "T7.fna");
  const GenomeType genome = LoadGenome("T7");
  const RunResultType expected = RunOn("T7.fna", plain);
  ASSERT_EQ(expected.exitStatus, 0);
  for (const ToolType& tool : tools) {
    SCOPED_TRACE(tool.format);
    ExpectSameRun(RunOn(std::string("T7.fna") + tool.suffix, Compressed(tool, plain)), expected);
    // Two halves in two streams: the text runs on across the streams.
    const std::string halves = Compressed(tool, plain.substr(0, plain.size() / 2)) +
                               Compressed(tool, plain.substr(plain.size() / 2));
    ExpectSameRun(RunOn(std::string("T7.fna") + tool.suffix, halves), expected);
    // Here two steps must work in turn: the stream is unpacked first, and only its text shows that
    // it is GenBank.
    ExpectSameRun(RunOn(std::string("T7.gb") + tool.suffix, Compressed(tool, GenBankText(genome))),
                  expected);
  }
}

TEST(WholeRunFormats, DamagedCompressedFilesEndTheRun) {
  const std::string plain = ReadFile(genomeDir / "phiX174.fna");
  // The whole console text is compared for equality, so the banner printed before the error is
  // needed to the last blank.
  const std::string banner =
      "\n\n         WELCOME TO HALVORNE 1.0 SYSTEM! (LOCAL VERSION)\n"
      "   PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n";
  for (const ToolType& tool : tools) {
    SCOPED_TRACE(tool.format);
    const std::string packed = Compressed(tool, plain);
    // Three kinds of damage follow: the first half alone, one bit changed in the middle byte, and
    // a stray byte after a complete stream.
    std::string flipped = packed;
    flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x10);
    for (const std::string& file : {packed.substr(0, packed.size() / 2), flipped, packed + "x"}) {
      const std::string name = std::string("phiX174.fna") + tool.suffix;
      const fs::path dir = FreshDirectory(std::string(".damaged.") + tool.format);
      WriteFile(dir / name, file);
      // RunHalvex is called directly, as RunOn would go on to read a results file that must not
      // exist here.
      const RunResultType result = RunHalvex(dir, {name, "genes.gff3"});
      EXPECT_EQ(result.exitStatus, 255);
      // The message goes to standard output after the banner, while standard error stays empty.
      EXPECT_EQ(result.out, banner + "\nERROR!!! The file '" + name + "' is not a valid " +
                                tool.format + " file.\n");
      EXPECT_EQ(result.err, "");
      EXPECT_FALSE(fs::exists(dir / "genes.gff3"));
    }
  }
}

TEST(WholeRunFormats, ByteOrderMarkAndStandardInput) {
  const std::string plain = ReadFile(genomeDir / "phiX174.fna");
  const RunResultType expected = RunOn("phiX174.fna", plain);
  ASSERT_EQ(expected.exitStatus, 0);
  ExpectSameRun(RunOn("phiX174.fna", "\xef\xbb\xbf" + plain), expected);

  const fs::path dir = FreshDirectory();
  const std::string genBank = GenBankText(LoadGenome("phiX174"));
  WriteFile(dir / "phiX174.gb.xz", Compressed(tools[2], "\xef\xbb\xbf" + genBank));
  // The "-" stands for standard input, which the shell redirection fills from the file. Input
  // without a name must still be unpacked, freed of its mark and converted, with the result of the
  // named FASTA file.
  RunResultType fromStdin = RunHalvex(dir, {"-", "genes.gff3"}, "< phiX174.gb.xz");
  fromStdin.err += ReadFile(dir / "genes.gff3");
  ExpectSameRun(fromStdin, expected);
}

// The formats line belongs to the local flavour; the web build's version is the one line.
TEST(WholeRunFormats, VersionNamesWhatTheBuildReads) {
  struct Case {
    const char* binary;
    std::string out;
  };
  const Case cases[] = {
      {HALVEX_BINARY, "halvex 1.0\nReads FASTA, GenBank and EMBL, plain, gzip, bzip2, xz, zstd\n"},
      {HALVEX_WEB_BINARY, "halvex 1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary);
    // RunIn takes the binary as an argument, which lets one loop check both builds.
    const RunResultType result = RunIn(FreshDirectory(".version"), c.binary, {"--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
}  // namespace halvex
