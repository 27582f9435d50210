/*
 * Reports genes as a GFF3 file or as a console table. OutGenePosition works out the rows once,
 * then the flavour picks the path: WriteGff sends header and features to a file, WriteWebTable
 * prints. Both take their settings from SettingsLines, so a line added there shows in both. The
 * header and feature writers can also be called one by one on another stream; the header must come
 * first, and both need the same ids value, since it governs the region lines, the blank line after
 * the settings and the last column.
 */
#include "output/gene_position.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include "base/console.h"
#include "output/gene_names.h"
#include "output/result_file.h"

namespace halvex {

namespace {

std::string Fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

std::string StrandLine(const HeaderSettingsType& header, bool forFile) {
  if (header.singleStrand)
    return forFile ? "#   Single-stranded virus" : "   Single-stranded virus";
  return (forFile ? "#    " : "   ") + std::string("Double-stranded virus");
}

void AddCodeLines(std::vector<std::string>& lines, const HeaderSettingsType& header,
                  const std::string& prefix) {
  // Code 15 is tested first, so it decides the line even when mycoplasma is set. Code 25 shares
  // its stop codons with the mycoplasma case, so the second test adds the number to tell them
  // apart: 25 gives "TAA and TAG", then "Genetic code: 25".
  if (header.geneticCode == 15) {
    lines.push_back(prefix + "Stop codons: TAA and TGA");
  } else if (header.mycoplasma || header.geneticCode == 25) {
    lines.push_back(prefix + "Stop codons: TAA and TAG");
  } else {
    lines.push_back(prefix + "Stop codons: TAA, TAG and TGA");
  }
  if (header.geneticCode == 15 || header.geneticCode == 25) {
    lines.push_back(prefix + "Genetic code: " + std::to_string(header.geneticCode));
  }
}

// The contig mode has no length, distance, start or seed settings: its models choose them.
std::vector<std::string> ContigSettingsLines(const HeaderSettingsType& header,
                                             const std::string& prefix) {
  std::vector<std::string> lines;
  // Only the prefix arrives here, so its length tells file from console: "#" with four blanks is
  // five characters, the console's prefix three. A file prefix of another length would bring the
  // console form of the strand line into the file.
  lines.push_back(StrandLine(header, prefix.size() == 5));
  if (header.codeGiven) {
    AddCodeLines(lines, header, prefix);
  } else {
    lines.push_back(prefix + "Genetic code: chosen for each record (11, 4 or 15)");
  }
  lines.push_back(prefix + "Metagenome mode: pretrained models chosen for each record");
  lines.push_back(prefix + (header.partial ? "Partial genes: allowed at sequence edges"
                                           : "Partial genes: none (all genes complete)"));
  return lines;
}

// The settings lines, chosen alike for the file and the console; only the prefix differs,
// and the file's single-strand line has one blank fewer.
std::vector<std::string> SettingsLines(const HeaderSettingsType& header, bool forFile) {
  const std::string prefix = forFile ? "#    " : "   ";
  std::vector<std::string> lines;
  // The contig mode leaves here, so none of the lines below, the accurate mode's included, appear
  // for it.
  if (header.meta) return ContigSettingsLines(header, prefix);
  lines.push_back(prefix + "Minimum gene length: " + std::to_string(header.geneMinLen) + " bp");
  lines.push_back(prefix + "Maximum squared Euclid distance: " + Fixed(header.maximumED, 2));
  lines.push_back(StrandLine(header, forFile));
  if (header.startType == 1) {
    lines.push_back(prefix + "Start codon: ATG");
  } else if (header.startType == 2) {
    lines.push_back(prefix + "Start codons: ATG and GTG");
  } else {
    lines.push_back(prefix + "Start codons: ATG, GTG and TTG");
  }
  AddCodeLines(lines, header, prefix);
  if (header.relocated) {
    lines.push_back(prefix + "Translation start sites are relocated.");
  }
  if (header.seedProvided) {
    lines.push_back(prefix + "Training mode: seed ORF is provided by User.");
  } else {
    lines.push_back(prefix + "Training mode: self-training");
  }
  if (header.accurate) {
    lines.push_back(prefix + "Accurate mode: trained discriminant, start model and best gene set");
  }
  if (header.chosenCode == 4) {
    lines.push_back(prefix + "Accurate mode: genetic code 4 chosen (TGA read through)");
  } else if (header.chosenCode == 15) {
    lines.push_back(prefix + "Accurate mode: genetic code 15 chosen (TAG read through)");
  }
  return lines;
}

void WriteGff(std::span<const GeneRowType> rows, std::string_view outputPath,
              std::span<const RecordType> records, const HeaderSettingsType& header, bool ids) {
  ResultFileType file(outputPath);
  WriteGffHeader(file.Stream(), records, header, ids);
  WriteGffFeatures(file.Stream(), rows, ids);
  // Closing comes before the notice, so the console names the file only once writing is over.
  file.Close();
  PrintSavedNotice(gffNoticeTitle, outputPath);
}

}  // namespace

void WriteWebTable(std::span<const GeneRowType> rows, const HeaderSettingsType& header) {
  PrintLine(dashLine);
  PrintLine("Running parameters:");
  for (const std::string& line : SettingsLines(header, false)) PrintLine(line);
  PrintLine(dashLine);
  PrintLine();
  PrintLine(std::setw(4), "No", std::setw(13), "Start", std::setw(12), "Stop", std::setw(15),
            "Strand", std::setw(12), "Length", std::setw(12), "Z_Index");
  PrintLine();
  std::uint32_t number = 0;
  for (const GeneRowType& row : rows) {
    // std::setw holds for just the next value, so every column sets its own. The number runs on
    // through all rows, unlike the one in a row's name, which restarts in each record.
    PrintLine(std::setw(3), ++number, std::setw(13), row.start, std::setw(13), row.end,
              std::setw(13), row.gene.strand == 'd' ? "+" : "-", std::setw(13),
              GeneLength(row.gene), std::setw(13), Fixed(row.gene.zIndex, 5));
  }
}

std::string SequenceRegionLine(const RecordType& record) {
  return "##sequence-region " + EscapeSeqId(record.identifier) + " 1 " +
         std::to_string(record.length) + "\n";
}

void WriteGffHeader(std::ostream& out, std::span<const RecordType> records,
                    const HeaderSettingsType& header, bool ids) {
  out << "##gff-version 3\n";
  if (ids) {
    for (const RecordType& record : records) {
      // An empty record would give a region from 1 to 0, with its end before its start, so it gets
      // no line.
      if (record.length > 0) out << SequenceRegionLine(record);
    }
  }
  WriteGffSettings(out, header, ids);
}

void WriteGffSettings(std::ostream& out, const HeaderSettingsType& header, bool ids) {
  out << "# Gene prediction results by HALVORNE system\n";
  out << "# Running parameters:\n";
  for (const std::string& line : SettingsLines(header, true)) out << line << '\n';
  // A file for other tools: the feature lines follow the header block at once.
  if (!ids) out << '\n';
}

void WriteGffFeatures(std::ostream& out, std::span<const GeneRowType> rows, bool ids,
                      bool partial) {
  for (const GeneRowType& row : rows) {
    out << EscapeSeqId(row.record->identifier) << "\tHALVORNE\tCDS\t" << row.start << '\t'
        << row.end << '\t' << ScoreText(row.gene.zIndex)
        << (row.gene.strand == 'd' ? "\t+\t" : "\t-\t") << "0\t";
    if (ids) {
      out << GeneAttributes(row, partial) << '\n';
    } else {
      // A GFF3 feature line has nine columns, so an absent attribute list is written as a dot.
      out << ".\n";
    }
  }
}

void OutGenePosition(std::span<const OrfType> genes, std::string_view outputPath,
                     std::span<const RecordType> records, FlavourType flavour,
                     const HeaderSettingsType& header, const StoredBasesType* ids) {
  // Without ids the rows are built from empty bases, which leaves their start codons blank except
  // for "Edge". The temporary may end with this statement, since each row holds its codon in a
  // string of its own.
  const std::vector<GeneRowType> rows = GeneRows(genes, records, ids ? *ids : StoredBasesType{});
  if (flavour == FlavourType::local) {
    WriteGff(rows, outputPath, records, header, ids != nullptr);
  } else if (flavour == FlavourType::web) {
    WriteWebTable(rows, header);
  }
}

std::string EscapeSeqId(std::string_view identifier) {
  constexpr std::string_view hexDigits = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(identifier.size());
  // The index is needed because '#' and '>' are escaped only in first place. '%' is escaped too,
  // so that decoding gives the identifier back: "#c%1" becomes "%23c%251". Bytes from 0x80 up pass
  // unchanged, which keeps UTF-8 names whole.
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    const auto byte = static_cast<unsigned char>(c);
    // A leading '#' or '>' would make the line a comment, a directive or a FASTA header.
    if (c == '%' || byte <= 0x1F || byte == 0x7F || (i == 0 && (c == '#' || c == '>'))) {
      escaped += '%';
      escaped += hexDigits[byte >> 4];
      escaped += hexDigits[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace halvex
