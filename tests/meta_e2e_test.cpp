// Whole runs with --meta: genes open at the edges of contigs, the options the method decides
// itself, model files, and files that are the same for every number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FeatureLines;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::ReverseComplement;
using testing_support::RunHalvex;
using testing_support::RunIn;
using testing_support::WriteFile;

const fs::path genomeDir = fs::path(TEST_DATA_DIR) / "genomes";

// Bases of one shipped genome, named by its file without the .fna ending. Positions in the string
// count from 0, while the GFF3 counts from 1.
std::string Genome(const char* name) {
  return ReadGenomeBases(genomeDir / (std::string(name) + ".fna"));
}

// Contigs of pieces bases cut from lambda and T7, every other one reverse-complemented.
std::string Contigs(std::size_t pieces) {
  std::string fasta;
  for (const char* name : {"lambda", "T7"}) {
    const std::string genome = Genome(name);
    // The loop ends with the last whole piece and leaves a shorter tail out: 48502 bases at pieces
    // 2500 give 19 contigs and drop 1002 bases. n starts again at 0 for the second genome, so the
    // genome's name in the identifier is what keeps identifiers apart. pieces must be above 0, or
    // from would not advance.
    for (std::size_t from = 0, n = 0; from + pieces <= genome.size(); from += pieces, ++n) {
      const std::string piece = genome.substr(from, pieces);
      fasta += ">" + std::string(name) + "_" + std::to_string(n) + "\n" +
               (n % 2 == 0 ? piece : ReverseComplement(piece)) + "\n";
    }
  }
  return fasta;
}

// Joins the sequence lines under each header, keyed by the identifier up to the first space. A
// header with no sequence line gets no entry, so at() throws for it, and two records with one
// identifier would be run together.
std::map<std::string, std::string> FastaRecords(const std::string& text) {
  std::map<std::string, std::string> records;
  std::string name;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('>')) {
      // Without a space find gives npos, and a count of npos - 1 still reaches the end of the
      // line, so >fwd gives fwd.
      name = line.substr(1, line.find(' ') - 1);
    } else {
      records[name] += line;
    }
  }
  return records;
}

// Splits on tabs. An empty column in the middle is kept as an empty string, but a tab at the end
// of the line adds no last column.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  std::istringstream in(line);
  for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
  return columns;
}

