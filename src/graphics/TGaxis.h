// A second axis along the top edge of a pad, labelled with a linear function of the pad's x:
// value = (x - origin) * scale. It follows the pad's x range when the pad is zoomed or panned.
#pragma once

#include <string>

class TGaxis {
 public:
  TGaxis() = default;
  TGaxis(double origin, double scale, const char* title = "") : origin_(origin), scale_(scale) { SetTitle(title); }

  // scale 0 is taken as 1, so that the mapping can be inverted.
  void SetLinearMapping(double origin, double scale) {
    origin_ = origin;
    scale_ = scale;
  }
  double GetOrigin() const { return origin_; }
  double GetScale() const { return scale_ != 0.0 ? scale_ : 1.0; }
  // The label value at pad coordinate x, and the pad coordinate of a label value.
  double ValueAt(double x) const { return (x - origin_) * GetScale(); }
  double PositionOf(double value) const { return origin_ + value / GetScale(); }

  void SetTitle(const char* title) { title_ = title ? title : ""; }
  const char* GetTitle() const { return title_.c_str(); }

  // Into the current pad, along its top edge. The axis must outlive the pad's use of it.
  void Draw(const char* option = "") const;

 private:
  double origin_ = 0.0;
  double scale_ = 1.0;
  std::string title_;
};
