#include "sequence/flat_file.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sequence/text_format.h"

namespace halvex {

namespace {

constexpr std::string_view whiteSpace = " \t\r\v\f";

// Enough of a line's start to tell its keyword: "ACCESSION" is the longest.
constexpr std::size_t lineHeadSize = 9;
// The non-letters of a line without '>' are skipped by the reader: a letterless line waiting
// for its record's first letter keeps only this many of its bytes.
constexpr std::size_t keptOfLetterlessLine = 256;

struct FlatFormatType {
  std::string_view recordStart;
  std::string_view sequenceStart;
  bool genBank = false;
};

constexpr FlatFormatType genBankFormat{
    .recordStart = genBankRecordStart, .sequenceStart = "ORIGIN", .genBank = true};
constexpr FlatFormatType emblFormat{
    .recordStart = emblRecordStart, .sequenceStart = "SQ", .genBank = false};

bool IsLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
bool IsWhite(char c) { return whiteSpace.find(c) != std::string_view::npos; }

// The first run of non-white bytes of text; empty when there is none.
std::string_view FirstWord(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(whiteSpace);
  if (begin == std::string_view::npos) return {};
  text.remove_prefix(begin);
  return text.substr(0, text.find_first_of(whiteSpace));
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(whiteSpace);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(whiteSpace) - begin + 1);
}

// The accession of an ID line, with ".n" when one of its ';' fields is "SV n".
std::string EmblIdentifier(std::string_view line) {
  const std::string_view rest = line.substr(2);
  const std::string_view word = FirstWord(rest);
  std::string identifier(word.substr(0, word.find(';')));
  for (std::size_t from = 0; from <= rest.size();) {
    const std::size_t semicolon = rest.find(';', from);
    const std::string_view field = Trimmed(rest.substr(from, semicolon - from));
    if (field.size() > 2 && field.starts_with("SV") && IsWhite(field[2])) {
      const std::string_view number = Trimmed(field.substr(2));
      if (!number.empty() &&
          std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return identifier + "." + std::string(number);
      }
    }
    if (semicolon == std::string_view::npos) break;
    from = semicolon + 1;
  }
  return identifier;
}

// Turns the lines of a GenBank or EMBL text into FASTA as they come. A record's header line is
// held back until its sequence shows a letter, so that a record without one adds nothing.
class FlatFileConverter {
 public:
  FlatFileConverter(const FlatFormatType& format, const TextBlockConsumer& consume)
      : format_(format), consume_(consume) {}

  void Feed(std::string_view text) {
    while (!text.empty()) {
      if (use_ == LineUse::kUndecided) {
        while (!text.empty() && head_.size() < lineHeadSize && text.front() != '\n') {
          head_ += text.front();
          text.remove_prefix(1);
        }
        if (text.empty() && head_.size() < lineHeadSize) break;
        DecideLine();
        continue;
      }
      const std::size_t lineFeed = text.find('\n');
      const std::string_view part = text.substr(0, lineFeed);
      if (use_ == LineUse::kKept) {
        line_ += part;
      } else if (use_ == LineUse::kSequence) {
        SequenceBytes(part);
      }
      if (lineFeed == std::string_view::npos) break;
      EndLine(true);
      text.remove_prefix(lineFeed + 1);
    }
    Flush();
  }

  // The text ended: its last line needs no line end, and the open record ends with it.
  void Finish() {
    if (use_ == LineUse::kUndecided && !head_.empty()) DecideLine();
    if (use_ != LineUse::kUndecided) EndLine(false);
    EndRecord();
    Flush();
  }

 private:
  enum class Place { kOutside, kHeader, kSequence };
  enum class LineUse { kUndecided, kIgnored, kKept, kSequence };
  enum class KeptLine { kRecordStart, kVersion, kAccession };
  // A letterless line waiting for its record's first letter: white so far, a '>' line (whose
  // text the reader takes as a header), or any other.
  enum class WaitingLine { kWhite, kGreater, kOther };

