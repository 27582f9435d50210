// Whole runs with --map on every shipped genome: the picture is valid XML, renders with a real
// renderer, and holds one gene element for each gene of the GFF3, with its name and positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::RunHalvex;
using testing_support::ShellQuote;
using testing_support::WriteFile;

const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

using GeneKeyType = std::tuple<std::string, std::uint32_t, std::uint32_t, char>;

// Name, start, end and strand of every gene the GFF3 names by ID.
std::multiset<GeneKeyType> GffGenes(const std::string& gff) {
  std::multiset<GeneKeyType> genes;
  std::istringstream in(gff);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) columns.push_back(field);
    const std::string id = columns[8].substr(3, columns[8].find(';') - 3);
    genes.insert({id, static_cast<std::uint32_t>(std::stoul(columns[3])),
                  static_cast<std::uint32_t>(std::stoul(columns[4])), columns[6][0]});
  }
  return genes;
}

// The value of the attribute name in the element text.
std::string Attribute(std::string_view element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string_view::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return std::string(element.substr(from, element.find('"', from) - from));
}

std::multiset<GeneKeyType> MapGenes(const std::string& svg) {
  std::multiset<GeneKeyType> genes;
  const std::string tag = "<g class=\"gene\"";
  for (std::size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    const std::string_view element = std::string_view(svg).substr(at, svg.find('>', at) - at);
    EXPECT_EQ(svg.compare(svg.find('>', at) + 1, 7, "<title>"), 0) << element;
    genes.insert({Attribute(element, "data-name"),
                  static_cast<std::uint32_t>(std::stoul(Attribute(element, "data-start"))),
                  static_cast<std::uint32_t>(std::stoul(Attribute(element, "data-end"))),
                  Attribute(element, "data-strand").at(0)});
  }
  return genes;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Renders the map and checks the PNG: the page's width, and not one colour all over.
void ExpectRenders(const fs::path& dir) {
  const std::string command = "cd " + ShellQuote(dir.string()) +
                              " && xmllint --noout map.svg && rsvg-convert -f png -o map.png "
                              "map.svg && rsvg-convert -f png -o blank.png blank.svg";
  std::string svg = ReadFile(dir / "map.svg");
  const std::size_t height = svg.find("height=\"");
  WriteFile(dir / "blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" " +
                                   svg.substr(height, svg.find('"', height + 8) - height + 1) +
                                   "><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/></svg>\n");
  ASSERT_EQ(std::system(("bash -c " + ShellQuote(command)).c_str()), 0);
  const std::string png = ReadFile(dir / "map.png");
  ASSERT_GT(png.size(), 24u);
  const auto byte = [&png](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i]));
  };
  const std::uint32_t width = byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19);
  EXPECT_EQ(width, 1200u);
  EXPECT_NE(png, ReadFile(dir / "blank.png"));
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos);
}

class MapOfShippedGenome : public ::testing::TestWithParam<std::string> {};

