/*
 * Pins down how check_options turns command-line arguments into a status, console notes and the
 * values of the shared settings object, and what PrintBanner prints for a mode. Most tests hand a
 * list of options to Parse, which builds an argv around them, captures the console and turns a
 * FatalError into text; the settings are then read directly. Because settings outlives the calls,
 * the tables count on check_options starting from the defaults each time: after -l30 has set 30,
 * the rejected -l 29 must give 90 again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "run/settings.h"
#include "test_support.h"

namespace halvex {
namespace {

using testing_support::CoutCapture;

// What one parse left behind. When fatal is set, check_options threw before returning and status
// is still its initial 0, so status says something only while fatal is empty.
struct ParseResultType {
  int status = 0;
  std::string printed;
  std::string fatal;  // the FatalError's text, when the parser ended the run
};

// The arguments are those after the two paths; argv lives as long as the strings in args.
ParseResultType Parse(std::vector<std::string>& args) {
  // The literals are cast only to fit the char* signature and must not be written to. No null
  // pointer closes the list, so the parser has to stop at argc.
  std::vector<char*> argv = {const_cast<char*>("halvex"), const_cast<char*>("g.fna"),
                             const_cast<char*>("out.gff3")};
  for (std::string& arg : args) argv.push_back(arg.data());
  ParseResultType result;
  CoutCapture capture;
  try {
    result.status = check_options(static_cast<int>(argv.size()), argv.data());
  } catch (const FatalError& e) {
    result.fatal = e.what();
  }
  // Read after the catch, so notes printed before a FatalError are kept; the case -l 5 -s relies
  // on that.
  result.printed = capture.Text();
  return result;
}

TEST(CheckOptions, NoOptionsKeepTheDefaults) {
  std::vector<std::string> args;
  const ParseResultType result = Parse(args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.printed, "");
  EXPECT_EQ(settings.geneMinLen, 90u);
  EXPECT_EQ(settings.maximumED, 6.9);
  EXPECT_EQ(settings.startType, 1);
  EXPECT_EQ(settings.stopType, 3);
  // An unset seed file is a single space, not an empty string.
  EXPECT_EQ(settings.seedFile, " ");
  for (char flag : {settings.seedYesNot, settings.singleStrand, settings.mycoplasmaSign,
                    settings.relocateStart, settings.outNaSequence, settings.outAaSequence}) {
    EXPECT_EQ(flag, 'N');
  }
}

constexpr const char* lengthNote =
    "Note:  Please define the minimum orf length between 30 and 10000 bp.\n";
constexpr const char* distanceNote =
    "Note: Please define the maximum squared Euclid distance in [3.0 : 10.0].\n";
constexpr const char* startNote = "Note:  Please select the start type as 1, 2, or 3.\n";

TEST(CheckOptions, ValueRangesAndNumberReading) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string printed;
    std::uint32_t geneMinLen;
    double maximumED;
    std::int32_t startType;
  };
  // A value may be joined to its option or follow it, blanks before a number are skipped and
  // letters after it ignored. 4294967396 is 2^32 + 100: cut to 32 bits it would read as 100 and
  // pass, so it has to be refused before any such narrowing. A nan compares false with both
  // limits, so it must not slip through as being neither too small nor too large.
  const Case cases[] = {
      {{"-l30"}, 0, "", 30, 6.9, 1},
      {{"-l", "10000"}, 0, "", 10000, 6.9, 1},
      {{"-l", "29"}, -1, lengthNote, 90, 6.9, 1},
      {{"-l", "10001"}, -1, lengthNote, 90, 6.9, 1},
      {{"-l", "120abc"}, 0, "", 120, 6.9, 1},
      {{"-l", "  150"}, 0, "", 150, 6.9, 1},
      {{"-l", "abc"}, -1, lengthNote, 90, 6.9, 1},
      {{"-l", "-5"}, -1, lengthNote, 90, 6.9, 1},
      {{"-l", "4294967396"}, -1, lengthNote, 90, 6.9, 1},
      {{"-e", "3"}, 0, "", 90, 3.0, 1},
      {{"-e10"}, 0, "", 90, 10.0, 1},
      {{"-e", "8.5x"}, 0, "", 90, 8.5, 1},
      {{"-e", "2.9"}, -1, distanceNote, 90, 6.9, 1},
      {{"-e", "10.1"}, -1, distanceNote, 90, 6.9, 1},
      {{"-e", "nan"}, -1, distanceNote, 90, 6.9, 1},
      {{"-i", "0"}, -1, startNote, 90, 6.9, 1},
      {{"-i", "4"}, -1, startNote, 90, 6.9, 1},
      {{"-i", "2.7"}, 0, "", 90, 6.9, 2},
      {{"-i3"}, 0, "", 90, 6.9, 3},
      // The mark reflects the last option handled; a rejected value keeps the old setting.
      {{"-l", "5", "-e", "5"}, 0, lengthNote, 90, 5.0, 1},
      {{"-e", "5", "-l", "5"}, -1, lengthNote, 90, 5.0, 1},
      {{"-l", "100", "-l", "200"}, 0, "", 200, 6.9, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const ParseResultType result = Parse(args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.printed, c.printed);
    EXPECT_EQ(result.fatal, "");
    EXPECT_EQ(settings.geneMinLen, c.geneMinLen);
    EXPECT_EQ(settings.maximumED, c.maximumED);
    EXPECT_EQ(settings.startType, c.startType);
  }
}

TEST(CheckOptions, LongOptionsAndQuiet) {
  struct Case {
    std::vector<std::string> args;
    std::string fatal;
    bool ids;
    std::string faa;
    std::string ffn;
    bool quiet;
  };
  // Asking for either sequence file also turns ids on, and a lone - counts as a path. -q ignores
  // trailing letters, while a long option has to match exactly or up to its =.
  const Case cases[] = {
      {{"--ids"}, "", true, "", "", false},
      {{"--faa", "p.faa"}, "", true, "p.faa", "", false},
      {{"--faa=p.faa", "--ffn=g.ffn"}, "", true, "p.faa", "g.ffn", false},
      {{"--ffn", "-"}, "", true, "", "-", false},
      {{"--faa"}, "\nERROR!!! The option --faa needs a file path.", false, "", "", false},
      {{"--ffn="}, "\nERROR!!! The option --ffn needs a file path.", false, "", "", false},
      {{"-q"}, "", false, "", "", true},
      {{"-qx"}, "", false, "", "", true},
      {{"--quiet"}, "", false, "", "", true},
      {{"--quietly"}, "Unrecognized option --quietly", false, "", "", false},
      {{"--faax=p"}, "Unrecognized option --faax=p", false, "", "", false},
      // A flag after a rejected value is not taken, long or short.
      {{"-l", "5", "--ids"}, "Unrecognized option --ids", false, "", "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0]);
    const ParseResultType result = Parse(args);
    EXPECT_EQ(result.fatal, c.fatal);
    // After a FatalError only its text is compared; the other columns of such a row are not looked
    // at.
    if (!c.fatal.empty()) continue;
    EXPECT_EQ(settings.ids, c.ids);
    EXPECT_EQ(settings.faaPath, c.faa);
    EXPECT_EQ(settings.ffnPath, c.ffn);
    EXPECT_EQ(settings.quiet, c.quiet);
  }
}

TEST(CheckOptions, TheWebFlavourHasNoExtensions) {
  // Parse leaves the third argument at its default, so this test builds argv itself to pass false,
  // under which --ids and -q are unrecognised.
  for (const char* option : {"--ids", "-q"}) {
    std::vector<char*> argv = {const_cast<char*>("halvex"), const_cast<char*>("g.fna"),
                               const_cast<char*>("out.gff3"), const_cast<char*>(option)};
    try {
      check_options(static_cast<int>(argv.size()), argv.data(), false);
      ADD_FAILURE() << option << " was taken";
    } catch (const FatalError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unrecognized option ") + option);
    }
  }
}

TEST(CheckOptions, MissingValueEndsTheParsing) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  const Case cases[] = {
      {{"-l"}, "ERROR: Bad minimum long orf length -l\n"},
      {{"-e"}, "ERROR: maximum squared Euclid distance -e\n"},
      {{"-i"}, "ERROR: Bad start codon type -i\n"},
      {{"-s", "-t"}, "ERROR: Error seed sequence file -t\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(c.printed);
    const ParseResultType result = Parse(args);
    // Parse reports -1 only when check_options returned it, so a missing value comes back as a
    // status and not as a FatalError.
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.printed, c.printed);
  }
}

TEST(CheckOptions, FlagsIgnoreTrailingLetters) {
  // Only the letter after the dash counts: -sm sets the single strand and leaves mycoplasmaSign at
  // N, and -rn does not ask for the gene file.
  std::vector<std::string> args = {"-sm", "-rn", "-p"};
  const ParseResultType result = Parse(args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(settings.singleStrand, 'Y');
  EXPECT_EQ(settings.mycoplasmaSign, 'N');
  EXPECT_EQ(settings.relocateStart, 'Y');
  EXPECT_EQ(settings.outNaSequence, 'N');
  EXPECT_EQ(settings.outAaSequence, 'Y');

  std::vector<std::string> mycoplasma = {"-m", "-n"};
  Parse(mycoplasma);
  EXPECT_EQ(settings.mycoplasmaSign, 'Y');
  // -m also changes the stop type, from the default 3 to 2.
  EXPECT_EQ(settings.stopType, 2);
  EXPECT_EQ(settings.outNaSequence, 'Y');
}

TEST(CheckOptions, ValueOptionTakesTheNextArgumentWhateverItHolds) {
  std::vector<std::string> args = {"-t", "-s"};
  const ParseResultType result = Parse(args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(settings.seedYesNot, 'Y');
  EXPECT_EQ(settings.seedFile, "-s");
  EXPECT_EQ(settings.singleStrand, 'N');

  // A rejected value is consumed too, and -t clears the mark.
  std::vector<std::string> rejected = {"-l", "5", "-tseed.fa"};
  const ParseResultType second = Parse(rejected);
  // The 5 is refused with a note, yet the status ends at 0 because -tseed.fa is handled after it.
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.printed, lengthNote);
  EXPECT_EQ(settings.seedFile, "seed.fa");
}

TEST(CheckOptions, UnrecognisedArgumentsEndTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string culprit;
    std::string printed;
  };
  // -s takes no value, so extra stands as an argument of its own. In the last row -s is a known
  // flag, but after a rejected value it ends the run, with the note already printed.
  const Case cases[] = {
      {{"-x"}, "-x", ""},
      {{"-"}, "-", ""},
      {{"-L", "100"}, "-L", ""},
      {{"genome"}, "genome", ""},
      {{"-s", "extra"}, "extra", ""},
      {{"-l", "5", "-s"}, "-s", lengthNote},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(c.culprit);
    const ParseResultType result = Parse(args);
    EXPECT_EQ(result.fatal, "Unrecognized option " + c.culprit);
    EXPECT_EQ(result.printed, c.printed);
  }
}

TEST(PrintBanner, DependsOnTheMode) {
  const std::string title = "   PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n\n";
  const std::string local = "\n\n         WELCOME TO HALVORNE 1.0 SYSTEM! (LOCAL VERSION)\n";
  const std::string web = "\n\n          WELCOME TO HALVORNE 1.0 SYSTEM! (WEB VERSION)\n";
  // Text after local is ignored, as localhost shows, while Webby is not taken for the web mode;
  // WeB shows that letter case does not matter there. The title is printed even for an unknown or
  // empty mode.
  const std::pair<const char*, std::string> cases[] = {
      {"Local", local + title}, {"localhost", local + title},
      {"WeB", web + title},     {"Webby", title},
      {"Loca", title},          {"", title},
  };
  for (const auto& [mode, expected] : cases) {
    SCOPED_TRACE(mode);
    CoutCapture capture;
    PrintBanner(mode);
    EXPECT_EQ(capture.Text(), expected);
  }
}

}  // namespace
}  // namespace halvex
