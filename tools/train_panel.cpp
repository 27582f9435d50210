// Trains the contig models from annotated genomes and writes them as a model file:
//
//   halvex-panel OUT GENOME_DIR [--leave-out NAME,NAME,...]
//
// GENOME_DIR holds MANIFEST.tsv (columns name, ..., transl_table, ...) and, for each genome
// NAME, NAME.fna and NAME.cds.tsv (start, end, strand, ...; 1-based Watson positions). Genomes
// of the standard code are used, in the manifest's order.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "accurate/contig_model.h"
#include "accurate/contig_training.h"
#include "run/prediction.h"
#include "sequence/bases.h"
#include "sequence/genome_reader.h"

namespace {

namespace fs = std::filesystem;

// Empty fields between separators are kept, so a column keeps its index: "a\t\tb" gives three
// fields. A separator at the very end adds no empty field, and an empty line gives none.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  return fields;
}

struct ManifestEntryType {
  std::string name;
  std::string code;
};

// Finds both columns by their header text, so their position and the other columns don't matter.
// Entries keep the order of the rows.
std::vector<ManifestEntryType> ReadManifest(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("can't read " + path.string());
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = Split(line, '\t');
  // An index of header.size() stands for "not found", as no real column can have it.
  std::size_t nameColumn = header.size();
  std::size_t codeColumn = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "name") nameColumn = i;
    if (header[i] == "transl_table") codeColumn = i;
  }
  if (nameColumn == header.size() || codeColumn == header.size()) {
    throw std::runtime_error(path.string() + " has no name or transl_table column");
  }
  std::vector<ManifestEntryType> entries;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Split(line, '\t');
    // Passes over blank lines and rows too short to reach both columns, which would otherwise be
    // read past their end.
    if (fields.size() <= std::max(nameColumn, codeColumn)) continue;
    entries.push_back({fields[nameColumn], fields[codeColumn]});
  }
  return entries;
}

// Joins the bases of every record in file order into one sequence; the gene table's positions are
// checked and mirrored against this joined length.
std::string ReadBases(const fs::path& path) {
  std::string bases;
  halvex::ForEachRecord(path.string(), [&](halvex::RecordTextType&& text) {
    bases += halvex::StoredBases(std::move(text)).bases;
  });
  return bases;
}

// Turns 1-based inclusive positions into 0-based half-open windows on the gene's own strand. Kept
// genes span at least 60 bases; a start or end that doesn't begin with a number makes std::stoul
// throw, which ends the whole run.
std::vector<halvex::StrandWindowType> ReadGenes(const fs::path& path, std::uint32_t length) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("can't read " + path.string());
  std::string line;
  std::getline(in, line);
  std::vector<halvex::StrandWindowType> genes;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields.size() < 3) continue;
    const auto start = static_cast<std::uint32_t>(std::stoul(fields[0]));
    const auto end = static_cast<std::uint32_t>(std::stoul(fields[1]));
    // Genes that are no whole number of codons inside the genome teach nothing about codons.
    if (start < 1 || end > length || end < start + 59 || (end - start + 1) % 3 != 0) continue;
    if (fields[2] == "+") {
      // Positions 101 to 400 become s = 100, e = 400: still 300 bases.
      genes.push_back({.strand = 0, .s = start - 1, .e = end});
    } else {
      // Crick positions count from the other end of the genome. With length 1000, positions 101 to
      // 400 become s = 600, e = 900. Any strand text but "+" lands here.
      genes.push_back({.strand = 1, .s = length - end, .e = length - start + 1});
    }
  }
  return genes;
}

int Train(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--leave-out")) {
    std::cerr << "usage: halvex-panel OUT GENOME_DIR [--leave-out NAME,NAME,...]\n";
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path folder = argv[2];
  std::set<std::string> leftOut;
  if (argc == 5) {
    for (const std::string& name : Split(argv[4], ',')) leftOut.insert(name);
  }
  std::vector<halvex::ContigStatisticsType> genomes;
  for (const ManifestEntryType& entry : ReadManifest(folder / "MANIFEST.tsv")) {
    // The code is compared as text, and left-out names must match the manifest's exactly.
    if (entry.code != "11" || leftOut.count(entry.name) > 0) continue;
    std::string stored = ReadBases(folder / (entry.name + ".fna"));
    // The GC fraction and the length must be taken before stored is moved into PrepareGenome.
    const double gc = halvex::BaseGcFraction(stored);
    const auto length = static_cast<std::uint32_t>(stored.size());
    const halvex::GenomeType genome = halvex::PrepareGenome(
        std::move(stored), {{.identifier = entry.name, .firstBase = 0, .length = length}}, 0.0);
    const std::vector<halvex::StrandWindowType> genes =
        ReadGenes(folder / (entry.name + ".cds.tsv"), length);
    genomes.push_back(
        halvex::GenomeStatistics(genome.watson, genome.crick, genome.pieces, {}, gc, genes));
  }
  if (genomes.empty()) throw std::runtime_error("no genome to train on");
  const std::string text = halvex::PanelText(halvex::PoolPanel(genomes));
  std::ofstream file(out, std::ios::binary);
  file << text;
  // Closing flushes the buffer, so the check below also catches a write that fails only then,
  // besides a failed open.
  file.close();
  if (!file) throw std::runtime_error("can't write " + out.string());
  return 0;
}

}  // namespace

// Exit status: 0 once the model is written, 1 for an exception, 2 for wrong arguments.
int main(int argc, char** argv) {
  try {
    return Train(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "halvex-panel: " << e.what() << '\n';
    return 1;
  }
}
