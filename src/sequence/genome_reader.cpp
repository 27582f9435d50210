#include "sequence/genome_reader.h"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "base/console.h"
#include "base/fatal.h"
#include "sequence/bases.h"
#include "sequence/file_text.h"

namespace halvex {

namespace {

// What a byte is to the reader outside header text; the letters come last, from kBase on.
enum ByteClass : std::uint8_t {
  kSkipped,  // neither a letter nor white space
  kWhite,    // blank, tab, carriage return, vertical tab, form feed
  kLineFeed,
  kGreater,  // may begin a header line
  kBase,     // an IUPAC-IUB code other than g and c, in either case
  kBaseG,
  kBaseC,
  kBaseU,        // the uracil of an RNA genome: stored as 't', and noted once
  kNonStandard,  // any other letter that is no IUPAC-IUB code: stored as 'n' and reported
};

constexpr std::uint64_t largestGenome = 9999998;

constexpr unsigned char Byte(char c) { return static_cast<unsigned char>(c); }
constexpr char UpperCase(char letter) { return static_cast<char>(letter - 'a' + 'A'); }

constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (const char white : std::string_view(" \t\r\v\f")) classes[Byte(white)] = kWhite;
  classes[Byte('\n')] = kLineFeed;
  classes[Byte('>')] = kGreater;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const std::uint8_t kind = letter == 'u'          ? kBaseU
                              : !IsIupacCode(letter) ? kNonStandard
                              : letter == 'g'        ? kBaseG
                              : letter == 'c'        ? kBaseC
                                                     : kBase;
    classes[Byte(letter)] = kind;
    classes[Byte(UpperCase(letter))] = kind;
  }
  return classes;
}

// The byte the reading pass stores for a letter.
constexpr std::array<char, 256> MakeStoredLetters() {
  std::array<char, 256> stored{};
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char kept = letter == 'u' ? 't' : IsIupacCode(letter) ? letter : 'n';
    stored[Byte(letter)] = stored[Byte(UpperCase(letter))] = kept;
  }
  return stored;
}

constexpr std::array<std::uint8_t, 256> byteClasses = MakeByteClasses();
constexpr std::array<char, 256> storedLetters = MakeStoredLetters();
static_assert(byteClasses[Byte('S')] == kBase && byteClasses[Byte('U')] == kBaseU &&
              byteClasses[Byte('x')] == kNonStandard);
static_assert(storedLetters[Byte('X')] == 'n' && storedLetters[Byte('R')] == 'r' &&
              storedLetters[Byte('U')] == 't' && storedLetters[Byte('u')] == 't');

// The character rules of the text, shared by both passes so that they agree on every base.
// Sink receives Text(begin, end) for sequence text, TopHeader(text) for a header line read in
// header position and LaterHeader(text) for one that starts a later record. Header text is the
// line after '>', less the CR of a CR LF end; only its part before the first blank is kept,
// since no one needs more of it.
template <typename Sink>
class TextScanner {
 public:
  TextScanner(Sink& sink, bool keepTopText, bool keepLaterText)
      : sink_(sink), keepTopText_(keepTopText), keepLaterText_(keepLaterText) {}

  void Scan(std::string_view block) {
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    const auto* const end = p + block.size();
    while (p < end) {
      switch (state_) {
        case State::kHeaderPosition:
          p = ScanHeaderPosition(p, end);
          break;
        case State::kLineStart:
        case State::kInLine:
          p = ScanSequence(p, end);
          break;
        case State::kTopHeader:
        case State::kLaterHeader:
          p = ScanHeaderText(p, end);
          break;
      }
    }
  }

  // The text ended; a header line without its line end is still a header line.
  void Finish() {
    if (state_ == State::kTopHeader || state_ == State::kLaterHeader) EndHeader();
  }

 private:
  enum class State { kHeaderPosition, kLineStart, kInLine, kTopHeader, kLaterHeader };

  const unsigned char* ScanHeaderPosition(const unsigned char* p, const unsigned char* end) {
    for (; p < end; ++p) {
      const std::uint8_t byteClass = byteClasses[*p];
      if (byteClass == kWhite || byteClass == kLineFeed) continue;
      if (byteClass == kGreater) {
        BeginHeader(State::kTopHeader, keepTopText_);
        return p + 1;
      }
      // Only white space came before it on its line, and it is no '>'.
      state_ = State::kLineStart;
      return p;
    }
    return p;
  }

