// The application object of the plotting layer: owns the GUI toolkit and runs the event loop.
#pragma once

class TApplication {
 public:
  // argc must outlive the object. batch: no windows, no event loop.
  TApplication(const char* name, int* argc, char** argv, bool batch = false);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  bool IsBatch() const { return batch_; }
  // Keeps the windows on screen until the user closes them; returns at once in batch mode.
  void Run(bool retrn = false);

 private:
  bool batch_;
};