// The value of key in a column 9 of "key=value;..." pairs; "" without it.
std::string Attribute(const std::string& attributes, const std::string& key) {
  std::istringstream pairs(attributes);
  for (std::string pair; std::getline(pairs, pair, ';');) {
    // The equals sign is part of the comparison, so a longer key that begins with the same letters
    // does not match.
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
  }
  return "";
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, so a char that may be signed goes
  // through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Puts one stretch of lambda in the file twice, forward and reverse-complemented, so that the edge
// rules are tried in both orientations. Each GFF3 line is checked against the contig it names and
// against the .ffn and .faa records with the same ID.
TEST(MetaRun, GenesOpenAtTheEdgesOfContigs) {
  const fs::path dir = FreshDirectory();
  const std::string piece = Genome("lambda").substr(3000, 4000);
  const std::map<std::string, std::string> bases = {{"fwd", piece},
                                                    {"rev", ReverseComplement(piece)}};
  WriteFile(dir / "c.fna", ">fwd\n" + bases.at("fwd") + "\n>rev\n" + bases.at("rev") + "\n");
  const auto result =
      RunHalvex(dir, {"c.fna", "c.gff3", "--meta", "--ffn", "c.ffn", "--faa", "c.faa"});
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  const std::map<std::string, std::string> genes = FastaRecords(ReadFile(dir / "c.ffn"));
  const std::map<std::string, std::string> proteins = FastaRecords(ReadFile(dir / "c.faa"));
  std::map<std::string, int> open;
  for (const std::string& line : FeatureLines(ReadFile(dir / "c.gff3"))) {
    const std::vector<std::string> c = Columns(line);
    ASSERT_EQ(c.size(), 9u);
    const std::string id = Attribute(c[8], "ID");
    const std::string partial = Attribute(c[8], "partial");
    ASSERT_TRUE(c[8].starts_with("ID=" + id + ";partial=")) << line;
    ASSERT_TRUE(partial == "00" || partial == "01" || partial == "10" || partial == "11") << line;
    const std::size_t start = std::stoul(c[3]);
    const std::size_t end = std::stoul(c[4]);
    const bool watson = c[6] == "+";
    // partial describes the contig, not the gene: its first digit is the left end, its second the
    // right. A Watson gene starts at the left and a minus gene at the right, so a minus gene with
    // partial=10 is open at its stop and one with partial=01 at its start.
    const bool openStart = partial[watson ? 0 : 1] == '1';
    const bool openStop = partial[watson ? 1 : 0] == '1';
    open[partial] += 1;
    // Whole codons inside the contig.
    EXPECT_EQ((end - start + 1) % 3, 0u) << line;
    EXPECT_GE(start, 1u);
    EXPECT_LE(end, piece.size());
    // A gene that runs off an edge still has whole codons, so up to two bases may be left over
    // beside it: start is 1, 2 or 3, and at the right end of 4000 bases end is 3998, 3999 or 4000.
    if (partial[0] == '1') {
      EXPECT_LE(start, 3u) << line;
    }
    if (partial[1] == '1') {
      EXPECT_GE(end + 2, piece.size()) << line;
    }
    // Checks both directions: a gene open at its start must be labelled Edge, and a gene with a
    // start codon must not be.
    EXPECT_EQ(Attribute(c[8], "start_type") == "Edge", openStart) << line;
    // GFF3 positions include both ends, so start 4 and end 9 mean substr(3, 6). They are Watson
    // positions for a minus gene too, so the slice is cut first and reverse-complemented
    // afterwards.
    const std::string slice = bases.at(c[0]).substr(start - 1, end - start + 1);
    const std::string gene = Upper(watson ? slice : ReverseComplement(slice));
    EXPECT_EQ(genes.at(id), gene) << line;
    // A protein of a gene open at its stop keeps its last codon, and one open at its start has
    // no methionine put first.
    const std::string& protein = proteins.at(id);
    // A gene of 300 bases has 100 codons. When complete it gives 99 residues, as the stop codon is
    // not written; when open at its stop it gives 100.
    EXPECT_EQ(protein.size(), gene.size() / 3 - (openStop ? 0 : 1)) << line;
    EXPECT_EQ(protein.front() == 'M', !openStart) << line;
  }
  // The checks in the loop would pass on an empty list, so complete and partial genes must both
  // have turned up.
  EXPECT_GT(open["00"], 0);
  EXPECT_GT(open["01"] + open["10"] + open["11"], 0) << "a contig cut through genes";
  // The first partial= in the protein file must follow a semicolon. Without any, the left side
  // would be npos and the right npos + 1, which is 0, so a missing attribute fails here too.
  EXPECT_EQ(ReadFile(dir / "c.faa").find("partial="),
            ReadFile(dir / "c.faa").find(";partial=") + 1);

  // --closed keeps only genes with both codons inside.
  const auto closed = RunHalvex(dir, {"c.fna", "closed.gff3", "--meta", "--closed"});
  ASSERT_EQ(closed.exitStatus, 0) << closed.out;
  const std::string closedGff = ReadFile(dir / "closed.gff3");
  EXPECT_NE(closedGff.find("#    Partial genes: none (all genes complete)\n"), std::string::npos);
  for (const std::string& line : FeatureLines(closedGff)) {
    EXPECT_NE(line.find(";partial=00;"), std::string::npos) << line;
  }
}

// Runs one input with 1, 3 and 8 threads, each in its own directory, with relative file names, so
// the command lines differ in the thread count alone.
TEST(MetaRun, FilesAreTheSameForEveryNumberOfThreads) {
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "contigs.fna", Contigs(2500) + ">empty\n>short\nacgtacgt\n");
  std::string reference;
  std::vector<std::pair<std::string, std::string>> referenceFiles;
  for (const char* threads : {"1", "3", "8"}) {
    const fs::path run = dir / threads;
    fs::create_directory(run);
    fs::copy_file(dir / "contigs.fna", run / "contigs.fna");
    const auto result =
        RunHalvex(run, {"contigs.fna", "genes.gff3", "--meta", "-n", "-p", "--ffn", "genes.ffn",
                        "--faa", "genes.faa", "--summary", "records.tsv", "--threads", threads});
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    // reference is empty in the first round, which stores its console text and files for the later
    // rounds to be compared with.
    if (reference.empty()) {
      reference = result.out;
      referenceFiles = DirectoryFiles(run);
      continue;
    }
    EXPECT_EQ(result.out, reference) << threads;
    EXPECT_EQ(DirectoryFiles(run), referenceFiles) << threads;
  }
  const std::string summary = ReadFile(dir / "1" / "records.tsv");
  EXPECT_NE(summary.find("\nempty\t0\t\t\t0\tThe record holds no base.\n"), std::string::npos);
  EXPECT_NE(
      summary.find("\nshort\t8\t50.00\t0\t0\tNOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE\n"),
      std::string::npos)
      << summary;
  // --meta with --each-record or --accurate is the same run.
  for (const std::vector<std::string>& also :
       {std::vector<std::string>{"--each-record"}, {"--accurate"}}) {
    // No --threads here, so the files must also match at the program's default number of threads.
    // The console text is not compared.
    std::vector<std::string> args = {"contigs.fna", "genes.gff3", "--meta",     "-n",
                                     "-p",          "--ffn",      "genes.ffn",  "--faa",
                                     "genes.faa",   "--summary",  "records.tsv"};
    args.insert(args.end(), also.begin(), also.end());
    const fs::path run = dir / also.front();
    fs::create_directory(run);
    fs::copy_file(dir / "contigs.fna", run / "contigs.fna");
    ASSERT_EQ(RunHalvex(run, args).exitStatus, 0);
    EXPECT_EQ(DirectoryFiles(run), referenceFiles) << also.front();
  }
}

