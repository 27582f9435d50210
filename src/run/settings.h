#pragma once

#include <cstdint>
#include <string_view>

#include "output/gene_position.h"

namespace halvex {

// The run settings: defaults at process start, written only by check_options.
struct RunSettingsType {
  std::uint32_t geneMinLen = 90;    // minimum ORF length in bp
  double maximumED = 6.9;           // maximum squared Euclidean distance of the Z index
  std::int32_t startType = 1;       // start codons in use: 1 ATG; 2 and GTG; 3 and TTG
  std::int32_t stopType = 3;        // stop codons in use: 3 TAA, TAG, TGA; 2 without TGA
  std::string_view seedFile = " ";  // refers to the option's value text in argv
  char seedYesNot = 'N';
  char singleStrand = 'N';
  char mycoplasmaSign = 'N';
  char relocateStart = 'N';
  char outNaSequence = 'N';
  char outAaSequence = 'N';
  // Extensions of the local flavour.
  bool ids = false;           // --ids, and implied by --faa and --ffn
  std::string_view faaPath;   // --faa: empty when not given
  std::string_view ffnPath;   // --ffn
  bool quiet = false;         // -q, --quiet
  bool eachRecord = false;    // --each-record
  std::uint32_t threads = 1;  // --threads, 1..1024
  bool threadsGiven = false;
  std::string_view summaryPath;    // --summary
  std::string_view mapPath;        // --map
  bool accurate = false;           // --accurate
  std::uint32_t geneticCode = 11;  // --code (4 also with -m): 11, 4, 15 or 25
  bool codeGiven = false;
  bool meta = false;                // --meta
  bool closed = false;              // --closed
  std::string_view modelPath;       // --model
  std::string_view trainModelPath;  // --train-model
  // -l, -e and -i given (whatever their values), for the options --meta refuses.
  bool lengthGiven = false;
  bool distanceGiven = false;
  bool startsGiven = false;
};

extern RunSettingsType settings;

// Parses the options from argv[3] on into settings, from the defaults. Returns 0 to go on, -1
// when the last option handled left its error mark set. An unrecognised argument throws
// FatalError. The long options and -q exist only with extensions (the local flavour).
int check_options(int argc, char* argv[], bool extensions = true);

// The settings lines of the GFF3 header block and the web table.
HeaderSettingsType HeaderSettings(const RunSettingsType& run);

// The usage text, for too few paths (and for -h).
void PrintUsage(std::string_view programName);

// The lines -h adds in the local flavour: the extensions and the input formats.
void PrintExtensions();

// The banner line of the mode, then the title.
void PrintBanner(std::string_view mode);

}  // namespace halvex
