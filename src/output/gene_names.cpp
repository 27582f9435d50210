#include "output/gene_names.h"

#include <cctype>
#include <iomanip>
#include <map>
#include <sstream>

#include "output/gene_position.h"

namespace halvex {

std::vector<std::string> GeneNames(std::span<const OrfType> genes,
                                   std::span<const RecordType> records) {
  std::map<const RecordType*, std::uint32_t> counts;
  std::vector<std::string> names;
  names.reserve(genes.size());
  for (const OrfType& gene : genes) {
    const RecordType& record = RecordOf(records, gene.start);
    names.push_back(EscapeSeqId(record.identifier) + "_" + std::to_string(++counts[&record]));
  }
  return names;
}

std::string EscapeIdAttribute(std::string_view name) {
  constexpr std::string_view hexDigits = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(name.size());
  for (const char c : name) {
    if (c == '%' || c == ';' || c == '=' || c == '&' || c == ',') {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += hexDigits[byte >> 4];
      escaped += hexDigits[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string StartCodonOf(const OrfType& gene, std::string_view watson, std::string_view crick) {
  std::string codon(GeneBases(gene, watson, crick).substr(0, 3));
  for (char& base : codon) base = static_cast<char>(std::toupper(static_cast<unsigned char>(base)));
  return codon;
}

std::string ScoreText(double zIndex) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(3) << zIndex;
  return text.str();
}

}  // namespace halvex
