/*
 * Stores the box's fractions and hands the text to the current pad.
 */
#include "graphics/TPaveText.h"

#include "graphics/TCanvas.h"

TPaveText::TPaveText(double x1, double y1, double x2, double y2) : box_{x1, y1, x2, y2} {}

void TPaveText::Draw(const char* option) const { TCanvas::DrawInCurrentPad(this, option); }
