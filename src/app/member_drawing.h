// The drawing steps of a member, made at once on the GUI thread or recorded by a member fitted on
// another thread and made later, in member order, on the GUI thread: the canvases are GUI objects.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "output/posterior_summary.h"
#include "plot/corner_picture.h"
#include "state/fit_state.h"

namespace kestor {

class PictureDesk;

class MemberDrawing {
 public:
  virtual ~MemberDrawing() = default;
  // The steps of Plots, in the order a member takes them; `state` as the step needs it.
  virtual void initialSpectra(const FitState& state) = 0;
  virtual void initialRf(const FitState& state) = 0;
  virtual void finalRf(const FitState& state) = 0;
  virtual void fit(const FitState& state) = 0;
  // Saves the pictures drawn; false if one could not be written. A recording returns true and
  // leaves `written` alone: the pictures are saved when it is played.
  virtual bool save(std::vector<std::filesystem::path>& written) = 0;
  // The corner picture of a posterior that still holds its samples: its files, or none (no
  // pictures, or a recording, which makes them when it is played).
  virtual CornerFiles corner(const PosteriorSummary& posterior) = 0;
};

// Draws nothing: a run without pictures.
class NoDrawing : public MemberDrawing {
 public:
  void initialSpectra(const FitState&) override {}
  void initialRf(const FitState&) override {}
  void finalRf(const FitState&) override {}
  void fit(const FitState&) override {}
  bool save(std::vector<std::filesystem::path>&) override { return true; }
  CornerFiles corner(const PosteriorSummary&) override { return {}; }
};

// Draws on the plots at once.
class DirectDrawing : public MemberDrawing {
 public:
  explicit DirectDrawing(PictureDesk& plots) : plots_(plots) {}
  void initialSpectra(const FitState& state) override;
  void initialRf(const FitState& state) override;
  void finalRf(const FitState& state) override;
  void fit(const FitState& state) override;
  bool save(std::vector<std::filesystem::path>& written) override;
  CornerFiles corner(const PosteriorSummary& posterior) override;

 private:
  PictureDesk& plots_;
};

// Keeps a copy of the state at every step, for play(); a run without pictures keeps nothing.
class RecordedDrawing : public MemberDrawing {
 public:
  void initialSpectra(const FitState& state) override;
  void initialRf(const FitState& state) override;
  void finalRf(const FitState& state) override;
  void fit(const FitState& state) override;
  bool save(std::vector<std::filesystem::path>& written) override;

  // Makes the recorded steps on the plots, on the GUI thread; the result of the save step (true
  // if none was recorded), the files written added to `written`.
  bool play(PictureDesk& plots, std::vector<std::filesystem::path>& written) const;
  CornerFiles corner(const PosteriorSummary& posterior) override;
  // The corner picture recorded, made on the GUI thread; none where the member has no posterior.
  CornerFiles playCorner(PictureDesk& plots) const;

 private:
  std::shared_ptr<const PosteriorSummary> posterior_;
  enum class Step { InitialSpectra, InitialRf, FinalRf, Fit, Save };
  void record(Step step, const FitState* state);
  std::vector<std::pair<Step, std::shared_ptr<const FitState>>> steps_;
};

}  // namespace kestor
