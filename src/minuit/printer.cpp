// MINUIT's console layouts: the state block with its parameter tables, the error matrix, the correlations.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

// Lays out the state of a fit as fixed-width text. Rows are assembled from 14-character columns by
// format() and handed to Printout::line, which writes them or, without a stream, drops them.
// printState shows the status block and a parameter table whose last columns depend on the table
// kind; the matrix and correlation printers split rows to fit the page width. The printers read
// the state without changing it, so values and errors must be up to date beforehand. The texts
// here are indexed by covariance status, 0 to 3.
const char* const kCovarianceStatusText[4] = {"NO ERROR MATRIX       ", "ERR MATRIX APPROXIMATE",
                                              "ERR MATRIX NOT POS-DEF", "ERROR MATRIX ACCURATE "};

namespace {

// The attribute lets the compiler check arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  // Text beyond 511 characters is cut off, not overrun; long rows are therefore joined from
  // several calls.
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Clamping keeps an unexpected status from indexing outside the four texts.
const char* statusText(const Minimum& m) { return kCovarianceStatusText[std::clamp(m.covStatus, 0, 3)]; }

// Zero stands for an error that has not been computed and prints as blanks, kUndefined as a limit
// reached. All three results are 14 characters wide for ordinary values, so the columns stay
// aligned.
std::string minosColumn(double value) {
  if (value == 0.0) return "              ";
  if (value == kUndefined) return "   at limit   ";
  return format("%14.5e", value);
}

}  // namespace

void Printout::line(const char* fmt, ...) const {
  if (stream == nullptr) return;  // a silenced copy of the state (multistart trials)
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stream, fmt, args);
  va_end(args);
  std::fputc('\n', stream);
}

// Prints at once when warnings are on; otherwise keeps the message for flushWarnings.
void Printout::warn(const std::string& origin, const std::string& message) {
  if (warningsOn) {
    line(" MINUIT WARNING IN %s", origin.c_str());
    line(" ============== %s", message.c_str());
    return;
  }
  bufferedWarnings.push_back(origin + ": " + message);
  // Keeps the latest ten: an eleventh message pushes out the oldest.
  if (bufferedWarnings.size() > 10) bufferedWarnings.erase(bufferedWarnings.begin());
}

void Printout::flushWarnings() {
  if (bufferedWarnings.empty()) {
    line(" THERE ARE NO BUFFERED WARNINGS.");
    return;
  }
  line(" LAST %d BUFFERED WARNINGS:", static_cast<int>(bufferedWarnings.size()));
  for (const std::string& w : bufferedWarnings) line("   %s", w.c_str());
  // Emptied after printing, so a message is listed once.
  bufferedWarnings.clear();
}