TEST(MetaRun, OptionsThatDoNotFitAreRefusedBeforeTheBanner) {
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "g.fna", Contigs(3000));
  WriteFile(dir / "out.gff3", "earlier\n");
  // Where several options clash, the one named does not depend on their order on the command line:
  // -r goes before -l, -l before -e, and -e before -i. The row that gives -i first and then -r, -l
  // and -e is refused for -r.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--meta", "-t", "g.fna"}, "-t can't be used with --meta."},
      {{"--meta", "-i", "2", "-r", "-l", "120", "-e", "7"}, "-r can't be used with --meta."},
      {{"-e", "7", "-l", "120", "--meta"}, "-l can't be used with --meta."},
      {{"--meta", "-i", "3", "-e", "7"}, "-e can't be used with --meta."},
      {{"--meta", "-i", "3"}, "-i can't be used with --meta."},
      {{"--meta", "-r", "--accurate"}, "-r can't be used with --meta."},
      {{"--closed"}, "--closed needs --meta."},
      {{"--each-record", "--closed"}, "--closed needs --meta."},
      {{"--model", "m.tsv"}, "--model needs --meta."},
      {{"--train-model", "m.tsv"}, "--train-model needs --accurate."},
      {{"--accurate", "--meta", "--train-model", "m.tsv"},
       "--train-model can't be used with --meta."},
      {{"--accurate", "--each-record", "--train-model=m.tsv"},
       "--train-model can't be used with --each-record."},
      {{"--accurate", "--train-model", "g.fna"},
       "The result file 'g.fna' is also an input or another result of this run."},
      {{"--meta", "--model", "out.gff3"},
       "The result file 'out.gff3' is also an input or another result of this run."},
      {{"--accurate", "--train-model", "-", "--faa", "-"},
       "Only one result can go to standard output."},
      {{"--train-model"}, "The option --train-model needs a file path."},
      {{"--meta", "--model="}, "The option --model needs a file path."},
  };
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = {"g.fna", "out.gff3"};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunHalvex(dir, args);
    EXPECT_EQ(result.exitStatus, 255) << message;
    // The two streams are joined, so the check holds whichever carries the message. The whole text
    // must match, so a banner before it would fail.
    EXPECT_EQ(result.out + result.err, "\nERROR!!! " + message + "\n") << message;
  }
  // Looked at after all the rows: a refused run must leave an earlier result as it was and create
  // no model file.
  EXPECT_EQ(ReadFile(dir / "out.gff3"), "earlier\n");
  EXPECT_FALSE(fs::exists(dir / "m.tsv"));
}

