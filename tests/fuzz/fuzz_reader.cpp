// Reads arbitrary bytes as a genome file and as a seed file, and holds both passes to a plain
// line-by-line model of the text rules. A FatalError the model foresees is a normal outcome.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "fuzz_support.h"
#include "run/fatal.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

using fuzz_support::Require;

constexpr std::string_view whiteSpace = " \t\r\v\f";
constexpr std::string_view storedBases = "acgtbdhkmnrsvwy";
constexpr std::string_view nonStandardLetters = "efijlopquxz";
constexpr std::size_t maxReplacements = 10000;

constexpr std::string_view duplicatePrefix =
    "\nERROR!!! The genome file holds two sequence records named '";
constexpr std::string_view tooManyNote =
    "!!! Note: there are two many non-standard DNA bases in the analyzed genome.";

struct ModelRecordType {
  std::string identifier;  // as made from its header text; empty when there is none
  std::uint32_t firstBase = 0;
};

// What the reader should make of a text (of a gzip file, once inflated).
struct TextModelType {
  std::string bases;  // as stored: lower case, non-standard letters as 'n'
  std::optional<std::string> topIdentifier;
  std::vector<ModelRecordType> records;
  std::size_t replacements = 0;
  std::uint64_t g = 0;
  std::uint64_t c = 0;
};

// The text of a gzip file as its members inflate one after another; nothing when the stream is
// damaged, truncated or followed by bytes that begin no member.
std::optional<std::string> Inflated(std::string_view compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<const Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string text;
  std::string block(1 << 16, '\0');
  bool memberEnded = false;
  for (;;) {
    if (memberEnded) {
      if (stream.avail_in == 0) break;
      inflateReset(&stream);
      memberEnded = false;
    }
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    const int result = inflate(&stream, Z_NO_FLUSH);
    text.append(block.data(), block.size() - stream.avail_out);
    if (result == Z_STREAM_END) {
      memberEnded = true;
    } else if (result != Z_OK) {
      break;  // damaged, or input ran out inside a member
    }
  }
  inflateEnd(&stream);
  if (!memberEnded) return std::nullopt;
  return text;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The text after '>' up to the line's end; the CR of a CR LF end is no part of it.
std::string IdentifierOf(std::string_view text, bool endedByLineFeed) {
  const std::size_t blank = text.find(' ');
  if (blank != std::string_view::npos) return std::string(text.substr(0, blank));
  if (endedByLineFeed && text.ends_with('\r')) text.remove_suffix(1);
  return std::string(text);
}

TextModelType ModelOf(std::string_view text) {
  TextModelType model;
  model.records.push_back({});
  bool headerPosition = true;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t lineEnd = text.find('\n', from);
    const bool endedByLineFeed = lineEnd != std::string_view::npos;
    if (!endedByLineFeed) lineEnd = text.size();
    const std::string_view line = text.substr(from, lineEnd - from);
    from = endedByLineFeed ? lineEnd + 1 : lineEnd;

    const std::size_t first = line.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos) continue;
    if (line[first] == '>') {
      std::string identifier = IdentifierOf(line.substr(first + 1), endedByLineFeed);
      if (headerPosition) {
        model.topIdentifier = identifier;
      } else {
        model.records.push_back({.identifier = std::move(identifier),
                                 .firstBase = static_cast<std::uint32_t>(model.bases.size())});
      }
      continue;
    }
    headerPosition = false;
    for (const char c : line.substr(first)) {
      if (!IsLetter(c)) continue;
      const char lower = static_cast<char>(c | 0x20);
      if (nonStandardLetters.find(lower) != std::string_view::npos) {
        ++model.replacements;
        model.bases += 'n';
      } else {
        model.g += lower == 'g';
        model.c += lower == 'c';
        model.bases += lower;
      }
    }
  }
  model.records.front().identifier = model.topIdentifier.value_or("");
  return model;
}

// The record names the genome read must give, fallbacks applied; the file is "g.fna".
std::vector<std::string> ExpectedNames(const TextModelType& model) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < model.records.size(); ++i) {
    const std::string& identifier = model.records[i].identifier;
    if (!identifier.empty()) {
      names.push_back(identifier);
    } else {
      names.push_back(model.records.size() == 1 ? "g" : "g_" + std::to_string(i + 1));
    }
  }
  return names;
}

bool HasDuplicates(const std::vector<std::string>& names) {
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) return true;
  }
  return false;
}

void CheckRecordTable(const std::vector<RecordType>& records, std::size_t genomeLength) {
  Require(!records.empty(), "a genome has at least one record");
  std::uint64_t next = 0;
  std::unordered_set<std::string> names;
  for (const RecordType& record : records) {
    Require(record.firstBase == next, "records cover the genome without gaps");
    next += record.length;
    Require(!record.identifier.empty(), "record names are never empty");
    Require(names.insert(record.identifier).second, "record names are unique");
  }
  Require(next == genomeLength, "records end where the genome ends");
}