void printState(const Core& c, TableKind kind) {
  // Picks the columns by matrix status: limits when there is no matrix, internal values when it is
  // approximate, steps and derivatives otherwise.
  if (kind == kTableByMatrix)
    kind = c.minimum.covStatus == 0 ? kLimitsTable : (c.minimum.covStatus == 1 ? kInternalTable : kStepTable);
  const std::string fcnText = c.minimum.amin == kUndefined ? " unknown       " : format("%g", c.minimum.amin);
  // The first count is the calls since nfcnfr was set: with nfcn 150 and nfcnfr 100 it shows 50
  // calls and 150 total.
  c.out.line(" FCN=%s FROM %8s  STATUS=%10s %6d CALLS   %9d TOTAL", fcnText.c_str(), c.minimum.cfrom.c_str(),
             c.minimum.cstatu.c_str(), c.counters.nfcn - c.counters.nfcnfr, c.counters.nfcn);
  const std::string edmText = c.minimum.edm == kBigEdm ? " unknown  " : format("%g", c.minimum.edm);
  // The uncertainty is printed for status 1 or 3 with a nonzero dcovar; 0.5 shows as 50.0 per
  // cent, and larger values stop at 100. Other cases show the status text.
  if (c.minimum.covStatus == 0 || c.minimum.covStatus == 2 || c.minimum.dcovar == 0.0)
    c.out.line("                     EDM=%s    STRATEGY=%2d      %s", edmText.c_str(), c.settings.strategy,
               statusText(c.minimum));
  else
    c.out.line("                     EDM=%s    STRATEGY=%2d  ERROR MATRIX UNCERTAINTY %5.1f per cent", edmText.c_str(),
               c.settings.strategy, 100.0 * std::min(c.minimum.dcovar, 1.0));
  if (kind == kFcnLines) return;

  // Each heading piece is 14 characters wide to sit above the 14-character number columns of the
  // rows below.
  const char* t1 = "              ";
  if (kind == kMinosTable)
    t1 = "    PARABOLIC ";
  else if (c.minimum.covStatus == 0)
    t1 = " CURRENT GUESS";
  else if (c.minimum.covStatus < 3)
    t1 = "  APPROXIMATE ";
  const char* b1 = "      ERROR   ";
  const char *t2 = "", *t3 = "", *b2 = "", *b3 = "";
  switch (kind) {
    case kLimitsTable:
      t2 = "      PHYSICAL";
      t3 = " LIMITS       ";
      b2 = "    NEGATIVE  ";
      b3 = "    POSITIVE  ";
      break;
    case kInternalTable:
      t2 = "    INTERNAL  ";
      t3 = "    INTERNAL  ";
      b2 = "    STEP SIZE ";
      b3 = "      VALUE   ";
      break;
    case kStepTable:
      t2 = "       STEP   ";
      t3 = "      FIRST   ";
      b2 = "       SIZE   ";
      b3 = "   DERIVATIVE ";
      break;
    default:
      t2 = "        MINOS ";
      t3 = "ERRORS        ";
      b2 = "   NEGATIVE   ";
      b3 = "   POSITIVE   ";
      break;
  }
  c.out.line("  EXT PARAMETER              %s%s%s", t1, t2, t3);
  c.out.line("  NO.   NAME      VALUE      %s%s%s", b1, b2, b3);

  for (int k = 0; k < c.table.highestDefined; ++k) {
    const Parameter& p = c.table.params[k];
    // Parameter numbers may have gaps, so undefined entries below the highest one are skipped.
    if (p.kind == kUndefinedKind) continue;
    const std::string name = " " + p.name;
    const int i = c.table.internalOf(k);
    // Fixed and constant parameters have no index into the minimum's vectors, so their rows are
    // built from the table alone.
    if (i < 0) {
      std::string text = format("%4d %-11s%14.5e%s", k + 1, name.c_str(), p.value,
                                p.kind == kConstant ? "   constant   " : "     fixed    ");
      if (kind == kLimitsTable && p.kind == kBounded) text += format("%14.5e%14.5e", p.lower, p.upper);
      c.out.line("%s", text.c_str());
      continue;
    }
    std::string text = format("%4d %-11s%14.5e%14.5e", k + 1, name.c_str(), p.value, c.minimum.werr[i]);
    const bool bounded = p.kind == kBounded;
    // The external value's slope is proportional to this cosine, so a value near zero means the
    // internal coordinate lies within about 0.001 of a turning point of the sine.
    const bool atLimit = bounded && std::abs(std::cos(c.minimum.x[i])) < 0.001;
    switch (kind) {
      case kLimitsTable:
        if (bounded) text += format("%14.5e%14.5e", p.lower, p.upper);
        break;
      case kInternalTable:
        text += format("%14.5e%14.5e", c.minimum.dirin[i], c.minimum.x[i]);
        break;
      case kStepTable:
        text += format("%14.5e", c.minimum.dirin[i]);
        text += atLimit ? std::string("** at limit **") : format("%14.5e", c.minimum.grd[i]);
        break;
      default:
        text += minosColumn(p.minosMinus) + minosColumn(p.minosPlus);
        break;
    }
    c.out.line("%s", text.c_str());
    // The step table already marks the limit in its derivative column; other tables need this
    // extra line.
    if (atLimit && kind != kStepTable) c.out.line("%33sWARNING -   - ABOVE PARAMETER IS AT LIMIT.", "");
  }
  if (c.settings.up != 1.0) c.out.line("%31sERR DEF= %g", "", c.settings.up);
}