// Each run names out.gff3, which exists, and s.tsv, which does not. The first must keep its
// content and the second must not appear, so the model has to be checked before a result file is
// opened for writing.
TEST(MetaRun, AModelFileThatCannotBeUsedIsNamedAndNothingIsTouched) {
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "g.fna", Contigs(3000));
  WriteFile(dir / "out.gff3", "earlier\n");
  // The header is right except for its version, 1, where a file saved by --train-model has 2.
  WriteFile(dir / "old.tsv", "#halvex-metagenome-panel\t1\nmodels\t1\n");
  WriteFile(dir / "text.tsv", "lambda\tgenes\n");
  fs::create_directory(dir / "folder");
  // A whole model file cut off in the middle of a line.
  fs::copy_file(genomeDir / "lambda.fna", dir / "lambda.fna");
  ASSERT_EQ(RunHalvex(dir, {"lambda.fna", "l.gff3", "--accurate", "--train-model", "whole.tsv"})
                .exitStatus,
            0);
  const std::string whole = ReadFile(dir / "whole.tsv");
  WriteFile(dir / "cut.tsv", whole.substr(0, whole.size() / 3));
  // Absent, a directory, another header version, no header, and cut short: the message is the same
  // for each and names the path as given.
  for (const char* model : {"missing.tsv", "folder", "old.tsv", "text.tsv", "cut.tsv"}) {
    const auto result =
        RunHalvex(dir, {"g.fna", "out.gff3", "--meta", "--summary", "s.tsv", "--model", model});
    EXPECT_EQ(result.exitStatus, 255) << model;
    EXPECT_EQ(result.out, "\nERROR!!! The model file '" + std::string(model) + "' can't be used.\n")
        << model;
  }
  EXPECT_EQ(ReadFile(dir / "out.gff3"), "earlier\n");
  EXPECT_FALSE(fs::exists(dir / "s.tsv"));
}

TEST(MetaRun, AModelTrainedOnAGenomeServesContigsOfIt) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(genomeDir / "lambda.fna", dir / "lambda.fna");
  const auto trained =
      RunHalvex(dir, {"lambda.fna", "lambda.gff3", "--accurate", "--train-model", "lambda.model"});
  ASSERT_EQ(trained.exitStatus, 0) << trained.out;
  // The path is right-aligned to column 68: lambda.model has 12 characters, so 56 spaces come
  // before it.
  EXPECT_NE(
      trained.out.find("The model is saved in :\n" + std::string(68 - 12, ' ') + "lambda.model\n"),
      std::string::npos)
      << trained.out;
  const std::string model = ReadFile(dir / "lambda.model");
  EXPECT_TRUE(model.starts_with("#halvex-metagenome-panel\t2\nmodels\t1\nmodel\tNC_001416\n"));
  // The lambda genes the accurate mode finds are the model's training genes.
  const std::size_t genes = FeatureLines(ReadFile(dir / "lambda.gff3")).size();
  EXPECT_NE(model.find("\nG\t" + std::to_string(genes) + "\n"), std::string::npos);

  WriteFile(dir / "contigs.fna", Contigs(4000));
  const auto own = RunHalvex(dir, {"contigs.fna", "own.gff3", "--meta", "--model", "lambda.model"});
  ASSERT_EQ(own.exitStatus, 0) << own.out;
  const auto builtIn = RunHalvex(dir, {"contigs.fna", "panel.gff3", "--meta"});
  ASSERT_EQ(builtIn.exitStatus, 0);
  // Needed beside the next check, which an own.gff3 without genes would also pass.
  EXPECT_FALSE(FeatureLines(ReadFile(dir / "own.gff3")).empty());
  EXPECT_NE(ReadFile(dir / "own.gff3"), ReadFile(dir / "panel.gff3"));
}