  // Sequence text runs up to a '>' that is the first non-white-space byte of its line; the
  // sink gets it whole, so that its own loop keeps its counts in registers.
  const unsigned char* ScanSequence(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
    bool lineStart = state_ == State::kLineStart;
    while (q < end) {
      if (lineStart) {
        while (q < end && (byteClasses[*q] == kWhite || byteClasses[*q] == kLineFeed)) ++q;
        if (q == end) break;
        if (*q == '>') {
          sink_.Text(p, q);
          BeginHeader(State::kLaterHeader, keepLaterText_);
          return q + 1;
        }
        lineStart = false;
      }
      const void* lineFeed = std::memchr(q, '\n', static_cast<std::size_t>(end - q));
      if (lineFeed == nullptr) {
        q = end;
        break;
      }
      q = static_cast<const unsigned char*>(lineFeed) + 1;
      lineStart = true;
    }
    sink_.Text(p, end);
    state_ = lineStart ? State::kLineStart : State::kInLine;
    return end;
  }

  const unsigned char* ScanHeaderText(const unsigned char* p, const unsigned char* end) {
    if (collecting_) {
      const unsigned char* stop = p;
      while (stop < end && *stop != ' ' && *stop != '\n') ++stop;
      text_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
      if (stop == end) return end;
      if (*stop == '\n') {
        if (!text_.empty() && text_.back() == '\r') text_.pop_back();
        EndHeader();
        return stop + 1;
      }
      collecting_ = false;
      p = stop + 1;
    }
    const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (lineFeed == nullptr) return end;
    EndHeader();
    return static_cast<const unsigned char*>(lineFeed) + 1;
  }

  void BeginHeader(State header, bool keepText) {
    state_ = header;
    collecting_ = keepText;
    text_.clear();
  }

  void EndHeader() {
    if (state_ == State::kTopHeader) {
      sink_.TopHeader(std::move(text_));
      state_ = State::kHeaderPosition;
    } else {
      sink_.LaterHeader(std::move(text_));
      state_ = State::kLineStart;
    }
    text_.clear();
  }

  Sink& sink_;
  const bool keepTopText_;
  const bool keepLaterText_;
  State state_ = State::kHeaderPosition;
  bool collecting_ = false;
  std::string text_;
};

// The counting pass's sink; 64 bits, so that a count past 32 bits is seen and not wrapped.
struct BaseCountType {
  std::uint64_t count = 0;
  void Text(const unsigned char* p, const unsigned char* end) {
    std::uint64_t bases = 0;
    // An ASCII letter test by arithmetic, which the compiler turns into vector code.
    for (; p < end; ++p) bases += static_cast<unsigned char>((*p | 0x20) - 'a') < 26;
    count += bases;
  }
  void TopHeader(std::string&&) {}
  void LaterHeader(std::string&&) {}
};

struct ReplacementType {
  std::uint32_t position = 0;  // 1-based, over the whole stored sequence
  char letter = 'n';           // as found, lower-cased
};

struct LaterRecordType {
  std::string identifier;       // before the first blank of its header text
  std::uint32_t firstBase = 0;  // 0-based
};

// The reading pass's sink.
struct SequenceStoreType {
  std::span<char> sequence;
  std::size_t stored = 0;
  std::uint64_t g = 0;
  std::uint64_t c = 0;
  std::uint64_t u = 0;  // stored as t
  std::vector<ReplacementType> replacements{};
  std::optional<std::string> topIdentifier{};
  std::vector<LaterRecordType> laterRecords{};

  void Text(const unsigned char* p, const unsigned char* end) {
    // Locals: a store through char* could otherwise alias every count.
    char* const bases = sequence.data();
    const std::size_t capacity = sequence.size();
    std::size_t n = stored;
    std::uint64_t gCount = 0;
    std::uint64_t cCount = 0;
    std::uint64_t uCount = 0;
    for (; p < end; ++p) {
      const std::uint8_t byteClass = byteClasses[*p];
      if (byteClass < kBase) continue;
      // A file that grew since it was counted: what does not fit is not stored.
      if (n == capacity) break;
      // Without branches on g and c, which a real genome's bases would defeat.
      gCount += byteClass == kBaseG;
      cCount += byteClass == kBaseC;
      uCount += byteClass == kBaseU;
      if (byteClass == kNonStandard) [[unlikely]] {
        if (replacements.size() == maxReplacements) {
          throw FatalError(
              "!!! Note: there are two many non-standard DNA bases in the analyzed genome.");
        }
        replacements.push_back({.position = static_cast<std::uint32_t>(n + 1),
                                .letter = static_cast<char>(*p | 0x20)});
      }
      bases[n++] = storedLetters[*p];
    }
    stored = n;
    g += gCount;
    c += cCount;
    u += uCount;
  }
  void TopHeader(std::string&& text) { topIdentifier = std::move(text); }
  void LaterHeader(std::string&& text) {
    laterRecords.push_back(
        {.identifier = std::move(text), .firstBase = static_cast<std::uint32_t>(stored)});
  }
};

