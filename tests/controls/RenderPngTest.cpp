// One control of each class, drawn from a synthetic skin, rendered headless
// to a picture and saved as PNG (test-output/kit_controls.png in the build
// folder) for a look by eye; the test checks each control's area was drawn.
#include <filesystem>

#include "KitFixture.h"
#include "controls/GraphicCBW_RQ.h"
#include "controls/GraphicEQ_RQ.h"
#include "controls/GraphicKnob_RQ.h"
#include "controls/GraphicLabel_RQ.h"
#include "controls/GraphicP2Button_RQ.h"
#include "controls/GraphicPanMeter_RQ.h"
#include "controls/GraphicQButton_RQ.h"
#include "controls/GraphicQuadPad_RQ.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicSwitch_RQ.h"
#include "controls/GraphicTextButton_RQ.h"
#include "controls/GraphicVRXButton_RQ.h"

using namespace kit;
using kit_test::Fill;

namespace {

// Paints a small skin: each sprite in its own colours, frames and masks.
class SyntheticSkin {
 public:
  explicit SyntheticSkin(gdi::TBitmap& skin) : skin_(skin) {}
  void Frames(int x, int y, int w, int h, std::initializer_list<gdi::TColor> colours) {
    int k = 0;
    for (gdi::TColor c : colours) {
      Fill(skin_, x, y + k * h, w, h, c);
      Fill(skin_, x, y + k * h, w, 1, gdi::RGB(250, 250, 250));  // a light top edge per frame
      ++k;
    }
  }
  // A knob (or fader knob) picture with its mask: the part covers the inner
  // rectangle inset by `inset`.
  void Part(int x, int y, int w, int h, int mask_x, int mask_y, int inset, gdi::TColor colour) {
    Fill(skin_, x, y, w, h, gdi::clBlack);
    Fill(skin_, x + inset, y + inset, w - 2 * inset, h - 2 * inset, colour);
    Fill(skin_, mask_x, mask_y, w, h, gdi::clWhite);
    Fill(skin_, mask_x + inset, mask_y + inset, w - 2 * inset, h - 2 * inset, gdi::clBlack);
  }