void CheckStrands(const std::string& watson) {
  for (const char base : watson) {
    Require(storedBases.find(base) != std::string_view::npos, "stored bases are lower-case codes");
  }
  std::string crick = CrickStrand(watson);
  Require(crick.size() == watson.size(), "the Crick strand is as long as the Watson strand");
  for (std::size_t i = 0; i < crick.size(); ++i) {
    Require(crick[i] == Complement(watson[watson.size() - 1 - i]),
            "the Crick strand is the reverse complement");
  }
  Require(CrickStrand(crick) == watson, "the complement of a stored code is an involution");
  std::string normalWatson = watson;
  NormaliseStrand(normalWatson);
  NormaliseStrand(crick);
  for (const std::string* strand : {&normalWatson, &crick}) {
    for (const char base : *strand) {
      Require(base == 'a' || base == 'c' || base == 'g' || base == 't',
              "normalised strands hold only a, c, g and t");
    }
  }
}

void CheckGcFraction(double gc, const TextModelType& model) {
  const double expected = model.bases.empty()
                              ? 0.0
                              : (static_cast<double>(model.g) + static_cast<double>(model.c)) /
                                    static_cast<double>(model.bases.size());
  Require(gc == expected, "the GC fraction counts g and c over every stored base");
}

struct GenomeReadType {
  bool counted = false;
  std::optional<std::string> bases;  // when the reading pass came through
};

// The genome read: the count, the bases and the record table. model is null for a damaged
// gzip file.
GenomeReadType ReadAsGenome(const std::string& path, const TextModelType* model) {
  std::uint32_t length = 0;
  try {
    length = CheckSeqLen(path, 1);
  } catch (const FatalError& e) {
    Require(model == nullptr && std::string_view(e.what()) ==
                                    "\nERROR!!! The file '" + path + "' is not a valid gzip file.",
            "the counting pass fails only on a damaged gzip file");
    return {};
  }
  Require(model != nullptr, "a damaged gzip file is rejected by the counting pass");
  Require(length == model->bases.size(), "the count is the number of letters");

  std::string watson(length, '\0');
  std::vector<RecordType> records;
  const std::vector<std::string> names = ExpectedNames(*model);
  const bool tooMany = model->replacements > maxReplacements;
  try {
    const double gc = ReadSeq(path, watson, &records, genomeFileMode);
    Require(!tooMany, "too many replacements end the run");
    Require(!HasDuplicates(names), "two records of one name end the run");
    Require(watson == model->bases, "the bases are stored as the model stores them");
    Require(records.size() == names.size(), "every later header line begins a record");
    for (std::size_t i = 0; i < records.size(); ++i) {
      Require(records[i].identifier == names[i], "a record is named by its header text");
      Require(records[i].firstBase == model->records[i].firstBase,
              "a record begins at the base after its header line");
    }
    CheckGcFraction(gc, *model);
  } catch (const FatalError& e) {
    const std::string_view what = e.what();
    Require(
        tooMany ? what == tooManyNote : what.starts_with(duplicatePrefix) && HasDuplicates(names),
        "the reading pass fails only where the model does");
    return {.counted = true};
  }
  CheckRecordTable(records, watson.size());
  CheckStrands(watson);
  return {.counted = true, .bases = std::move(watson)};
}

// The seed read of the same file: joined records, no record table, the same bases.
void ReadAsSeed(const std::string& path, const TextModelType* model, const GenomeReadType& genome) {
  std::uint32_t length = 0;
  try {
    length = CheckSeqLen(path, 2);
  } catch (const FatalError&) {
    Require(!genome.counted, "a file that the genome read counted counts again");
    return;
  }
  Require(genome.counted && model != nullptr,
          "a file that the genome read could not count fails again");
  Require(length == model->bases.size(), "both modes count alike");
  std::string seed(length, '\0');
  const bool tooMany = model->replacements > maxReplacements;
  try {
    const double gc = ReadSeq(path, seed, nullptr, seedFileMode);
    Require(!tooMany, "too many replacements end the seed read");
    Require(seed == model->bases, "the seed read stores the model's bases");
    CheckGcFraction(gc, *model);
  } catch (const FatalError& e) {
    Require(tooMany && std::string_view(e.what()) == tooManyNote,
            "the seed read fails only on too many replacements");
    return;
  }
  if (genome.bases) Require(seed == *genome.bases, "the seed read stores the genome read's bases");
}

}  // namespace

}  // namespace halvex

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvex::fuzz_support::SilenceConsole();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvex;
  const std::string path = (fuzz_support::ScratchDirectory() / "g.fna").string();
  fuzz_support::WriteBytes(path, data, size);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool looksLikeGzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  // A damaged gzip file has no text to model: only its rejection is checked.
  std::optional<TextModelType> model;
  if (!looksLikeGzip) {
    model = ModelOf(bytes);
  } else if (const std::optional<std::string> text = Inflated(bytes)) {
    model = ModelOf(*text);
  }
  const TextModelType* const expected = model ? &*model : nullptr;
  ReadAsSeed(path, expected, ReadAsGenome(path, expected));
  return 0;
}
