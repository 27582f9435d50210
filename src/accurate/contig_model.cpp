/*
 * Turns training statistics into scoring weights, merges statistics, and writes and reads them as
 * a text panel. WeightsOf makes linear discriminants from class means and scatter, and log ratios
 * from counts. Blend and Pool work on statistics, so weights have to be derived again after
 * either. PanelText stores the statistics alone and ReadPanel rebuilds the weights from them.
 * PanelText and ReadModel have to name the same keys in the same order, as the reader accepts no
 * line but the one it expects.
 */
#include "accurate/contig_model.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace halvex {

namespace {

constexpr std::size_t dim = windowParameterCount;

// A model file lists the codon classes with the first ATG of an ORF first.
constexpr std::array<std::uint8_t, codonClassCount> fileCodonOrder = {
    codonClassFirstAtg, codonClassAtg, codonClassGtg, codonClassTtg};

// weights[j] = ln(((t[j] + 1) / Σ (t + 1)) / ((b[j] + 1) / Σ (b + 1))), the sums in index order.
void LogRatios(std::span<const double> t, std::span<const double> b, std::span<double> weights) {
  // The added 1 keeps a zero count finite: t = {3, 0} and b = {1, 1} give shares of 4/5 and 1/5
  // against 1/2 each, so the weights are ln 1.6 = 0.47 and ln 0.4 = -0.92. b and weights must be
  // at least as long as t.
  double tTotal = 0.0;
  double bTotal = 0.0;
  for (std::size_t j = 0; j < t.size(); ++j) {
    tTotal += t[j] + 1.0;
    bTotal += b[j] + 1.0;
  }
  for (std::size_t j = 0; j < t.size(); ++j) {
    weights[j] = std::log(((t[j] + 1.0) / tTotal) / ((b[j] + 1.0) / bTotal));
  }
}

template <std::size_t size>
void AddScaled(std::array<double, size>& to, double a, const std::array<double, size>& from) {
  for (std::size_t j = 0; j < size; ++j) to[j] = a * to[j] + from[j];
}

// The length of to decides: from must be at least as long, and an empty to stays empty.
void AddScaled(std::vector<double>& to, double a, const std::vector<double>& from) {
  for (std::size_t j = 0; j < to.size(); ++j) to[j] = a * to[j] + from[j];
}

// to = a to + from, for every count.
void BlendCounts(ContigCountsType& to, double a, const ContigCountsType& from) {
  AddScaled(to.tc, a, from.tc);
  AddScaled(to.bc, a, from.bc);
  AddScaled(to.tr, a, from.tr);
  AddScaled(to.br, a, from.br);
  for (std::size_t o = 0; o < profileLength; ++o) {
    AddScaled(to.tp[o], a, from.tp[o]);
    AddScaled(to.bp[o], a, from.bp[o]);
  }
  AddScaled(to.hg, a, from.hg);
  AddScaled(to.hb, a, from.hb);
  AddScaled(to.tn, a, from.tn);
  AddScaled(to.bn, a, from.bn);
}

// scatter += factor d dᵀ with d = x - y.
void AddDeviation(std::vector<double>& scatter, double factor, const WindowParametersType& x,
                  const WindowParametersType& y) {
  WindowParametersType d;
  for (std::size_t i = 0; i < dim; ++i) d[i] = x[i] - y[i];
  for (std::size_t i = 0; i < dim; ++i) {
    for (std::size_t j = 0; j < dim; ++j) scatter[i * dim + j] += (factor * d[i]) * d[j];
  }
}

// Solves matrix · x = b for the rhsCount right-hand sides in rhs (blocks of dim values), the
// matrix symmetric positive definite (a shrunk scatter): by its Cholesky factor U (matrix =
// UᵀU), half the work of elimination. The factor is made row by row, each step updating the rows
// below it entry by entry, so every sum keeps its order.
std::vector<double> SolveSymmetric(std::vector<double> matrix, std::vector<double> rhs,
                                   std::size_t rhsCount) {
  // Both arguments are taken by value, and the factor and the solutions overwrite them in place.
  // Only the diagonal and the upper triangle of the matrix are used.
  const auto at = [&](std::size_t row, std::size_t column) -> double& {
    return matrix[row * dim + column];
  };
  for (std::size_t j = 0; j < dim; ++j) {
    // The pivot must be positive; a zero or negative one brings infinities or NaN into the factor,
    // and from there into the solutions.
    const double pivot = std::sqrt(at(j, j));
    at(j, j) = pivot;
    for (std::size_t k = j + 1; k < dim; ++k) at(j, k) /= pivot;
    for (std::size_t i = j + 1; i < dim; ++i) {
      const double factor = at(j, i);
      double* row = &matrix[i * dim];
      const double* upper = &matrix[j * dim];
      // Starting at the diagonal, k = i, is enough because symmetry makes the entries to its left
      // redundant.
      for (std::size_t k = i; k < dim; ++k) row[k] -= factor * upper[k];
    }
  }
  for (std::size_t r = 0; r < rhsCount; ++r) {
    double* b = &rhs[r * dim];
    // Uᵀ y = b, then U x = y.
    for (std::size_t i = 0; i < dim; ++i) {
      double value = b[i];
      for (std::size_t k = 0; k < i; ++k) value -= at(k, i) * b[k];
      b[i] = value / at(i, i);
    }
    // Runs from the last unknown to the first, as row i needs the unknowns after it; testing i
    // before the decrement ends the loop at 0 without an unsigned wrap.
    for (std::size_t i = dim; i-- > 0;) {
      double value = b[i];
      for (std::size_t k = i + 1; k < dim; ++k) value -= at(i, k) * b[k];
      b[i] = value / at(i, i);
    }
  }
  return rhs;
}

}  // namespace

