#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// The page has a fixed width whatever the genome's length; all sizes are in pixels.
inline constexpr double pageWidth = 1200;
inline constexpr double plotLeft = 84;               // room for the row labels
inline constexpr double plotRight = pageWidth - 40;  // room for the Z-curve's line labels
inline constexpr double plotWidth = plotRight - plotLeft;
inline constexpr std::uint64_t maxCurveSteps = 1000;  // keeps a 10 Mb record's curve small
inline constexpr std::uint32_t maxLanes = 8;          // deeper overlaps share the last lanes
inline constexpr double laneHeight = 15;
inline constexpr double arrowHeight = 11;
inline constexpr double curveHeight = 84;

// Where the bases before a 0-based count end across the plot of a record of length bases
// (length > 0).
double BaseX(std::uint64_t count, std::uint32_t length);

// The left and right edges of positions first..last (1-based) in a record of length bases,
// each rounded to a tenth of a pixel and at least one pixel apart, so small genes stay visible.
std::pair<double, double> SpanX(std::uint32_t first, std::uint32_t last, std::uint32_t length);

// The distance between axis ticks for a record of length bases: the smallest 1, 2 or 5 times a
// power of ten that gives at most 15 steps (so 6 to 15 for records of 15 bases or more).
std::uint64_t TickStep(std::uint64_t length);

// 1-based first and last positions within a record.
struct BaseSpanType {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const BaseSpanType&) const = default;
};

// The stretches of the record outside every piece. pieces are in Watson order; next is where
// this record's pieces begin, and is left where the next record's begin.
std::vector<BaseSpanType> RecordGaps(const RecordType& record, std::span<const PieceType> pieces,
                                     std::size_t& next);

// The lanes one strand's genes are stacked in.
struct LanesType {
  std::vector<std::uint32_t> laneOf;  // 0-based, in the order the spans were given
  std::uint32_t count = 0;            // lanes used, at most maxLanes
};

// Taken by first position (ties in the order given), each span goes to the lowest lane whose
// spans all end before it begins, so overlapping genes never hide each other; once maxLanes
// are in use, to the lane that ends first.
LanesType StackInLanes(std::span<const BaseSpanType> spans);

// The heights of one record's panel, from its top down.
struct PanelLayoutType {
  double top = 0;
  double watsonTop = 0;  // the top of the Watson genes' lanes
  double axisY = 0;
  double crickTop = 0;  // the top of the Crick genes' lanes
  double crickBottom = 0;
  double legendY = 0;  // the baseline of the Z-curve's legend
  double curveTop = 0;
  double curveBottom = 0;
  double height = 0;  // from top to the next panel
};

// The panel whose top is at top, its strands stacked in watsonLanes and crickLanes lanes; a
// strand without genes keeps the room of one lane.
PanelLayoutType PanelLayout(double top, std::uint32_t watsonLanes, std::uint32_t crickLanes);

// The top of a gene's arrow in the lane of its strand: Watson lanes count up from the axis,
// Crick lanes down.
double ArrowTop(const PanelLayoutType& panel, bool watson, std::uint32_t lane);

struct PointType {
  double x = 0;
  double y = 0;
  bool operator==(const PointType&) const = default;
};

// The outline of an arrow from left to right with its top at top: below 3 pixels wide a
// plain box, else a head of at most 7 pixels pointing right for Watson and left for Crick.
std::vector<PointType> ArrowOutline(double left, double right, double top, bool watson);

// A record's cumulative Z-curve (see ZStepOf) sampled after evenly spaced counts of bases.
struct ZCurveSamplesType {
  std::vector<std::uint64_t> at;        // bases read: 0 first, the record's length last
  std::vector<std::int64_t> values[3];  // x, y, z after them
};

// The counts of bases after which the curve of a record of length bases is sampled: 0, then
// min(length, maxCurveSteps) evenly spaced steps, the last at length.
std::vector<std::uint64_t> CurveSampleCounts(std::uint64_t length);

ZCurveSamplesType SampleZCurve(std::string_view bases);

// The height of a curve value in the panel, each line scaled from its lowest value low to its
// highest high; a flat line runs through the middle.
double CurveY(const PanelLayoutType& panel, std::int64_t value, std::int64_t low,
              std::int64_t high);

// The heights of the three line labels, given those of the lines' right ends: pushed apart
// to at least 11 pixels, then moved up together so that none lies below curveBottom + 4.
std::array<double, 3> SpreadLabels(std::array<double, 3> labelY, double curveBottom);

// The lowest and highest score of the genes drawn; any is false before the first.
struct ScoreRangeType {
  double lowest = 0;
  double highest = 0;
  bool any = false;
};

ScoreRangeType Widened(ScoreRangeType range, double zIndex);

// Where zIndex lies on the range's colour scale, from 0 to 1; 0.5 when every score is one.
double ScoreFraction(double zIndex, const ScoreRangeType& range);

struct ColourStopType {
  double at = 0;
  int red = 0;
  int green = 0;
  int blue = 0;
};

// A perceptually even scale, dark for the lowest score and light for the highest, that reads
// the same to most colour-blind eyes.
inline constexpr ColourStopType scoreColours[] = {
    {0.000, 0x44, 0x01, 0x54}, {0.125, 0x48, 0x28, 0x78}, {0.250, 0x3e, 0x49, 0x89},
    {0.375, 0x31, 0x68, 0x8e}, {0.500, 0x26, 0x82, 0x8e}, {0.625, 0x1f, 0x9e, 0x89},
    {0.750, 0x35, 0xb7, 0x79}, {0.875, 0x6e, 0xce, 0x58}, {1.000, 0xfd, 0xe7, 0x25},
};
static_assert(std::size(scoreColours) == 9);

// The colour ("#rrggbb") at fraction of the scale, clamped to 0..1 and interpolated between
// its stops; shade below 1 darkens it, for outlines that keep a thin arrow's hue.
std::string ScoreColour(double fraction, double shade = 1.0);

}  // namespace halvex
