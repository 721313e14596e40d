// One sequence member of a run: spectrum names, spectrum geometry (first member), spectra,
// objective, parameter definitions, the fit and everything written after it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/member_setup.h"
#include "input/definition.h"
#include "output/fit_summary.h"
#include "state/fit_state.h"

class TMinuit;

namespace kestor {
class MemberDrawing;
}

namespace kestor {

// Where a member writes its curve files and its sequence-table line (null outside sequences).
struct MemberStreams {
  std::vector<std::FILE*> curves;
  std::FILE* table = nullptr;
};

struct MemberOutcome {
  bool fitFailed = false;  // a minimisation did not converge, HESSE or MINOS failed
  bool imagesFailed = false;
  std::vector<std::filesystem::path> images;  // the picture files written
  MemberSummary summary;  // for kestor.json and kestor.csv
  // After MCMC: kestor.chain.csv and the corner picture's files (empty without).
  std::string chainCsv;
  std::string cornerPng, cornerPdf;
};

// The member is state.sequenceMember; it is set up from the definition (member_setup.h; `spectra`
// may fill its spectra from memory, its objective is the fit's own) and touches nothing but `state`,
// `minuit`, `drawing` and the streams, so that members may be fitted side by side.
MemberOutcome fitMember(FitState& state, TMinuit& minuit, const Definition& definition, MemberDrawing& drawing,
                        const MemberStreams& streams, const MemberSetup& spectra = {});

}  // namespace kestor