 private:
  gdi::TBitmap& skin_;
};

class RenderPngTest : public kit_test::KitTest {};

TEST_F(RenderPngTest, OneControlOfEachClassRendersToAPicture) {
  SyntheticSkin s(skin);
  const int X = 400;
  // slider: track 30 x 143, knob image and mask below
  s.Frames(X, 0, 30, 143, {gdi::RGB(60, 60, 70)});
  Fill(skin, X + 13, 10, 4, 123, gdi::RGB(20, 20, 20));
  s.Part(X, 143, 30, 23, X, 166, 2, gdi::RGB(210, 210, 220));
  TGraphicSlider_RQ::SetSpriteOrigin({X, 0});
  // switch: track 36 x 10, knob 12 x 10 to its right, mask after it
  s.Frames(X + 40, 0, 36, 10, {gdi::RGB(60, 60, 70)});
  s.Part(X + 76, 0, 12, 10, X + 88, 0, 1, gdi::RGB(230, 180, 40));
  TGraphicSwitch_RQ::SetSpriteOrigin({X + 40, 0});
  // knob 19 x 19 and mask 19 to the right
  s.Part(X + 40, 20, 19, 19, X + 59, 20, 3, gdi::RGB(90, 90, 160));
  TGraphicKnob_RQ::SetSpriteOrigin({X + 40, 20});
  // label background
  s.Frames(X + 40, 40, 24, 11, {gdi::RGB(120, 200, 120)});
  TGraphicLabel_RQ::SetSpriteOrigin({X + 40, 40});
  // buttons: VRX and text 28 x 15 (2 frames), Q 17 x 17 (4), P2 28 x 15 (2)
  s.Frames(X + 100, 0, 28, 15, {gdi::RGB(80, 30, 30), gdi::RGB(240, 40, 40)});
  TGraphicVRXButton_RQ::SetSpriteOrigin({X + 100, 0});
  s.Frames(X + 130, 0, 28, 15, {gdi::RGB(30, 30, 80), gdi::RGB(40, 40, 200)});
  TGraphicTextButton_RQ::SetSpriteOrigin({X + 130, 0});
  s.Frames(
      X + 160, 0, 17, 17,
      {gdi::RGB(40, 80, 40), gdi::RGB(40, 230, 40), gdi::RGB(30, 60, 30), gdi::RGB(30, 180, 30)});
  TGraphicQButton_RQ::SetSpriteOrigin({X + 160, 0});
  s.Frames(X + 180, 0, 28, 15, {gdi::RGB(120, 120, 120), gdi::RGB(70, 70, 70)});
  TGraphicP2Button_RQ::SetSpriteOrigin({X + 180, 0});
  // pan meter 34 x 16 with its bar picture below
  s.Frames(X + 100, 70, 34, 16, {gdi::RGB(150, 230, 240)});
  Fill(skin, X + 100, 86, 34, 8, gdi::RGB(20, 120, 200));
  TGraphicPanMeter_RQ::SetSpriteOrigin({X + 100, 70});
  // quad pad 49 x 75 with its field
  s.Frames(X + 140, 70, 49, 75, {gdi::RGB(40, 70, 90)});
  Fill(skin, X + 140 + 4, 70 + 17, 41, 41, gdi::RGB(60, 100, 120));
  TGraphicQuadPad_RQ::SetSpriteOrigin({X + 140, 70});
  // equalizer: frame 0 and frame 1
  s.Frames(X, 200, 135, 80, {gdi::RGB(10, 40, 60), gdi::RGB(20, 110, 150)});
  TGraphicEQ_RQ::SetSpriteOrigin({X, 200});
  // drop-down: closed and open frames; arrow area marked
  s.Frames(X + 140, 200, 96, 14, {gdi::RGB(100, 193, 238), gdi::RGB(167, 251, 255)});
  Fill(skin, X + 140 + 83, 200, 13, 28, gdi::RGB(40, 40, 40));
  TGraphicCBW_RQ::SetSpriteOrigin({X + 140, 200});

  form.SetBounds(0, 0, 380, 260);
  form.SetColor(gdi::RGB(51, 51, 51));
  auto* slider = new TGraphicSlider_RQ(&form);
  slider->SetBounds(10, 10, 30, 143);
  auto* sw = new TGraphicSwitch_RQ(&form);
  sw->SetBounds(50, 10, 36, 10);
  auto* knob = new TGraphicKnob_RQ(&form);
  knob->SetBounds(50, 30, 19, 19);
  auto* label = new TGraphicLabel_RQ(&form);
  label->SetBounds(48, 55, 24, 11);
  auto* vrx = new TGraphicVRXButton_RQ(&form);
  vrx->SetBounds(100, 10, 28, 15);
  auto* text = new TGraphicTextButton_RQ(&form);
  text->SetBounds(100, 30, 28, 15);
  auto* q = new TGraphicQButton_RQ(&form);
  q->SetBounds(140, 10, 17, 17);
  auto* p2 = new TGraphicP2Button_RQ(&form);
  p2->SetBounds(140, 30, 28, 15);
  auto* meter = new TGraphicPanMeter_RQ(&form);
  meter->SetBounds(100, 55, 34, 16);
  auto* pad = new TGraphicQuadPad_RQ(&form);
  pad->SetBounds(180, 10, 49, 75);
  auto* eq = new TGraphicEQ_RQ(&form);
  eq->SetBounds(50, 170, 135, 80);
  auto* cb = new TGraphicCBW_RQ(&form);
  cb->SetBounds(240, 10, 96, 14);

  // Each control composes at its own place in the face part of the picture.
  int y = 300;
  for (TGraphicControl_RQ* c : std::initializer_list<TGraphicControl_RQ*>{
           slider, sw, knob, label, vrx, text, q, p2, meter, pad, eq}) {
    c->SetBackOrigin({c->Left(), y + c->Top()});
  }
  cb->SetBackOrigin({cb->Left(), y + cb->Top()});
  knob->SetValueLabel(label);
  slider->SetCurrent(90);
  sw->SetCurrent(100);
  knob->SetCurrent(96);
  vrx->SetPushed(true);
  text->SetText("VC1");
  text->SetPushed(true);
  q->SetPushed(true);
  meter->SetCurrent(100);
  meter->SetVolume(-12.5f);
  pad->SetCurrentLR(90);
  pad->SetCurrentFB(40);
  eq->SetBands(8, 22, 65, 43, 90, 40, 100, 64);
  cb->AddItem("Hall 1");
  cb->AddItem("Room");
  cb->SetActiveItem(0);

  const gdi::TBitmap& picture = form.RenderSurface();
  const auto drawn = [&](vcl::TControl* c) {
    return picture.Pixel(c->Left() + c->Width() / 2, c->Top() + 1) != form.Color();
  };
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{slider, sw, knob, label, vrx, text,
                                                                q, p2, meter, pad, eq, cb})
    EXPECT_TRUE(drawn(c)) << c->Left() << "," << c->Top();
  EXPECT_EQ(picture.Pixel(141, 11), gdi::RGB(40, 230, 40));  // Q button on

  const std::filesystem::path out = std::filesystem::path(FADERON_BUILD_DIR) / "test-output";
  std::filesystem::create_directories(out);
  picture.SaveToFile((out / "kit_controls.png").string());
  EXPECT_TRUE(std::filesystem::exists(out / "kit_controls.png"));

  for (auto set : {TGraphicSlider_RQ::SetSpriteOrigin, TGraphicSwitch_RQ::SetSpriteOrigin,
                   TGraphicKnob_RQ::SetSpriteOrigin, TGraphicLabel_RQ::SetSpriteOrigin,
                   TGraphicVRXButton_RQ::SetSpriteOrigin, TGraphicTextButton_RQ::SetSpriteOrigin,
                   TGraphicQButton_RQ::SetSpriteOrigin, TGraphicP2Button_RQ::SetSpriteOrigin,
                   TGraphicPanMeter_RQ::SetSpriteOrigin, TGraphicQuadPad_RQ::SetSpriteOrigin,
                   TGraphicEQ_RQ::SetSpriteOrigin, TGraphicCBW_RQ::SetSpriteOrigin})
    set({0, 0});
}

}  // namespace