// Makes a linear discriminant of class 0 against each shadow class k, whose mean sits at index k +
// 1, and then the weights from counts. statistics.windows must be above zero, as dividing by it
// turns the summed scatter into a covariance.
ContigWeightsType WeightsOf(const ContigStatisticsType& statistics) {
  const ClassStatisticsType& classes = statistics.classes;
  std::vector<double> scatter = classes.scatter;
  for (double& entry : scatter) entry /= statistics.windows;
  // Shrinking has to come before the solve, which needs a positive definite matrix.
  ShrinkScatter(scatter, dim);
  std::vector<double> differences(shadowClassCount * dim);
  for (std::size_t k = 0; k < shadowClassCount; ++k) {
    for (std::size_t i = 0; i < dim; ++i) {
      differences[k * dim + i] = classes.means[0][i] - classes.means[k + 1][i];
    }
  }
  const std::vector<double> solutions =
      SolveSymmetric(std::move(scatter), std::move(differences), shadowClassCount);

  ContigWeightsType weights;
  for (std::size_t k = 0; k < shadowClassCount; ++k) {
    const double* w = &solutions[k * dim];
    double dot = 0.0;
    for (std::size_t i = 0; i < dim; ++i) {
      weights.discriminant.w[i][k] = w[i];
      dot += w[i] * (classes.means[0][i] + classes.means[k + 1][i]);
    }
    // c is the value of w · x halfway between the two means, so w · x - c is zero there and
    // positive at the mean of class 0. In one dimension, means 4 and 2 with covariance 1 give w =
    // 2 and c = 2 · (4 + 2) / 2 = 6.
    weights.discriminant.c[k] = dot / 2.0;
  }
  SetCountWeights(weights, statistics.counts);
  return weights;
}

// Replaces every weight made from counts and leaves the discriminant alone, which lets Refine
// retrain starts and hexamers on a contig too short for a discriminant of its own.
void SetCountWeights(ContigWeightsType& weights, const ContigCountsType& counts) {
  LogRatios(counts.tc, counts.bc, weights.start.codon);
  LogRatios(counts.tr, counts.br, weights.start.rbs);
  for (std::size_t o = 0; o < profileLength; ++o) {
    LogRatios(counts.tp[o], counts.bp[o], weights.start.profile[o]);
  }
  LogRatios(counts.tn, counts.bn, weights.start.neighbour);
  LogRatios(counts.hg, counts.hb, weights.hexamer);
}

ContigCountsType BlendedCounts(const ContigCountsType& panel, double a,
                               const ContigCountsType& own) {
  ContigCountsType blend = panel;
  BlendCounts(blend, a, own);
  return blend;
}

