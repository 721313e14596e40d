// An axis of a graph frame or histogram: its title, whether the title is centred, and the part of
// it that is shown first.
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
  // The stretch of the axis that saved pictures and a window's first view show (the other axis
  // fits what lies inside it); a double click in the window shows the whole drawing. Without one,
  // or after UnZoom, the whole drawing is shown.
  void SetRangeUser(double ufirst, double ulast) {
    userFirst_ = ufirst;
    userLast_ = ulast;
  }
  void UnZoom() { userFirst_ = userLast_ = 0.0; }
  bool HasUserRange() const { return userFirst_ < userLast_; }
  double GetUserFirst() const { return userFirst_; }
  double GetUserLast() const { return userLast_; }

 private:
  std::string title_;
  bool centered_ = false;
  bool logValues_ = false;
  double userFirst_ = 0.0;
  double userLast_ = 0.0;
};
