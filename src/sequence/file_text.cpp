#include "sequence/file_text.h"

// next_in as a pointer to const, so the text needs no cast to be read.
#define ZLIB_CONST
#include <zlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "run/fatal.h"

namespace halvex {

namespace {

constexpr std::size_t blockSize = std::size_t{1} << 20;

// A pipe gives its text only once; later passes of the run over the same path read this copy.
std::map<std::string, std::string, std::less<>>& ReadOnceTexts() {
  static std::map<std::string, std::string, std::less<>> texts;
  return texts;
}

// Reads blocks until the end of in; a read error (a directory gives one) is an open failure.
void ReadBlocks(std::istream& in, const std::string& openFailure,
                const TextBlockConsumer& consume) {
  std::string buffer(blockSize, '\0');
  for (;;) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) throw FatalError(openFailure);
    if (got > 0) consume(std::string_view(buffer.data(), got));
    if (!in) return;
  }
}

std::string ReadWhole(std::istream& in, const std::string& openFailure) {
  std::string text;
  ReadBlocks(in, openFailure, [&text](std::string_view block) { text += block; });
  return text;
}

// The raw bytes of the file, before any decompression.
void ForEachRawBlock(std::string_view path, const std::string& openFailure,
                     const TextBlockConsumer& consume) {
  auto& texts = ReadOnceTexts();
  if (const auto kept = texts.find(path); kept != texts.end()) {
    consume(kept->second);
    return;
  }
  if (path == "-") {
    consume(texts.emplace(path, ReadWhole(std::cin, openFailure)).first->second);
    return;
  }
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || std::filesystem::is_directory(status)) throw FatalError(openFailure);
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in.is_open()) throw FatalError(openFailure);
  if (std::filesystem::is_regular_file(status)) {
    ReadBlocks(in, openFailure, consume);
    return;
  }
  consume(texts.emplace(path, ReadWhole(in, openFailure)).first->second);
}

// Inflates a run of gzip members, as they follow one another in the file.
class GzipMembers {
 public:
  GzipMembers(std::string invalid, const TextBlockConsumer& consume)
      : invalid_(std::move(invalid)), consume_(consume), text_(blockSize, '\0') {
    // 16 + the largest window: gzip wrapping only, so junk after a member fails its header check.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~GzipMembers() { inflateEnd(&stream_); }
  GzipMembers(const GzipMembers&) = delete;
  GzipMembers& operator=(const GzipMembers&) = delete;

  void Feed(std::string_view compressed) {
    // zlib counts its input in 32 bits; a text kept in memory may be longer.
    constexpr std::size_t partSize = std::size_t{1} << 30;
    while (!compressed.empty()) {
      const std::string_view part = compressed.substr(0, partSize);
      compressed.remove_prefix(part.size());
      FeedPart(part);
    }
  }

  // The file ended: a member left unfinished is a truncated stream.
  void Finish() const {
    if (!memberEnded_) throw FatalError(invalid_);
  }

 private:
  void FeedPart(std::string_view compressed) {
    stream_.next_in = reinterpret_cast<const Bytef*>(compressed.data());
    stream_.avail_in = static_cast<uInt>(compressed.size());
    do {
      if (memberEnded_) {
        if (stream_.avail_in == 0) return;
        inflateReset(&stream_);
        memberEnded_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(text_.data());
      stream_.avail_out = static_cast<uInt>(text_.size());
      const int result = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = text_.size() - stream_.avail_out;
      if (produced > 0) consume_(std::string_view(text_.data(), produced));
      if (result == Z_STREAM_END) {
        memberEnded_ = true;
      } else if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        throw FatalError(invalid_);
      }
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  }

  std::string invalid_;
  const TextBlockConsumer& consume_;
  std::string text_;
  z_stream stream_{};
  bool memberEnded_ = false;
};

bool BeginsLikeGzip(std::string_view block) {
  return block.size() >= 2 && static_cast<unsigned char>(block[0]) == 0x1f &&
         static_cast<unsigned char>(block[1]) == 0x8b;
}

}  // namespace

void ForEachTextBlock(std::string_view path, const std::string& openFailure,
                      const TextBlockConsumer& consume) {
  std::optional<GzipMembers> gzip;
  bool first = true;
  ForEachRawBlock(path, openFailure, [&](std::string_view block) {
    if (first) {
      first = false;
      if (BeginsLikeGzip(block)) {
        gzip.emplace("\nERROR!!! The file '" + std::string(path) + "' is not a valid gzip file.",
                     consume);
      }
    }
    if (gzip) {
      gzip->Feed(block);
    } else {
      consume(block);
    }
  });
  if (gzip) gzip->Finish();
}

}  // namespace halvex
