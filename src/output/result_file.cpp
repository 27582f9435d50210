#include "output/result_file.h"

#include <cstddef>
#include <iomanip>
#include <string>

#include "run/console.h"
#include "run/fatal.h"

namespace halvex {

namespace {

constexpr std::size_t lineWidth = 70;

}  // namespace

std::ofstream CreateResultFile(std::string_view path) {
  std::ofstream out(std::string(path), std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    throw FatalError("\nERROR!!! Can't create the result file '" + std::string(path) + "'.");
  }
  return out;
}

void CloseResultFile(std::ofstream& out, std::string_view path) {
  out.close();
  if (!out) {
    throw FatalError("\nERROR!!! Can't write the result file '" + std::string(path) + "'.");
  }
}

void PrintSavedNotice(std::string_view title, std::string_view path) {
  PrintLine(title);
  PrintLine(std::setw(68), path);
}

void WriteResultLine(const ResultSinkType& sink, std::string_view line) {
  if (sink.file != nullptr) {
    *sink.file << line << '\n';
  } else {
    PrintLine(line);
  }
}

void WriteTitle(const ResultSinkType& sink, std::string_view title) {
  WriteResultLine(sink, "");
  WriteResultLine(sink, dashLine);
  WriteResultLine(sink, title);
  WriteResultLine(sink, "");
}

GenePlaceType PlaceInRecord(const OrfType& gene, std::span<const RecordType> records) {
  const RecordType& record = RecordOf(records, gene.start);
  return {.record = &record,
          .start = gene.start - record.firstBase,
          .end = gene.end - record.firstBase};
}

std::string GeneLocation(const OrfType& gene, std::span<const RecordType> records) {
  const GenePlaceType place = PlaceInRecord(gene, records);
  const std::string location = records.size() > 1 ? place.record->identifier + ":" : "";
  return location + std::to_string(place.start) + ".." + std::to_string(place.end);
}

void WriteWrapped(const ResultSinkType& sink, std::string_view text) {
  for (std::size_t from = 0; from < text.size(); from += lineWidth) {
    WriteResultLine(sink, text.substr(from, lineWidth));
  }
  if (text.size() % lineWidth == 0) WriteResultLine(sink, "");
}

}  // namespace halvex
