// The spectrum files: counts per channel in one of three layouts, the channel times and the
// statistics (total counts, maximum and its channel).
#pragma once

#include <string>
#include <vector>

#include "state/report_sink.h"
#include "state/spectra.h"

namespace kestor {

// Reads the file of every spectrum of the current member and prints its statistics.
// Throws Failure for a file that cannot be opened, an unreadable value or too few counts.
void readSpectra(SpectrumSet& spectra, ReportSink& out, const std::string& folder = "");

// Fills spectrum s from the text of its file (`fileName` names it in messages); the arrays must
// have been allocated for channelCount channels. Before the first value the file may hold lines
// starting with '#' and one line of column names without any digit: they are skipped, and their
// number is returned.
int parseSpectrum(SpectrumSet& spectra, int s, const std::string& fileName, const std::string& text);

// Fills every spectrum of the current member from counts given in memory (at least channelCount
// per spectrum; later values are ignored, as in a file), with the console lines readSpectra prints.
// Throws Failure for a wrong number of spectra or too few counts.
void takeSpectra(SpectrumSet& spectra, ReportSink& out, const std::vector<std::vector<int>>& counts);

// The statistics lines of spectrum s, console and results file.
void printSpectrumStatistics(const SpectrumSet& spectra, int s, ReportSink& out);

}  // namespace kestor
