// Reads arbitrary bytes as a genome file and as a seed file, and holds both passes to a plain
// line-by-line model of the text rules (GenBank and EMBL records included, after decompression
// of the whole file at once). A FatalError the model foresees is a normal outcome. The decoded
// text is read again as zstd frames, which must change nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#define ZLIB_CONST
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include "base/fatal.h"
#include "fuzz_support.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/strand.h"

namespace halvex {

namespace {

using fuzz_support::Require;

constexpr std::string_view whiteSpace = " \t\r\v\f";
constexpr std::string_view storedBases = "acgtbdhkmnrsvwy";
constexpr std::string_view nonStandardLetters = "efijlopqxz";  // u is read as t
constexpr std::size_t maxReplacements = 10000;

constexpr std::string_view duplicatePrefix =
    "\nERROR!!! The genome file holds two sequence records named '";
constexpr std::string_view tooManyNote =
    "!!! Note: there are two many non-standard DNA bases in the analyzed genome.";

struct ModelRecordType {
  std::string identifier;  // as made from its header text; empty when there is none
  std::uint32_t firstBase = 0;
};

// What the reader should make of a text (of a compressed file, once decompressed).
struct TextModelType {
  std::string bases;  // as stored: lower case, u as 't', other non-standard letters as 'n'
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

// The other formats, decoded from the whole file at once; nothing when it is not valid.
std::optional<std::string> Bunzipped(std::string_view compressed) {
  std::string text;
  std::string block(1 << 16, '\0');
  while (!compressed.empty()) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return std::nullopt;
    stream.next_in = const_cast<char*>(compressed.data());
    stream.avail_in = static_cast<unsigned int>(compressed.size());
    int result = BZ_OK;
    while (result == BZ_OK) {
      stream.next_out = block.data();
      stream.avail_out = static_cast<unsigned int>(block.size());
      result = BZ2_bzDecompress(&stream);
      text.append(block.data(), block.size() - stream.avail_out);
      if (result == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    compressed.remove_prefix(compressed.size() - stream.avail_in);
    BZ2_bzDecompressEnd(&stream);
    if (result != BZ_STREAM_END) return std::nullopt;
  }
  return text;
}

std::optional<std::string> Unxzed(std::string_view compressed, bool& tooLarge) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, std::uint64_t{1} << 30, LZMA_CONCATENATED) != LZMA_OK) {
    return std::nullopt;
  }
  stream.next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  stream.avail_in = compressed.size();
  std::string text;
  std::string block(1 << 16, '\0');
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    stream.next_out = reinterpret_cast<std::uint8_t*>(block.data());
    stream.avail_out = block.size();
    result = lzma_code(&stream, LZMA_FINISH);
    text.append(block.data(), block.size() - stream.avail_out);
  }
  lzma_end(&stream);
  tooLarge = result == LZMA_MEMLIMIT_ERROR;
  if (result != LZMA_STREAM_END) return std::nullopt;
  return text;
}

std::optional<std::string> Unzstded(std::string_view compressed, bool& tooLarge) {
  ZSTD_DStream* stream = ZSTD_createDStream();
  ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
  std::string text;
  std::string block(1 << 16, '\0');
  std::size_t result = 1;
  while (in.pos < in.size) {
    ZSTD_outBuffer out{block.data(), block.size(), 0};
    result = ZSTD_decompressStream(stream, &out, &in);
    text.append(block.data(), out.pos);
    if (ZSTD_isError(result)) break;
  }
  ZSTD_freeDStream(stream);
  tooLarge =
      ZSTD_isError(result) && ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge;
  if (result != 0) return std::nullopt;
  return text;
}

// The line of lines at or after from that begins with prefix; npos when there is none.
std::size_t LineBeginning(const std::vector<std::string_view>& lines, std::size_t from,
                          std::string_view prefix) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (lines[i].starts_with(prefix)) return i;
  }
  return std::string_view::npos;
}