void printErrorMatrix(const Printout& out, const Settings& s, const ParameterTable& t, const Minimum& m) {
  const int n = t.n();
  if (m.covStatus < 1) return;
  out.line(" EXTERNAL ERROR MATRIX.    NDIM=%4d    NPAR=%3d    ERR DEF=%g", t.maxInternal, n, s.up);
  // The stored matrix is in internal coordinates, so it is converted to the user's units for
  // printing.
  const Eigen::MatrixXd e = externalCovariance(s, t, m);
  // A page width of 120 gives 115 / 10 = 11 elements per line; wide pages stop at 13.
  const int perLine = std::min((s.pageWidth - 5) / 10, 13);
  if (n > perLine) out.line(" ELEMENTS ABOVE DIAGONAL ARE NOT PRINTED.");
  const bool lowerOnly = n >= perLine;
  for (int i = 0; i < n; ++i) {
    const int count = lowerOnly ? i + 1 : n;
    std::string text = " ";
    for (int j = 0; j < count; ++j) {
      text += format("%10.3e ", e(i, j));
      // Long rows are printed in growing pieces, each line repeating the earlier elements.
      if ((j + 1) % perLine == 0 && j + 1 < count) out.line("%s", text.c_str());
    }
    out.line("%s", text.c_str());
  }
  if (m.covStatus < 3) out.line(" %s", statusText(m));
}

// Prints the global coefficient and the correlations for each free parameter. Without a matrix
// just the status text appears, and a single variable prints nothing.
void printCorrelations(const Printout& out, const Settings& s, const ParameterTable& t, const Minimum& m) {
  const int n = t.n();
  if (m.covStatus < 1) {
    out.line(" %s", statusText(m));
    return;
  }
  if (n <= 1) return;
  // Here a width of 120 leaves 101 / 6 = 16 coefficients after the row's leading columns, with an
  // upper bound of 20.
  const int perLine = std::min((s.pageWidth - 19) / 6, 20);
  out.line(" PARAMETER  CORRELATION COEFFICIENTS  ");
  std::string header = "       NO.  GLOBAL";
  for (int j = 0; j < std::min(n, perLine); ++j) header += format(" %6d", t.freeExt[j] + 1);
  out.line("%s", header.c_str());
  for (int i = 0; i < n; ++i) {
    const double vii = m.V(i, i);
    // The global coefficients may not have been computed for this many variables, so a missing one
    // prints as zero.
    std::string text = format("      %3d  %7.5f ", t.freeExt[i] + 1, m.gcc.size() > i ? m.gcc[i] : 0.0);
    auto coefficient = [&](int j) {
      // The internal matrix serves here: scaling a row and its column by a positive slope cancels
      // in the ratio. Variances 4 and 9 with covariance 3 give 3 / 6 = 0.5. A zero variance gives
      // 0 instead of a division by zero.
      const double denom = std::sqrt(std::abs(vii * m.V(j, j)));
      return denom > 0.0 ? m.V(i, j) / denom : 0.0;
    };
    for (int j = 0; j < std::min(n, perLine); ++j) text += format(" %6.3f", coefficient(j));
    out.line("%s", text.c_str());
    // The lower triangle of wide matrices continues on indented lines that grow piece by piece.
    std::string more(19, ' ');
    // Columns past the first line are printed once the row reaches them: with 16 per line, the row
    // at index 16 is the first to continue.
    for (int done = perLine; i + 1 > done; done += perLine) {
      for (int j = done; j < std::min(n, done + perLine); ++j) more += format(" %6.3f", coefficient(j));
      out.line("%s", more.c_str());
    }
  }
  if (m.covStatus < 3) out.line(" %s", statusText(m));
}

void printMatrixAndCorrelations(const Core& c) {
  printErrorMatrix(c.out, c.settings, c.table, c.minimum);
  printCorrelations(c.out, c.settings, c.table, c.minimum);
}

void printEigenvalues(const Printout& out, const Eigen::VectorXd& values) {
  out.line(" EIGENVALUES OF SECOND-DERIVATIVE MATRIX:");
  std::string text = "       ";
  for (int i = 0; i < values.size(); ++i) {
    text += format("%11.4e", values[i]);
    // Breaks after every tenth value but not after the last, so exactly ten values do not leave an
    // empty line behind.
    if ((i + 1) % 10 == 0 && i + 1 < values.size()) {
      out.line("%s", text.c_str());
      text = "       ";
    }
  }
  out.line("%s", text.c_str());
}

}  // namespace kestor::minuit
