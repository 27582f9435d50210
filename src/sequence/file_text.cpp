#include "sequence/file_text.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

#include "base/fatal.h"
#include "sequence/decompress.h"
#include "sequence/flat_file.h"
#include "sequence/text_format.h"

namespace halvex {

namespace {

// A pipe gives its text only once; later passes of the run over the same path read this copy.
std::map<std::string, std::string, std::less<>>& ReadOnceTexts() {
  static std::map<std::string, std::string, std::less<>> texts;
  return texts;
}

// Reads blocks until the end of in; a read error (a directory gives one) is an open failure.
void ReadBlocks(std::istream& in, const std::string& openFailure,
                const TextBlockConsumer& consume) {
  std::string buffer(textBlockSize, '\0');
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

}  // namespace

void ForEachTextBlock(std::string_view path, const std::string& openFailure,
                      const TextBlockConsumer& consume) {
  ForEachFastaBlock(
      [&](const FormatDecider& decided, const TextBlockConsumer& text) {
        DecompressBlocks(
            path, [&](const TextBlockConsumer& raw) { ForEachRawBlock(path, openFailure, raw); },
            decided, text);
      },
      consume);
}

}  // namespace halvex
