/*
 * Turns base positions, gaps, genes, curve values and scores into the pixel coordinates and
 * colours of a panel. StackInLanes yields the lane counts that PanelLayout takes, and ArrowTop and
 * CurveY read the heights it fills in. Heights grow downwards, as in SVG. No function keeps state
 * between calls; only RecordGaps hands a position on, through next.
 */
#include "output/map_layout.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "sequence/bases.h"

namespace halvex {

double BaseX(std::uint64_t count, std::uint32_t length) {
  return plotLeft + plotWidth * static_cast<double>(count) / static_cast<double>(length);
}

std::pair<double, double> SpanX(std::uint32_t first, std::uint32_t last, std::uint32_t length) {
  // The left edge is where the first - 1 bases before it end, so first must be at least 1 or the
  // subtraction wraps. With 10760 bases, 0.1 pixel each, 1..3 runs from 84 to 84.3 and is widened
  // to 85.
  const double left = std::round(BaseX(first - 1, length) * 10) / 10;
  const double right = std::max(left + 1, std::round(BaseX(last, length) * 10) / 10);
  return {left, right};
}

std::uint64_t TickStep(std::uint64_t length) {
  std::uint64_t power = 1;
  for (;;) {
    for (const std::uint64_t multiple : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5}}) {
      // For 100 bases the steps 1, 2 and 5 reach only 15, 30 and 75; 10 reaches 150 and is taken,
      // giving ten steps.
      if (length <= 15 * multiple * power) return multiple * power;
    }
    power *= 10;
  }
}

std::vector<BaseSpanType> RecordGaps(const RecordType& record, std::span<const PieceType> pieces,
                                     std::size_t& next) {
  std::vector<BaseSpanType> gaps;
  // Widened before adding, so that the sum can't wrap at 32 bits.
  const std::uint64_t recordEnd = std::uint64_t{record.firstBase} + record.length;
  while (next < pieces.size() && pieces[next].firstBase < record.firstBase) ++next;
  std::uint64_t covered = record.firstBase;  // 0-based Watson index of the first base not seen
  // Stops at the first piece at or past the record's end without consuming it, so records must be
  // visited in Watson order with the same next.
  for (; next < pieces.size() && pieces[next].firstBase < recordEnd; ++next) {
    if (pieces[next].firstBase > covered) {
      // A piece's 0-based offset is also the 1-based position of the base before it. A record of
      // 50 bases at 100 with one piece of 20 at 110 has the gaps 1..10 and 31..50.
      gaps.push_back({static_cast<std::uint32_t>(covered - record.firstBase + 1),
                      pieces[next].firstBase - record.firstBase});
    }
    // The maximum keeps covered from moving back when a piece ends inside an earlier one.
    covered = std::max<std::uint64_t>(covered,
                                      std::uint64_t{pieces[next].firstBase} + pieces[next].length);
  }
  if (covered < recordEnd) {
    gaps.push_back({static_cast<std::uint32_t>(covered - record.firstBase + 1), record.length});
  }
  return gaps;
}

LanesType StackInLanes(std::span<const BaseSpanType> spans) {
  std::vector<std::size_t> byStart(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) byStart[i] = i;
  // Indices are sorted rather than spans, so laneOf can be filled in the caller's order.
  std::stable_sort(byStart.begin(), byStart.end(), [spans](std::size_t a, std::size_t b) {
    return spans[a].first < spans[b].first;
  });
  LanesType lanes;
  lanes.laneOf.resize(spans.size());
  std::vector<std::uint32_t> laneEnds;
  for (const std::size_t i : byStart) {
    const BaseSpanType& span = spans[i];
    // The comparison is strict because last is inclusive: spans sharing one base overlap. 1..10,
    // 5..20 and 11..15 get lanes 0, 1 and 0.
    auto lane = std::find_if(laneEnds.begin(), laneEnds.end(),
                             [&span](std::uint32_t end) { return end < span.first; });
    if (lane == laneEnds.end()) {
      if (laneEnds.size() < maxLanes) {
        // 0 lies before every 1-based position. The iterator is taken afresh because push_back may
        // move the elements.
        laneEnds.push_back(0);
        lane = laneEnds.end() - 1;
      } else {
        // The span may overlap others here, so the lane's end is then raised by a maximum: a short
        // span must not make the lane look free too early.
        lane = std::min_element(laneEnds.begin(), laneEnds.end());
      }
    }
    *lane = std::max(*lane, span.last);
    lanes.laneOf[i] = static_cast<std::uint32_t>(lane - laneEnds.begin());
  }
  lanes.count = static_cast<std::uint32_t>(laneEnds.size());
  return lanes;
}

PanelLayoutType PanelLayout(double top, std::uint32_t watsonLanes, std::uint32_t crickLanes) {
  // With top 0 and one lane each, the axis lies at 50, the Crick lanes at 70 to 85, the curve at
  // 115 to 199, and the next panel starts at 223.
  watsonLanes = std::max(1u, watsonLanes);
  crickLanes = std::max(1u, crickLanes);
  PanelLayoutType panel;
  panel.top = top;
  panel.watsonTop = top + 32;
  panel.axisY = panel.watsonTop + watsonLanes * laneHeight + 3;
  panel.crickTop = panel.axisY + 20;
  panel.crickBottom = panel.crickTop + crickLanes * laneHeight;
  panel.legendY = panel.crickBottom + 22;
  panel.curveTop = panel.legendY + 8;
  panel.curveBottom = panel.curveTop + curveHeight;
  panel.height = panel.curveBottom - top + 24;
  return panel;
}

