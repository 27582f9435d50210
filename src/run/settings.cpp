#include "run/settings.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/console.h"
#include "base/fatal.h"

namespace halvex {

RunSettingsType settings;

namespace {

// strtoul in base 10, saturated to 32 bits: "-5" wraps to a huge value and so is out of range.
std::uint32_t ReadUnsigned(const char* text) {
  const unsigned long value = std::strtoul(text, nullptr, 10);
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

[[noreturn]] void Unrecognised(const char* argument) {
  throw FatalError(std::string("Unrecognized option ") + argument);
}

// A long value option's value: the text after '=' or the next argument ("" when there is none).
std::string_view LongOptionValue(std::string_view name, std::string_view argument, int& index,
                                 int argc, char* argv[]) {
  if (argument.size() > name.size()) return argument.substr(name.size() + 1);
  if (index + 1 < argc) return argv[++index];
  return {};
}

// A long value option's path; none, or an empty one, ends the run.
std::string_view LongOptionPath(std::string_view name, std::string_view argument, int& index,
                                int argc, char* argv[]) {
  const std::string_view value = LongOptionValue(name, argument, index, argc, argv);
  if (value.empty()) {
    throw FatalError("\nERROR!!! The option " + std::string(name) + " needs a file path.");
  }
  return value;
}

// --threads' value: a whole number from 1 to 1024.
std::uint32_t ThreadCount(std::string_view argument, int& index, int argc, char* argv[]) {
  const std::string_view value = LongOptionValue("--threads", argument, index, argc, argv);
  // Leading zeros are part of a whole number: only its value is bounded.
  std::uint32_t count = 0;
  bool whole = !value.empty();
  for (const char digit : value) {
    whole = whole && digit >= '0' && digit <= '9' && count <= 1024;
    if (whole) count = count * 10 + static_cast<std::uint32_t>(digit - '0');
  }
  if (!whole || count < 1 || count > 1024) {
    throw FatalError("\nERROR!!! The option --threads needs a whole number from 1 to 1024.");
  }
  return count;
}

// --code's value: 11, 4, 15 or 25.
std::uint32_t CodeNumber(std::string_view argument, int& index, int argc, char* argv[]) {
  const std::string_view value = LongOptionValue("--code", argument, index, argc, argv);
  for (const std::uint32_t number : {11u, 4u, 15u, 25u}) {
    if (value == std::to_string(number)) return number;
  }
  throw FatalError("\nERROR!!! The option --code needs 11, 4, 15 or 25.");
}

// One long option; false when the argument is none of them.
bool LongOption(std::string_view argument, int& index, int argc, char* argv[], bool errorMark) {
  const auto is = [argument](std::string_view name) {
    return argument == name || (argument.starts_with(name) && argument[name.size()] == '=');
  };
  if (argument == "--ids" || argument == "--quiet" || argument == "--each-record" ||
      argument == "--accurate" || argument == "--meta" || argument == "--closed") {
    if (errorMark) Unrecognised(argument.data());
    if (argument == "--accurate") settings.accurate = true;
    if (argument == "--meta") settings.meta = true;
    if (argument == "--closed") settings.closed = true;
    if (argument == "--ids") settings.ids = true;
    if (argument == "--quiet") settings.quiet = true;
    if (argument == "--each-record") settings.eachRecord = true;
    return true;
  }
  if (is("--threads")) {
    settings.threads = ThreadCount(argument, index, argc, argv);
    settings.threadsGiven = true;
    return true;
  }
  if (is("--code")) {
    settings.geneticCode = CodeNumber(argument, index, argc, argv);
    settings.codeGiven = true;
    return true;
  }
  if (is("--map")) {
    settings.mapPath = LongOptionPath("--map", argument, index, argc, argv);
    return true;
  }
  if (is("--model")) {
    settings.modelPath = LongOptionPath("--model", argument, index, argc, argv);
    return true;
  }
  if (is("--train-model")) {
    settings.trainModelPath = LongOptionPath("--train-model", argument, index, argc, argv);
    return true;
  }
  if (is("--summary")) {
    settings.summaryPath = LongOptionPath("--summary", argument, index, argc, argv);
    return true;
  }
  if (is("--faa")) {
    settings.faaPath = LongOptionPath("--faa", argument, index, argc, argv);
    settings.ids = true;
    return true;
  }
  if (is("--ffn")) {
    settings.ffnPath = LongOptionPath("--ffn", argument, index, argc, argv);
    settings.ids = true;
    return true;
  }
  return false;
}

// Sets a flag: -s, -r, -p, -n, -m, and -q with the extensions; false when the argument is none
// of them.
bool ShortFlag(const char* argument, bool extensions, bool errorMark) {
  const char option = argument[1];
  switch (option) {
    case 's':
    case 'r':
    case 'p':
    case 'n':
    case 'm':
      break;
    case 'q':
      if (extensions) break;
      return false;
    default:
      return false;
  }
  // A flag after a rejected value is not taken: the run ends here.
  if (errorMark) Unrecognised(argument);
  if (option == 's') settings.singleStrand = 'Y';
  if (option == 'r') settings.relocateStart = 'Y';
  if (option == 'p') settings.outAaSequence = 'Y';
  if (option == 'n') settings.outNaSequence = 'Y';
  if (option == 'm') {
    settings.mycoplasmaSign = 'Y';
    settings.stopType = 2;
  }
  if (option == 'q') settings.quiet = true;
  return true;
}

// The options that take a value: -l, -e, -i and -t.
bool IsValueOption(char option) {
  return option == 'l' || option == 'e' || option == 'i' || option == 't';
}

// The value of a value option: the rest of its argument, or else the next argument, taken
// whatever it holds, a leading '-' too. nullptr when there is none, its message printed.
const char* ShortOptionValue(const char* argument, int& index, int argc, char* argv[]) {
  if (argument[2] != '\0') return argument + 2;
  if (index + 1 < argc) return argv[++index];
  const char option = argument[1];
  const char* missing = option == 'l'   ? "ERROR: Bad minimum long orf length "
                        : option == 'e' ? "ERROR: maximum squared Euclid distance "
                        : option == 'i' ? "ERROR: Bad start codon type "
                                        : "ERROR: Error seed sequence file ";
  PrintLine(missing, argument);
  return nullptr;
}

// Takes the value of a value option into settings, or prints the note on a value out of range;
// true when it was rejected. The seed file's path is taken as it stands.
bool ValueRejected(char option, const char* value) {
  settings.lengthGiven = settings.lengthGiven || option == 'l';
  settings.distanceGiven = settings.distanceGiven || option == 'e';
  settings.startsGiven = settings.startsGiven || option == 'i';
  if (option == 'l') {
    const std::uint32_t length = ReadUnsigned(value);
    if (length < 30 || length > 10000) {
      PrintLine("Note:  Please define the minimum orf length between 30 and 10000 bp.");
      return true;
    }
    settings.geneMinLen = length;
  } else if (option == 'i') {
    const std::uint32_t type = ReadUnsigned(value);
    if (type < 1 || type > 3) {
      PrintLine("Note:  Please select the start type as 1, 2, or 3.");
      return true;
    }
    settings.startType = static_cast<std::int32_t>(type);
  } else if (option == 'e') {
    const double distance = std::strtod(value, nullptr);
    // Written so that a NaN fails too.
    if (!(distance >= 3.0 && distance <= 10.0)) {
      PrintLine("Note: Please define the maximum squared Euclid distance in [3.0 : 10.0].");
      return true;
    }
    settings.maximumED = distance;
  } else {
    settings.seedYesNot = 'Y';
    settings.seedFile = value;
  }
  return false;
}

}  // namespace

int check_options(int argc, char* argv[], bool extensions) {
  // Every command line starts from the defaults, also when one process reads several.
  settings = {};
  bool errorMark = false;
  for (int index = 3; index < argc; ++index) {
    const char* argument = argv[index];
    if (argument[0] != '-' || argument[1] == '\0') Unrecognised(argument);
    if (extensions && argument[1] == '-') {
      if (!LongOption(argument, index, argc, argv, errorMark)) Unrecognised(argument);
      errorMark = false;
    } else if (ShortFlag(argument, extensions, errorMark)) {
      errorMark = false;
    } else if (IsValueOption(argument[1])) {
      const char* value = ShortOptionValue(argument, index, argc, argv);
      if (value == nullptr) return -1;
      errorMark = ValueRejected(argument[1], value);
    } else {
      Unrecognised(argument);
    }
  }
  if (errorMark) return -1;
  // --code 4 is -m exactly; any other code given beside -m contradicts it.
  if (settings.codeGiven && settings.mycoplasmaSign == 'Y' && settings.geneticCode != 4) {
    throw FatalError("\nERROR!!! -m and --code disagree.");
  }
  if (settings.mycoplasmaSign == 'Y' || settings.geneticCode == 4) {
    settings.mycoplasmaSign = 'Y';
    settings.stopType = 2;
    settings.geneticCode = 4;
  }
  // The contig mode names every gene: the partial attribute needs an ID before it.
  if (settings.meta) settings.ids = true;
  return 0;
}

HeaderSettingsType HeaderSettings(const RunSettingsType& run) {
  return {.geneMinLen = run.geneMinLen,
          .maximumED = run.maximumED,
          .singleStrand = run.singleStrand == 'Y',
          .startType = run.startType,
          .mycoplasma = run.mycoplasmaSign == 'Y',
          .geneticCode = run.geneticCode,
          .relocated = run.relocateStart == 'Y',
          .seedProvided = run.seedYesNot == 'Y',
          .accurate = run.accurate && !run.meta,
          .meta = run.meta,
          .partial = run.meta && !run.closed,
          .codeGiven = run.codeGiven || run.mycoplasmaSign == 'Y'};
}

void PrintUsage(std::string_view programName) {
  PrintLine();
  PrintLine("USAGE: ", programName, " <genome-file> <output-file> [options] ");
  PrintLine("  Options are: ");
  PrintLine("    -s     For single-stranded DNA/RNA.");
  PrintLine("    -m     For mycoplasma genomes, consider the triplet TGA encodes Trptomphan.");
  PrintLine("    -l n   Set minimum gene length to n bp(Default is 90).");
  PrintLine("    -e ed  Set maximum squared Euclid distance to ed, the value should");
  PrintLine("           stand in the range [3.00, 10.00] (Default is 6.90).");
  PrintLine("    -i it  Select start codon type to it: 1 for ATG, 2 for ATG and GTG,");
  PrintLine("           3 for ATG, GTG and TTG.");
  PrintLine("    -t sf  Provide seed sequence used to training the descriminant");
  PrintLine("           coifficients. Assign the file name to sf.");
  PrintLine("    -r     Relocate the start sites for predicted genes using the Z curve");
  PrintLine("           method (not fully tested and not recommended). ");
  PrintLine("    -n     Output nucleotide acid sequences of predicted genes in FASTA format.");
  PrintLine("    -p     Translate predicted genes into protein primary sequence.");
}

void PrintExtensions() {
  PrintLine("Extensions:");
  PrintLine("  --accurate      trained discriminant, start model and best gene set");
  PrintLine("  --meta          contig sets: pretrained models and partial genes");
  PrintLine("  --closed        with --meta: no gene runs off a sequence's edge");
  PrintLine("  --code N        genetic code: 11 (default), 4, 15 or 25");
  PrintLine("  --model PATH    models for --meta instead of the built-in panel");
  PrintLine("  --train-model PATH  write the models that --accurate learned");
  PrintLine("  --ids           GFF3 with ID attributes and sequence-region lines");
  PrintLine("  --faa PATH      protein FASTA of the genes (implies --ids)");
  PrintLine("  --ffn PATH      nucleotide FASTA of the genes (implies --ids)");
  PrintLine("  --each-record   every sequence record is a genome of its own");
  PrintLine("  --threads N     records analysed at once (default 1)");
  PrintLine("  --summary PATH  a table of the records: length, GC, ORFs, genes, note");
  PrintLine("  --map PATH      a picture of the genes and the Z-curve (SVG)");
  PrintLine("  -q, --quiet     print nothing unless the run fails");
  PrintLine("The genome may be FASTA, GenBank or EMBL, plain or gzip, bzip2, xz or zstd");
  PrintLine("compressed; '-' reads standard input. A result path '-' writes standard output.");
}

namespace {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

void PrintBanner(std::string_view mode) {
  if (UpperCase(mode.substr(0, 5)) == "LOCAL") {
    PrintLine("\n\n         WELCOME TO HALVORNE 1.0 SYSTEM! (LOCAL VERSION)");
  } else if (UpperCase(mode) == "WEB") {
    PrintLine("\n\n          WELCOME TO HALVORNE 1.0 SYSTEM! (WEB VERSION)");
  }
  PrintLine("   PREDICTION OF PROTEIN CODING GENES IN VIRAL AND PHAGE GENOMES.\n");
}

}  // namespace halvex
