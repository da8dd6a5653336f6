// A form with the kit's pictures handed over, as the console does it: one
// synthetic picture serves as back picture and skin. Controls compose into
// its left part; sprites painted by each test lie at x >= kSprites.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "controls/GraphicControl_RQ.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "support/MouseScript.h"

namespace kit_test {

constexpr int kSprites = 400;
constexpr gdi::TColor kFace = gdi::RGB(30, 40, 50);

inline void Fill(gdi::TBitmap& picture, int x, int y, int w, int h, gdi::TColor colour) {
  gdi::TCanvas& c = picture.Canvas();
  c.Brush = {colour, gdi::TBrushStyle::bsSolid};
  c.FillRect(gdi::Rect(x, y, x + w, y + h));
}

inline bool FontLoaded() {
  static const bool loaded =
      gdi::AddFontResource(std::string(FADERON_BUILD_DIR) + "/Resources/ttfonts.fon") > 0;
  return loaded;
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontLoaded();
    vcl::Application();
    Fill(skin, 0, 0, skin.Width(), skin.Height(), kFace);
    kit::TGraphicControl_RQ::SetBackBitmap(&skin);
    kit::TGraphicControl_RQ::SetSkinBitmap(&skin);
    kit::TGraphicControl_RQ::RenderOnPaint() = false;
    form.SetBorderStyle(vcl::TBorderStyle::bsNone);
    form.SetBounds(0, 0, 300, 240);
  }
  void TearDown() override {
    kit::TGraphicControl_RQ::SetBackBitmap(nullptr);
    kit::TGraphicControl_RQ::SetSkinBitmap(nullptr);
    kit::TGraphicControl_RQ::RenderOnPaint() = false;
  }

  // Shows the form and answers a mouse driver for it.
  testing_vcl::MouseScript Mouse() {
    testing_vcl::ShowForm(form);
    return testing_vcl::MouseScript(form);
  }
  gdi::TColor Shown(int x, int y) { return form.Surface()->Pixel(x, y); }

  gdi::TBitmap skin{700, 600};
  vcl::TForm form;
};

}  // namespace kit_test