// Merges own into a copy of the panel's statistics, with the panel's part scaled by a. Means are
// averaged by weight, and the scatter gains a term for the distance between the two means, as if
// it had been taken around the merged mean. own.classes must be filled, and gc stays the panel's.
ContigStatisticsType Blend(const ContigStatisticsType& panel, double a,
                           const ContigStatisticsType& own) {
  ContigStatisticsType blend = panel;
  ClassStatisticsType& classes = blend.classes;
  const ClassStatisticsType& mine = own.classes;
  for (std::size_t k = 0; k < windowClassCount; ++k) {
    const double panelWeight = a * panel.classes.weights[k];
    classes.weights[k] = panelWeight + mine.weights[k];
    for (std::size_t i = 0; i < dim; ++i) {
      classes.means[k][i] =
          (panelWeight * panel.classes.means[k][i] + mine.weights[k] * mine.means[k][i]) /
          classes.weights[k];
    }
  }
  for (std::size_t i = 0; i < dim * dim; ++i) {
    classes.scatter[i] = a * panel.classes.scatter[i] + mine.scatter[i];
  }
  for (std::size_t k = 0; k < windowClassCount; ++k) {
    // With scaled weights of 30 and 10 the factor is 30 · 10 / 40 = 7.5. The deviation is taken
    // between the two original means, since classes.means already holds the blended ones.
    const double factor = ((a * panel.classes.weights[k]) * mine.weights[k]) / classes.weights[k];
    AddDeviation(classes.scatter, factor, panel.classes.means[k], mine.means[k]);
  }
  blend.genes = a * panel.genes + own.genes;
  blend.windows = a * panel.windows + own.windows;
  BlendCounts(blend.counts, a, own.counts);
  return blend;
}

// Merges training sets in two passes, because the deviations in the second are measured from the
// pooled means that the first provides. The parts together must have genes and a weight above zero
// in each class, as both become divisors.
ContigStatisticsType Pool(std::span<const ContigStatisticsType> parts) {
  ContigStatisticsType pool;
  pool.classes.scatter.assign(dim * dim, 0.0);
  std::array<WindowParametersType, windowClassCount> sums{};
  double gcSum = 0.0;
  for (const ContigStatisticsType& part : parts) {
    for (std::size_t k = 0; k < windowClassCount; ++k) {
      pool.classes.weights[k] += part.classes.weights[k];
      for (std::size_t i = 0; i < dim; ++i) {
        sums[k][i] += part.classes.weights[k] * part.classes.means[k][i];
      }
    }
    pool.genes += part.genes;
    gcSum += part.gc * part.genes;
    BlendCounts(pool.counts, 1.0, part.counts);
  }
  for (std::size_t k = 0; k < windowClassCount; ++k) {
    for (std::size_t i = 0; i < dim; ++i) {
      pool.classes.means[k][i] = sums[k][i] / pool.classes.weights[k];
    }
  }
  for (const ContigStatisticsType& part : parts) {
    for (std::size_t i = 0; i < dim * dim; ++i) pool.classes.scatter[i] += part.classes.scatter[i];
    // Two parts of weight 10 with means 0 and 2 pool to mean 1 and add 10 · 1 + 10 · 1 = 20 to the
    // scatter. Blend with a = 1 reaches the same: a factor of 10 · 10 / 20 = 5 times the squared
    // distance 4.
    for (std::size_t k = 0; k < windowClassCount; ++k) {
      AddDeviation(pool.classes.scatter, part.classes.weights[k], part.classes.means[k],
                   pool.classes.means[k]);
    }
  }
  pool.windows = static_cast<double>(windowClassCount) * pool.genes;
  pool.gc = gcSum / pool.genes;
  return pool;
}

namespace {

// A number as the shortest text that reads back as the same double.
void AppendNumber(std::string& text, double value) {
  // The shortest form of a double takes at most 24 characters, so the buffer holds any value and
  // the error code needs no test.
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, written.ptr);
}

template <typename Values>
void AppendLine(std::string& text, std::string_view key, const Values& values) {
  text += key;
  for (const double value : values) {
    text += '\t';
    AppendNumber(text, value);
  }
  text += '\n';
}

template <typename Values>
void AppendIndexedLine(std::string& text, std::string_view key, std::size_t index,
                       const Values& values) {
  AppendLine(text, std::string(key) + '\t' + std::to_string(index), values);
}

std::array<double, codonClassCount> InFileOrder(const std::array<double, codonClassCount>& counts) {
  std::array<double, codonClassCount> ordered{};
  for (std::size_t j = 0; j < codonClassCount; ++j) ordered[j] = counts[fileCodonOrder[j]];
  return ordered;
}

}  // namespace

