// Whole runs on small arbitrary genomes: the first byte picks the options, the rest is the
// genome file. A run ends with 0 or -1; a finished run's GFF3 lines must describe real genes.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "output/gene_position.h"
#include "run/driver.h"
#include "run/settings.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

using fuzz_support::Require;

constexpr std::string_view genomePath = "g.fna";
constexpr std::string_view outputPath = "out.gff3";

// Small genomes hold few long ORFs, so most sets lower the minimum length.
const std::vector<std::vector<std::string>> optionSets = {
    {},
    {"-n", "-p"},
    {"-s", "-r", "-n", "-p"},
    {"-m", "-i", "3", "-l", "30"},
    {"-l", "30", "-i", "2", "-r", "-n", "-p"},
    {"-l", "30", "-t", "g.fna", "-e", "3.5"},
    {"-s", "-m", "-l", "60", "-e", "10", "-i", "2", "-r"},
    {"-l30", "-e9.99", "-i3", "-r", "-t", "g.fna"},
};

// The run names its files relative to the working directory, so it runs in the scratch one;
// libFuzzer names the corpus and its artifacts relative to where it started, so that is
// restored after each input. A crash inside a run leaves its artifact in the scratch directory
// unless -artifact_prefix is an absolute path.
class InScratchDirectory {
 public:
  InScratchDirectory() {
    static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    home_ = home;
    Require(home_ >= 0 && chdir(fuzz_support::ScratchDirectory().c_str()) == 0,
            "the scratch directory becomes the working directory");
  }
  ~InScratchDirectory() { Require(fchdir(home_) == 0, "the first working directory returns"); }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  int home_ = -1;
};

std::string Complemented(std::string_view bases) {
  std::string crick = CrickStrand(bases);
  NormaliseStrand(crick);
  return crick;
}

bool OneOf(std::string_view codon, std::string_view set, std::int32_t inUse) {
  for (std::int32_t i = 0; i < inUse; ++i) {
    if (codon == set.substr(static_cast<std::size_t>(3 * i), 3)) return true;
  }
  return false;
}

// The genome as the run read it, with the settings that the run parsed still in force.
void CheckGeneLines() {
  const std::string path(genomePath);
  const std::uint32_t length = CheckSeqLen(path, genomeFileMode);
  std::string watson(length, '\0');
  std::vector<RecordType> records;
  ReadSeq(path, watson, &records, genomeFileMode);
  const std::string crick = Complemented(watson);
  NormaliseStrand(watson);

  std::ifstream in{std::string(outputPath), std::ios::binary};
  Require(in.is_open(), "a finished run leaves its GFF3 file");
  std::string line;
  Require(std::getline(in, line) && line == "##gff-version 3", "the GFF3 file has its header");
  const bool relocated = settings.relocateStart == 'Y';
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    Require(columns.size() == 9, "a feature line has nine columns");
    const RecordType* record = nullptr;
    for (const RecordType& candidate : records) {
      if (EscapeSeqId(candidate.identifier) == columns[0]) record = &candidate;
    }
    Require(record != nullptr, "column 1 names a record");
    Require(columns[6] == "+" || columns[6] == "-", "column 7 is a strand");
    const unsigned long start = std::stoul(columns[3]);
    const unsigned long end = std::stoul(columns[4]);
    Require(start >= 1 && start < end && end <= record->length, "a gene lies inside its record");
    const std::size_t geneLength = end - start + 1;
    Require(geneLength % 3 == 0, "a gene is whole codons");
    if (!relocated) Require(geneLength >= settings.geneMinLen, "a gene is long enough");
    const std::size_t first = record->firstBase + start - 1;
    const std::string_view gene =
        columns[6] == "+"
            ? std::string_view(watson).substr(first, geneLength)
            : std::string_view(crick).substr(crick.size() - first - geneLength, geneLength);
    Require(OneOf(gene.substr(0, 3), "atggtgttg", settings.startType),
            "a gene begins with a start codon in use");
    Require(OneOf(gene.substr(geneLength - 3), "taatagtga", settings.stopType),
            "a gene ends with a stop codon in use");
    const std::size_t point = columns[5].find('.');
    Require(point != std::string::npos && columns[5].size() - point == 4 &&
                columns[5].find_first_not_of("-0123456789.") == std::string::npos,
            "the score is a number with three decimals");
  }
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
  if (size == 0) return 0;
  std::vector<std::string> arguments = {"halvex", std::string(genomePath), std::string(outputPath)};
  const std::vector<std::string>& options = optionSets[data[0] % optionSets.size()];
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const InScratchDirectory scratch;
  fuzz_support::WriteBytes(std::string(genomePath), data + 1, size - 1);
  std::filesystem::remove(std::string(outputPath));
  const int status = RunMain(static_cast<int>(arguments.size()), argv.data(), "Local");
  Require(status == 0 || status == exitFailure, "a run ends with 0 or -1");
  if (status == 0) CheckGeneLines();
  return 0;
}
