/*
 * Handles the drawing calls of a fit in two ways. DirectDrawing passes them to the plots at once;
 * RecordedDrawing stores them as steps with copies of the state, and play repeats them on a
 * PictureDesk in the recorded order. The corner picture is kept apart from the steps and drawn by
 * playCorner.
 */
#include "app/member_drawing.h"

#include "plot/picture_desk.h"

namespace kestor {

void DirectDrawing::initialSpectra(const FitState& state) { plots_.drawInitialSpectra(state); }
void DirectDrawing::initialRf(const FitState& state) { plots_.drawInitialRf(state); }
void DirectDrawing::finalRf(const FitState& state) { plots_.drawFinalRf(state); }
void DirectDrawing::fit(const FitState& state) { plots_.drawFit(state); }
bool DirectDrawing::save(std::vector<std::filesystem::path>& written) { return plots_.saveImages(written); }
CornerFiles DirectDrawing::corner(const PosteriorSummary& posterior) { return plots_.cornerPicture(posterior); }

// Keeps a copy of the posterior, a later call replacing an earlier one, and returns an empty
// result since nothing is drawn yet.
CornerFiles RecordedDrawing::corner(const PosteriorSummary& posterior) {
  posterior_ = std::make_shared<const PosteriorSummary>(posterior);
  return {};
}

CornerFiles RecordedDrawing::playCorner(PictureDesk& plots) const {
  return posterior_ ? plots.cornerPicture(*posterior_) : CornerFiles{};
}

void RecordedDrawing::record(Step step, const FitState* state) {
  // A state without pictures leaves no step, and a save with no steps before it is dropped too, so
  // such a member plays back as nothing.
  if (state != nullptr && !state->pictures) return;
  if (step == Step::Save && steps_.empty()) return;
  std::shared_ptr<const FitState> copy;
  // The caller may change its state after this call, so each step owns a copy as it was at that
  // moment.
  if (state != nullptr) copy = std::make_shared<const FitState>(*state);
  steps_.emplace_back(step, std::move(copy));
}

void RecordedDrawing::initialSpectra(const FitState& state) { record(Step::InitialSpectra, &state); }
void RecordedDrawing::initialRf(const FitState& state) { record(Step::InitialRf, &state); }
void RecordedDrawing::finalRf(const FitState& state) { record(Step::FinalRf, &state); }
void RecordedDrawing::fit(const FitState& state) { record(Step::Fit, &state); }
bool RecordedDrawing::save(std::vector<std::filesystem::path>&) {
  record(Step::Save, nullptr);
  // Nothing is written yet; the result of the real saving comes from play.
  return true;
}

bool RecordedDrawing::play(PictureDesk& plots, std::vector<std::filesystem::path>& written) const {
  bool saved = true;
  for (const auto& [step, state] : steps_) {
    switch (step) {
      case Step::InitialSpectra:
        plots.drawInitialSpectra(*state);
        break;
      case Step::InitialRf:
        plots.drawInitialRf(*state);
        break;
      case Step::FinalRf:
        plots.drawFinalRf(*state);
        break;
      case Step::Fit:
        plots.drawFit(*state);
        break;
      // This step was recorded with a null state, so state must not be dereferenced here.
      case Step::Save:
        saved = plots.saveImages(written);
        break;
    }
  }
  return saved;
}

}  // namespace kestor
