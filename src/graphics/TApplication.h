// The application object of the plotting layer: owns the GUI toolkit and runs the event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

class QApplication;

class TApplication {
 public:
  // argc must outlive the object. Only argv[0] is handed to the toolkit, so the program's own
  // arguments stay untouched. batch: no windows, no event loop. Without DISPLAY and WAYLAND_DISPLAY,
  // or when no display can be opened, the application runs in batch mode too.
  // Only one application may exist at a time (std::logic_error otherwise).
  TApplication(const char* name, int* argc, char** argv, bool batch = false);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  bool IsBatch() const { return batch_; }
  // Keeps the windows on screen until the user closes the last one or presses q (Ctrl+Q) in one;
  // returns at once in batch mode or when no window is open.
  void Run(bool retrn = false);

  static TApplication* Current();
  // Creates a batch application when none exists yet, so canvases can be drawn without one.
  static void EnsureExists();

 private:
  bool batch_;
  int toolkitArgc_ = 1;
  std::vector<std::string> toolkitArgs_;
  std::vector<char*> toolkitArgv_;
  std::unique_ptr<QApplication> toolkit_;
};