// A model's name must not be empty or hold a tab or a line break, or ReadModel will refuse its
// line.
std::string PanelText(std::span<const ContigModelType> models) {
  std::string text(panelFormatLine);
  text += "\nmodels\t" + std::to_string(models.size()) + '\n';
  for (const ContigModelType& model : models) {
    const ContigStatisticsType& s = model.statistics;
    text += "model\t" + model.name + '\n';
    AppendLine(text, "gc", std::array{s.gc});
    AppendLine(text, "G", std::array{s.genes});
    AppendLine(text, "K", std::array{s.windows});
    AppendLine(text, "sw", s.classes.weights);
    for (std::size_t k = 0; k < windowClassCount; ++k) {
      AppendIndexedLine(text, "mu", k, s.classes.means[k]);
    }
    for (std::size_t i = 0; i < dim; ++i) {
      AppendIndexedLine(text, "scatter", i, std::span(s.classes.scatter).subspan(i * dim, dim));
    }
    AppendLine(text, "tc", InFileOrder(s.counts.tc));
    AppendLine(text, "bc", InFileOrder(s.counts.bc));
    AppendLine(text, "tr", s.counts.tr);
    AppendLine(text, "br", s.counts.br);
    for (std::size_t o = 0; o < profileLength; ++o)
      AppendIndexedLine(text, "tp", o, s.counts.tp[o]);
    for (std::size_t o = 0; o < profileLength; ++o)
      AppendIndexedLine(text, "bp", o, s.counts.bp[o]);
    AppendLine(text, "hg", s.counts.hg);
    AppendLine(text, "hb", s.counts.hb);
    AppendLine(text, "tn", s.counts.tn);
    AppendLine(text, "bn", s.counts.bn);
    text += "end\n";
  }
  return text;
}

namespace {

// Reads a model file line by line; any line that is not the one expected makes it unusable.
class PanelReaderType {
 public:
  // Keeps views into text and copies nothing, so text must outlive the reader.
  explicit PanelReaderType(std::string_view text) : rest_(text) {}

  bool NextLine() {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos) return false;  // a whole file ends its last line
    line_ = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
    done_ = false;
    return true;
  }

  // The next field of the line, up to a tab or the end of the line.
  std::optional<std::string_view> Field() {
    if (done_) return std::nullopt;
    const std::size_t tab = line_.find('\t');
    // With no tab left, npos makes substr take the whole rest of the line. A line that ends in a
    // tab still yields one last empty field, which Number and Word refuse.
    const std::string_view field = line_.substr(0, tab);
    if (tab == std::string_view::npos) {
      done_ = true;
    } else {
      line_.remove_prefix(tab + 1);
    }
    return field;
  }

  // A line of key (and index when given) and then exactly values.size() numbers.
  bool Line(std::string_view key, std::optional<std::size_t> index, std::span<double> values) {
    if (!NextLine()) return false;
    // A missing field is an empty optional, which is unequal to any key, so it fails here too.
    if (Field() != key) return false;
    if (index && Field() != std::to_string(*index)) return false;
    for (double& value : values) {
      const std::optional<std::string_view> field = Field();
      if (!field || !Number(*field, value)) return false;
    }
    // False when fields are left over, so a line with too many numbers fails like one with too
    // few. On failure values may already be partly overwritten.
    return done_;
  }

  bool Word(std::string_view key, std::string& word) {
    if (!NextLine()) return false;
    if (Field() != key) return false;
    const std::optional<std::string_view> field = Field();
    if (!field || field->empty() || !done_) return false;
    word = *field;
    return true;
  }

  // A line that holds only key.
  bool Alone(std::string_view key) { return NextLine() && Field() == key && done_; }

  bool AtEnd() const { return rest_.empty(); }

 private:
  static bool Number(std::string_view field, double& value) {
    const char* end = field.data() + field.size();
    const std::from_chars_result read = std::from_chars(field.data(), end, value);
    // The number must fill the whole field, so 1.5x fails, and isfinite is needed because
    // from_chars accepts inf and nan as text.
    return read.ec == std::errc() && read.ptr == end && std::isfinite(value);
  }

  std::string_view rest_;
  std::string_view line_;
  // True once the line's last field has been taken, and at the start, so that Field gives nothing
  // before the first NextLine.
  bool done_ = true;
};

