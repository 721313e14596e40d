// Where a legend or text box sits in its pad: given, as in ROOT, by a box in fractions of the pad,
// it is placed in the pad's corner nearest that box's centre and sized to what it holds.
#pragma once

struct PadBox {
  double x1 = 0.0, y1 = 0.0, x2 = 1.0, y2 = 1.0;  // fractions of the pad, y from the bottom
  bool right() const { return x1 + x2 > 1.0; }
  bool top() const { return y1 + y2 > 1.0; }
};
