// The legend of the spectrum pad: the spectrum's name and fit quality, the data, the model and
// every component curve with its lifetime and intensity.
#pragma once

#include <string>
#include <vector>

#include "plot/plot_set.h"

namespace kestor {

// header: the first line; componentLabels: one per component curve, in the order of the frame
// (sample, complex sample, source, complex source). fitted: the model line is the fit, else the
// start values.
void fillSpectrumLegend(PlotSet& set, const std::string& header, const std::vector<std::string>& componentLabels,
                        bool fitted);

}  // namespace kestor
