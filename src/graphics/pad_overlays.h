// What is painted over a pad's graphs: legends, text boxes and the second axis along the top.
#pragma once

#include <vector>

#include "graphics/TCanvas.h"

class QCPAxisRect;
class QCPLayoutElement;

class PadOverlays {
 public:
  // Removes what the last painting added to the pad, then adds the legends, text boxes and second
  // axes among `drawn`.
  void paint(QCPAxisRect* rect, const std::vector<TCanvas::Primitive>& drawn);
  // The pad's widget is gone (with everything in it): only drop the pointers.
  void forget() {
    rect_ = nullptr;
    boxes_.clear();
  }

 private:
  void removeBoxes();
  QCPAxisRect* rect_ = nullptr;
  std::vector<QCPLayoutElement*> boxes_;
};
