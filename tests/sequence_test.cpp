/*
 * Tests the way from a genome file to its two strands: letter mappings and strand functions first,
 * then the reader. Reading takes two passes over one path, CheckSeqLen to count the bases and
 * ReadSeq to fill a buffer of that size. ReadBoth runs them in this order and gathers sequence,
 * records, printed text and fatal text for comparison. Mode 1 goes with the genome file and mode 2
 * with the seed file. Pipes, gzip data and standard input are held to the same results as plain
 * files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "sequence/bases.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"
#include "test_support.h"

namespace halvex {

namespace {

using testing_support::CoutCapture;
using testing_support::FreshDirectory;
using testing_support::Gzip;
using testing_support::MixedBases;
using testing_support::ReverseComplement;
using testing_support::WriteFile;

// --- the letter mappings and the strands ---

TEST(Filter, MapsEveryLetterInEitherCase) {
  // Read the two strings as columns: r gives g, w gives a, n gives c. Since u gives c here, an RNA
  // base has to become t before Filter sees it.
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string expected = "accaccgcccgccccccgctccaccc";
  for (std::size_t i = 0; i < lower.size(); ++i) {
    SCOPED_TRACE(lower[i]);
    const char upper = static_cast<char>(lower[i] - 'a' + 'A');
    EXPECT_EQ(Filter(lower[i]), expected[i]);
    const bool keepsCase = std::string("acgt").find(lower[i]) != std::string::npos;
    EXPECT_EQ(Filter(upper), keepsCase ? upper : expected[i]);
  }
}

TEST(Filter, NonLettersGiveC) {
  // The bracket, backquote and brace sit right beside the letter ranges in ASCII, and the last two
  // bytes are negative where char is signed.
  for (const char byte : {'0', ' ', '>', '[', '`', '{', '*', '\0', '\n', '\x80', '\xff'}) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Filter(byte), 'c');
  }
}

TEST(Complement, MapsEveryLetterInEitherCaseToLowerCase) {
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  // An ambiguity code maps to the code of the complementary bases, such as r (a or g) to y (c or
  // t), while s and w map to themselves. Letters that are no code, u among them, give n.
  const std::string expected = "tvghnncdnnmnknnnnysanbwnrn";
  for (std::size_t i = 0; i < lower.size(); ++i) {
    SCOPED_TRACE(lower[i]);
    EXPECT_EQ(Complement(lower[i]), expected[i]);
    EXPECT_EQ(Complement(static_cast<char>(lower[i] - 'a' + 'A')), expected[i]);
  }
}

TEST(Complement, NonLettersGiveN) {
  for (const char byte : {'0', '9', ' ', '>', '[', '{', '\0', '\x80', '\xff'}) {
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(Complement(byte), 'n');
  }
}

TEST(CrickStrand, IsTheReverseComplement) {
  struct Case {
    std::string watson;
    std::string crick;
  };
  const Case cases[] = {
      {"atgaaataa", "ttatttcat"},
      {"acgtn", "nacgt"},
      {"aacgttr", "yaacgtt"},
      {"g", "c"},
      {"acg", "cgt"},  // odd length: the middle base is complemented in place
      {"ACGT", "acgt"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watson);
    EXPECT_EQ(CrickStrand(c.watson), c.crick);
  }
}

TEST(NormaliseStrand, AppliesFilterInPlace) {
  std::string strand = "ACGTRacgtnbdhkmrsvwy";
  NormaliseStrand(strand);
  EXPECT_EQ(strand, "ACGTgacgtccacgcgccac");
}

TEST(NormaliseStrand, StrandsComplementedBeforeNormalisingPairAsExpected) {
  struct Case {
    char stored;
    char watson;
    char crickPartner;
  };
  // Each strand is normalised by itself, so the two need not stay complementary: d becomes a on
  // Watson, but its complement h becomes c on Crick. Normalising before complementing would have
  // given t there.
  const Case cases[] = {
      {'a', 'a', 't'}, {'c', 'c', 'g'}, {'g', 'g', 'c'}, {'t', 't', 'a'}, {'b', 'c', 'c'},
      {'d', 'a', 'c'}, {'h', 'c', 'a'}, {'k', 'g', 'c'}, {'m', 'c', 'g'}, {'n', 'c', 'c'},
      {'r', 'g', 'c'}, {'s', 'c', 'c'}, {'v', 'c', 'c'}, {'w', 'a', 'a'}, {'y', 'c', 'g'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string watson = std::string("ga") + c.stored;
    // Crick has to be built from the stored letters, ahead of both NormaliseStrand calls.
    std::string crick = CrickStrand(watson);
    NormaliseStrand(watson);
    NormaliseStrand(crick);
    // Watson position 3 pairs with Crick position 1.
    EXPECT_EQ(watson[2], c.watson);
    EXPECT_EQ(crick[0], c.crickPartner);
  }
}

TEST(NormaliseStrand, WholeGenomeExamples) {
  struct Case {
    std::string stored;
    std::string watson;
    std::string crick;
  };
  const Case cases[] = {
      {"acgtn", "acgtc", "cacgt"},
      {"aacgttr", "aacgttg", "caacgtt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string watson = c.stored;
    std::string crick = CrickStrand(watson);
    NormaliseStrand(watson);
    NormaliseStrand(crick);
    EXPECT_EQ(watson, c.watson);
    EXPECT_EQ(crick, c.crick);
  }
}

// Pieces are what remains of a record between such gaps; shorter runs of n stay inside a piece.
// Offsets count from 0 in the whole genome, so ac and 50 n put the second piece at 2 + 50 = 52.
TEST(GenomePieces, GapsOfFiftyOrMoreNSplitARecord) {
  const std::string n49(49, 'n');
  const std::string n50(50, 'n');
  struct Case {
    const char* name;
    std::string genome;
    std::vector<RecordType> records;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // first base, length
  };
  // Where gaps are counted within a record, the record border cuts the run of 98 n into 49 and 49,
  // so neither part is a gap and both records stay whole.
  const Case cases[] = {
      {"49 n are no gap", "ac" + n49 + "gt", {{"r", 0, 53}}, {{0, 53}}},
      {"50 n are a gap", "ac" + n50 + "gt", {{"r", 0, 54}}, {{0, 2}, {52, 2}}},
      {"a gap at either end", n50 + "acgt" + n50, {{"r", 0, 104}}, {{50, 4}}},
      {"a record of gap alone", "ac" + n50, {{"a", 0, 2}, {"b", 2, 50}}, {{0, 2}}},
      {"gaps are counted within a record",
       "acg" + n49 + n49 + "t",
       {{"a", 0, 52}, {"b", 52, 50}},
       {{0, 52}, {52, 50}}},
      {"empty records give nothing", "acgt", {{"a", 0, 0}, {"b", 0, 4}}, {{0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    for (const PieceType& piece : GenomePieces(c.records, c.genome)) {
      pieces.emplace_back(piece.firstBase, piece.length);
    }
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(CrickSlice, PairsWithTheWatsonSlice) {
  const std::string watson = "aaccgt";
  // The piece below is acc, starting at index 1 of 6 bases. On Crick it starts at 6 - 1 - 3 = 2,
  // where acggtt holds ggt.
  const std::string crick = ReverseComplement(watson);
  const PieceType piece = {.firstBase = 1, .length = 3};
  EXPECT_EQ(WatsonSlice(watson, piece), "acc");
  EXPECT_EQ(CrickSlice(crick, piece), ReverseComplement("acc"));
}

TEST(RecordOf, FindsTheRecordHoldingAPosition) {
  // Positions count from 1 and firstBase from 0, so a record covers firstBase + 1 to firstBase +
  // length: position 5 still belongs to a, and 6 is the first of b. Empty records cover no
  // position and must not be returned, even when they share firstBase with a neighbour.
  const std::vector<RecordType> records = {
      {.identifier = "empty1", .firstBase = 0, .length = 0},
      {.identifier = "a", .firstBase = 0, .length = 5},
      {.identifier = "empty3", .firstBase = 5, .length = 0},
      {.identifier = "b", .firstBase = 5, .length = 3},
      {.identifier = "c", .firstBase = 8, .length = 2},
      {.identifier = "empty6", .firstBase = 10, .length = 0},
  };
  struct Case {
    std::uint32_t position;
    const char* identifier;
  };
  const Case cases[] = {{1, "a"}, {5, "a"}, {6, "b"}, {8, "b"}, {9, "c"}, {10, "c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(RecordOf(records, c.position).identifier, c.identifier);
  }
  const std::vector<RecordType> single = {{.identifier = "g", .firstBase = 0, .length = 4}};
  EXPECT_EQ(RecordOf(single, 1).identifier, "g");
  EXPECT_EQ(RecordOf(single, 4).identifier, "g");
}

TEST(GenomeFileName, NameAfterTheLastSlashLessItsLastExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A dot that begins the name starts no extension, and dots in directory names do not count. A
  // bare - means standard input, while ./- is a file of that name.
  const Case cases[] = {
      {"data/lambda.fna", "lambda"}, {"x.fa.gz", "x.fa"},  {".hidden", ".hidden"},
      {"dir/.hidden", ".hidden"},    {"genome", "genome"}, {"run.v2/genome", "genome"},
      {"/abs/t4.fasta", "t4"},       {"-", "stdin"},       {"./-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GenomeFileName(c.path), c.name);
  }
}

// --- reading files ---

struct ReadResultType {
  std::uint32_t count = 0;
  std::string sequence;
  // Stays at -1.0 when a FatalError came before ReadSeq returned; a real fraction is not negative.
  double gcFraction = -1.0;
  std::vector<RecordType> records;
  std::string printed;  // by both passes
  std::string fatal;    // the FatalError's text, when one ended the run
};

// Both passes over path, as a run makes them: with a record table for the genome file, joined
// for the seed file.
ReadResultType ReadBoth(const std::string& path, bool genome = true, std::uint32_t mode = 1) {
  ReadResultType result;
  // Made before the try block, so that text printed ahead of a FatalError can still be collected
  // after it.
  CoutCapture capture;
  try {
    result.count = CheckSeqLen(path, mode);
    // ReadSeq fills the buffer it is given and does not enlarge it, so it must have the counted
    // size beforehand.
    result.sequence.assign(result.count, '\0');
    result.gcFraction = ReadSeq(path, result.sequence, genome ? &result.records : nullptr, mode);
  } catch (const FatalError& e) {
    result.fatal = e.what();
  }
  result.printed = capture.Text();
  return result;
}

// The text as the file genome.fna of a fresh directory.
std::string GenomeFile(std::string_view text) {
  const std::string path = (FreshDirectory() / "genome.fna").string();
  WriteFile(path, text);
  return path;
}

ReadResultType ReadText(std::string_view text, bool genome = true) {
  return ReadBoth(GenomeFile(text), genome);
}

// Builds the expected replacement report from entries such as "5 : x", a position counted from 1
// in the stored sequence and the letter in lower case. Texts are compared whole, so the blank
// before the first line break matters.
std::string Report(const std::vector<std::string>& entries) {
  std::string report = "!!! NOTE: non-standard 15 DNA base codes of IUPAC-IUB. \n";
  report += "!!!      total number: " + std::to_string(entries.size()) + "\n";
  for (const std::string& entry : entries) report += "!!!      " + entry + "\n";
  return report + "!!!      We have replaced these nonstandard bases with 'n'.\n";
}

// A pipe that a thread fills with text, named as a process substitution names it. The
// descriptor numbers differ between calls, since the reader keeps such texts by path.
class PipeText {
 public:
  explicit PipeText(std::string text) : text_(std::move(text)) {
    static int nextDescriptor = 300;
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    // F_DUPFD gives the lowest free descriptor not below the number passed. Raising that number
    // for each object keeps a closed pipe's path from coming back, which would bring up the text
    // kept for the earlier one.
    readEnd_ = fcntl(ends[0], F_DUPFD, nextDescriptor++);
    close(ends[0]);
    const int writeEnd = ends[1];
    // A pipe holds a limited amount, so writing a long text here would block the constructor
    // before anyone reads. The lambda copies writeEnd, since the array ends is gone once the
    // constructor returns.
    writer_ = std::thread([this, writeEnd] {
      std::size_t done = 0;
      while (done < text_.size()) {
        // write may take less than it was offered, so the loop goes on from what is done and stops
        // on an error.
        const ssize_t wrote = write(writeEnd, text_.data() + done, text_.size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      // The reader sees the end of the text once this end is closed.
      close(writeEnd);
    });
  }
  ~PipeText() {
    // join waits until the text is written, so a text longer than the pipe can hold must have been
    // read before the object goes. Closing the read end first would break a write still under way.
    writer_.join();
    close(readEnd_);
  }
  // The thread reaches text_ through this, so the object must stay where it is.
  PipeText(const PipeText&) = delete;
  PipeText& operator=(const PipeText&) = delete;
  std::string Path() const { return "/dev/fd/" + std::to_string(readEnd_); }

 private:
  std::string text_;
  int readEnd_ = -1;
  std::thread writer_;
};

TEST(ReadSeq, IdentifierFromTheTopHeaderLines) {
  // The fixture file is genome.fna: a record without a name is called "genome".
  struct Case {
    const char* name;
    std::string text;
    std::string identifier;
    std::string sequence = "acgt";
  };
  // The name runs from > to the first blank, and the file name stands in when that is empty.
  // Header lines at the top with no bases between them replace one another, so second wins. A CR
  // directly before a line feed is dropped, while a lone one belongs to the name.
  const Case cases[] = {
      {"no header", "acgt\n", "genome"},
      {"text before the first blank", ">chr1 test genome\nacgt\n", "chr1"},
      {"whole text without a blank", ">chr1\nacgt\n", "chr1"},
      {"text begins with a blank", "> chr1\nacgt\n", "genome"},
      {"nothing after the >", ">\nacgt\n", "genome"},
      {"a tab is no separator", ">chr1\tx\nacgt\n", "chr1\tx"},
      {"the last of two header lines", ">first\n>second two\nacgt\n", "second"},
      {"white space before the header", " \n\t>chr1\nacgt", "chr1"},
      {"CR LF line end", ">chr1\r\nacgt\r\n", "chr1"},
      {"CR LF after a blank", ">chr1 x\r\nacgt\r\n", "chr1"},
      {"a lone CR is text", ">a\rb\nacgt", "a\rb"},
      {"header line at the end of the file", "\n>chr1", "chr1", ""},
      {"bytes above 127 are text", ">\xc3\xa9t\xc3\xa9\nacgt", "\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, "");
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].identifier, c.identifier);
    EXPECT_EQ(result.sequence, c.sequence);
    EXPECT_EQ(result.printed, "");
  }
}

TEST(ReadSeq, LettersAreBasesAndEverythingElseIsSkipped) {
  struct Case {
    const char* name;
    std::string text;
    std::string sequence;
    double gcFraction;
  };
  // The GC fraction divides by the number of stored bases, ambiguity codes included: ACGTN gives 2
  // / 5. The binary text is built with an explicit length because it holds a zero byte, and its
  // \xc1 and \xe1 are A and a with the top bit set.
  const Case cases[] = {
      {"mixed case", "AcGt", "acgt", 0.5},
      {"numbered lines", "1 acgt 10\n11 ac gt\n", "acgtacgt", 0.5},
      {"every white space", "\v\fa c\tg\rt\r\n", "acgt", 0.5},
      {"IUPAC codes kept", "ACGTBDHKMNRSVWYacgtbdhkmnrsvwy", "acgtbdhkmnrsvwyacgtbdhkmnrsvwy",
       4.0 / 30.0},
      {"n counts as a base", "ACGTN", "acgtn", 0.4},
      {"s is no g or c", "GGCS", "ggcs", 0.75},
      {"binary bytes", std::string("a\0c\x01\xff\x80\xc1\xe1g*-.t", 13), "acgt", 0.5},
      {"no g or c", "atat", "atat", 0.0},
      {"> within a line is skipped", "ac>gt\nac >\n", "acgtac", 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.count, c.sequence.size());
    EXPECT_EQ(result.sequence, c.sequence);
    EXPECT_EQ(result.gcFraction, c.gcFraction);
    EXPECT_EQ(result.printed, "");
  }
}

TEST(ReadSeq, ReportsNonStandardLettersByStoredPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::string sequence;
    std::vector<std::string> entries;
  };
  // In acgt>seq2 the > does not begin the line, so seq counts as bases: s is an ambiguity code and
  // stays, while e and q become n at positions 6 and 7.
  const Case cases[] = {
      {"one x", "ACGTXA", "acgtna", {"5 : x"}},
      {"header and skipped bytes not counted", ">h x\n1a 2X\n", "an", {"2 : x"}},
      {"letters after a > within a line", "acgt>seq2\n", "acgtsnn", {"6 : e", "7 : q"}},
      {"every non-standard letter",
       "EFIJLOPQXZ",
       "nnnnnnnnnn",
       {"1 : e", "2 : f", "3 : i", "4 : j", "5 : l", "6 : o", "7 : p", "8 : q", "9 : x", "10 : z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.sequence, c.sequence);
    EXPECT_EQ(result.printed, Report(c.entries));
  }
}

TEST(ReadSeq, TenThousandNonStandardLettersAreTheMost) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 10000; ++i) entries.push_back(std::to_string(i + 1) + " : x");
  const ReadResultType accepted = ReadText("a" + std::string(10000, 'x') + "ag");
  EXPECT_EQ(accepted.fatal, "");
  EXPECT_EQ(accepted.printed, Report(entries));
  EXPECT_EQ(accepted.sequence, "a" + std::string(10000, 'n') + "ag");

  const ReadResultType tooMany = ReadText("a" + std::string(10001, 'x'));
  EXPECT_EQ(tooMany.fatal,
            "!!! Note: there are two many non-standard DNA bases in the analyzed genome.");
  EXPECT_EQ(tooMany.printed, "");
}

TEST(CheckSeqLen, WarnsFromNineMillionNineHundredNinetyNineThousandNineHundredNinetyNineBases) {
  const std::string warning = " Warning : The genome sequence is too large to deal with.\n";
  for (const std::uint32_t count : {9999998u, 9999999u}) {
    SCOPED_TRACE(count);
    // The last base stands on a line of its own, so finding c at the end shows that storing went
    // up to the counted length.
    const ReadResultType result = ReadText(">big\n" + std::string(count - 1, 'a') + "\nc\n");
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.count, count);
    EXPECT_EQ(result.printed, count > 9999998 ? warning : "");
    // Reading goes on after the warning.
    ASSERT_EQ(result.sequence.size(), count);
    EXPECT_EQ(result.sequence.back(), 'c');
  }
}

TEST(ReadSeq, CrLfAndLfGiveTheSameResult) {
  const std::string lf = ">chr1 desc\nACGT\nXX\n\n>two\nGG\n";
  std::string crLf;
  for (const char c : lf) crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const ReadResultType a = ReadText(lf);
  const ReadResultType b = ReadText(crLf);
  EXPECT_EQ(a.fatal, "");
  EXPECT_EQ(a.sequence, "acgtnngg");
  EXPECT_EQ(b.sequence, a.sequence);
  EXPECT_EQ(b.records, a.records);
  EXPECT_EQ(b.printed, a.printed);
}

TEST(ReadSeq, LongHeaderLineIsReadWhole) {
  // Names of two million characters show that no short line buffer cuts them. The second name gets
  // an extra 2, since two records of one name would end the run.
  const std::string longName = "chr" + std::string(2'000'000, 'h');
  const ReadResultType whole = ReadText(">" + longName + "\nacgt\n>" + longName + "2 x\ngg");
  EXPECT_EQ(whole.fatal, "");
  EXPECT_EQ(whole.sequence, "acgtgg");
  ASSERT_EQ(whole.records.size(), 2u);
  EXPECT_EQ(whole.records[0].identifier, longName);
  EXPECT_EQ(whole.records[1].identifier, longName + "2");

  const std::string name1500(1500, 'q');
  // The blank ends the name at 1500 characters, and the 1000 z behind it must be passed over
  // without becoming bases.
  const ReadResultType cut = ReadText(">" + name1500 + " " + std::string(1000, 'z') + "\nacgt");
  ASSERT_EQ(cut.records.size(), 1u);
  EXPECT_EQ(cut.records[0].identifier, name1500);
  EXPECT_EQ(cut.sequence, "acgt");
}

TEST(ReadSeq, LaterHeaderLinesOfTheSeedFileAreJoined) {
  // The third header is recognised after white space, but t>no is sequence: t and n are stored as
  // they are and o becomes n. Positions run on across the joined records, which puts the o at 13.
  const std::string path = GenomeFile(">s1\nacgt\n>s2 desc\nggxx\n  \t>s3\ncc\nt>no\n");
  const ReadResultType result = ReadBoth(path, false, 2);
  EXPECT_EQ(result.fatal, "");
  EXPECT_EQ(result.count, 13u);
  EXPECT_EQ(result.sequence, "acgtggnncctnn");
  // The number 3 counts the header lines and not the > within a line. The warning follows the
  // replacement report.
  EXPECT_EQ(result.printed,
            Report({"7 : x", "8 : x", "13 : o"}) + " Warning : The file '" + path +
                "' holds 3 sequence records; they are analysed as one joined sequence.\n");
}

TEST(ReadSeq, SeedFileOfOneRecordHasNoWarning) {
  const ReadResultType result = ReadBoth(GenomeFile(">s1\nacgt>x\n"), false, 2);
  EXPECT_EQ(result.sequence, "acgtn");
  EXPECT_EQ(result.printed, Report({"5 : x"}));
}

TEST(ReadSeq, RecordTableOfAGenomeFile) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RecordType> records;
  };
  // An unnamed record takes the file name, followed by its number among the records once there are
  // several, so the third is genome_3. Headers at the top with only white space between them
  // collapse into the last one, but the 1 after >a is enough to keep a as an empty record. Later
  // headers keep their empty records, as b and d show.
  const Case cases[] = {
      {"named records",
       ">chr1 desc\nacgt\n>chr2\ngg\n  >chr3 x\n\nccc\n",
       {{"chr1", 0, 4}, {"chr2", 4, 2}, {"chr3", 6, 3}}},
      {"one record without a header", "acgt", {{"genome", 0, 4}}},
      {"one record with an empty identifier", "> x\nacgt", {{"genome", 0, 4}}},
      {"unnamed records of several",
       "acgt\n>\ngg\n> blank\ncc\n>named\na",
       {{"genome_1", 0, 4}, {"genome_2", 4, 2}, {"genome_3", 6, 2}, {"named", 8, 1}}},
      {"empty records are kept",
       ">a\nacgt\n>b\n>c\ngg\n>d",
       {{"a", 0, 4}, {"b", 4, 0}, {"c", 4, 2}, {"d", 6, 0}}},
      {"an empty first record", ">a\n1\n>b\nacgt", {{"a", 0, 0}, {"b", 0, 4}}},
      {"top header lines make one record", ">a\n\n>b\nacgt", {{"b", 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.records, c.records);
    const std::string note = "!!! NOTE: The genome file holds " + std::to_string(c.records.size()) +
                             " sequence records; genes are predicted within each record.\n";
    EXPECT_EQ(result.printed, c.records.size() > 1 ? note : "");
  }
}

TEST(ReadSeq, ReplacementReportComesBeforeTheRecordsNote) {
  // Positions run on over the record border: z is the first base of b but number 3 of the genome.
  const ReadResultType result = ReadText(">a\nax\n>b\nzg");
  EXPECT_EQ(result.sequence, "anng");
  EXPECT_EQ(result.printed,
            Report({"2 : x", "3 : z"}) +
                "!!! NOTE: The genome file holds 2 sequence records; genes are predicted within "
                "each record.\n");
}

// An RNA genome: u is t wherever the passes meet it, and the genome file gets a note of it where
// the replacement report stands or would stand.
TEST(ReadSeq, UracilIsReadAsThymine) {
  const std::string note = "!!! NOTE: U is read as T in this genome.\n";
  const std::string twoRecords =
      "!!! NOTE: The genome file holds 2 sequence records; genes are predicted within each "
      "record.\n";
  struct Case {
    const char* name;
    std::string text;
    std::string sequence;
    double gcFraction;
    std::string printed;
  };
  // A u is not reported as replaced but still takes up a position, so the x in Uxgc is at 2. The
  // first case has one c and two g among 8 bases, hence 0.375. Where several texts are printed,
  // the order is report, note on U, note on records.
  const Case cases[] = {
      {"both cases", ">r\nAcGU\nuuag\n", "acgtttag", 0.375, note},
      {"after the replacement report", ">r\nUxgc\n", "tngc", 0.5, Report({"2 : x"}) + note},
      {"before the note on several records", ">a\nau\n>b\ngg", "atgg", 0.5, note + twoRecords},
      {"between both", ">a\nux\n>b\nqg", "tnng", 0.25,
       Report({"2 : x", "3 : q"}) + note + twoRecords},
      {"a u in a header is no base", ">u1 uu\nacgt\n>u2\nt", "acgtt", 0.4, twoRecords},
      {"t and no u", ">r\nacgt\n", "acgt", 0.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.count, c.sequence.size());
    EXPECT_EQ(result.sequence, c.sequence);
    EXPECT_EQ(result.gcFraction, c.gcFraction);
    EXPECT_EQ(result.printed, c.printed);
  }
  // The seed file reads u as t too, but the note is the genome's.
  const std::string seed = GenomeFile(">s1\nacgu\n>s2\nUx\n");
  const ReadResultType seedRead = ReadBoth(seed, false, 2);
  EXPECT_EQ(seedRead.sequence, "acgttn");
  EXPECT_EQ(seedRead.printed, Report({"6 : x"}) + " Warning : The file '" + seed +
                                  "' holds 2 sequence records; they are analysed as one joined "
                                  "sequence.\n");
  // However many u there are, they count against no limit of non-standard letters.
  const ReadResultType many = ReadText(std::string(20000, 'u') + "acg");
  EXPECT_EQ(many.fatal, "");
  EXPECT_EQ(many.sequence, std::string(20000, 't') + "acg");
  EXPECT_EQ(many.printed, note);
}

// Record by record, each record's bases are those the reading pass stores for it: u as t, not
// counted as replaced; nothing is printed.
TEST(StoredBases, EveryRecordAsTheReadingPassStoresIt) {
  // The last record's text is mostly layout and long enough to be stored while it is read.
  std::string layout;
  // A line has 7 bases in 69 bytes, so 40000 lines make 2760000 bytes of text for 280000 bases.
  for (int i = 0; i < 40000; ++i) layout += "gattaca" + std::string(60, ' ') + "\r\n";
  const std::string text = ">a\nAcGU\nxu\n>b desc\n\n>c\nuUqG\nCCrr\n>d\n" + layout;
  const std::string path = GenomeFile(text);
  const ReadResultType whole = ReadBoth(path);
  ASSERT_EQ(whole.fatal, "");
  ASSERT_EQ(whole.records.size(), 4u);
  EXPECT_EQ(whole.sequence.substr(0, 14), "acgtntttngccrr");

  struct ExpectedType {
    std::uint64_t g;
    std::uint64_t c;
    std::uint64_t replacements;
  };
  // One row per record: a is stored as acgtnt, b is empty, and c is ttngccrr, where r counts as
  // neither g nor c. In d each line adds one g and one c.
  const ExpectedType expected[] = {{1, 1, 1}, {0, 0, 0}, {1, 2, 1}, {40000, 40000, 0}};
  std::vector<RecordBasesType> stored;
  CoutCapture capture;
  std::size_t longestText = 0;
  ForEachRecord(path, [&](RecordTextType&& record) {
    // The length has to be taken first, because the record is moved into StoredBases on the next
    // line.
    longestText = std::max(longestText, record.text.size());
    stored.push_back(StoredBases(std::move(record)));
  });
  EXPECT_EQ(capture.Text(), "");
  // A text handed over unchanged would be about as long as layout, so staying below half of it
  // shows that layout was dropped while reading.
  EXPECT_LT(longestText, layout.size() / 2);
  ASSERT_EQ(stored.size(), 4u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(i);
    const RecordType& record = whole.records[i];
    EXPECT_EQ(stored[i].index, i);
    EXPECT_EQ(stored[i].bases, whole.sequence.substr(record.firstBase, record.length));
    EXPECT_EQ(stored[i].g, expected[i].g);
    EXPECT_EQ(stored[i].c, expected[i].c);
    EXPECT_EQ(stored[i].replacements, expected[i].replacements);
  }
}

TEST(ReadSeq, TwoRecordsOfOneNameEndTheRun) {
  struct Case {
    const char* name;
    std::string text;
    const char* identifier;
  };
  // With two records the unnamed first one is called genome_1, which clashes with the real name in
  // the second case. Both texts hold an x, so a replacement report would have been due.
  const Case cases[] = {
      {"named alike", ">a\nax\n>b\ngg\n>a desc\ntt", "a"},
      {"a name like a fallback", "acgx\n>genome_1\ngg", "genome_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType result = ReadText(c.text);
    EXPECT_EQ(result.fatal, std::string("\nERROR!!! The genome file holds two sequence records "
                                        "named '") +
                                c.identifier + "'.");
    // Before the replacement report.
    EXPECT_EQ(result.printed, "");
  }
}

TEST(ReadSeq, FileThatShrankBetweenThePassesEndsTheRun) {
  // Eight bases are counted here, but the rewritten file has six. Both versions hold an x and use
  // the name a twice, so the error that appears tells which check comes first.
  const std::string path = GenomeFile(">a\nacgx\n>a\nacgt");
  std::string sequence(CheckSeqLen(path, 1), '\0');
  WriteFile(path, ">a\nax\n>a\nacgt");
  std::vector<RecordType> records;
  CoutCapture capture;
  try {
    ReadSeq(path, sequence, &records, 1);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    // Ahead of the duplicate check and the report.
    EXPECT_EQ(std::string(e.what()),
              "\nERROR!!! The file '" + path + "' changed while it was being read.");
  }
  EXPECT_EQ(capture.Text(), "");
}

TEST(ReadSeq, FileThatGrewBetweenThePassesFillsOnlyTheBuffer) {
  const std::string path = GenomeFile("acgt");
  std::string sequence(CheckSeqLen(path, 1), '\0');
  WriteFile(path, "acgtggxx\n>more\nacgt");
  std::vector<RecordType> records;
  CoutCapture capture;
  // The buffer was fixed at 4 bases before the file grew. Later bases are neither stored nor
  // reported, so both x stay silent, but the header is still seen and gives a record of length 0
  // at base 4.
  EXPECT_EQ(ReadSeq(path, sequence, &records, 1), 0.5);
  EXPECT_EQ(sequence, "acgt");
  EXPECT_EQ(records, (std::vector<RecordType>{{"genome_1", 0, 4}, {"more", 4, 0}}));
  EXPECT_EQ(capture.Text(),
            "!!! NOTE: The genome file holds 2 sequence records; genes are predicted within each "
            "record.\n");
}

// The error text expected for a mode, compared letter for letter, spelling included. Modes other
// than 1 and 2 have an empty text.
std::string OpenFailure(const std::string& path, std::uint32_t mode) {
  if (mode == 1) return "\nERROR!!! Can't open the genome data file: '" + path + "'.";
  if (mode == 2) return "\nERROR!!! Can't open the file contiaining seed ORFs sequence.";
  return "";
}

TEST(CheckSeqLen, FileThatCannotBeOpenedEndsTheRunByMode) {
  const std::filesystem::path dir = FreshDirectory();
  WriteFile(dir / "plain", "acgt");
  WriteFile(dir / "locked", "acgt");
  chmod((dir / "locked").c_str(), 0);
  // Three different ways to fail: nothing there, a directory, and a path that goes on below a
  // plain file.
  std::vector<std::string> paths = {(dir / "missing.fna").string(), dir.string(),
                                    (dir / "plain" / "below").string()};
  // Permissions bind no one when the tests run as root.
  if (geteuid() != 0) paths.push_back((dir / "locked").string());
  for (const std::string& path : paths) {
    for (const std::uint32_t mode : {1u, 2u, 3u}) {
      SCOPED_TRACE(path + " mode " + std::to_string(mode));
      const ReadResultType result = ReadBoth(path, mode == 1, mode);
      EXPECT_EQ(result.fatal, OpenFailure(path, mode));
      EXPECT_EQ(result.printed, "");
    }
  }
}

TEST(ReadSeq, FileThatCannotBeOpenedAfterCountingEndsTheRunByMode) {
  for (const std::uint32_t mode : {1u, 2u, 3u}) {
    SCOPED_TRACE(mode);
    const std::string path = GenomeFile("acgt");
    std::string sequence(CheckSeqLen(path, mode), '\0');
    std::filesystem::remove(path);
    try {
      ReadSeq(path, sequence, nullptr, mode);
      // In mode 3 the expected error text is empty, so this line is what tells an error from no
      // error at all.
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), OpenFailure(path, mode));
    }
  }
}

TEST(ReadSeq, PipeIsReadOnceAndGivesTheSameResultAsAFile) {
  const std::string big = MixedBases(3'000'000);
  struct Case {
    const char* name;
    std::string text;
  };
  // Each record here has a name. An unnamed one would be called after its file, and a pipe's path
  // gives another name than genome.fna.
  const Case cases[] = {
      {"records and a report", ">p1 x\nacgtx\n>p2\r\nggcc\n"},
      {"larger than the pipe and a block", ">big\n" + big + "\n>two\n" + big},
      {"gzip", Gzip(">z\nacgu\n>y\ngg\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType fromFile = ReadBoth(GenomeFile(c.text));
    PipeText pipe(c.text);
    ReadResultType fromPipe = ReadBoth(pipe.Path());
    EXPECT_EQ(fromPipe.fatal, "");
    EXPECT_EQ(fromPipe.count, fromFile.count);
    EXPECT_EQ(fromPipe.sequence, fromFile.sequence);
    EXPECT_EQ(fromPipe.gcFraction, fromFile.gcFraction);
    EXPECT_EQ(fromPipe.records, fromFile.records);
    EXPECT_EQ(fromPipe.printed, fromFile.printed);
    // A third pass, as the seed file gets: the pipe is empty now, its text is kept.
    std::string again(fromFile.count, '\0');
    CoutCapture capture;
    // The text is kept by path and not by mode: the mode 1 reading drained the pipe, and mode 2
    // gets the same bases.
    EXPECT_EQ(CheckSeqLen(pipe.Path(), 2), fromFile.count);
    ReadSeq(pipe.Path(), again, nullptr, 2);
    EXPECT_EQ(again, fromFile.sequence);
  }
}

TEST(ReadSeq, GzipFileReadsAsItsText) {
  const std::string text = ">chr1 gz\nACGTX\n>two\nggcc\n";
  const ReadResultType plain = ReadText(text);
  const std::string big = MixedBases(5'000'000);
  struct Case {
    const char* name;
    std::string file;
    std::string text;
  };
  // Members are joined before the text is parsed: the cut after 12 bytes splits ACGTX behind ACG,
  // and the empty member in between adds nothing.
  const Case cases[] = {
      {"one member", Gzip(text), text},
      {"several members, cut within a line",
       Gzip(text.substr(0, 12)) + Gzip("") + Gzip(text.substr(12)), text},
      {"larger than a block either way", Gzip(big), big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadResultType expected = ReadText(c.text);
    const ReadResultType result = ReadText(c.file);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(result.count, expected.count);
    EXPECT_EQ(result.sequence, expected.sequence);
    EXPECT_EQ(result.records, expected.records);
    EXPECT_EQ(result.printed, expected.printed);
  }
  EXPECT_EQ(plain.sequence, "acgtnggcc");
}

TEST(CheckSeqLen, DamagedGzipFileEndsTheRun) {
  const std::string member = Gzip(">chr1\n" + MixedBases(1000) + "\n");
  std::string flipped = member;
  flipped[member.size() / 2] = static_cast<char>(flipped[member.size() / 2] ^ 0x55);
  struct Case {
    const char* name;
    std::string file;
  };
  // The truncated file lacks the last 4 bytes, the length field of the gzip trailer, although the
  // compressed data are whole. After a complete member a further complete member may follow, but
  // zeros and other bytes are refused.
  const Case cases[] = {
      {"truncated", member.substr(0, member.size() - 4)},
      {"magic alone", "\x1f\x8b"},
      {"damaged", flipped},
      {"junk after a member", member + "acgt"},
      {"zeros after a member", member + std::string(4, '\0')},
      {"half a magic after a member", member + "\x1f"},
      {"a truncated second member", member + member.substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = GenomeFile(c.file);
    CoutCapture capture;
    try {
      CheckSeqLen(path, 2);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()),
                "\nERROR!!! The file '" + path + "' is not a valid gzip file.");
    }
    EXPECT_EQ(capture.Text(), "");
  }
}

TEST(ReadSeq, PlainFilesAreNotTakenForGzip) {
  const std::filesystem::path dir = FreshDirectory();
  // Gzip is recognised by content and not by name. The name loses one extension, so the record is
  // called x.fa.
  const std::string named = (dir / "x.fa.gz").string();
  WriteFile(named, "acgt");
  const ReadResultType byName = ReadBoth(named);
  EXPECT_EQ(byName.sequence, "acgt");
  EXPECT_EQ(byName.records, (std::vector<RecordType>{{"x.fa", 0, 4}}));

  // The literal is split because \x1fac would be read as a single hex escape. The first magic byte
  // without the second is skipped like other bytes that are no letters.
  const ReadResultType halfMagic = ReadText(
      "\x1f"
      "acgt\x8b");
  EXPECT_EQ(halfMagic.fatal, "");
  EXPECT_EQ(halfMagic.sequence, "acgt");
}

// Runs in a child process, whose standard input becomes a pipe holding text; exits 0 when
// both readings of "-", the genome's and then the seed's, give what is expected.
[[noreturn]] void ReadStandardInput(const std::string& text) {
  int ends[2];
  // The text is written before anything reads, so it must fit into the pipe. Exit code 2 stands
  // for a failed setup.
  if (pipe(ends) != 0 ||
      write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    std::_Exit(2);
  }
  // Otherwise the process would hold a write end itself, and its own reading would wait for more
  // text without end.
  close(ends[1]);
  dup2(ends[0], 0);
  const ReadResultType genome = ReadBoth("-");
  // Standard input is used up by now, so this reading depends on the text kept from the first.
  const ReadResultType seed = ReadBoth("-", false, 2);
  const std::vector<RecordType> records = {{"stdin_1", 0, 4}, {"two", 4, 2}};
  const std::string warning =
      " Warning : The file '-' holds 2 sequence records; they are analysed as one joined "
      "sequence.\n";
  bool ok = true;
  // Failed assertions in the child would not count in the parent, so findings go to stderr and
  // into the exit code. Later checks still run after a failed one.
  auto expect = [&ok](bool holds, const char* what) {
    if (!holds) std::fprintf(stderr, "wrong: %s\n", what);
    ok = ok && holds;
  };
  expect(genome.fatal.empty() && seed.fatal.empty(), "no error");
  expect(genome.sequence == "acgtgn" && seed.sequence == "acgtgn", "sequence");
  expect(genome.records == records, "records");
  expect(seed.printed == Report({"6 : x"}) + warning, "seed messages name '-'");
  // _Exit leaves without destructors or exit handlers, so the child does not run on into the test
  // framework.
  std::_Exit(ok ? 0 : 1);
}

TEST(ReadSeq, DashReadsStandardInputOnce) {
  EXPECT_EXIT(ReadStandardInput("acgt\n>two\ngx\n"), ::testing::ExitedWithCode(0), "");
}

TEST(BaseCodeOf, EveryLetterInBothCasesAndOtherBytes) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    SCOPED_TRACE(letter);
    const std::uint8_t expected = letter == 'a'   ? baseA
                                  : letter == 'g' ? baseG
                                  : letter == 'c' ? baseC
                                  : letter == 't' ? baseT
                                                  : baseOther;
    EXPECT_EQ(BaseCodeOf(letter), expected);
    EXPECT_EQ(BaseCodeOf(static_cast<char>(letter - 'a' + 'A')), expected);
  }
  for (const char other :
       {'\0', '\n', ' ', '-', '*', '.', '0', '@', '[', '`', '{', '\x7f', '\x80', '\xe1', '\xff'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(other)));
    EXPECT_EQ(BaseCodeOf(other), baseOther);
  }
}

TEST(IsIupacCode, TheFifteenCodesInLowerCaseOnly) {
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    SCOPED_TRACE(letter);
    // Eleven letters are no code, which leaves 15 of 26. u is among them, since the reader stores
    // it as t. Capitals give false, so a letter has to be lowered before it is looked up.
    const bool code = std::string_view("efijlopquxz").find(letter) == std::string_view::npos;
    EXPECT_EQ(IsIupacCode(letter), code);
    EXPECT_FALSE(IsIupacCode(static_cast<char>(letter - 'a' + 'A')));
  }
  EXPECT_FALSE(IsIupacCode('\0'));
  EXPECT_FALSE(IsIupacCode('-'));
}

TEST(ZStepOf, StepsAddUpToTheCurve) {
  // x = (a + g) - (c + t), y = (a + c) - (g + t), z = (a + t) - (g + c) of every prefix.
  const std::string_view sequence = "aAcgtNg-T";
  // Row i is the sum of the steps up to and including letter i. The first c, for example, steps by
  // -1, 1, -1 and takes 2, 2, 2 to 1, 3, 1.
  const std::int32_t curve[][3] = {
      {1, 1, 1},   // a
      {2, 2, 2},   // A
      {1, 3, 1},   // c
      {2, 2, 0},   // g
      {1, 1, 1},   // t
      {1, 1, 1},   // N does not move it
      {2, 0, 0},   // g
      {2, 0, 0},   // - does not move it
      {1, -1, 1},  // T
  };
  // The loop below runs over the letters of sequence and indexes curve with them, so both need 9
  // entries.
  static_assert(std::size(curve) == 9);
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    SCOPED_TRACE(i);
    const ZStepType step = ZStepOf(sequence[i]);
    x += step.x;
    y += step.y;
    z += step.z;
    EXPECT_EQ(x, curve[i][0]);
    EXPECT_EQ(y, curve[i][1]);
    EXPECT_EQ(z, curve[i][2]);
  }
}

TEST(GcFractionOf, EveryStoredBaseCountsTheNToo) {
  struct Case {
    std::string_view stored;
    double fraction;
  };
  // An empty sequence gives 0.0 instead of a division by zero. gcrynnnn has 2 g or c among 8
  // stored bases, hence 0.25.
  const Case cases[] = {
      {"", 0.0},      {"nnnn", 0.0},      {"acgn", 0.5},
      {"ggcn", 0.75}, {"gcrynnnn", 0.25}, {"gggggggg", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(GcFractionOf(c.stored), c.fraction);
  }
  EXPECT_EQ(GcFraction(1, 2, 8), 0.375);
}

}  // namespace
}  // namespace halvex
