// An axis of a graph frame or histogram: only its title and whether the title is centred.
#pragma once

#include <string>

class TAxis {
 public:
  void SetTitle(const char* title) { title_ = title ? title : ""; }
  const char* GetTitle() const { return title_.c_str(); }
  void CenterTitle(bool center = true) { centered_ = center; }
  bool GetCenterTitle() const { return centered_; }

 private:
  std::string title_;
  bool centered_ = false;
};