// Names by the header lines; a record without one is named after the file.
std::vector<RecordType> NamedRecords(std::string_view path,
                                     const std::optional<std::string>& topIdentifier,
                                     std::vector<LaterRecordType>& laterRecords,
                                     std::size_t stored) {
  std::vector<RecordType> records;
  records.reserve(1 + laterRecords.size());
  records.push_back({.identifier = topIdentifier.value_or(""), .firstBase = 0});
  for (LaterRecordType& later : laterRecords) {
    records.push_back({.identifier = std::move(later.identifier), .firstBase = later.firstBase});
  }
  const std::string fileName = GenomeFileName(path);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t end = i + 1 < records.size() ? records[i + 1].firstBase : stored;
    records[i].length = static_cast<std::uint32_t>(end - records[i].firstBase);
    if (!records[i].identifier.empty()) continue;
    records[i].identifier = records.size() == 1 ? fileName : fileName + "_" + std::to_string(i + 1);
  }
  return records;
}

void CheckDistinctNames(const std::vector<RecordType>& records) {
  std::unordered_set<std::string_view> seen;
  for (const RecordType& record : records) {
    if (!seen.insert(record.identifier).second) {
      throw FatalError(TwoRecordsNamed(record.identifier));
    }
  }
}

// The reading pass of a file read record by record: each record's sequence text handed on
// once complete, as the file holds it, with its name; its bases are stored by whoever takes it.
// Appends the bases of text to stored as the reading pass stores them, with their counts.
void AppendStoredBases(std::string_view text, RecordBasesType& stored) {
  std::string& bases = stored.bases;
  const std::size_t had = bases.size();
  // The text is at least as long as its bases: written through a pointer, then cut back.
  bases.resize(had + text.size());
  char* const begin = bases.data();
  char* out = begin + had;
  std::uint64_t gCount = 0;
  std::uint64_t cCount = 0;
  std::uint64_t replaced = 0;
  for (const char c : text) {
    const std::uint8_t byteClass = byteClasses[Byte(c)];
    if (byteClass < kBase) continue;
    gCount += byteClass == kBaseG;
    cCount += byteClass == kBaseC;
    replaced += byteClass == kNonStandard;
    *out++ = storedLetters[Byte(c)];
  }
  bases.resize(static_cast<std::size_t>(out - begin));
  stored.g += gCount;
  stored.c += cCount;
  stored.replacements += replaced;
}

// A record's text beyond this many bytes is stored as bases at once, so that a record whose
// text is mostly line layout never holds more than this of it.
constexpr std::size_t longestHeldRecordText = std::size_t{1} << 20;

struct RecordStreamSinkType {
  const RecordConsumer& consume;
  std::string fileName;
  RecordTextType current{};
  bool seenHeader = false;

  void Text(const unsigned char* p, const unsigned char* end) {
    current.text.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
    if (current.text.size() > longestHeldRecordText) {
      AppendStoredBases(current.text, current.stored);
      current.text.clear();
    }
  }
  // Every header line begins a record of its own, also one at the top that another follows
  // before any base: that record is empty, but it is one of the file's records.
  void TopHeader(std::string&& text) {
    if (seenHeader) HandOn(true);
    seenHeader = true;
    current.identifier = std::move(text);
  }
  void LaterHeader(std::string&& text) {
    HandOn(true);
    current.identifier = std::move(text);
  }
  // A record is handed on when the next one begins or the text ends, so whether the file
  // holds several records is known by then, and with it the name of a record without one.
  void HandOn(bool laterRecordFollows) {
    current.severalRecords = laterRecordFollows || current.index > 0;
    if (current.identifier.empty()) {
      current.identifier =
          current.severalRecords ? fileName + "_" + std::to_string(current.index + 1) : fileName;
    }
    const std::uint32_t next = current.index + 1;
    consume(std::move(current));
    current = RecordTextType{};
    current.index = next;
  }
};

void PrintReplacements(const std::vector<ReplacementType>& replacements) {
  if (replacements.empty()) return;
  PrintLine("!!! NOTE: non-standard 15 DNA base codes of IUPAC-IUB. ");
  PrintLine("!!!      total number: ", replacements.size());
  for (const ReplacementType& replacement : replacements) {
    PrintLine("!!!      ", replacement.position, " : ", replacement.letter);
  }
  PrintLine("!!!      We have replaced these nonstandard bases with 'n'.");
}

}  // namespace