double ArrowTop(const PanelLayoutType& panel, bool watson, std::uint32_t lane) {
  // Lane 0 of Watson ends 2 pixels above the axis: with the axis at 50 its arrow spans 37 to 48.
  return watson ? panel.axisY - 2 - (lane + 1) * laneHeight + (laneHeight - arrowHeight)
                : panel.crickTop + lane * laneHeight;
}

std::vector<PointType> ArrowOutline(double left, double right, double top, bool watson) {
  const double bottom = top + arrowHeight;
  const double middle = top + arrowHeight / 2;
  const double width = right - left;
  if (width < 3) return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  // Below 14 pixels the head takes half the width, so some shaft remains.
  const double head = std::min(7.0, width / 2);
  if (watson) {
    return {
        {left, top}, {right - head, top}, {right, middle}, {right - head, bottom}, {left, bottom}};
  }
  return {{right, top}, {left + head, top}, {left, middle}, {left + head, bottom}, {right, bottom}};
}

std::vector<std::uint64_t> CurveSampleCounts(std::uint64_t length) {
  const std::uint64_t steps = std::min<std::uint64_t>(length, maxCurveSteps);
  std::vector<std::uint64_t> counts = {0};
  // Multiplying before dividing keeps rounding from adding up and makes the last count exactly
  // length: 2500 bases give 2, 5, 7 and so on to 2500. For length 0 the loop, and so the division,
  // never runs.
  for (std::uint64_t step = 1; step <= steps; ++step) counts.push_back(step * length / steps);
  return counts;
}

ZCurveSamplesType SampleZCurve(std::string_view bases) {
  ZCurveSamplesType samples;
  samples.at = CurveSampleCounts(bases.size());
  std::int64_t x = 0, y = 0, z = 0;
  std::uint64_t read = 0;
  // The sums and read carry over from one count to the next, so each base is read once; the first
  // count, 0, records the origin.
  for (const std::uint64_t count : samples.at) {
    for (; read < count; ++read) {
      const ZStepType zStep = ZStepOf(bases[read]);
      x += zStep.x, y += zStep.y, z += zStep.z;
    }
    samples.values[0].push_back(x);
    samples.values[1].push_back(y);
    samples.values[2].push_back(z);
  }
  return samples;
}

double CurveY(const PanelLayoutType& panel, std::int64_t value, std::int64_t low,
              std::int64_t high) {
  const double span = static_cast<double>(high - low);
  if (span == 0) return (panel.curveTop + panel.curveBottom) / 2;
  // Subtracting puts high at the top, with 3 pixels kept free at both ends.
  return panel.curveBottom - 3 - (curveHeight - 6) * static_cast<double>(value - low) / span;
}

std::array<double, 3> SpreadLabels(std::array<double, 3> labelY, double curveBottom) {
  // Sorting indices leaves each label at its own line's place in labelY.
  std::size_t order[3] = {0, 1, 2};
  std::sort(std::begin(order), std::end(order),
            [&labelY](std::size_t a, std::size_t b) { return labelY[a] < labelY[b]; });
  for (std::size_t k = 1; k < 3; ++k) {
    labelY[order[k]] = std::max(labelY[order[k]], labelY[order[k - 1]] + 11);
  }
  const double overflow = labelY[order[2]] - (curveBottom + 4);
  if (overflow > 0) {
    // All three move by the same amount, which keeps their spacing: 100, 102, 150 with curveBottom
    // 140 become 100, 111, 150, then 94, 105, 144.
    for (double& y : labelY) y -= overflow;
  }
  return labelY;
}

ScoreRangeType Widened(ScoreRangeType range, double zIndex) {
  // Until any is set the zeros are no scores and must not enter the minimum or maximum.
  range.lowest = range.any ? std::min(range.lowest, zIndex) : zIndex;
  range.highest = range.any ? std::max(range.highest, zIndex) : zIndex;
  range.any = true;
  return range;
}

double ScoreFraction(double zIndex, const ScoreRangeType& range) {
  // Also avoids dividing by zero.
  if (range.highest <= range.lowest) return 0.5;
  return (zIndex - range.lowest) / (range.highest - range.lowest);
}

std::string ScoreColour(double fraction, double shade) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Starting at 1 guarantees a stop below. Fraction 0.2 falls between 0.125 and 0.250 with share
  // 0.6, which gives #423c82 unshaded.
  std::size_t upper = 1;
  while (upper + 1 < std::size(scoreColours) && scoreColours[upper].at < fraction) ++upper;
  const ColourStopType& a = scoreColours[upper - 1];
  const ColourStopType& b = scoreColours[upper];
  const double share = (fraction - a.at) / (b.at - a.at);
  auto channel = [share, shade](int from, int to) {
    return static_cast<int>(std::lround(shade * (from + share * (to - from))));
  };
  std::ostringstream text;
  // The width applies to one output only and is set again for each channel, while hex and the fill
  // persist.
  text << '#' << std::hex << std::setfill('0') << std::setw(2) << channel(a.red, b.red)
       << std::setw(2) << channel(a.green, b.green) << std::setw(2) << channel(a.blue, b.blue);
  return text.str();
}

}  // namespace halvex
