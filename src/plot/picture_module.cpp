// The entry point of the library kestor_pictures: the desk over TApplication and Plots.
#include <clocale>
#include <memory>

#include "graphics/TApplication.h"
#include "plot/picture_desk.h"
#include "plot/plots.h"

namespace kestor {
namespace {

class ToolkitDesk : public PictureDesk {
 public:
  ToolkitDesk(int* argc, char** argv, bool batch) : app_("App", argc, argv, batch) {
    // The toolkit may adopt the user's locale; numbers in and out keep the decimal point.
    std::setlocale(LC_NUMERIC, "C");
  }
  // The canvases go first, then the picture files are finished and the threads let go, while the
  // toolkit still runs.
  ~ToolkitDesk() override {
    plots_.reset();
    Plots::setThreads(ThreadBudget());
  }

  bool batch() const override { return app_.IsBatch(); }
  void setThreads(const ThreadBudget& threads) override { Plots::setThreads(threads); }
  void drawInitialSpectra(const MemberData& state) override { plots_->drawInitialSpectra(state); }
  void drawInitialRf(const MemberData& state) override { plots_->drawInitialRf(state); }
  void drawFinalRf(const MemberData& state) override { plots_->drawFinalRf(state); }
  void drawFit(const MemberData& state) override { plots_->drawFit(state); }
  void setFileStem(const std::string& stem) override { plots_->setFileStem(stem); }
  void setFigures(bool figures) override { plots_->setFigures(figures); }
  bool saveImages(std::vector<std::filesystem::path>& written) override { return plots_->saveImages(".", &written); }
  bool saveTrend(const TrendSeries& series) override { return plots_->saveTrend(series); }
  bool finishImages() override { return Plots::finishImages(); }
  void run() override { app_.Run(false); }
  CornerFiles cornerPicture(const PosteriorSummary& posterior) override { return kestor::cornerPicture(posterior); }
  void holdImages(bool held) override { Plots::holdImages(held); }
  std::vector<FileReplacement> finishHeldImages(std::vector<ImageWriteFailure>& failures) override {
    return Plots::finishHeldImages(failures);
  }
  // The library keeps its own copy of the list of temporary files.
  void removeTemporaryFilesForExit() override { ::removeTemporaryFilesForExit(); }

 private:
  TApplication app_;
  std::unique_ptr<Plots> plots_ = std::make_unique<Plots>();
};

}  // namespace
}  // namespace kestor

extern "C" __attribute__((visibility("default"))) kestor::PictureDesk* kestor_open_picture_desk(int* argc, char** argv,
                                                                                                bool batch) {
  return new kestor::ToolkitDesk(argc, argv, batch);
}
