/*
 * Hands an axis to the current pad by address.
 */
#include "graphics/TGaxis.h"

#include "graphics/TCanvas.h"

// Even "A" leaves the pad's contents in place.
void TGaxis::Draw(const char* option) const { TCanvas::DrawInCurrentPad(this, option); }
