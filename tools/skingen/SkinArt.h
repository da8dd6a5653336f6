// The artwork of the skins that ship with the console: one painter, driven
// by a colour scheme, paints the face, every sprite block and every colour
// probe pixel where the skin geometry puts them.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"
#include "skin/SkinGeometry.h"

namespace skinart {

using gdi::TColor;

struct Palette {
  std::string fileName;  // under Skins/
  // Face
  TColor panel, masterPanel, panelHi, panelLo, titleTop, titleBottom, titleText;
  TColor engrave, engraveHi, plate, tick, well, wellRim;
  // LCD windows
  TColor lcd, lcdFrame, lcdText, lcdGrid, lcdDim, eqFill, curve;
  // Buttons and lamps
  TColor button, buttonHi, buttonLo, buttonText, buttonPushed;
  TColor muteOn, soloOn, lampOn, lampOff;
  // Knobs and fader caps
  TColor knobLight, knobDark, knobRim, capLight, capDark, capLine, slot;
  // Colours only read through the probes
  TColor listBack, listHighlight, textPushed, textReleased, labelInactive, quadLines;
  TColor knobIndicator, captionText, labelSelected, labelNormal, labelUnavailable;
  TColor spriteFill;
};

const Palette& DefaultPalette();
const Palette& LightPalette();

TColor ProbeColour(const Palette& p, skin::ProbeTarget target);

// Resizes picture to the skin size and paints all of it. Without a font
// every text is left out; everything else is the same.
void PaintSkin(gdi::TBitmap& picture, const Palette& p, bool withText);

}  // namespace skinart
