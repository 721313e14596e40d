/*
 * Builds one spectrum's canvases and residual histogram, with object names taken from its number
 * and titles from its name. A later change of spectrum renews the canvas titles only; the names
 * stay, and the image files are named after them.
 */
#include "plot/plot_set.h"

#include <string>

namespace kestor {

namespace {

std::string numbered(const char* stem, int number) { return stem + std::to_string(number); }
std::string fitTitle(const std::string& name) { return "spectrum-" + name; }
std::string rfTitle(const std::string& name) { return "Resolution function spectrum " + name; }
std::string residualTitle(const std::string& name) { return "Residuals spectrum-" + name; }

}  // namespace

PlotSet::PlotSet(int number, const std::string& name)
    : fitCanvas(numbered("cfit-", number).c_str(), fitTitle(name).c_str(), 10, 10, 1200, 800),
      rfCanvas(numbered("RF-", number).c_str(), rfTitle(name).c_str(), 300, 600, 600, 400),
      residualCanvas(numbered("cres-", number).c_str(), residualTitle(name).c_str(), 1200, 600, 600, 400),
      residualHistogram(numbered("res-", number).c_str(), ("residuals-" + name).c_str(), 30, -5.0, 5.0) {
  // One column of two rows, made here because the drawing code later selects the halves with cd(1)
  // and cd(2).
  fitCanvas.Divide(1, 2, 0.01f, 0.01f, 0);
}

void PlotSet::setSpectrumName(const std::string& name) {
  fitCanvas.SetTitle(fitTitle(name).c_str());
  rfCanvas.SetTitle(rfTitle(name).c_str());
  residualCanvas.SetTitle(residualTitle(name).c_str());
}

}  // namespace kestor
