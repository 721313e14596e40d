// MINUIT's console layouts: the state block with its parameter tables, the error matrix, the correlations.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

const char* const kCovarianceStatusText[4] = {"NO ERROR MATRIX       ", "ERR MATRIX APPROXIMATE",
                                              "ERR MATRIX NOT POS-DEF", "ERROR MATRIX ACCURATE "};

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

const char* statusText(const Core& c) { return kCovarianceStatusText[std::clamp(c.minimum.covStatus, 0, 3)]; }

std::string minosColumn(double value) {
  if (value == 0.0) return "              ";
  if (value == kUndefined) return "   at limit   ";
  return format("%14.5e", value);
}

}  // namespace

void Core::line(const char* fmt, ...) const {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(out, fmt, args);
  va_end(args);
  std::fputc('\n', out);
}

void Core::warn(const std::string& origin, const std::string& message) {
  if (settings.warningsOn) {
    line(" MINUIT WARNING IN %s", origin.c_str());
    line(" ============== %s", message.c_str());
    return;
  }
  bufferedWarnings.push_back(origin + ": " + message);
  if (bufferedWarnings.size() > 10) bufferedWarnings.erase(bufferedWarnings.begin());
}

void Core::flushWarnings() {
  if (bufferedWarnings.empty()) {
    line(" THERE ARE NO BUFFERED WARNINGS.");
    return;
  }
  line(" LAST %d BUFFERED WARNINGS:", static_cast<int>(bufferedWarnings.size()));
  for (const std::string& w : bufferedWarnings) line("   %s", w.c_str());
  bufferedWarnings.clear();
}

void printState(const Core& c, TableKind kind) {
  if (kind == kTableByMatrix)
    kind = c.minimum.covStatus == 0 ? kLimitsTable : (c.minimum.covStatus == 1 ? kInternalTable : kStepTable);
  const std::string fcnText = c.minimum.amin == kUndefined ? " unknown       " : format("%g", c.minimum.amin);
  c.line(" FCN=%s FROM %8s  STATUS=%10s %6d CALLS   %9d TOTAL", fcnText.c_str(), c.minimum.cfrom.c_str(),
         c.minimum.cstatu.c_str(), c.counters.nfcn - c.counters.nfcnfr, c.counters.nfcn);
  const std::string edmText = c.minimum.edm == kBigEdm ? " unknown  " : format("%g", c.minimum.edm);
  if (c.minimum.covStatus == 0 || c.minimum.covStatus == 2 || c.minimum.dcovar == 0.0)
    c.line("                     EDM=%s    STRATEGY=%2d      %s", edmText.c_str(), c.settings.strategy, statusText(c));
  else
    c.line("                     EDM=%s    STRATEGY=%2d  ERROR MATRIX UNCERTAINTY %5.1f per cent", edmText.c_str(),
           c.settings.strategy, 100.0 * std::min(c.minimum.dcovar, 1.0));
  if (kind == kFcnLines) return;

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
  c.line("  EXT PARAMETER              %s%s%s", t1, t2, t3);
  c.line("  NO.   NAME      VALUE      %s%s%s", b1, b2, b3);

  for (int k = 0; k < c.table.highestDefined; ++k) {
    const Parameter& p = c.table.params[k];
    if (p.kind == kUndefinedKind) continue;
    const std::string name = " " + p.name;
    const int i = c.internalOf(k);
    if (i < 0) {
      std::string text = format("%4d %-11s%14.5e%s", k + 1, name.c_str(), p.value,
                                p.kind == kConstant ? "   constant   " : "     fixed    ");
      if (kind == kLimitsTable && p.kind == kBounded) text += format("%14.5e%14.5e", p.lower, p.upper);
      c.line("%s", text.c_str());
      continue;
    }
    std::string text = format("%4d %-11s%14.5e%14.5e", k + 1, name.c_str(), p.value, c.minimum.werr[i]);
    const bool bounded = p.kind == kBounded;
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
    c.line("%s", text.c_str());
    if (atLimit && kind != kStepTable) c.line("%33sWARNING -   - ABOVE PARAMETER IS AT LIMIT.", "");
  }
  if (c.settings.up != 1.0) c.line("%31sERR DEF= %g", "", c.settings.up);
}

void printErrorMatrix(const Core& c) {
  const int n = c.n();
  if (c.minimum.covStatus < 1) return;
  c.line(" EXTERNAL ERROR MATRIX.    NDIM=%4d    NPAR=%3d    ERR DEF=%g", c.table.maxInternal, n, c.settings.up);
  const Eigen::MatrixXd e = c.externalCovariance();
  const int perLine = std::min((c.settings.pageWidth - 5) / 10, 13);
  if (n > perLine) c.line(" ELEMENTS ABOVE DIAGONAL ARE NOT PRINTED.");
  const bool lowerOnly = n >= perLine;
  for (int i = 0; i < n; ++i) {
    const int count = lowerOnly ? i + 1 : n;
    std::string text = " ";
    for (int j = 0; j < count; ++j) {
      text += format("%10.3e ", e(i, j));
      // Long rows are printed in growing pieces, each line repeating the earlier elements.
      if ((j + 1) % perLine == 0 && j + 1 < count) c.line("%s", text.c_str());
    }
    c.line("%s", text.c_str());
  }
  if (c.minimum.covStatus < 3) c.line(" %s", statusText(c));
}

void printCorrelations(const Core& c) {
  const int n = c.n();
  if (c.minimum.covStatus < 1) {
    c.line(" %s", statusText(c));
    return;
  }
  if (n <= 1) return;
  const int perLine = std::min((c.settings.pageWidth - 19) / 6, 20);
  c.line(" PARAMETER  CORRELATION COEFFICIENTS  ");
  std::string header = "       NO.  GLOBAL";
  for (int j = 0; j < std::min(n, perLine); ++j) header += format(" %6d", c.table.freeExt[j] + 1);
  c.line("%s", header.c_str());
  for (int i = 0; i < n; ++i) {
    const double vii = c.minimum.V(i, i);
    std::string text =
        format("      %3d  %7.5f ", c.table.freeExt[i] + 1, c.minimum.gcc.size() > i ? c.minimum.gcc[i] : 0.0);
    auto coefficient = [&](int j) {
      const double denom = std::sqrt(std::abs(vii * c.minimum.V(j, j)));
      return denom > 0.0 ? c.minimum.V(i, j) / denom : 0.0;
    };
    for (int j = 0; j < std::min(n, perLine); ++j) text += format(" %6.3f", coefficient(j));
    c.line("%s", text.c_str());
    // The lower triangle of wide matrices continues on indented lines that grow piece by piece.
    std::string more(19, ' ');
    for (int done = perLine; i + 1 > done; done += perLine) {
      for (int j = done; j < std::min(n, done + perLine); ++j) more += format(" %6.3f", coefficient(j));
      c.line("%s", more.c_str());
    }
  }
  if (c.minimum.covStatus < 3) c.line(" %s", statusText(c));
}

void printMatrixAndCorrelations(const Core& c) {
  printErrorMatrix(c);
  printCorrelations(c);
}

void printEigenvalues(const Core& c, const Eigen::VectorXd& values) {
  c.line(" EIGENVALUES OF SECOND-DERIVATIVE MATRIX:");
  std::string text = "       ";
  for (int i = 0; i < values.size(); ++i) {
    text += format("%11.4e", values[i]);
    if ((i + 1) % 10 == 0 && i + 1 < values.size()) {
      c.line("%s", text.c_str());
      text = "       ";
    }
  }
  c.line("%s", text.c_str());
}

}  // namespace kestor::minuit