TEST_P(MapOfShippedGenome, ShowsEveryGeneOfTheGff3) {
  const fs::path dir = FreshDirectory();
  const auto run = RunHalvex(dir, {(genomeDir / (GetParam() + ".fna")).string(), "genes.gff3",
                                   "--ids", "--map", "map.svg"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_TRUE(
      run.out.ends_with("The genome map is saved in :\n" + std::string(61, ' ') + "map.svg\n"));
  const std::string svg = ReadFile(dir / "map.svg");
  EXPECT_EQ(MapGenes(svg), GffGenes(ReadFile(dir / "genes.gff3")));
  EXPECT_EQ(Count(svg, "<g class=\"record\""), 1u);
  ExpectRenders(dir);
}

INSTANTIATE_TEST_SUITE_P(ShippedGenomes, MapOfShippedGenome,
                         ::testing::Values("Chah", "HCMV", "HSV2", "L5", "Mu", "P2", "SVTS2", "T7",
                                           "fs2", "lambda", "mpox", "phiX174", "rubella"));

TEST(Map, OnePanelForEachRecordWithBasesAndAtMostAHundred) {
  const std::string phiX = ReadGenomeBases(genomeDir / "phiX174.fna");
  const std::string none = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "no_orfs.fna");
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"one genome", {}}, {"each record", {"--each-record", "--threads", "3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    // A record of genes, one without an ORF, an empty one: two panels.
    WriteFile(dir / "three.fna", ">phiX\n" + phiX + "\n>none\n" + none + "\n>empty\n");
    std::vector<std::string> args = {"three.fna", "genes.gff3", "--ids", "--map", "map.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto three = RunHalvex(dir, args);
    ASSERT_EQ(three.exitStatus, 0) << three.out << three.err;
    const std::string svg = ReadFile(dir / "map.svg");
    EXPECT_EQ(Count(svg, "<g class=\"record\""), 2u);
    EXPECT_NE(svg.find("data-name=\"none\""), std::string::npos);
    EXPECT_EQ(MapGenes(svg), GffGenes(ReadFile(dir / "genes.gff3")));
    ExpectRenders(dir);

    std::string many;
    for (int i = 1; i <= 103; ++i) many += ">r" + std::to_string(i) + "\n" + phiX + "\n";
    WriteFile(dir / "many.fna", many);
    args[0] = "many.fna";
    const auto hundred = RunHalvex(dir, args);
    ASSERT_EQ(hundred.exitStatus, 0) << hundred.out << hundred.err;
    const std::string manySvg = ReadFile(dir / "map.svg");
    EXPECT_EQ(Count(manySvg, "<g class=\"record\""), 100u);
    EXPECT_NE(manySvg.find("100 records drawn; 3 more records with bases not drawn"),
              std::string::npos);
    // The title counts what the run found, drawn or not.
    const std::string title =
        std::to_string(GffGenes(ReadFile(dir / "genes.gff3")).size()) + " genes in 103 records";
    EXPECT_NE(manySvg.find(title), std::string::npos) << title;
  }
}

// The figure after "GC " in the record panel's facts, "" when it has none.
std::string PanelGc(const std::string& svg) {
  const std::size_t facts = svg.find("<tspan class=\"facts\"", svg.find("<g class=\"record\""));
  const std::size_t at = svg.find(" GC ", facts);
  if (facts == std::string::npos || at == std::string::npos) return "";
  return svg.substr(at + 4, svg.find('%', at) - at - 4);
}

// A run of n and other codes counts as stored bases, as the reading pass counts them: the
// panel's GC is the console's and the summary's figure, not one over a, c, g and t alone.
TEST(Map, GcCountsEveryStoredBaseAsTheReadingPassDoes) {
  // 360 bases at half GC, then 200 n and 40 other codes: 180 of 600 stored bases, 30%.
  const std::string bases = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "one_gene.fna") +
                            std::string(200, 'n') + std::string(40, 'r');
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* summary;  // the file that states the GC figure, "" for the console
    const char* figure;   // as it is stated there
  };
  const Case cases[] = {
      {"one genome",
       {},
       "",
       "The GC content of the genome:                                    30%\n"},
      {"each record",
       {"--each-record", "--summary", "summary.tsv"},
       "summary.tsv",
       "\t600\t30.00\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    WriteFile(dir / "gapped.fna", ">gapped\n" + bases + "\n");
    std::vector<std::string> args = {"gapped.fna", "genes.gff3", "--map", "map.svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto run = RunHalvex(dir, args);
    ASSERT_EQ(run.exitStatus, 0) << run.out;
    const std::string stated = *c.summary == '\0' ? run.out : ReadFile(dir / c.summary);
    EXPECT_NE(stated.find(c.figure), std::string::npos) << stated;
    EXPECT_EQ(PanelGc(ReadFile(dir / "map.svg")), "30.0");
  }
}

}  // namespace
}  // namespace halvex