  // The line's start is known (its first bytes, or all of a shorter line): what is it for?
  void DecideLine() {
    const std::string_view head = head_;
    use_ = LineUse::kIgnored;
    if (head.starts_with(format_.recordStart)) {
      EndRecord();
      place_ = Place::kHeader;
      Keep(KeptLine::kRecordStart);
    } else if (place_ == Place::kSequence) {
      if (head.starts_with("//")) {
        EndRecord();
      } else {
        use_ = LineUse::kSequence;
        SequenceBytes(head);
      }
    } else if (place_ == Place::kHeader) {
      if (head.starts_with("//")) {
        EndRecord();
      } else if (head.starts_with(format_.sequenceStart)) {
        place_ = Place::kSequence;
      } else if (format_.genBank && head.starts_with("VERSION") && !version_) {
        Keep(KeptLine::kVersion);
      } else if (format_.genBank && head.starts_with("ACCESSION") && !accession_) {
        Keep(KeptLine::kAccession);
      }
    }
    head_.clear();
  }

  void Keep(KeptLine kept) {
    use_ = LineUse::kKept;
    kept_ = kept;
    line_ = head_;
  }

  void EndLine(bool lineFeed) {
    if (use_ == LineUse::kKept) {
      const std::string_view line = line_;
      if (kept_ == KeptLine::kRecordStart) {
        name_ = format_.genBank ? std::string(FirstWord(line.substr(format_.recordStart.size())))
                                : EmblIdentifier(line);
      } else {
        std::optional<std::string>& field = kept_ == KeptLine::kVersion ? version_ : accession_;
        const std::string_view word = FirstWord(line.substr(kept_ == KeptLine::kVersion ? 7 : 9));
        if (!word.empty()) field = std::string(word);
      }
      line_.clear();
    } else if (use_ == LineUse::kSequence) {
      if (headerSent_) {
        if (lineFeed) out_ += '\n';
      } else {
        EndWaitingLine(lineFeed);
      }
    }
    use_ = LineUse::kUndecided;
  }

  void SequenceBytes(std::string_view bytes) {
    if (headerSent_) {
      out_ += bytes;
      if (out_.size() >= textBlockSize) Flush();
      return;
    }
    const std::size_t letter = static_cast<std::size_t>(
        std::find_if(bytes.begin(), bytes.end(), IsLetter) - bytes.begin());
    Wait(bytes.substr(0, letter));
    if (letter == bytes.size()) return;
    const std::string& identifier = version_ ? *version_ : accession_ ? *accession_ : name_;
    out_ += '>';
    out_ += identifier;
    out_ += '\n';
    out_ += waiting_;
    out_ += bytes.substr(letter);
    waiting_.clear();
    headerSent_ = true;
  }

  // Letterless bytes of the current line, held until a letter shows or the record ends.
  void Wait(std::string_view bytes) {
    for (const char c : bytes) {
      if (waitingLine_ == WaitingLine::kWhite && !IsWhite(c)) {
        waitingLine_ = c == '>' ? WaitingLine::kGreater : WaitingLine::kOther;
      } else if (waitingLine_ == WaitingLine::kOther &&
                 waiting_.size() - waitingLineStart_ >= keptOfLetterlessLine) {
        continue;
      }
      waiting_ += c;
    }
  }

  // Only the first letterless line without '>' matters to the reader (it ends the header
  // position); white lines and later such lines are dropped, so that waiting stays small.
  void EndWaitingLine(bool lineFeed) {
    const bool dropped = waitingLine_ == WaitingLine::kWhite ||
                         (waitingLine_ == WaitingLine::kOther && waitingHasOther_);
    if (dropped) {
      waiting_.resize(waitingLineStart_);
    } else {
      waitingHasOther_ = waitingHasOther_ || waitingLine_ == WaitingLine::kOther;
      if (lineFeed) waiting_ += '\n';
    }
    waitingLineStart_ = waiting_.size();
    waitingLine_ = WaitingLine::kWhite;
  }

  void EndRecord() {
    place_ = Place::kOutside;
    name_.clear();
    version_.reset();
    accession_.reset();
    headerSent_ = false;
    waiting_.clear();
    waitingLineStart_ = 0;
    waitingLine_ = WaitingLine::kWhite;
    waitingHasOther_ = false;
  }

