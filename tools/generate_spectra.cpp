// Synthetic spectra from the program's own model.
//
// The truth is a control file: its spectrum section names the files to write, their layout, the
// channels and the calibration; the start values of its parameter lines are the true values
// (background in counts per channel and T0 in channels must be given, not estimated). Every
// channel is drawn from a Poisson distribution around the model with a fixed seed, so the same
// arguments always give the same files.
//
//   kestor-generate TRUTH.ini [--counts N] [--seed S] [--out DIR] [--channels centre|integrated]
//
// N is the number of counts above the background per spectrum (default 2000000). The mean of a
// channel is the model at its centre, or with `--channels integrated` the model's mean over the
// channel, as a detector counts (the fit's INTEGRATE).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "input/control_head.h"
#include "app/member_setup.h"
#include "input/definition.h"
#include "minuit/TMinuit.h"
#include "model/model_evaluator.h"
#include "state/failure.h"
#include "state/fit_state.h"

namespace {

// Poisson deviates with a generator-independent algorithm (multiplication below a mean of 10,
// Hoermann's transformed rejection above), so the files do not depend on the standard library.
long poisson(std::mt19937_64& engine, double mean) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  if (!(mean > 0.0)) return 0;
  if (mean < 10.0) {
    const double limit = std::exp(-mean);
    long k = 0;
    double product = uniform(engine);
    while (product > limit) {
      ++k;
      product *= uniform(engine);
    }
    return k;
  }
  const double smu = std::sqrt(mean);
  const double b = 0.931 + 2.53 * smu;
  const double a = -0.059 + 0.02483 * b;
  const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
  const double vr = 0.9277 - 3.6224 / (b - 2.0);
  for (;;) {
    const double u = uniform(engine) - 0.5;
    const double v = uniform(engine);
    const double us = 0.5 - std::fabs(u);
    const long k = static_cast<long>(std::floor((2.0 * a / us + b) * u + mean + 0.43));
    if (us >= 0.07 && v <= vr) return k;
    if (k < 0 || (us < 0.013 && v > us)) continue;
    if (std::log(v) + std::log(invAlpha) - std::log(a / (us * us) + b) <=
        -mean + k * std::log(mean) - std::lgamma(k + 1.0)) {
      return k;
    }
  }
}

int usage() {
  std::cerr << "usage: kestor-generate TRUTH.ini [--counts N] [--seed S] [--out DIR] [--channels centre|integrated]\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string truthFile = argv[1];
  double netCounts = 2.0e6;
  unsigned long long seed = 1;
  std::filesystem::path outDir = ".";
  bool integrated = false;
  // Options come in pairs: a word without its value is a mistake, not a default.
  if (argc % 2 != 0) return usage();
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--counts") {
      netCounts = std::atof(argv[i + 1]);
    } else if (option == "--seed") {
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--out") {
      outDir = argv[i + 1];
    } else if (option == "--channels" && (std::string(argv[i + 1]) == "centre" || std::string(argv[i + 1]) == "integrated")) {
      integrated = std::string(argv[i + 1]) == "integrated";
    } else {
      return usage();
    }
  }
  try {
    const kestor::Definition definition = kestor::readDefinition(truthFile, false);
    kestor::FitState state;
    state.out.console = nullptr;
    std::FILE* devNull = std::fopen("/dev/null", "w");
    TMinuit minuit;
    minuit.SetPrintStream(devNull);
    kestor::applySpectrumHead(state, state.out, definition);
    // The spectra are what this tool makes: none is read.
    kestor::MemberSetup setup;
    setup.loadSpectra = [](kestor::FitState&) {};
    kestor::setUpMember(state, minuit, definition, setup);
    const double* truth = state.parameters.value.data();
    state.channelIntegrated = integrated;

    for (kestor::SpectrumData& spectrum : state.spectra) {
      for (int j = 0; j < state.channelCount; ++j) {
        spectrum.channelTime[j] = kestor::channelCentreTime(state.calibration, j);
      }
    }
    // The model's area is the total counts less the background of all channels: the background
    // is known once the groups are unpacked, and the terms are built again with the totals.
    kestor::prepareModel(state, truth);
    for (int s = 0; s < state.spectrumCount; ++s) {
      state.spectra[s].totalCounts = netCounts + state.channelCount * state.bcg[s];
    }
    kestor::prepareModel(state, truth);

    std::mt19937_64 engine(seed);
    for (int s = 0; s < state.spectrumCount; ++s) {
      const std::filesystem::path path = outDir / state.spectrumNames[s];
      std::FILE* file = std::fopen(path.c_str(), "w");
      if (!file) throw kestor::Failure("kestor-generate: cannot write '" + path.string() + "'");
      for (int j = 0; j < state.channelCount; ++j) {
        const double time = state.spectra[s].channelTime[j];
        const long count = poisson(engine, kestor::evaluateSpectrum(state, s, time));
        if (state.spectrumLayout == 1) {
          std::fprintf(file, "%.6f %ld\n", time, count);
        } else if (state.spectrumLayout == 2) {
          std::fprintf(file, "%d %.6f %ld\n", j, time, count);
        } else {
          std::fprintf(file, "%ld\n", count);
        }
      }
      std::fclose(file);
    }
    std::fclose(devNull);
  } catch (const kestor::Failure& failure) {
    std::cerr << failure.what() << "\n";
    return failure.exitStatus();
  }
  return 0;
}
