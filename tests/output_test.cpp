/*
 * Checks how predicted genes become text: the helpers that name, place, slice and translate a
 * gene, and the writers that turn a gene table into a GFF3 file, sequence files or a console
 * table. Most writer tests build a small genome, capture standard output, call a writer and
 * compare the result byte for byte with text assembled here. The gene and protein writers use
 * fixed file names, so an InDirectory must be alive before they run. Genes are given in 1-based,
 * inclusive positions over the whole concatenated genome, and the writers turn these into
 * positions within a record.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "output/flavour.h"
#include "output/gene_names.h"
#include "output/gene_position.h"
#include "output/gene_rows.h"
#include "output/gene_sequence.h"
#include "output/protein.h"
#include "output/result_file.h"
#include "sequence/stored_bases.h"
#include "sequence/strand.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;
using testing_support::FreshDirectory;
using testing_support::MixedBases;
using testing_support::ReadFile;
using testing_support::ReverseComplement;

namespace fs = std::filesystem;

// The rule line is as wide as a full line of sequence, 70 characters, and stands in the expected
// text of both the local files and the web output.
const std::string dashes(70, '-');

// Makes dir the working directory for its scope, so the fixed-name files land there.
class InDirectory {
 public:
  // The member initialiser runs before the body, so old_ holds the directory in force before the
  // change.
  explicit InDirectory(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  // Restores the old directory at scope end. Locals go in reverse order, so an InDirectory
  // declared after its directory path and before the checks covers all the checks.
  ~InDirectory() { fs::current_path(old_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path old_;
};

// Complement of one lower-case base. Only a, c and g are matched by name; 't' falls to the
// default, and so would any other character, upper case included.
char Pair(char base) {
  switch (base) {
    case 'a':
      return 't';
    case 'c':
      return 'g';
    case 'g':
      return 'c';
    default:
      return 'a';
  }
}

// text cut into lines of the given widths, each with its line end.
std::string Lines(std::string_view text, const std::vector<std::size_t>& widths) {
  // A width past the end is clamped by substr, while a width of 0 gives an empty line, which is
  // how callers spell the blank line after an exact multiple of 70. The widths must not step
  // beyond the text before the last one, since substr throws once from exceeds the size.
  std::string lines;
  std::size_t from = 0;
  for (const std::size_t width : widths) {
    lines += std::string(text.substr(from, width)) + "\n";
    from += width;
  }
  return lines;
}

// One record spanning the whole strand, so genome and record positions agree. The sequence writers
// leave the identifier out of their headings for a single record, as the expected "1:1..300"
// shows, whereas GFF3 lines carry it in the first column.
std::vector<RecordType> OneRecord(std::string_view watson, std::string identifier = "seq1") {
  return {{.identifier = std::move(identifier),
           .firstBase = 0,
           .length = static_cast<std::uint32_t>(watson.size())}};
}

// Runs write and returns the message of the FatalError it throws. The fixed "no error" makes a
// call that fails to throw show up as a text mismatch; other exception types pass through to the
// test framework.
std::string FatalText(const auto& write) {
  try {
    write();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "no error";
}

// The match is a prefix test that ignores case: "localhost" and "wEB2" count, "Loca" and "We" are
// too short, and a leading blank is not skipped.
TEST(WriterFlavour, ReadsTheLeadingCharacters) {
  struct Case {
    std::string_view mode;
    FlavourType flavour;
  };
  const Case cases[] = {
      {"Local", FlavourType::local},     {"LOCAL", FlavourType::local},
      {"localhost", FlavourType::local}, {"Web", FlavourType::web},
      {"wEB2", FlavourType::web},        {"Loca", FlavourType::none},
      {"We", FlavourType::none},         {"", FlavourType::none},
      {" Local", FlavourType::none},     {"Remote", FlavourType::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(WriterFlavour(c.mode), c.flavour);
  }
}

TEST(EscapeSeqId, EscapesPercentControlBytesAndALeadingMark) {
  struct Case {
    std::string identifier;
    std::string escaped;
  };
  // The case with an embedded NUL passes its length, because a plain literal would end at that
  // byte. The marks '#' and '>' are escaped only in first place, so "##" becomes "%23#", while
  // bytes above 0x7f pass unchanged.
  const Case cases[] = {
      {"NC_001416.1", "NC_001416.1"},
      {"chr1\tx", "chr1%09x"},
      {"50%", "50%25"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x1f\x7f", "%1F%7F"},
      {"line\r\n", "line%0D%0A"},
      {"a b;c=d,\xc3\xa9~", "a b;c=d,\xc3\xa9~"},
      {"#chr1", "%23chr1"},
      {">chr1", "%3Echr1"},
      {"chr#1>", "chr#1>"},
      {"##", "%23#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    EXPECT_EQ(EscapeSeqId(c.identifier), c.escaped);
  }
}

// Genes alternate between the two records and rows keep the order of the genes, so numbering must
// hold one counter per record: _1, _1, _2, _2. Gene 101..109 lies in the record that begins after
// 100 bases and is therefore reported as 1..9.
TEST(GeneRows, NamesCountWithinEachRecordAndPositionsAreTheRecords) {
  const std::vector<RecordType> records = {{.identifier = "#a;b", .firstBase = 0, .length = 100},
                                           {.identifier = "c", .firstBase = 100, .length = 100}};
  const std::vector<OrfType> genes = {{.start = 1, .end = 9, .strand = 'd'},
                                      {.start = 101, .end = 109, .strand = 'c'},
                                      {.start = 50, .end = 58, .strand = 'd'},
                                      {.start = 150, .end = 158, .strand = 'd'}};
  // Start codons as the genome has them, upper case on the gene's own strand.
  std::string watson(200, 'c');
  watson.replace(0, 3, "atr");
  watson.replace(49, 3, "gtg");
  watson.replace(149, 3, "ttg");
  // This is the start codon of the Crick gene 101..109, at its high end: positions 107 to 109 are
  // indexes 106 to 108. Reversed and complemented, "yat" reads "atr", which is shown as "ATR".
  watson.replace(106, 3, "yat");
  const std::vector<GeneRowType> rows = GeneRows(genes, records, {.strand = watson});
  struct Expected {
    const char* name;
    std::uint32_t start, end;
    const char* codon;
  };
  const Expected expected[] = {{"%23a;b_1", 1, 9, "ATR"},
                               {"c_1", 1, 9, "ATR"},
                               {"%23a;b_2", 50, 58, "GTG"},
                               {"c_2", 50, 58, "TTG"}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].name, expected[i].name);
    EXPECT_EQ(rows[i].start, expected[i].start);
    EXPECT_EQ(rows[i].end, expected[i].end);
    EXPECT_EQ(rows[i].startCodon, expected[i].codon);
    // Compares addresses, not contents: a row points into the caller's vector, so the records must
    // outlive the rows and must not be reallocated.
    EXPECT_EQ(rows[i].record, &records[i % 2]);
  }
  // With no stored bases passed, the start codon stays empty; the rest of the row does not need
  // them.
  EXPECT_EQ(GeneRows(genes, records).front().startCodon, "");
  // The name already went through the identifier escape, and its percent sign is escaped again, so
  // "%23" becomes "%2523". A reader that decodes the attribute once gets back the name as it
  // stands in the first column.
  EXPECT_EQ(EscapeIdAttribute("%23a;b=c&d,e_1"), "%2523a%3Bb%3Dc%26d%2Ce_1");
}

TEST(GeneBasesAsRead, ShowsTheStoredLettersOnTheGenesStrand) {
  // The Crick gene is the reverse complement of its Watson slice, IUPAC codes complemented.
  // The stored genome is the text itself, or the normalised strand with its other letters.
  const std::string genome = "atgnrytaaccc";
  std::string normalised = genome;
  NormaliseStrand(normalised);
  const std::vector<LetterRunType> others = OtherLetterRuns(genome);
  // The letters n, r and y are adjacent but differ, so each forms a run of its own.
  EXPECT_EQ(others.size(), 3u);
  // Both ways of storing the genome must give the same answers: the raw text alone, or the
  // normalised strand with the runs laid over it.
  for (const StoredBasesType& stored : {StoredBasesType{.strand = genome},
                                        StoredBasesType{.strand = normalised, .others = others}}) {
    EXPECT_EQ(GeneBasesAsRead({.start = 1, .end = 9, .strand = 'd'}, stored), "atgnrytaa");
    // Positions 4 to 12 hold "nrytaaccc". Read backwards with each letter complemented, r and y
    // change places and n stays n, which gives "gggttaryn".
    EXPECT_EQ(GeneBasesAsRead({.start = 4, .end = 12, .strand = 'c'}, stored), "gggttaryn");
    EXPECT_EQ(GeneBasesAsRead({.start = 5, .end = 7, .strand = 'd'}, stored), "ryt");
  }
  // Runs of one letter, a gap among them, cut at either end of the slice.
  const std::string gapped = "ac" + std::string(60, 'n') + "gtrrt";
  normalised = gapped;
  NormaliseStrand(normalised);
  // The runs are taken from the original text, not from the normalised copy, because together with
  // that copy they have to restore the original letters.
  const std::vector<LetterRunType> gaps = OtherLetterRuns(gapped);
  const StoredBasesType stored = {.strand = normalised, .others = gaps};
  // The 60 n form one run and the "rr" near the end the other.
  EXPECT_EQ(gaps.size(), 2u);
  // The steps of 7 and 5 put slice ends before, inside and after both runs of the 67-letter text.
  // Length 0 is included, so an empty slice must work at each start as well.
  for (std::uint32_t first = 0; first < gapped.size(); first += 7) {
    for (std::uint32_t length = 0; first + length <= gapped.size(); length += 5) {
      EXPECT_EQ(StoredSlice(stored, first, length), gapped.substr(first, length));
    }
  }
}

// The codons are atg, nnn, aar, ggc and taa. Although aaa and aag both mean K, "aar" still reads
// X, since ambiguity is not resolved. The final stop is not counted, hence 4 aa, while the gene
// file keeps the letters as given.
TEST(OutProteinSeq, CodonsWithOtherLettersReadX) {
  const std::string genome = "atgnnnaarggctaa";
  const std::vector<OrfType> genes = {{.start = 1, .end = 15, .strand = 'd'}};
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  OutProteinSeq(genes, genome, OneRecord(genome), FlavourType::local, Table);
  OutGeneSeq(genes, genome, OneRecord(genome), FlavourType::local);
  EXPECT_TRUE(ReadFile(dir / "protein_aa.txt").ends_with(", 4 aa\nMXXG\n"));
  EXPECT_TRUE(ReadFile(dir / "gene_na.txt").ends_with(", 15 bp\natgnnnaarggctaa\n"));
}

TEST(ResultFileType, ReplacesTheFileOnlyWhenClosed) {
  const fs::path dir = FreshDirectory();
  const std::string path = (dir / "out.txt").string();
  testing_support::WriteFile(path, "earlier");
  {
    // The inner scope ends the object's life without Close, which must discard what was streamed.
    ResultFileType file(path);
    file.Stream() << "partial";
    // Dropped unclosed, as when an error ends the run: the earlier file stays.
  }
  EXPECT_EQ(ReadFile(path), "earlier");
  ResultFileType file(path);
  file.Stream() << "whole";
  // Until Close the new text is not visible under the final name, so a reader of the path sees the
  // whole old file or the whole new one.
  EXPECT_EQ(ReadFile(path), "earlier");
  file.Close();
  EXPECT_EQ(ReadFile(path), "whole");
  // A single entry means that neither the dropped attempt nor the closed one left a second file in
  // the directory.
  EXPECT_EQ(testing_support::DirectoryFiles(dir).size(), 1u);
}

// Closing puts a new regular file in place of the link itself. Writing through the link would have
// changed target.txt instead.
TEST(ResultFileType, ALinkIsReplacedNotItsTarget) {
  const fs::path dir = FreshDirectory();
  testing_support::WriteFile(dir / "target.txt", "target");
  fs::create_symlink("target.txt", dir / "link.txt");
  ResultFileType file((dir / "link.txt").string());
  file.Stream() << "result";
  file.Close();
  EXPECT_FALSE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFile(dir / "link.txt"), "result");
  EXPECT_EQ(ReadFile(dir / "target.txt"), "target");
}

TEST(ClashingResultPath, SameFileOrSamePathIsAClash) {
  const fs::path dir = FreshDirectory();
  const std::string genome = (dir / "g.fna").string();
  testing_support::WriteFile(genome, ">g\nacgt\n");
  // A hard link has a path of its own but is the same file, so comparing path text alone would not
  // find this clash.
  fs::create_hard_link(genome, dir / "hard.fna");
  fs::create_symlink("g.fna", dir / "soft.fna");
  const std::string hard = (dir / "hard.fna").string();
  const std::string soft = (dir / "soft.fna").string();
  const std::string dotted = (dir / "." / "g.fna").string();
  const std::string fresh = (dir / "new.gff3").string();
  // The directory "sub" is never created, so the two spellings of a file that does not exist yet
  // can only be matched by working on the path itself.
  const std::string freshAgain = (dir / "sub" / ".." / "new.gff3").string();
  const std::string other = (dir / "other").string();
  struct Case {
    const char* name;
    std::vector<std::string_view> results;
    std::string clash;
  };
  // The answer is the clashing result as the caller spelled it, and for two equal results the
  // later one. An empty answer means no clash, which is also expected for a device named twice and
  // for "-", even though "-" is among the inputs too.
  const Case cases[] = {
      {"the genome by its path", {genome}, genome},
      {"through ./", {dotted}, dotted},
      {"a hard link", {hard}, hard},
      {"a symbolic link", {soft}, soft},
      {"two results not yet there", {fresh, "x", freshAgain}, freshAgain},
      {"devices twice", {"/dev/null", "/dev/null"}, ""},
      {"standard output twice is not compared here", {"-", "-"}, ""},
      {"distinct results", {fresh, other}, ""},
  };
  const std::vector<std::string_view> inputs = {genome, "-"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClashingResultPath(inputs, c.results), c.clash);
  }
}

// The caller passes the strand the gene lies on, and the result points into that buffer. A Watson
// gene begins at start - 1, so 22 gives 21; a Crick gene begins at length - end, so 30 - 9 gives
// 21 and an end at the last base gives 0.
TEST(GetGeneSequence, FindsTheFirstBaseOnTheGenesStrand) {
  const std::string watson = MixedBases(30);
  const std::string crick = ReverseComplement(watson);
  const auto length = static_cast<std::uint32_t>(watson.size());
  const OrfType watsonAtOne = {.start = 1, .end = 9, .strand = 'd'};
  const OrfType watsonAtEnd = {.start = 22, .end = 30, .strand = 'd'};
  const OrfType crickAtEnd = {.start = 22, .end = 30, .strand = 'c'};
  const OrfType crickAtOne = {.start = 1, .end = 9, .strand = 'c'};
  EXPECT_EQ(getGeneSequence(watsonAtOne, watson.data(), length), watson.data());
  EXPECT_EQ(getGeneSequence(watsonAtEnd, watson.data(), length), watson.data() + 21);
  EXPECT_EQ(getGeneSequence(crickAtEnd, crick.data(), length), crick.data());
  EXPECT_EQ(getGeneSequence(crickAtOne, crick.data(), length), crick.data() + 21);

  // This gene begins 30 - 19 = 11 bases into Crick. Its first base pairs with Watson position 19,
  // index 18, and its ninth with position 11, index 10, which shows that the two strands run in
  // opposite directions.
  const OrfType inner = {.start = 11, .end = 19, .strand = 'c'};
  const char* bases = getGeneSequence(inner, crick.data(), length);
  EXPECT_EQ(bases[0], Pair(watson[18]));
  EXPECT_EQ(bases[8], Pair(watson[10]));
}

TEST(Translate, ReadsTheStandardAndTheMycoplasmaCode) {
  struct Case {
    std::string_view codon;
    char standard;
    char mycoplasma;
  };
  // One codon or more for every first, second and third base, the stops among them.
  const Case cases[] = {
      {"ttt", 'F', 'F'}, {"tta", 'L', 'L'}, {"tcg", 'S', 'S'}, {"tat", 'Y', 'Y'}, {"taa", '*', '*'},
      {"tag", '*', '*'}, {"tga", '*', 'W'}, {"tgg", 'W', 'W'}, {"tgc", 'C', 'C'}, {"ctg", 'L', 'L'},
      {"cca", 'P', 'P'}, {"cac", 'H', 'H'}, {"caa", 'Q', 'Q'}, {"cgt", 'R', 'R'}, {"ata", 'I', 'I'},
      {"atg", 'M', 'M'}, {"acc", 'T', 'T'}, {"aat", 'N', 'N'}, {"aag", 'K', 'K'}, {"agc", 'S', 'S'},
      {"aga", 'R', 'R'}, {"gtg", 'V', 'V'}, {"gca", 'A', 'A'}, {"gat", 'D', 'D'}, {"gag", 'E', 'E'},
      {"ggg", 'G', 'G'}, {"TGA", '*', 'W'},
  };
  // Translate gets a bare pointer with no length, so at least three characters must be readable
  // there. In these cases only tga tells the two codes apart: a stop in the standard one, W in the
  // other.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codon);
    EXPECT_EQ(Translate(c.codon.data(), GeneticCode(false)), c.standard);
    EXPECT_EQ(Translate(c.codon.data(), GeneticCode(true)), c.mycoplasma);
  }
}

// Case does not matter, even when mixed, but a letter other than a, c, g or t in any of the three
// places gives X, and u is not taken for t. A gtg reads V here: Translate has no notion of a start
// codon.
TEST(Translate, CaseAndUnknownBases) {
  struct Case {
    std::string_view codon;
    char amino;
  };
  const Case cases[] = {
      {"atg", 'M'}, {"ATG", 'M'}, {"aTg", 'M'}, {"gtg", 'V'}, {"TTG", 'L'},
      {"atn", 'X'}, {"nat", 'X'}, {"aNg", 'X'}, {"aug", 'X'}, {"a-g", 'X'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codon);
    EXPECT_EQ(Translate(c.codon.data(), Table), c.amino);
  }
}

// The default settings block of the GFF3 file, lines 4 to 10.
const std::vector<std::string> defaultSettingsLines = {
    "#    Minimum gene length: 90 bp",    "#    Maximum squared Euclid distance: 6.90",
    "#    Double-stranded virus",         "#    Start codon: ATG",
    "#    Stop codons: TAA, TAG and TGA", "#    Training mode: self-training",
};

// Three fixed lines come first, then the settings, then a blank line that parts the header from
// the feature lines.
std::string GffHeader(const std::vector<std::string>& settingsLines) {
  std::string header =
      "##gff-version 3\n# Gene prediction results by HALVORNE system\n# Running parameters:\n";
  for (const std::string& line : settingsLines) header += line + "\n";
  return header + "\n";
}

TEST(OutGenePosition, HeaderFollowsTheSettings) {
  struct Case {
    const char* name;
    HeaderSettingsType header;
    std::size_t line;  // index into the default settings lines
    std::string text;
    bool inserted;
  };
  // Each case changes one setting from its default and expects one line to differ. Relocation
  // alone adds a line, placed before the training mode at index 5. The distance is rounded to two
  // decimals, so 7.456 prints as 7.46.
  const Case cases[] = {
      {"-l", {.geneMinLen = 120}, 0, "#    Minimum gene length: 120 bp", false},
      {"-e", {.maximumED = 7.456}, 1, "#    Maximum squared Euclid distance: 7.46", false},
      {"-s", {.singleStrand = true}, 2, "#   Single-stranded virus", false},
      {"-i 2", {.startType = 2}, 3, "#    Start codons: ATG and GTG", false},
      {"-i 3", {.startType = 3}, 3, "#    Start codons: ATG, GTG and TTG", false},
      {"-m", {.mycoplasma = true}, 4, "#    Stop codons: TAA and TAG", false},
      {"-r", {.relocated = true}, 5, "#    Translation start sites are relocated.", true},
      {"-t", {.seedProvided = true}, 5, "#    Training mode: seed ORF is provided by User.", false},
  };
  const fs::path dir = FreshDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = defaultSettingsLines;
    if (c.inserted) {
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.line), c.text);
    } else {
      expected[c.line] = c.text;
    }
    CoutCapture capture;
    // Every case writes to the same path, so each result must also fully replace the one before
    // it.
    OutGenePosition({}, (dir / "out.gff3").string(), {}, FlavourType::local, c.header);
    EXPECT_EQ(ReadFile(dir / "out.gff3"), GffHeader(expected));
  }
}

TEST(OutGenePosition, FeatureLinesAndNotice) {
  const fs::path dir = FreshDirectory();
  const std::string path = (dir / "out.gff3").string();
  const std::string watson = MixedBases(1000);
  // The scores check rounding to three decimals: 0.12345 gives 0.123 and 0.9996 carries over to
  // 1.000. For the Crick gene the lower position still comes first, and only the sign column shows
  // the strand.
  const std::vector<OrfType> genes = {
      {.start = 1, .end = 90, .strand = 'd', .zIndex = 0.12345},
      {.start = 101, .end = 400, .strand = 'c', .zIndex = 0.25},
      {.start = 500, .end = 1000, .strand = 'd', .zIndex = 0.9996},
  };
  CoutCapture capture;
  OutGenePosition(genes, path, OneRecord(watson, "NC_001416.1"), FlavourType::local, {});
  EXPECT_EQ(ReadFile(path), GffHeader(defaultSettingsLines) +
                                "NC_001416.1\tHALVORNE\tCDS\t1\t90\t0.123\t+\t0\t.\n"
                                "NC_001416.1\tHALVORNE\tCDS\t101\t400\t0.250\t-\t0\t.\n"
                                "NC_001416.1\tHALVORNE\tCDS\t500\t1000\t1.000\t+\t0\t.\n");
  // The notice right-aligns the path in 68 columns. A longer path would make the unsigned
  // subtraction below wrap round to a huge pad, so the test stops here in that case.
  ASSERT_LT(path.size(), 68u);
  EXPECT_EQ(capture.Text(), "Chromosome positions of predicted genes are saved in :\n" +
                                std::string(68 - path.size(), ' ') + path + "\n");
}

// The file name alone has 75 characters, more than the 68 columns, so the path must appear without
// padding and without being cut.
TEST(OutGenePosition, LongPathNoticeIsWhole) {
  const fs::path dir = FreshDirectory();
  const std::string path = (dir / (std::string(70, 'p') + ".gff3")).string();
  CoutCapture capture;
  OutGenePosition({}, path, {}, FlavourType::local, {});
  EXPECT_EQ(capture.Text(),
            "Chromosome positions of predicted genes are saved in :\n" + path + "\n");
  EXPECT_EQ(ReadFile(path), GffHeader(defaultSettingsLines));
}

TEST(OutGenePosition, RecordNamesAndPositions) {
  const fs::path dir = FreshDirectory();
  const std::vector<RecordType> records = {
      {.identifier = "seg\t1", .firstBase = 0, .length = 400},
      {.identifier = "seg%2", .firstBase = 400, .length = 600},
  };
  // The second record begins after 400 bases, so 401..700 becomes 1..300 and 901..1000 becomes
  // 501..600. In the names the tab becomes %09, directly followed by the 1, and the percent sign
  // becomes %25.
  const std::vector<OrfType> genes = {
      {.start = 11, .end = 100, .strand = 'c', .zIndex = 0.5},
      {.start = 401, .end = 700, .strand = 'd', .zIndex = 0.25},
      {.start = 901, .end = 1000, .strand = 'c', .zIndex = 0.125},
  };
  CoutCapture capture;
  OutGenePosition(genes, (dir / "out.gff3").string(), records, FlavourType::local, {});
  EXPECT_EQ(ReadFile(dir / "out.gff3"), GffHeader(defaultSettingsLines) +
                                            "seg%091\tHALVORNE\tCDS\t11\t100\t0.500\t-\t0\t.\n"
                                            "seg%252\tHALVORNE\tCDS\t1\t300\t0.250\t+\t0\t.\n"
                                            "seg%252\tHALVORNE\tCDS\t501\t600\t0.125\t-\t0\t.\n");
}

TEST(OutGenePosition, FailuresAreReported) {
  const fs::path dir = FreshDirectory();
  const std::string missing = (dir / "no" / "out.gff3").string();
  CoutCapture capture;
  EXPECT_EQ(FatalText([&] { OutGenePosition({}, missing, {}, FlavourType::local, {}); }),
            "\nERROR!!! Can't create the result file '" + missing + "'.");
  EXPECT_EQ(FatalText([&] { OutGenePosition({}, dir.string(), {}, FlavourType::local, {}); }),
            "\nERROR!!! Can't create the result file '" + dir.string() + "'.");
  // The Linux device /dev/full can be opened but refuses every write as if the disk were full.
  // This reaches the write error rather than the create error, and does so with a short text that
  // may still sit in a buffer until the end.
  EXPECT_EQ(FatalText([&] { OutGenePosition({}, "/dev/full", {}, FlavourType::local, {}); }),
            "\nERROR!!! Can't write the result file '/dev/full'.");
  // The notice of where results are saved must not be printed when saving failed.
  EXPECT_EQ(capture.Text(), "");
}

TEST(OutGenePosition, WebTable) {
  const fs::path dir = FreshDirectory();
  const std::vector<RecordType> records = {
      {.identifier = "a", .firstBase = 0, .length = 500},
      {.identifier = "b", .firstBase = 500, .length = 500},
  };
  // Gene 601..999 prints as 101..499 with length 499 - 101 + 1 = 399. The table has no record
  // column, and its numbers run on across records. Scores have five decimals here, against three
  // in GFF3.
  const std::vector<OrfType> genes = {
      {.start = 101, .end = 400, .strand = 'c', .zIndex = 0.25},
      {.start = 601, .end = 999, .strand = 'd', .zIndex = 1.0 / 3.0},
  };
  CoutCapture capture;
  OutGenePosition(genes, (dir / "out.gff3").string(), records, FlavourType::web,
                  {.singleStrand = true, .relocated = true});
  // Header fields are 4, 13, 12, 15, 12 and 12 wide; row fields 3, then 13 each.
  EXPECT_EQ(capture.Text(),
            dashes + "\n" +
                "Running parameters:\n"
                "   Minimum gene length: 90 bp\n"
                "   Maximum squared Euclid distance: 6.90\n"
                "   Single-stranded virus\n"
                "   Start codon: ATG\n"
                "   Stop codons: TAA, TAG and TGA\n"
                "   Translation start sites are relocated.\n"
                "   Training mode: self-training\n" +
                dashes +
                "\n\n"
                "  No        Start        Stop         Strand      Length     Z_Index\n"
                "\n"
                "  1          101          400            -          300      0.25000\n"
                "  2          101          499            +          399      0.33333\n");
  // The web flavour ignores the path it is given, so no file may appear.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(OutGenePosition, WebTableOfNoGenesEndsAfterItsHeader) {
  CoutCapture capture;
  OutGenePosition({}, "unused", {}, FlavourType::web, {});
  const std::string text = capture.Text();
  EXPECT_TRUE(text.ends_with("Z_Index\n\n")) << text;
}

// The directory and the captured console are both checked, since a writer could produce output in
// either place.
TEST(OutGenePosition, NoneFlavourWritesNothing) {
  const fs::path dir = FreshDirectory();
  CoutCapture capture;
  OutGenePosition({}, (dir / "out.gff3").string(), {}, FlavourType::none, {});
  OutGeneSeq({}, "", {}, FlavourType::none);
  OutProteinSeq({}, "", {}, FlavourType::none, Table);
  EXPECT_EQ(capture.Text(), "");
  EXPECT_TRUE(fs::is_empty(dir));
}

// A genome of three genes: 300 bases on Watson from position 1, 210 on Crick, and 213 on
// Crick ending at the genome's last base.
struct ThreeGenesType {
  std::string watson = MixedBases(1000);
  // The initialisers run in order of declaration, so watson has to stay declared before crick.
  std::string crick = ReverseComplement(watson);
  std::vector<OrfType> genes = {
      {.start = 1, .end = 300, .strand = 'd'},
      {.start = 301, .end = 510, .strand = 'c'},
      {.start = 788, .end = 1000, .strand = 'c'},
  };
};

// Gene 2 ends at 510, so it begins 1000 - 510 = 490 bases into Crick. Its 210 bases fill three
// lines exactly, and the width 0 stands for the blank line that follows them. Gene 3 ends at the
// last base and so begins at offset 0, with 213 = 3 * 70 + 3.
std::string GeneFileText(const ThreeGenesType& g) {
  return "\n" + dashes + "\nPREDICTED GENES\n\n" + ">Potential gene 1:1..300, 300 bp\n" +
         Lines(g.watson, {70, 70, 70, 70, 20}) + ">Potential gene 2:301..510, 210 bp\n" +
         Lines(std::string_view(g.crick).substr(490), {70, 70, 70, 0}) +
         ">Potential gene 3:788..1000, 213 bp\n" + Lines(g.crick, {70, 70, 70, 3});
}

TEST(OutGeneSeq, SeventyBasesALine) {
  const ThreeGenesType g;
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  OutGeneSeq(g.genes, g.watson, OneRecord(g.watson), FlavourType::local);
  const std::string text = ReadFile(dir / "gene_na.txt");
  EXPECT_EQ(text, GeneFileText(g));
  // The Crick gene's first base pairs with Watson's end, its last with Watson's start.
  const std::size_t second = text.find(">Potential gene 2:");
  EXPECT_EQ(text[text.find('\n', second) + 1], Pair(g.watson[509]));
  // Going back from the next heading come the newline of the blank line, the newline of the last
  // full line and then the gene's last base, three characters before the '>'.
  EXPECT_EQ(text[text.find(">Potential gene 3:") - 3], Pair(g.watson[300]));
  // The 57 blanks and the 11 characters of the name make up the same 68 columns as in the position
  // notice.
  EXPECT_EQ(capture.Text(), "Nuclotide acid sequences of predicted genes are saved in :\n" +
                                std::string(57, ' ') + "gene_na.txt\n");
}

TEST(OutGeneSeq, EmptyTableReplacesAnEarlierFile) {
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  // The earlier text is longer than the new one, so a file overwritten without being shortened
  // would show a leftover tail.
  testing_support::WriteFile(dir / "gene_na.txt",
                             "an earlier run's genes, longer than the new file\n");
  CoutCapture capture;
  OutGeneSeq({}, "acgt", OneRecord("acgt"), FlavourType::local);
  EXPECT_EQ(ReadFile(dir / "gene_na.txt"), "\n" + dashes + "\nPREDICTED GENES\n\n");
  EXPECT_EQ(capture.Text(), "Nuclotide acid sequences of predicted genes are saved in :\n" +
                                std::string(57, ' ') + "gene_na.txt\n");
}

TEST(OutGeneSeq, WebFlavourWritesTheSameTextOnTheConsole) {
  const ThreeGenesType g;
  const fs::path dir = FreshDirectory();
  // A file written by mistake would land in this empty directory and be caught by the last check.
  InDirectory in(dir);
  CoutCapture capture;
  OutGeneSeq(g.genes, g.watson, OneRecord(g.watson), FlavourType::web);
  EXPECT_EQ(capture.Text(), GeneFileText(g));
  EXPECT_TRUE(fs::is_empty(dir));
}

// Two records: "seg%A" (400 bases) and "segB" (600 bases).
struct TwoRecordsType {
  std::string watson = MixedBases(1000);
  std::string crick = ReverseComplement(watson);
  std::vector<RecordType> records = {
      {.identifier = "seg%A", .firstBase = 0, .length = 400},
      {.identifier = "segB", .firstBase = 400, .length = 600},
  };
  // The first gene lies on Crick, 1000 - 100 = 900 bases in. The second begins on the first base
  // of its record, so its position 401 must come out as 1.
  std::vector<OrfType> genes = {
      {.start = 11, .end = 100, .strand = 'c'},
      {.start = 401, .end = 490, .strand = 'd'},
  };
};

TEST(OutGeneSeq, RecordNamesAndPositions) {
  const TwoRecordsType g;
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  // With more than one record the heading names the record before the positions. The name is
  // printed as it is, "seg%A", where the GFF3 writer would escape the percent sign.
  OutGeneSeq(g.genes, g.watson, g.records, FlavourType::local);
  EXPECT_EQ(ReadFile(dir / "gene_na.txt"),
            "\n" + dashes + "\nPREDICTED GENES\n\n" + ">Potential gene 1:seg%A:11..100, 90 bp\n" +
                Lines(std::string_view(g.crick).substr(900), {70, 20}) +
                ">Potential gene 2:segB:1..90, 90 bp\n" +
                Lines(std::string_view(g.watson).substr(400), {70, 20}));
}

TEST(OutGeneSeq, FailuresAreReported) {
  CoutCapture capture;
  {
    const fs::path dir = FreshDirectory("directory");
    InDirectory in(dir);
    // A directory already holds the fixed name, so no result file can take its place.
    fs::create_directory("gene_na.txt");
    EXPECT_EQ(FatalText([] { OutGeneSeq({}, "", {}, FlavourType::local); }),
              "\nERROR!!! Can't create the result file 'gene_na.txt'.");
  }
  {
    const fs::path dir = FreshDirectory("full");
    InDirectory in(dir);
    // The link leads to a device, and the expected error is the one for writing, not creating. The
    // device is thus reached through the link, unlike the link to a regular file, which is
    // replaced.
    fs::create_symlink("/dev/full", "gene_na.txt");
    EXPECT_EQ(FatalText([] { OutGeneSeq({}, "", {}, FlavourType::local); }),
              "\nERROR!!! Can't write the result file 'gene_na.txt'.");
  }
  EXPECT_EQ(capture.Text(), "");
}

TEST(OutGeneSeq, UnwritableDirectoryIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  CoutCapture capture;
  const std::string message = FatalText([] { OutGeneSeq({}, "", {}, FlavourType::local); });
  // The rights come back before the checks, so the directory can be cleaned up afterwards even if
  // the message is not the expected one.
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(message, "\nERROR!!! Can't create the result file 'gene_na.txt'.");
  EXPECT_EQ(capture.Text(), "");
}

// Watson holds a 300-base gene (98 codons of M V L W in turn, one K, a stop) and then the
// reverse complement of a 213-base Crick gene (70 codons of A, a stop).
struct ProteinGenesType {
  std::string watson;
  std::string crick;
  std::string protein1;
  std::vector<OrfType> genes = {
      {.start = 1, .end = 300, .strand = 'd'},
      {.start = 301, .end = 513, .strand = 'c'},
  };

  // The first gene has 98 * 3 + 6 = 300 bases and 99 letters, the stop not counted; the second has
  // 70 * 3 + 3 = 213 and so fills 301..513. The lengths must agree with the positions in genes.
  // Crick is built last, because it needs the finished Watson strand.
  ProteinGenesType() {
    const std::string_view codons[] = {"atg", "gtg", "ttg", "tgg"};
    const std::string_view letters = "MVLW";
    for (std::size_t i = 0; i < 98; ++i) {
      watson += codons[i % 4];
      protein1 += letters[i % 4];
    }
    watson += "aaataa";
    protein1 += 'K';
    std::string gene2;
    for (int i = 0; i < 70; ++i) gene2 += "gct";
    watson += ReverseComplement(gene2 + "tag");
    crick = ReverseComplement(watson);
  }
};

// The title is a parameter because the file has a blank at its end and the console text does not.
// The 99 letters split into 70 and 29, while exactly 70 letters are followed by a blank line, as
// in the gene file.
std::string ProteinText(const ProteinGenesType& g, std::string_view title) {
  return "\n" + dashes + "\n" + std::string(title) + "\n\n" +
         ">Potential protein 1:1..300, 99 aa\n" + Lines(g.protein1, {70, 29}) +
         ">Potential protein 2:301..513, 70 aa\n" + std::string(70, 'A') + "\n\n";
}

TEST(OutProteinSeq, SeventyLettersALine) {
  const ProteinGenesType g;
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  OutProteinSeq(g.genes, g.watson, OneRecord(g.watson), FlavourType::local, Table);
  EXPECT_EQ(ReadFile(dir / "protein_aa.txt"),
            ProteinText(g, "PROTEIN TRANSLATIONS OF PREDICTED GENES "));
  // The longer name takes 14 characters, which leaves 54 blanks to fill the 68 columns.
  EXPECT_EQ(capture.Text(), "Traslated amino acid sequences of predicted genes are saved in :\n" +
                                std::string(54, ' ') + "protein_aa.txt\n");
}

// The codons are atg, tga, tgg and taa. The last is dropped as the gene's end, but a stop inside
// the gene is printed as '*' and counted, so both codes give 3 aa and differ only in the second
// letter.
TEST(OutProteinSeq, MycoplasmaCodeInsideTheGene) {
  const std::string watson = "atgtgatggtaa";
  const std::vector<OrfType> genes = {{.start = 1, .end = 12, .strand = 'd'}};
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  const std::string head = "\n" + dashes + "\nPROTEIN TRANSLATIONS OF PREDICTED GENES \n\n" +
                           ">Potential protein 1:1..12, 3 aa\n";
  OutProteinSeq(genes, watson, OneRecord(watson), FlavourType::local, GeneticCode(false));
  EXPECT_EQ(ReadFile(dir / "protein_aa.txt"), head + "M*W\n");
  OutProteinSeq(genes, watson, OneRecord(watson), FlavourType::local, GeneticCode(true));
  EXPECT_EQ(ReadFile(dir / "protein_aa.txt"), head + "MWW\n");
}

TEST(OutProteinSeq, WebFlavourDropsTheTitlesBlank) {
  const ProteinGenesType g;
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  OutProteinSeq(g.genes, g.watson, OneRecord(g.watson), FlavourType::web, Table);
  EXPECT_EQ(capture.Text(), ProteinText(g, "PROTEIN TRANSLATIONS OF PREDICTED GENES"));
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(OutProteinSeq, EmptyTableAndRecordNames) {
  const TwoRecordsType g;
  const fs::path dir = FreshDirectory();
  InDirectory in(dir);
  CoutCapture capture;
  const std::string head = "\n" + dashes + "\nPROTEIN TRANSLATIONS OF PREDICTED GENES \n\n";
  OutProteinSeq({}, g.watson, g.records, FlavourType::local, Table);
  EXPECT_EQ(ReadFile(dir / "protein_aa.txt"), head);
  // The 90 bases of each gene are 30 codons, and the last one is left out of the count, hence 29
  // aa. The searches begin with a newline so that they match only at the start of a line.
  OutProteinSeq(g.genes, g.watson, g.records, FlavourType::local, Table);
  const std::string text = ReadFile(dir / "protein_aa.txt");
  EXPECT_NE(text.find("\n>Potential protein 1:seg%A:11..100, 29 aa\n"), std::string::npos);
  EXPECT_NE(text.find("\n>Potential protein 2:segB:1..90, 29 aa\n"), std::string::npos);
}

TEST(OutProteinSeq, FailuresAreReported) {
  CoutCapture capture;
  {
    const fs::path dir = FreshDirectory("directory");
    InDirectory in(dir);
    fs::create_directory("protein_aa.txt");
    EXPECT_EQ(FatalText([] { OutProteinSeq({}, "", {}, FlavourType::local, Table); }),
              "\nERROR!!! Can't create the result file 'protein_aa.txt'.");
  }
  {
    // The inner scopes let the first InDirectory restore the old directory before the second case
    // sets up its own under the same fixed name.
    const fs::path dir = FreshDirectory("full");
    InDirectory in(dir);
    fs::create_symlink("/dev/full", "protein_aa.txt");
    EXPECT_EQ(FatalText([] { OutProteinSeq({}, "", {}, FlavourType::local, Table); }),
              "\nERROR!!! Can't write the result file 'protein_aa.txt'.");
  }
  EXPECT_EQ(capture.Text(), "");
}

}  // namespace
}  // namespace halvex
