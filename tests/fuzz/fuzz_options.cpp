// Parses arbitrary option lists: the input split into arguments at NUL bytes, after the two
// paths. Whatever check_options accepts or rejects, the settings must stay in their ranges,
// and settings, messages and result must be those of a plain model of the option rules.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "run/settings.h"

namespace halvex {

namespace {

using fuzz_support::Require;

bool IsFlag(char value) { return value == 'Y' || value == 'N'; }

// Whether view is the tail of one of the arguments from index 3 on, the way a value is kept.
bool IsArgumentTail(std::string_view view, const std::vector<std::string>& arguments) {
  // Indexes 0 to 2 hold the program name and the two paths, so options begin at 3 here and in
  // ModelOf.
  for (std::size_t i = 3; i < arguments.size(); ++i) {
    const char* const begin = arguments[i].data();
    const char* const end = begin + arguments[i].size();
    // Addresses are compared, not text, so a copy with equal characters fails. The view must stop
    // exactly where the argument stops: for "-tseed" the tail "seed" passes. An empty view at the
    // argument's end passes too, as when "-t" is followed by an empty argument.
    if (view.data() >= begin && view.data() <= end && view.data() + view.size() == end) {
      return true;
    }
  }
  return false;
}

// These rules are read from the global settings and hold whether check_options returned or threw,
// since a rejected value must leave the earlier one in place.
void CheckSettings(const std::vector<std::string>& arguments) {
  Require(settings.geneMinLen >= 30 && settings.geneMinLen <= 10000,
          "the minimum gene length stays in [30, 10000]");
  Require(settings.maximumED >= 3.0 && settings.maximumED <= 10.0,
          "the maximum distance stays in [3.0, 10.0]");
  Require(settings.startType >= 1 && settings.startType <= 3, "the start type stays in 1..3");
  Require(IsFlag(settings.seedYesNot) && IsFlag(settings.singleStrand) &&
              IsFlag(settings.mycoplasmaSign) && IsFlag(settings.relocateStart) &&
              IsFlag(settings.outNaSequence) && IsFlag(settings.outAaSequence),
          "every switch is Y or N");
  Require(settings.stopType == (settings.mycoplasmaSign == 'Y' ? 2 : 3),
          "the stop type follows the mycoplasma switch");
  if (settings.seedYesNot == 'Y') {
    Require(IsArgumentTail(settings.seedFile, arguments), "the seed path refers to an argument");
  } else {
    Require(settings.seedFile == " ", "without -t the seed path keeps its default");
  }
}

// What check_options should do, worked out from the option rules one argument at a time.
struct OutcomeType {
  // Starts from the defaults, so the comparison also demands that nothing in settings carries over
  // from the previous input.
  RunSettingsType settings;
  int result = 0;
  std::optional<std::string> unrecognised;  // the argument that ends the process
  std::vector<std::string> lines;           // the console lines, in order
};

// Text without leading digits gives 0 and "30x" gives 30. Larger values are clamped rather than
// cut to 32 bits: 4294967326 would otherwise wrap to 30 and pass as a valid length. "-1" becomes
// the largest unsigned long and so ends at the clamp as well.
std::uint32_t Unsigned32(const std::string& text) {
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  return value > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// Walks the arguments once, applying each option to the model as it is met, so settings made
// before an early return remain in the outcome.
OutcomeType ModelOf(const std::vector<std::string>& arguments) {
  OutcomeType outcome;
  RunSettingsType& model = outcome.settings;
  bool errorMark = false;
  for (std::size_t index = 3; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Only the second character selects the option, so "-sx" counts as "-s". An argument without a
    // dash, or a lone "-", gives '\0' and ends up unrecognised.
    const char option = argument.size() >= 2 && argument[0] == '-' ? argument[1] : '\0';
    if (std::string_view("srpnm").find(option) != std::string_view::npos && option != '\0') {
      // A switch straight after a rejected value is itself reported as unrecognised: "-l 5 -s"
      // stops at "-s", while "-l 5 -l 60 -s" goes through because the second "-l" clears the mark.
      if (errorMark) {
        outcome.unrecognised = argument;
        return outcome;
      }
      if (option == 's') model.singleStrand = 'Y';
      if (option == 'r') model.relocateStart = 'Y';
      if (option == 'p') model.outAaSequence = 'Y';
      if (option == 'n') model.outNaSequence = 'Y';
      if (option == 'm') {
        model.mycoplasmaSign = 'Y';
        model.stopType = 2;
      }
      errorMark = false;
      continue;
    }
    if (std::string_view("leit").find(option) == std::string_view::npos || option == '\0') {
      outcome.unrecognised = argument;
      return outcome;
    }
    // The value may be attached, as in "-l30", or be the next argument, as in "-l 30".
    std::string_view value = std::string_view(argument).substr(2);
    if (value.empty()) {
      // Nothing follows the option, so the message ends with the bare option, such as "-l", and
      // parsing stops with -1.
      if (index + 1 == arguments.size()) {
        const char* missing = option == 'l'   ? "ERROR: Bad minimum long orf length "
                              : option == 'e' ? "ERROR: maximum squared Euclid distance "
                              : option == 'i' ? "ERROR: Bad start codon type "
                                              : "ERROR: Error seed sequence file ";
        outcome.lines.push_back(missing + argument);
        outcome.result = -1;
        return outcome;
      }
      // The next argument is consumed whatever it looks like: in "-l -s" the "-s" is read as a
      // length of 0 and never acts as a switch.
      value = arguments[++index];
    }
    // strtoul and strtod need a terminated string, which a view does not promise.
    const std::string text(value);
    if (option == 'l') {
      const std::uint32_t length = Unsigned32(text);
      // The mark is overwritten, not accumulated, so each value option forgets the verdict on the
      // one before.
      errorMark = !(length >= 30 && length <= 10000);
      if (errorMark) {
        outcome.lines.push_back(
            "Note:  Please define the minimum orf length between 30 and 10000 bp.");
      } else {
        model.geneMinLen = length;
      }
    } else if (option == 'i') {
      const std::uint32_t type = Unsigned32(text);
      errorMark = !(type >= 1 && type <= 3);
      if (errorMark) {
        outcome.lines.push_back("Note:  Please select the start type as 1, 2, or 3.");
      } else {
        model.startType = static_cast<std::int32_t>(type);
      }
    } else if (option == 'e') {
      const double distance = std::strtod(text.c_str(), nullptr);
      // Written as a negated range so that "nan", which strtod accepts, is rejected: both
      // comparisons are false for it.
      errorMark = !(distance >= 3.0 && distance <= 10.0);
      if (errorMark) {
        outcome.lines.push_back(
            "Note: Please define the maximum squared Euclid distance in [3.0 : 10.0].");
      } else {
        model.maximumED = distance;
      }
    } else {
      model.seedYesNot = 'Y';
      model.seedFile = value;  // compared by its text only
      errorMark = false;
    }
  }
  // Only the last value option decides: "-l 5 -e 4" prints one note yet gives 0, whereas "-e 4 -l
  // 5" gives -1.
  outcome.result = errorMark ? -1 : 0;
  return outcome;
}

void CheckAgainstModel(const OutcomeType& expected, int result,
                       const std::optional<std::string>& unrecognised,
                       const std::vector<std::string>& lines) {
  Require(unrecognised == expected.unrecognised, "the same argument is unrecognised");
  // After a throw, result still holds its initial 0 and says nothing, so it is compared only on a
  // normal return.
  if (!unrecognised) Require(result == expected.result, "the error mark is the model's");
  Require(lines == expected.lines, "the console lines are the model's");
  const RunSettingsType& model = expected.settings;
  Require(settings.geneMinLen == model.geneMinLen, "geneMinLen is the model's");
  Require(settings.maximumED == model.maximumED, "maximumED is the model's");
  Require(settings.startType == model.startType, "startType is the model's");
  Require(settings.stopType == model.stopType, "stopType is the model's");
  Require(settings.seedFile == model.seedFile, "seedFile is the model's");
  Require(settings.seedYesNot == model.seedYesNot, "seedYesNot is the model's");
  Require(settings.singleStrand == model.singleStrand, "singleStrand is the model's");
  Require(settings.mycoplasmaSign == model.mycoplasmaSign, "mycoplasmaSign is the model's");
  Require(settings.relocateStart == model.relocateStart, "relocateStart is the model's");
  Require(settings.outNaSequence == model.outNaSequence, "outNaSequence is the model's");
  Require(settings.outAaSequence == model.outAaSequence, "outAaSequence is the model's");
}

// A final line feed adds no empty line, but blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

}  // namespace halvex

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvex::fuzz_support::SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvex;
  using fuzz_support::Require;
  std::vector<std::string> arguments = {"halvex", "g.fna", "out.gff3"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Every NUL ends an argument; so "\0\0" gives two empty ones.
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\0', from);
    if (end == std::string_view::npos) end = text.size();
    arguments.emplace_back(text.substr(from, end - from));
    // Without a further NUL this passes the end and stops the loop.
    from = end + 1;
  }
  std::vector<char*> argv;
  // Pointers are taken only once the list is complete, because growth could move the strings.
  // IsArgumentTail later relies on these same buffers.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  std::ostringstream console;
  // Captures the console lines for comparison with the model.
  std::streambuf* const discard = std::cout.rdbuf(console.rdbuf());
  int result = 0;
  std::optional<std::string> unrecognised;
  try {
    // The model knows the classic options; the long ones and -q have their own unit tests.
    result = check_options(argc, argv.data(), false);
    Require(result == 0 || result == -1, "check_options returns 0 or -1");
  } catch (const FatalError& e) {
    const std::string_view what = e.what();
    constexpr std::string_view prefix = "Unrecognized option ";
    Require(what.starts_with(prefix), "only an unrecognised option throws");
    // Copied because the view into the exception's text ends with the handler.
    unrecognised = std::string(what.substr(prefix.size()));
  }
  // Restored on both paths before console is destroyed, or std::cout would keep a dangling buffer.
  std::cout.rdbuf(discard);
  CheckAgainstModel(ModelOf(arguments), result, unrecognised, Lines(console.str()));
  CheckSettings(arguments);
  return 0;
}
