// An axis of a graph frame or histogram: only its title and whether the title is centred.
#pragma once

#include <string>

class TAxis {
 public:
  void SetTitle(const char* title) { title_ = title ? title : ""; }
  const char* GetTitle() const { return title_.c_str(); }
  void CenterTitle(bool center = true) { centered_ = center; }
  bool GetCenterTitle() const { return centered_; }
  // The values on this axis are decimal logarithms: draw them on a logarithmic scale labelled 10^n,
  // so that log10(c) is shown at the height of c.
  void SetLogValues(bool logValues = true) { logValues_ = logValues; }
  bool GetLogValues() const { return logValues_; }

 private:
  std::string title_;
  bool centered_ = false;
  bool logValues_ = false;
};
