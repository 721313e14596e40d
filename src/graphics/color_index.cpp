/*
 * A stateless lookup from palette index to RGB; 632 shares its red with 2, so a colour does not
 * lead back to one index.
 */
#include "graphics/color_index.h"

RgbColor colorFromIndex(int index) {
  switch (index) {
    case 0: return {255, 255, 255};
    case 1: return {0, 0, 0};
    case 2: return {255, 0, 0};
    case 3: return {0, 255, 0};
    case 4: return {0, 0, 255};
    case 5: return {255, 255, 0};
    case 6: return {255, 0, 255};
    case 7: return {0, 255, 255};
    case 8: return {89, 212, 84};
    case 9: return {89, 84, 217};
    case 632: return {255, 0, 0};
    case 920: return {204, 204, 204};
    default: return {0, 0, 0};
  }
}