template <std::size_t size>
bool CountLine(PanelReaderType& reader, std::string_view key, std::array<double, size>& counts) {
  if (!reader.Line(key, std::nullopt, counts)) return false;
  for (const double count : counts) {
    if (count < 0.0) return false;
  }
  return true;
}

bool ReadCodonCounts(PanelReaderType& reader, std::string_view key,
                     std::array<double, codonClassCount>& counts) {
  std::array<double, codonClassCount> inFile{};
  if (!CountLine(reader, key, inFile)) return false;
  // The inverse of InFileOrder: position j of the file goes back to class fileCodonOrder[j]. The
  // two undo each other only while that table names each class once.
  for (std::size_t j = 0; j < codonClassCount; ++j) counts[fileCodonOrder[j]] = inFile[j];
  return true;
}

bool ReadModel(PanelReaderType& reader, ContigModelType& model) {
  ContigStatisticsType& s = model.statistics;
  double one[1];
  if (!reader.Word("model", model.name)) return false;
  if (!reader.Line("gc", std::nullopt, one)) return false;
  s.gc = one[0];
  // Zero is refused here and for the two values below because they become divisors: genes in
  // Refine, windows in WeightsOf, and the class weights, once summed, in Blend and Pool.
  if (!reader.Line("G", std::nullopt, one) || !(one[0] > 0.0)) return false;
  s.genes = one[0];
  if (!reader.Line("K", std::nullopt, one) || !(one[0] > 0.0)) return false;
  s.windows = one[0];
  if (!reader.Line("sw", std::nullopt, s.classes.weights)) return false;
  for (const double weight : s.classes.weights) {
    if (!(weight > 0.0)) return false;
  }
  for (std::size_t k = 0; k < windowClassCount; ++k) {
    if (!reader.Line("mu", k, s.classes.means[k])) return false;
  }
  s.classes.scatter.assign(dim * dim, 0.0);
  for (std::size_t i = 0; i < dim; ++i) {
    if (!reader.Line("scatter", i, std::span(s.classes.scatter).subspan(i * dim, dim))) {
      return false;
    }
  }
  ContigCountsType& c = s.counts;
  if (!ReadCodonCounts(reader, "tc", c.tc) || !ReadCodonCounts(reader, "bc", c.bc) ||
      !CountLine(reader, "tr", c.tr) || !CountLine(reader, "br", c.br)) {
    return false;
  }
  for (std::size_t o = 0; o < profileLength; ++o) {
    if (!reader.Line("tp", o, c.tp[o])) return false;
  }
  for (std::size_t o = 0; o < profileLength; ++o) {
    if (!reader.Line("bp", o, c.bp[o])) return false;
  }
  if (!reader.Line("hg", std::nullopt, c.hg) || !reader.Line("hb", std::nullopt, c.hb) ||
      !CountLine(reader, "tn", c.tn) || !CountLine(reader, "bn", c.bn)) {
    return false;
  }
  return reader.Alone("end");
}

bool Finite(const ContigWeightsType& weights) {
  for (const auto& row : weights.discriminant.w) {
    for (const double w : row) {
      if (!std::isfinite(w)) return false;
    }
  }
  for (const double c : weights.discriminant.c) {
    if (!std::isfinite(c)) return false;
  }
  return true;
}

}  // namespace

std::optional<ContigPanelType> ReadPanel(std::string_view text) {
  PanelReaderType reader(text);
  if (!text.starts_with(std::string(panelFormatLine) + '\n') || !reader.NextLine()) {
    return std::nullopt;
  }
  double count[1];
  // The count is bounded before the panel is allocated, so a damaged number cannot ask for a huge
  // vector.
  if (!reader.Line("models", std::nullopt, count) || !(count[0] >= 1.0) ||
      count[0] != std::floor(count[0]) || count[0] > 1000.0) {
    return std::nullopt;
  }
  ContigPanelType panel(static_cast<std::size_t>(count[0]));
  for (ContigModelType& model : panel) {
    if (!ReadModel(reader, model)) return std::nullopt;
    model.weights = WeightsOf(model.statistics);
    // A scatter that SolveSymmetric cannot factor passes ReadModel, whose checks look at single
    // numbers, and shows up only here.
    if (!Finite(model.weights)) return std::nullopt;
  }
  // Fails when the text lists more models than its count says or goes on after the last end line.
  if (!reader.AtEnd()) return std::nullopt;
  return panel;
}

}  // namespace halvex