// Whether the lines are GenBank ("LOCUS", "LOCUS ", "ORIGIN") or EMBL ("ID   ", "ID   ",
// "SQ   "): the first line that is not blank begins with the first keyword, or a line beginning
// with the second comes before every line beginning with '>' and one beginning with the third
// follows it. Where both kinds' rules hold, the one met on the earlier line decides.
enum class ModelKindType { fasta, genBank, embl };
ModelKindType KindOf(const std::vector<std::string_view>& lines) {
  std::size_t first = 0;
  while (first < lines.size() &&
         lines[first].find_first_not_of(" \t\r\n") == std::string_view::npos) {
    ++first;
  }
  if (first == lines.size()) return ModelKindType::fasta;
  if (lines[first].starts_with("LOCUS")) return ModelKindType::genBank;
  if (lines[first].starts_with("ID   ")) return ModelKindType::embl;
  const std::size_t greater = LineBeginning(lines, 0, ">");
  // The line on which the rule is met.
  const auto metAt = [&](std::string_view start, std::string_view sequence) {
    const std::size_t at = LineBeginning(lines, 0, start);
    if (at == std::string_view::npos || (greater != std::string_view::npos && greater < at)) {
      return std::string_view::npos;
    }
    return LineBeginning(lines, at + 1, sequence);
  };
  const std::size_t genBank = metAt("LOCUS ", "ORIGIN");
  const std::size_t embl = metAt("ID   ", "SQ   ");
  if (genBank == std::string_view::npos && embl == std::string_view::npos) {
    return ModelKindType::fasta;
  }
  return genBank < embl ? ModelKindType::genBank : ModelKindType::embl;
}