std::string OpenFailure(std::string_view path, std::uint32_t mode) {
  if (mode == genomeFileMode) {
    return "\nERROR!!! Can't open the genome data file: '" + std::string(path) + "'.";
  }
  if (mode == seedFileMode) return "\nERROR!!! Can't open the file contiaining seed ORFs sequence.";
  return "";  // printed as the empty line alone
}

std::string ChangedWhileRead(std::string_view path) {
  return "\nERROR!!! The file '" + std::string(path) + "' changed while it was being read.";
}

std::uint32_t CheckSeqLen(std::string_view fileName, std::uint32_t mode) {
  BaseCountType bases;
  TextScanner scanner(bases, false, false);
  ForEachTextBlock(fileName, OpenFailure(fileName, mode),
                   [&scanner](std::string_view block) { scanner.Scan(block); });
  scanner.Finish();
  if (bases.count > largestCount) throw FatalError(TooLarge(fileName));
  if (bases.count > largestGenome) {
    PrintLine(" Warning : The genome sequence is too large to deal with.");
  }
  return static_cast<std::uint32_t>(bases.count);
}

double ReadSeq(std::string_view fileName, std::span<char> sequence,
               std::vector<RecordType>* records, std::uint32_t mode) {
  SequenceStoreType store{.sequence = sequence};
  TextScanner scanner(store, records != nullptr, records != nullptr);
  ForEachTextBlock(fileName, OpenFailure(fileName, mode),
                   [&scanner](std::string_view block) { scanner.Scan(block); });
  scanner.Finish();

  // Nothing may be computed from a buffer that the file no longer fills.
  if (store.stored < sequence.size()) {
    throw FatalError(ChangedWhileRead(fileName));
  }
  const std::size_t recordCount = 1 + store.laterRecords.size();
  if (records != nullptr) {
    std::vector<RecordType> named =
        NamedRecords(fileName, store.topIdentifier, store.laterRecords, store.stored);
    CheckDistinctNames(named);
    *records = std::move(named);
  }
  PrintReplacements(store.replacements);
  if (records != nullptr && store.u > 0) PrintLine("!!! NOTE: U is read as T in this genome.");
  if (recordCount > 1) {
    if (records != nullptr) {
      PrintLine("!!! NOTE: The genome file holds ", recordCount,
                " sequence records; genes are predicted within each record.");
    } else {
      PrintLine(" Warning : The file '", fileName, "' holds ", recordCount,
                " sequence records; they are analysed as one joined sequence.");
    }
  }
  // Never called for a file without bases; 0 rather than 0/0 should it be.
  if (store.stored == 0) return 0.0;
  return (static_cast<double>(store.g) + static_cast<double>(store.c)) /
         static_cast<double>(store.stored);
}

void ForEachRecord(std::string_view fileName, const RecordConsumer& consume) {
  RecordStreamSinkType stream{.consume = consume, .fileName = GenomeFileName(fileName)};
  TextScanner scanner(stream, true, true);
  ForEachTextBlock(fileName, OpenFailure(fileName, genomeFileMode),
                   [&scanner](std::string_view block) { scanner.Scan(block); });
  scanner.Finish();
  stream.HandOn(false);
}

std::string TwoRecordsNamed(std::string_view identifier) {
  return "\nERROR!!! The genome file holds two sequence records named '" + std::string(identifier) +
         "'.";
}

std::string TooLarge(std::string_view path) {
  return "\nERROR!!! The sequence in '" + std::string(path) + "' is too large to deal with.";
}

std::optional<FileStampType> FileStamp(std::string_view path) {
  struct stat status {};
  if (path == "-" || stat(std::string(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return FileStampType{.device = status.st_dev,
                       .inode = status.st_ino,
                       .size = status.st_size,
                       .modifiedSeconds = status.st_mtim.tv_sec,
                       .modifiedNanoseconds = status.st_mtim.tv_nsec,
                       .changedSeconds = status.st_ctim.tv_sec,
                       .changedNanoseconds = status.st_ctim.tv_nsec};
}

RecordBasesType StoredBases(RecordTextType&& record) {
  RecordBasesType stored = std::move(record.stored);
  stored.index = record.index;
  AppendStoredBases(record.text, stored);
  std::string().swap(record.text);
  return stored;
}

std::string GenomeFileName(std::string_view path) {
  if (path == "-") return "stdin";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace halvex