  void Flush() {
    if (out_.empty()) return;
    consume_(out_);
    out_.clear();
  }

  const FlatFormatType& format_;
  const TextBlockConsumer& consume_;
  std::string out_;
  Place place_ = Place::kOutside;
  LineUse use_ = LineUse::kUndecided;
  KeptLine kept_ = KeptLine::kRecordStart;
  std::string head_;  // the current line's first bytes, while its use is undecided
  std::string line_;  // the current line, when it names the record

  std::string name_;  // the LOCUS name, or the EMBL identifier
  std::optional<std::string> version_;
  std::optional<std::string> accession_;
  bool headerSent_ = false;
  std::string waiting_;
  std::size_t waitingLineStart_ = 0;
  WaitingLine waitingLine_ = WaitingLine::kWhite;
  bool waitingHasOther_ = false;
};

// One look at a text. Unless its kind is known from an earlier look or told by its head, its
// lines are held back until they tell it.
class FastaLook {
 public:
  FastaLook(const TextBlockConsumer& consume, FlatKindType known)
      : consume_(consume), known_(known) {
    Start(known);
  }

  void Decided(const TextFormatType& format) {
    if (format.byteOrderMark) markLeft_ = byteOrderMark.size();
    Start(format.kind);
  }

  void Text(std::string_view text) {
    const std::size_t dropped = std::min(markLeft_, text.size());
    text.remove_prefix(dropped);
    markLeft_ -= dropped;
    if (started_) {
      Pass(text);
      return;
    }
    const FlatKindType kind = detector_.Feed(text);
    if (onlyLooking_) return;
    if (kind != FlatKindType::undecided) {
      Start(kind);
      Pass(held_);
      std::string().swap(held_);
      Pass(text);
    } else if (held_.size() + text.size() > longestHeldText) {
      onlyLooking_ = true;
      std::string().swap(held_);
    } else {
      held_ += text;
    }
  }

  // The text ended. False when it was only looked at: its kind is known_ now, and nothing of it
  // was handed on.
  bool Finish() {
    if (!started_) {
      const FlatKindType kind = detector_.Finish();
      if (onlyLooking_) {
        known_ = kind;
        return false;
      }
      Start(kind);
      Pass(held_);
    }
    if (flat_) flat_->Finish();
    return true;
  }

  FlatKindType Known() const { return known_; }

 private:
  void Start(FlatKindType kind) {
    if (started_ || kind == FlatKindType::undecided) return;
    started_ = true;
    if (kind == FlatKindType::genBank) {
      flat_.emplace(genBankFormat, consume_);
    } else if (kind == FlatKindType::embl) {
      flat_.emplace(emblFormat, consume_);
    }
  }

  void Pass(std::string_view text) {
    if (flat_) {
      flat_->Feed(text);
    } else if (!text.empty()) {
      consume_(text);
    }
  }

  const TextBlockConsumer& consume_;
  FlatKindType known_;
  std::size_t markLeft_ = 0;  // bytes of the byte order mark still to drop
  bool started_ = false;      // the kind is known and the text is handed on
  bool onlyLooking_ = false;  // held back too long: this look only finds the kind
  FlatKindDetector detector_;
  std::string held_;
  std::optional<FlatFileConverter> flat_;
};

}  // namespace

void ForEachFastaBlock(const FormattedTextSource& source, const TextBlockConsumer& consume) {
  FlatKindType known = FlatKindType::undecided;
  // A second look knows the kind from its first one, and so hands the text on.
  for (;;) {
    FastaLook look(consume, known);
    source([&look](const TextFormatType& format) { look.Decided(format); },
           [&look](std::string_view text) { look.Text(text); });
    if (look.Finish()) return;
    known = look.Known();
  }
}

void ForEachFastaBlock(const TextBlockSource& source, const TextBlockConsumer& consume) {
  ForEachFastaBlock([&source](const FormatDecider& decided,
                              const TextBlockConsumer& text) { PeekFormat(source, decided, text); },
                    consume);
}

}  // namespace halvex
