/*
 * Draws the genes, gaps and Z-curve of each record as one SVG page, a panel per record from top to
 * bottom. WriteGenomeMap sorts the rows by record and finds the score range, then passes a running
 * height through WriteHead and WritePanel, each of which returns the height it used. The panels go
 * into a buffer first, because the page's opening tag needs the total height. The range is shared
 * by all panels, so a colour means the same score anywhere on the page. Styles and fill patterns
 * come from WriteDefinitions and are matched by class and id.
 */
#include "output/genome_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "output/gene_position.h"
#include "output/map_layout.h"
#include "output/result_file.h"
#include "output/svg_text.h"
#include "sequence/bases.h"

namespace halvex {

namespace {

// The fixed texts and colour of one Z-curve line, used for its tooltip, its legend entry and the
// label at its right end.
struct CurveComponentType {
  const char* label;
  const char* formula;
  const char* meaning;
  const char* colour;
};

// The order is that of ZCurveSamplesType::values, since both are read with the same index c.
// Swapping two rows here would put the wrong name and colour on a line.
inline constexpr CurveComponentType curveComponents[] = {
    {"x", "(a+g)\xE2\x88\x92(c+t)", "purine vs pyrimidine", "#d95f02"},
    {"y", "(a+c)\xE2\x88\x92(g+t)", "amino vs keto", "#1f78b4"},
    {"z", "(a+t)\xE2\x88\x92(g+c)", "weak vs strong", "#33a02c"},
};
// The loops and the label array in WriteZCurve are fixed at three, so a longer or shorter table
// must not compile.
static_assert(std::size(curveComponents) == 3);

// One drawn gene: where it lies in its record and the lane it is stacked in.
struct MapGeneType {
  // A view into the row's own string, so the rows must outlive these genes.
  std::string_view name;    // its row's
  std::uint32_t start = 0;  // 1-based within its record
  std::uint32_t end = 0;
  bool watson = true;
  double zIndex = 0;
  std::uint32_t lane = 0;
};

// Builds the value of a polygon's points attribute, as in "10,5 20,5 25,10". The separator is
// empty before the first point and a blank after it, so no blank leads or trails.
std::string ArrowPoints(double left, double right, double top, bool watson) {
  std::ostringstream points;
  const char* separator = "";
  for (const PointType& point : ArrowOutline(left, right, top, watson)) {
    points << separator << Px(point.x) << ',' << Px(point.y);
    separator = " ";
  }
  return points.str();
}

// Stacks the genes of one strand in lanes; returns the number of lanes used.
std::uint32_t PlaceInLanes(std::vector<MapGeneType>& genes, bool watson) {
  // The two lists grow together, so laneOf[i] belongs to strandGenes[i] although genes of the
  // other strand are skipped. The pointers hold because genes is not resized while they are in
  // use.
  std::vector<MapGeneType*> strandGenes;
  std::vector<BaseSpanType> spans;
  for (MapGeneType& gene : genes) {
    if (gene.watson != watson) continue;
    strandGenes.push_back(&gene);
    spans.push_back({gene.start, gene.end});
  }
  const LanesType lanes = StackInLanes(spans);
  for (std::size_t i = 0; i < strandGenes.size(); ++i) strandGenes[i]->lane = lanes.laneOf[i];
  return lanes.count;
}

// Draws one gene as an arrow with a tooltip and data attributes that scripts can read. The lane
// must be set beforehand, since top is worked out from it. Both ends belong to the gene, so
// 101..400 is shown as 300 bp.
void WriteGene(std::ostream& out, const MapGeneType& gene, std::uint32_t recordLength, double top,
               const ScoreRangeType& range) {
  const auto [left, right] = SpanX(gene.start, gene.end, recordLength);
  // The name goes into a quoted attribute and into text, so it is made fit for XML once and used
  // for both.
  const std::string name = XmlText(gene.name);
  const char strand = gene.watson ? '+' : '-';
  const double fraction = ScoreFraction(gene.zIndex, range);
  out << "<g class=\"gene\" data-name=\"" << name << "\" data-start=\"" << gene.start
      << "\" data-end=\"" << gene.end << "\" data-strand=\"" << strand << "\" data-score=\""
      << FixedDecimals(gene.zIndex, 3) << "\"><title>" << name << ": " << gene.start << ".."
      << gene.end << ", strand " << strand << ", " << Grouped(gene.end - gene.start + 1)
      << " bp, score " << FixedDecimals(gene.zIndex, 3) << "</title><polygon points=\""
      << ArrowPoints(left, right, top, gene.watson) << "\" fill=\"" << ScoreColour(fraction)
      << "\" stroke=\"" << ScoreColour(fraction, 0.6) << "\"/></g>\n";
}

// The record's name and its facts: length, genes, GC and gaps.
void WriteRecordName(std::ostream& out, std::string_view name, std::uint32_t length,
                     std::string_view bases, const std::vector<MapGeneType>& genes,
                     std::size_t gapCount, double top) {
  // A long name is cut so that the facts after it stay on the page; its title keeps it whole.
  const std::string cleanName = CleanText(name);
  // The name is cleaned before it is cut, so the comparison below sees only the cut. The tooltip
  // is then added only where something was left out.
  const std::string shownName = ShortenedText(cleanName, 48);
  out << "<text class=\"name\"" << PointAttributes(plotLeft, top + 18) << ">";
  if (shownName != cleanName) out << "<title>" << EscapedText(cleanName) << "</title>";
  out << EscapedText(shownName) << "<tspan class=\"facts\" dx=\"12\">" << Grouped(length)
      << " bp \xC2\xB7 " << genes.size() << (genes.size() == 1 ? " gene" : " genes");
  if (!genes.empty()) {
    const auto watsonGenes = std::count_if(genes.begin(), genes.end(),
                                           [](const MapGeneType& gene) { return gene.watson; });
    // std::count_if returns a signed count, so the size is cast to a signed type before
    // subtracting. With 7 genes, 4 of them on the Watson strand, the line reads 4 on + and 3 on
    // the other.
    const auto crickGenes = static_cast<std::ptrdiff_t>(genes.size()) - watsonGenes;
    out << " (" << watsonGenes << " on +, " << crickGenes << " on " << typographicMinus << ')';
  }
  // The reading pass's figure, as the console and the summary state it: a run of n counts.
  out << " \xC2\xB7 GC " << FixedDecimals(100 * GcFractionOf(bases), 1) << '%';
  if (gapCount > 0) out << " \xC2\xB7 " << gapCount << (gapCount == 1 ? " gap" : " gaps");
  out << "</tspan></text>\n";
}

// Each label stands level with the middle of its band, and the added 3 lowers the baseline so that
// the letters look centred. The row class anchors the text at its end, so it runs leftwards from x
// and keeps clear of the plot.
void WriteRowLabels(std::ostream& out, const PanelLayoutType& panel) {
  const double x = plotLeft - 8;
  out << "<text class=\"row\"" << PointAttributes(x, (panel.watsonTop + panel.axisY) / 2 + 3)
      << ">+ strand</text>\n";
  out << "<text class=\"row\"" << PointAttributes(x, (panel.crickTop + panel.crickBottom) / 2 + 3)
      << ">" << typographicMinus << " strand</text>\n";
  out << "<text class=\"row\"" << PointAttributes(x, (panel.curveTop + panel.curveBottom) / 2 + 3)
      << ">Z-curve</text>\n";
}

void WriteGaps(std::ostream& out, const std::vector<BaseSpanType>& gaps, std::uint32_t length,
               const PanelLayoutType& panel) {
  // Both ends are bases of the gap, so 501..600 is reported as 100 bp. The first band starts 2
  // above the Watson lanes and is 4 taller than the lanes, so it stands out by 2 at the top and
  // the bottom.
  for (const auto& [first, last] : gaps) {
    const auto [left, right] = SpanX(first, last, length);
    // Two bands, over the genes and over the curve, so the legend between stays readable.
    out << "<g class=\"gap\" data-start=\"" << first << "\" data-end=\"" << last << "\"><title>gap "
        << Grouped(first) << ".." << Grouped(last) << ": " << Grouped(last - first + 1)
        << " bp of n</title><rect"
        << BoxAttributes(left, panel.watsonTop - 2, right - left,
                         panel.crickBottom - panel.watsonTop + 4)
        << " fill=\"url(#gapHatch)\"/><rect"
        << BoxAttributes(left, panel.curveTop, right - left, curveHeight)
        << " fill=\"url(#gapHatch)\"/></g>\n";
  }
}

// The axis in bases, its ticks carried down as a grid over the curve.
void WriteAxis(std::ostream& out, std::uint32_t length, const PanelLayoutType& panel) {
  const std::uint64_t step = TickStep(length);
  out << "<g class=\"axis\">\n";
  out << "<line" << LineAttributes(plotLeft, panel.axisY, plotRight, panel.axisY) << "/>\n";
  // at and step have 64 bits because length may be close to the 32-bit limit: a 32-bit sum could
  // wrap to a small value there and the loop would not end. Ticks fall on multiples of the step,
  // so a length of 2500 with a step of 1000 gives 0, 1000 and 2000, with none at the end itself.
  for (std::uint64_t at = 0; at <= length; at += step) {
    const double x = BaseX(at, length);
    out << "<line" << LineAttributes(x, panel.axisY, x, panel.axisY + 4) << "/><text"
        << PointAttributes(x, panel.axisY + 14) << ">" << TickLabel(at, step) << "</text>\n";
    out << "<line class=\"grid\"" << LineAttributes(x, panel.curveTop, x, panel.curveBottom)
        << "/>\n";
  }
  out << "</g>\n";
}

// One component's line and its legend entry; returns the height of the line's right end.
double WriteCurveLine(std::ostream& out, const ZCurveSamplesType& curve, std::size_t c,
                      std::uint32_t length, const PanelLayoutType& panel) {
  // The list must hold at least one sample, because the lowest, highest and last values are read
  // without a test. Panels are drawn only for records that have bases.
  const std::vector<std::int64_t>& values = curve.values[c];
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  const CurveComponentType& component = curveComponents[c];
  out << "<polyline class=\"zcurve\" data-component=\"" << component.label << "\" data-end=\""
      << values.back() << "\" stroke=\"" << component.colour << "\" points=\"";
  // at[k] is the base position of values[k], so the two lists run side by side. The line's own
  // lowest and highest values go to CurveY, which is how each line gets its own scale.
  for (std::size_t k = 0; k < values.size(); ++k) {
    out << (k == 0 ? "" : " ") << Px(BaseX(curve.at[k], length)) << ','
        << Px(CurveY(panel, values[k], *low, *high));
  }
  out << "\"><title>" << component.label << " = " << component.formula << " (" << component.meaning
      << "), from " << SignedGrouped(*low) << " to " << SignedGrouped(*high)
      << "</title></polyline>\n";

  // The three entries stand 300 apart on one line, at 0, 300 and 600 from the plot's left edge. A
  // longer formula or range text has to fit into that width.
  const double legendX = plotLeft + static_cast<double>(c) * 300;
  out << "<line class=\"swatch\""
      << LineAttributes(legendX, panel.legendY - 4, legendX + 18, panel.legendY - 4) << " stroke=\""
      << component.colour << "\"/><text class=\"legend\""
      << PointAttributes(legendX + 24, panel.legendY) << "><tspan font-weight=\"bold\">"
      << component.label << "</tspan> = " << component.formula << ": " << SignedGrouped(*low)
      << " to " << SignedGrouped(*high) << "</text>\n";
  // The 4 is added because a text's y is its baseline: it lowers the label so that the letter sits
  // level with the line's end.
  return CurveY(panel, values.back(), *low, *high) + 4;
}

void WriteZCurve(std::ostream& out, const ZCurveSamplesType& curve, std::uint32_t length,
                 const PanelLayoutType& panel) {
  // Each line on its own scale: the three ranges differ by orders of magnitude.
  out << "<rect class=\"frame\"" << BoxAttributes(plotLeft, panel.curveTop, plotWidth, curveHeight)
      << "/>\n";
  std::array<double, 3> labelY{};
  // All three heights are collected before any label is written, since SpreadLabels needs them
  // together to keep the labels apart.
  for (std::size_t c = 0; c < 3; ++c) labelY[c] = WriteCurveLine(out, curve, c, length, panel);
  out << "<text class=\"note\"" << PointAttributes(plotRight, panel.curveBottom + 13)
      << ">counts of the bases read 5\xE2\x80\xB2\xE2\x86\x92"
         "3\xE2\x80\xB2 on the + strand; each line on its own scale</text>\n";
  // Line labels at the lines' right ends, pushed apart where the ends meet.
  labelY = SpreadLabels(labelY, panel.curveBottom);
  for (std::size_t c = 0; c < 3; ++c) {
    // The colour is set through style because the sheet's rule for text sets a fill, and a style
    // sheet rule wins over a plain fill attribute.
    out << "<text class=\"linelabel\"" << PointAttributes(plotRight + 5, labelY[c])
        << " style=\"fill: " << curveComponents[c].colour << "\">" << curveComponents[c].label
        << "</text>\n";
  }
}

// Draws one record's panel with its top at top; returns the panel's height.
double WritePanel(std::ostream& out, const RecordType& record, std::vector<MapGeneType>& genes,
                  const StoredBasesType& stored, std::span<const PieceType> pieces,
                  std::size_t& nextPiece, double top, const ScoreRangeType& range) {
  const std::string name = EscapeSeqId(record.identifier);
  const std::uint32_t length = record.length;
  // One copy of the record's bases serves both the GC figure and the curve, so a panel needs
  // memory for its whole record.
  const std::string bases = StoredSlice(stored, record.firstBase, length);
  // nextPiece is the caller's counter, passed by reference and carried from panel to panel. The
  // records must therefore come in their own order, which is how WriteGenomeMap lists them.
  const std::vector<BaseSpanType> gaps = RecordGaps(record, pieces, nextPiece);
  // Both strands are stacked before the layout is made, because the lane counts decide the panel's
  // height and the place of everything in it. The calls also set the lane that ArrowTop gets for
  // each gene below.
  const std::uint32_t watsonLanes = PlaceInLanes(genes, true);
  const std::uint32_t crickLanes = PlaceInLanes(genes, false);
  const PanelLayoutType panel = PanelLayout(top, watsonLanes, crickLanes);

  out << "<g class=\"record\" data-name=\"" << XmlText(name) << "\" data-length=\"" << length
      << "\">\n";
  WriteRecordName(out, name, length, bases, genes, gaps.size(), top);
  WriteRowLabels(out, panel);
  // Gaps first, so genes and lines stay on top of them.
  WriteGaps(out, gaps, length, panel);
  WriteAxis(out, length, panel);
  for (const MapGeneType& gene : genes) {
    WriteGene(out, gene, length, ArrowTop(panel, gene.watson, gene.lane), range);
  }
  WriteZCurve(out, SampleZCurve(bases), length, panel);
  out << "</g>\n";
  return panel.height;
}

// The scale of gene colours, at left and top.
void WriteScoreLegend(std::ostream& out, const ScoreRangeType& range, double left, double top,
                      double width, double height) {
  // The word stands at the plot's left edge, not at left, which is where the colour bar begins.
  // The caller leaves room for it between the two.
  out << "<g class=\"scorelegend\">\n<text class=\"legend\"" << PointAttributes(plotLeft, top + 10)
      << ">Score</text>\n";
  // Three cases are kept apart. Without genes the range holds no scores to show. With a single
  // score, a scale would carry the same number at both ends, so one square in the middle colour
  // stands for every gene. Otherwise the full bar is drawn.
  if (!range.any) {
    out << "<text class=\"legend\"" << PointAttributes(left, top + 10) << ">no genes</text>\n";
  } else if (range.highest <= range.lowest) {
    out << "<rect" << BoxAttributes(left, top, height, height) << " fill=\"" << ScoreColour(0.5)
        << "\"/><text class=\"legend\"" << PointAttributes(left + height + 6, top + 10) << ">"
        << ScoreLabel(range.lowest) << " (every gene)</text>\n";
  } else {
    out << "<rect" << BoxAttributes(left, top, width, height) << " fill=\"url(#scoreScale)\"/>\n";
    // Five ticks split the bar into quarters, ends included: scores from 1 to 5 give the labels 1,
    // 2, 3, 4 and 5, and a width of 260 puts them 65 apart. left and width are doubles, so
    // dividing by 4 drops no fraction.
    for (int k = 0; k <= 4; ++k) {
      const double x = left + width * k / 4;
      const double value = range.lowest + (range.highest - range.lowest) * k / 4;
      out << "<line class=\"tick\"" << LineAttributes(x, top + height, x, top + height + 3)
          << "/><text class=\"scale\"" << PointAttributes(x, top + height + 13) << ">"
          << ScoreLabel(value) << "</text>\n";
    }
  }
  out << "</g>\n";
}

// The key to the marks: the two arrow directions and a gap, from left at top.
void WriteKey(std::ostream& out, double left, double top) {
  // The samples come from ArrowPoints, as the genes do, so a change to the arrow's shape shows in
  // the key as well. Each sample is 30 wide, with its text starting 6 after it.
  out << "<g class=\"key\">\n<polygon points=\"" << ArrowPoints(left, left + 30, top, true)
      << "\" fill=\"" << ScoreColour(0.5) << "\"/><text class=\"legend\""
      << PointAttributes(left + 36, top + 10) << ">gene on the + strand</text>\n";
  const double crickKey = left + 170;
  out << "<polygon points=\"" << ArrowPoints(crickKey, crickKey + 30, top, false) << "\" fill=\""
      << ScoreColour(0.5) << "\"/><text class=\"legend\""
      << PointAttributes(crickKey + 36, top + 10) << ">gene on the " << typographicMinus
      << " strand</text>\n";
  const double gapKey = crickKey + 170;
  // The box is 1 taller than an arrow at the top and at the bottom, hence top - 1 and a height of
  // arrowHeight + 2.
  out << "<rect" << PointAttributes(gapKey, top - 1) << " width=\"30\" height=\""
      << Px(arrowHeight + 2) << "\" fill=\"url(#gapHatch)\"/><text class=\"legend\""
      << PointAttributes(gapKey + 36, top + 10) << ">gap (50 or more n)</text>\n</g>\n";
}

// The page's head: title, counts, the score scale and the key to the marks; returns its height.
double WriteHead(std::ostream& out, std::size_t geneCount, std::size_t recordCount,
                 const ScoreRangeType& range) {
  out << "<text class=\"title\" x=\"" << Px(plotLeft)
      << "\" y=\"28\">Genes predicted by "
         "HALVORNE<tspan class=\"facts\" dx=\"12\">"
      << Grouped(geneCount) << (geneCount == 1 ? " gene" : " genes") << " in "
      << Grouped(recordCount) << (recordCount == 1 ? " record" : " records") << "</tspan></text>\n";
  // The bar starts 44 right of the plot's edge to leave room for the word before it, and the key
  // follows 60 after the bar's end.
  const double barLeft = plotLeft + 44, barTop = 44, barWidth = 260, barHeight = 12;
  WriteScoreLegend(out, range, barLeft, barTop, barWidth, barHeight);
  WriteKey(out, barLeft + barWidth + 60, barTop);
  // The lowest text of the head is the row of scale labels, with its baseline at 44 + 12 + 13 =
  // 69, so 84 leaves some space before the first separator. Moving or enlarging the bar means
  // changing this number too.
  return 84;
}

// Defines what the other functions refer to by name: the ids scoreScale and gapHatch in their fill
// values, and the class names in their tags. A name changed here must be changed there too, or the
// shape loses its fill or style without any error.
void WriteDefinitions(std::ostream& out) {
  out << "<defs>\n<linearGradient id=\"scoreScale\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">\n";
  // The gradient takes its stops from the table of colour stops and its colours from ScoreColour,
  // which also paints the genes, so bar and arrows agree.
  for (const ColourStopType& stop : scoreColours) {
    out << "<stop offset=\"" << FixedDecimals(stop.at, 3) << "\" stop-color=\""
        << ScoreColour(stop.at) << "\"/>\n";
  }
  // The grid rule names both the tag and the class, so it outranks the plain axis line rule and
  // the grid stays paler. The Z-curve and gene rules set no stroke colour, because each shape
  // brings its own as an attribute, which a rule here would override. The white stroke painted
  // under the axis numbers keeps them readable over other marks.
  out << "</linearGradient>\n"
         "<pattern id=\"gapHatch\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ececec\"/>"
         "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#9a9a9a\" stroke-width=\"2\"/>"
         "</pattern>\n</defs>\n"
         "<style>\n"
         "text { font-family: sans-serif; font-size: 11px; fill: #222; }\n"
         ".title { font-size: 18px; font-weight: bold; }\n"
         ".name { font-size: 14px; font-weight: bold; }\n"
         ".facts { font-size: 12px; font-weight: normal; fill: #555; }\n"
         ".row { text-anchor: end; fill: #555; }\n"
         ".axis line { stroke: #444; stroke-width: 1; }\n"
         ".axis text { text-anchor: middle; font-size: 10px; fill: #444; paint-order: stroke; "
         "stroke: #fff; stroke-width: 3px; stroke-linejoin: round; }\n"
         ".axis line.grid { stroke: #e4e4e4; }\n"
         ".gene polygon { stroke-width: 0.6; }\n"
         ".key polygon { stroke: #1d5e5e; stroke-width: 0.6; }\n"
         ".scale { text-anchor: middle; font-size: 10px; }\n"
         ".tick { stroke: #444; }\n"
         ".frame { fill: none; stroke: #bbb; stroke-width: 1; }\n"
         ".zcurve { fill: none; stroke-width: 1.3; stroke-linejoin: round; }\n"
         ".swatch { stroke-width: 2.5; }\n"
         ".note { text-anchor: end; fill: #777; font-style: italic; }\n"
         ".linelabel { font-weight: bold; }\n"
         ".more { font-size: 13px; fill: #555; }\n"
         "</style>\n";
}

}  // namespace

void WriteGenomeMap(std::ostream& out, std::span<const GeneRowType> rows,
                    const StoredBasesType& stored, std::span<const RecordType> records,
                    std::span<const PieceType> pieces, std::size_t geneTotal) {
  // Starts without any score and is widened by every row, also by those whose record gets no
  // panel, so the legend can reach beyond the scores that are drawn.
  ScoreRangeType range;
  std::vector<std::vector<MapGeneType>> recordGenes(records.size());
  for (const GeneRowType& row : rows) {
    // The record's index comes from its address, so each row must point into this same records
    // array. Rows made from another copy of the records would give a meaningless index.
    const auto index = static_cast<std::size_t>(row.record - records.data());
    recordGenes[index].push_back({.name = row.name,
                                  .start = row.start,
                                  .end = row.end,
                                  .watson = row.gene.strand == 'd',
                                  .zIndex = row.gene.zIndex});
    range = Widened(range, row.gene.zIndex);
  }

  // Holds indices, not records, so that a panel finds its genes in recordGenes under the same
  // number. Records without bases get no panel, but the title still counts them.
  std::vector<std::size_t> withBases;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].length > 0) withBases.push_back(i);
  }

  std::ostringstream body;
  // The title tells what the run found, drawn or not.
  double y = WriteHead(body, geneTotal, records.size(), range);
  std::size_t nextPiece = 0;
  // Records past the limit are left out from the end of the list, and the note below the last
  // panel says how many.
  const std::size_t drawn = std::min(withBases.size(), maxMapPanels);
  for (std::size_t k = 0; k < drawn; ++k) {
    const std::size_t index = withBases[k];
    body << "<line class=\"separator\"" << LineAttributes(plotLeft, y, plotRight, y)
         << " stroke=\"#ccc\"/>\n";
    // Each panel starts where the one before ended, so y is both the top handed in and the sum of
    // all heights so far.
    y += WritePanel(body, records[index], recordGenes[index], stored, pieces, nextPiece, y, range);
  }
  if (withBases.size() > drawn) {
    const std::size_t more = withBases.size() - drawn;
    body << "<text class=\"more\"" << PointAttributes(plotLeft, y + 16) << ">" << Grouped(drawn)
         << " records drawn; " << Grouped(more) << " more " << (more == 1 ? "record" : "records")
         << " with bases not drawn: the map shows the first " << maxMapPanels << ".</text>\n";
    // Makes room for the note, whose baseline is 16 below the last panel, so that the page's end
    // does not cut it off.
    y += 28;
  }
  // Rounded up so that the page has a whole height and nothing is cut off: y = 500.3 gives 509.
  const double height = std::ceil(y + 8);

  std::ostream& svg = out;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
      << pageWidth << "\" height=\"" << height << "\" viewBox=\"0 0 " << pageWidth << ' ' << height
      << "\">\n";
  WriteDefinitions(svg);
  // SVG paints in document order, so the white background must come before the body or it would
  // cover the panels.
  svg << "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n" << body.str() << "</svg>\n";
}

void OutGenomeMap(std::span<const GeneRowType> rows, const StoredBasesType& stored,
                  std::span<const RecordType> records, std::span<const PieceType> pieces,
                  std::string_view path) {
  ResultFileType file(path);
  // The rows given here are all the genes there are, so their number is also the total in the
  // title. A caller that passes only some of the rows uses WriteGenomeMap with its own total.
  WriteGenomeMap(file.Stream(), rows, stored, records, pieces, rows.size());
  file.Close();
  PrintSavedNotice(genomeMapNoticeTitle, path);
}

}  // namespace halvex