TEST(MetaRun, RecordsWithoutGenesAreSummarisedAndTheRunGoesOn) {
  const fs::path dir = FreshDirectory();
  std::string fasta;
  for (const std::size_t length : {0u, 1u, 2u, 3u, 5u, 30u, 59u, 60u}) {
    // len0 gets a blank line as its sequence, which must count as no base.
    fasta += ">len" + std::to_string(length) + "\n" + Genome("lambda").substr(1000, length) + "\n";
  }
  // N counts as a stored base, so the record has length 5000 and GC 0.00 instead of being reported
  // as empty.
  fasta += ">gap\n" + std::string(5000, 'N') + "\n";
  std::string orf;
  // The repeat reads gct, ctg and tgc forwards and agc, gca and cag backwards. None of these is
  // taa, tag, tga, atg, gtg or ttg, so all six frames stay open over 3000 bases and offer no codon
  // for a gene to start or end at.
  for (int i = 0; i < 1000; ++i) orf += "gct";
  fasta += ">orf\n" + orf + "\n";
  WriteFile(dir / "odd.fna", fasta);
  const auto result =
      RunHalvex(dir, {"odd.fna", "odd.gff3", "--meta", "--summary", "s.tsv", "--faa", "odd.faa"});
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  const std::string summary = ReadFile(dir / "s.tsv");
  EXPECT_NE(summary.find("\nlen0\t0\t\t\t0\tThe record holds no base.\n"), std::string::npos);
  EXPECT_NE(
      summary.find("\ngap\t5000\t0.00\t0\t0\tNOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE\n"),
      std::string::npos)
      << summary;
  // One long frame without a stop: if it is a gene, it runs off both edges.
  for (const std::string& line : FeatureLines(ReadFile(dir / "odd.gff3"))) {
    // The loop also passes when no gene is found. What it rules out is a gene in another record or
    // one with a closed end.
    EXPECT_TRUE(line.starts_with("orf\t")) << line;
    EXPECT_NE(line.find(";partial=11;start_type=Edge"), std::string::npos) << line;
  }

  // Many tiny records: one line each in the summary, no gene.
  std::string tiny;
  for (int i = 0; i < 100000; ++i) tiny += ">t" + std::to_string(i) + "\nacgtagctagc\n";
  WriteFile(dir / "tiny.fna", tiny);
  const auto many =
      RunHalvex(dir, {"tiny.fna", "tiny.gff3", "--meta", "--summary", "t.tsv", "--threads", "4"});
  ASSERT_EQ(many.exitStatus, 0) << many.out;
  EXPECT_NE(many.out.find("The number of sequence records analysed:              100000\n"),
            std::string::npos)
      << many.out;
  const std::string lines = ReadFile(dir / "t.tsv");
  // 100000 record lines and the heading line before them.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 100001);
}

// The advice depends on the input and the mode: contigs of 1500 bases must bring it, the few of
// 20000 bases must not, and --each-record must silence it for the same short contigs.
TEST(MetaRun, APlainRunOfManyShortRecordsSuggestsTheContigMode) {
  const fs::path dir = FreshDirectory();
  const std::string note =
      "!!! NOTE: The file holds many short records; for the contigs of a virome or metagenome, "
      "try --meta.\n";
  WriteFile(dir / "many.fna", Contigs(1500));
  EXPECT_NE(RunHalvex(dir, {"many.fna", "m.gff3"}).out.find(note), std::string::npos);
  WriteFile(dir / "few.fna", Contigs(20000));
  EXPECT_EQ(RunHalvex(dir, {"few.fna", "f.gff3"}).out.find(note), std::string::npos);
  EXPECT_EQ(RunHalvex(dir, {"many.fna", "e.gff3", "--each-record"}).out.find(note),
            std::string::npos);
}

// The stored panel must equal the tool's output byte for byte, so a change to the tool or its
// genomes that alters the output needs panel.tsv rebuilt with it. EXPECT_TRUE on a plain
// comparison keeps a failure from printing both files in full.
TEST(ModelPanel, TheToolRebuildsTheBuiltInPanel) {
  const fs::path dir = FreshDirectory();
  const auto result =
      RunIn(dir, PANEL_BINARY,
            {(dir / "panel.tsv").string(), (fs::path(MODELS_DIR) / "genomes").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(ReadFile(dir / "panel.tsv") == ReadFile(fs::path(MODELS_DIR) / "panel.tsv"))
      << "models/panel.tsv is not what halvex-panel makes of models/genomes";
}

}  // namespace
}  // namespace halvex
