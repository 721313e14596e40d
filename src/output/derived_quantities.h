// Quantities the fit gives only through its parameters: the last intensity of every set (100 %
// minus the others), the mean lifetime of the sample, the lifetimes and intensities of the
// simple trapping model, the mean and standard deviation of each log-normal lifetime distribution,
// and what the report of the diffusion trapping model derives, each with
// its error propagated through the covariance matrix (by exact gradients where the quantity has a
// closed form, by central differences through the component series otherwise).
#pragma once

#include <string>
#include <vector>

#include "fit/minimiser_result.h"
#include "state/fit_state.h"

namespace kestor {

// Where the parameters of each derived quantity stand; every index is the first parameter of a
// group (the group of spectrum s is that index, or index + s for a per-spectrum group).
struct DerivedLayout {
  struct IntensitySet {
    std::string lastName;              // name of the derived last intensity, e.g. "I2"
    std::vector<int> intensityGroups;  // every intensity entered as a parameter, in %
  };
  struct MeanLifetime {
    struct Complex {
      int firstLifetime = 0;   // ns
      int secondLifetime = 0;  // ns
      int secondShare = 0;     // % of the component's intensity that decays with the second
    };
    std::vector<int> lifetimeGroups;   // simple components, ns
    std::vector<int> intensityGroups;  // all components but the last (simple, then complex), %
    std::vector<Complex> complexes;    // after the simple components
    std::vector<int> widthGroups;      // sample model 3: each simple lifetime's width of ln tau
  };
  struct Trapping {
    int tauB = 0;
    std::vector<int> tauD;  // per defect
    std::vector<int> KD;
  };
  // A log-normal lifetime distribution: its median (ns) and the standard deviation of ln tau.
  struct Distribution {
    int component = 0;  // 1-based
    int lifetime = 0;
    int width = 0;
  };
  struct DiffusionTrapping {
    std::vector<int> groups;         // tauB, tauD, R, roD and, with two defect types, tauV, KV
    DiffusionTrappingModel constants;  // the defect-type count, delta, D+, nuD and the absent tauV, KV
  };
  int spectrumCount = 1;
  std::vector<int> modes;  // sharing mode of every parameter
  std::vector<IntensitySet> intensitySets;
  std::vector<MeanLifetime> meanLifetimes;  // none or one
  std::vector<Trapping> trapping;           // none or one
  std::vector<DiffusionTrapping> diffusionTrapping;  // none or one
  std::vector<Distribution> distributions;  // sample model 3, every simple component
};

DerivedLayout derivedLayout(const MemberData& state);

struct DerivedQuantity {
  std::string name;
  int spectrum = 0;  // 1-based; 0 when every parameter it depends on is common to all spectra
  double value = 0.0;
  double error = 0.0;
  std::vector<double> gradient;  // d value / d parameter, by parameter index
};

// In the units of the parameters: lifetimes in ns, intensities in %.
std::vector<DerivedQuantity> derivedQuantities(const DerivedLayout& layout, const MinimiserResult& result);

// sqrt(g^T C g) over the free parameters.
double propagatedError(const std::vector<double>& gradient, const MinimiserResult& result);

}  // namespace kestor
