/*
 * Adds per-point errors to a graph, sized by the count the base kept, so rejected points leave
 * them empty.
 */
#include "graphics/TGraphErrors.h"

TGraphErrors::TGraphErrors(int n, const double* x, const double* y, const double* ex, const double* ey)
    : TGraph(n, x, y) {
  const int points = GetN();
  ex_.assign(static_cast<std::size_t>(points), 0.0);
  ey_.assign(static_cast<std::size_t>(points), 0.0);
  if (ex != nullptr) ex_.assign(ex, ex + points);
  if (ey != nullptr) ey_.assign(ey, ey + points);
}
