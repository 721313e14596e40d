// Round axis ticks (1, 2 or 5 times a power of ten apart) for the pictures the program paints itself.
#pragma once

#include <vector>

namespace kestor {

// About `wanted` ticks within low .. high, at most `most`; {low} when the range is empty or not finite.
std::vector<double> roundTicks(double low, double high, int wanted, int most);

}  // namespace kestor