// What the reader sees of a GenBank or EMBL text: a plain transcription of the record rules,
// holding the whole text.
std::string FastaOf(std::string_view text) {
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  std::vector<std::string_view> lines;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string_view::npos ? end : end + 1 - from));
    from = end == std::string_view::npos ? text.size() : end + 1;
  }
  const ModelKindType kind = KindOf(lines);
  if (kind == ModelKindType::fasta) return std::string(text);
  const bool genBank = kind == ModelKindType::genBank;
  const std::string_view recordStart = genBank ? "LOCUS" : "ID   ";
  const std::string_view white = " \t\r\v\f\n";
  auto firstWord = [&white](std::string_view rest) {
    const std::size_t begin = rest.find_first_not_of(white);
    if (begin == std::string_view::npos) return std::string();
    rest.remove_prefix(begin);
    return std::string(rest.substr(0, rest.find_first_of(white)));
  };
  std::string fasta;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].starts_with(recordStart)) {
      ++i;
      continue;
    }
    std::string name, version, accession;
    if (genBank) {
      name = firstWord(lines[i].substr(5));
    } else {
      std::string_view rest = lines[i].substr(2);
      name = firstWord(rest);
      name = name.substr(0, name.find(';'));
      while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        std::string_view field = rest.substr(0, semicolon);
        rest = semicolon == std::string_view::npos ? "" : rest.substr(semicolon + 1);
        const std::size_t begin = field.find_first_not_of(white);
        if (begin == std::string_view::npos) continue;
        field = field.substr(begin, field.find_last_not_of(white) + 1 - begin);
        if (field.size() < 3 || !field.starts_with("SV") ||
            white.find(field[2]) == std::string_view::npos) {
          continue;
        }
        const std::string number = firstWord(field.substr(2));
        if (!number.empty() &&
            number.size() == field.substr(2).find_last_not_of(white) + 1 -
                                 field.substr(2).find_first_not_of(white) &&
            number.find_first_not_of("0123456789") == std::string::npos) {
          name += "." + number;
          break;
        }
      }
    }
    ++i;
    bool sequence = false;
    std::string sequenceLines;
    for (; i < lines.size() && !lines[i].starts_with(recordStart); ++i) {
      const std::string_view line = lines[i];
      if (line.starts_with("//")) {
        ++i;
        break;
      }
      if (sequence) {
        sequenceLines += line;
      } else if (line.starts_with(genBank ? "ORIGIN" : "SQ")) {
        sequence = true;
      } else if (genBank && version.empty() && line.starts_with("VERSION")) {
        version = firstWord(line.substr(7));
      } else if (genBank && accession.empty() && line.starts_with("ACCESSION")) {
        accession = firstWord(line.substr(9));
      }
    }
    const bool hasLetter = std::any_of(sequenceLines.begin(), sequenceLines.end(), [](char c) {
      return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
    });
    if (!hasLetter) continue;
    const std::string& identifier = !version.empty()     ? version
                                    : !accession.empty() ? accession
                                                         : name;
    fasta += ">" + identifier + "\n";
    // The converter ends the header line with a line feed of its own; the last sequence line
    // keeps the line end it has.
    fasta += sequenceLines;
  }
  return fasta;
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
      } else if (lower == 'u') {
        model.bases += 't';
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
// compressed file, which must be rejected with invalid (or as too large to decode).
GenomeReadType ReadAsGenome(const std::string& path, const TextModelType* model,
                            const std::string& invalid, bool tooLarge) {
  std::uint32_t length = 0;
  try {
    length = CheckSeqLen(path, 1);
  } catch (const FatalError& e) {
    Require(model == nullptr && !tooLarge && std::string_view(e.what()) == invalid,
            "the counting pass fails only on a damaged compressed file");
    return {};
  } catch (const std::bad_alloc&) {
    Require(model == nullptr && tooLarge, "only a stream too large to decode runs out of memory");
    return {};
  }
  Require(model != nullptr, "a damaged compressed file is rejected by the counting pass");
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
  } catch (const std::bad_alloc&) {
    Require(!genome.counted, "a file that the genome read counted counts again");
    return;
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

// The text of the file and the message for a damaged one, by the signature it begins with.
struct DecodedType {
  std::optional<std::string> text;
  std::string invalid;
  bool tooLarge = false;
};

DecodedType Decoded(std::string_view bytes, const std::string& path) {
  const auto invalid = [&path](const char* format) {
    return "\nERROR!!! The file '" + path + "' is not a valid " + format + " file.";
  };
  using namespace std::string_view_literals;
  DecodedType decoded;
  if (bytes.starts_with("\x1f\x8b"sv)) {
    decoded.text = Inflated(bytes);
    decoded.invalid = invalid("gzip");
  } else if (bytes.size() >= 10 && bytes.starts_with("BZh"sv) && bytes[3] >= '1' &&
             bytes[3] <= '9' &&
             (bytes.substr(4).starts_with("\x31\x41\x59\x26\x53\x59"sv) ||
              bytes.substr(4).starts_with("\x17\x72\x45\x38\x50\x90"sv))) {
    decoded.text = Bunzipped(bytes);
    decoded.invalid = invalid("bzip2");
  } else if (bytes.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv)) {
    decoded.text = Unxzed(bytes, decoded.tooLarge);
    decoded.invalid = invalid("xz");
  } else if (bytes.starts_with("\x28\xb5\x2f\xfd"sv)) {
    decoded.text = Unzstded(bytes, decoded.tooLarge);
    decoded.invalid = invalid("zstd");
  } else {
    decoded.text = std::string(bytes);
  }
  return decoded;
}

// The text compressed as zstd, with its frames cut within the text: every other
// format is checked by the committed seeds alone, at a fraction of the cost.
std::string ZstdFrames(std::string_view text) {
  std::string packed;
  const std::size_t cut = text.size() / 3;
  for (const std::string_view part : {text.substr(0, cut), text.substr(cut)}) {
    std::string frame(ZSTD_compressBound(part.size()), '\0');
    const std::size_t size = ZSTD_compress(frame.data(), frame.size(), part.data(), part.size(), 1);
    Require(!ZSTD_isError(size), "zstd compresses any text");
    frame.resize(size);
    packed += frame;
  }
  return packed;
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
  // A damaged compressed file has no text to model: only its rejection is checked.
  const DecodedType decoded = Decoded(bytes, path);
  std::optional<TextModelType> model;
  if (decoded.text) model = ModelOf(FastaOf(*decoded.text));
  const TextModelType* const expected = model ? &*model : nullptr;
  ReadAsSeed(path, expected, ReadAsGenome(path, expected, decoded.invalid, decoded.tooLarge));
  // The same text compressed reads alike.
  if (decoded.text) {
    const std::string packed = ZstdFrames(*decoded.text);
    fuzz_support::WriteBytes(path, reinterpret_cast<const unsigned char*>(packed.data()),
                             packed.size());
    ReadAsSeed(path, expected, ReadAsGenome(path, expected, "", false));
  }
  return 0;
}
