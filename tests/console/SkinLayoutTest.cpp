// CutSkin against the geometry tables: every control at its design place,
// composing where the tables say, from its own sprite origin where it has
// one; the captions, the lists and the probed colours.
#include <gtest/gtest.h>

#include <QByteArray>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleNames.h"
#include "console/FacePicture.h"
#include "console/WindowFixture.h"
#include "skin/SkinGeometry.h"

namespace {

using faderon::TfrmMain;

using SkinLayout = console_test::WindowTest;

TEST_F(SkinLayout, EveryControlStandsAndComposesWhereTheTablesSay) {
  TfrmMain& form = Make(Skin());
  // Every strip at its design place.
  form.Console().Layout.miAllStripsOnClick();
  // Counts the controls that turn out to be skinned parts, so the test fails if the tables list
  // none and the part checks below never run.
  int skinned = 0;
  for (const skin::ControlGeometry& g : skin::Controls()) {
    SCOPED_TRACE(g.name);
    vcl::TControl* c = form.FindComponent(g.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name, g.name);
    // Title-bar controls are compared on top and size only, and their left is not checked; every
    // other control must fill its design rectangle exactly.
    if (!g.titleBar) {
      EXPECT_EQ(c->BoundsRect(), g.DesignRect());
    } else {
      EXPECT_EQ(c->Top(), g.y);
      EXPECT_EQ(c->Width(), g.width);
      EXPECT_EQ(c->Height(), g.height);
    }
    auto* part = dynamic_cast<kit::TSkinnedPart*>(c);
    // A control must be a TSkinnedPart exactly when its table class is a skinned one; a mismatch
    // either way ends the test, and only skinned parts reach the placement checks.
    ASSERT_EQ(part != nullptr, skin::IsSkinned(g.cls));
    if (part == nullptr) continue;
    ++skinned;
    EXPECT_TRUE(part->Placed());
    EXPECT_EQ(part->BackOrigin(), g.BackOrigin());
    EXPECT_EQ(part->SpriteOrigin(), g.SpriteOrigin());
  }
  EXPECT_GT(skinned, 0);
}

TEST_F(SkinLayout, LabelsCarryTheirCaptionsInTheConsoleFont) {
  TfrmMain& form = Make(Skin());
  for (const skin::LabelCaption& l : skin::LabelCaptions()) {
    SCOPED_TRACE(std::string(l.control));
    auto* label = dynamic_cast<vcl::TLabel*>(form.FindComponent(std::string(l.control)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), l.caption);
    EXPECT_TRUE(label->Transparent());
    EXPECT_EQ(label->Font().Name, "Lumetra LCD 1");
  }
}

TEST_F(SkinLayout, TheFourListsAreFilledWithTheirActiveEntries) {
  TfrmMain& form = Make(Skin());
  struct Expected {
    kit::TGraphicCBW_RQ* box;
    std::vector<std::string> entries;
    int active;
  };
  // Each active value is an index into its entries: 3 picks "Hall 1", and 0 picks the first entry.
  const Expected lists[] = {
      {form.cbRevProgram,
       {"Room 1", "Room 2", "Room 3", "Hall 1", "Hall 2", "Plate", "Delay", "Pan Delay"},
       3},
      {form.cbChorProgram,
       {"Chorus 1", "Chorus 2", "Chorus 3", "Chorus 4", "Feedback", "Flanger", "Short Delay",
        "Feedb. Delay"},
       0},
      {form.cbMidi, {"Dream", "CoDec", "off"}, 0},
      {form.cbCodecInput, {"Mix", "Synth", "IN-1", "Mic"}, 0},
  };
  // After the first refresh they show the card's settings (power-on: "Hall 1",
  // "Chorus 1", "Dream", "Mix").
  for (const Expected& e : lists) {
    SCOPED_TRACE(e.box->Name);
    EXPECT_EQ(e.box->ListWindow().Entries(), e.entries);
    EXPECT_EQ(e.box->ActiveItem(), e.active);
  }
}

// Each probe pixel painted its own colour: the window's own colour holders
// take theirs, the two shared pixels colour both of their holders.
TEST_F(SkinLayout, ProbedColoursReachTheWindowAndItsToolkitControls) {
  auto skin = Skin();
  int n = 0;
  std::map<skin::ProbeTarget, gdi::TColor> painted;
  for (const skin::ColourProbe& p : skin::ColourProbes()) {
    // n counts up from 0, so the first probe gets RGB(10, 100, 200) and the second RGB(11, 101,
    // 199), giving each probe a colour of its own.
    const gdi::TColor c = gdi::RGB(10 + n, 100 + n, 200 - n);
    ++n;
    skin->SetPixel(p.pixel.X, p.pixel.Y, c);
    // painted keeps the colour last written for each target; where two probes name one pixel, the
    // later SetPixel also replaces the earlier colour in the skin.
    painted[p.target] = c;
  }
  TfrmMain& form = Make(std::move(skin));
  using T = skin::ProbeTarget;
  EXPECT_EQ(form.Color(), painted[T::WindowBackground]);
  EXPECT_EQ(form.lblMidiRouting->Font().Color, painted[T::IntExtFont]) << "pixel shared, last wins";
  EXPECT_EQ(form.lblIntExt->Font().Color, painted[T::IntExtFont]);
  EXPECT_EQ(form.mtrLoadMeter->BackColor(), painted[T::LoadMeterBackground]);
  EXPECT_EQ(form.mtrLoadMeter->Color(), painted[T::LoadMeterBackground]);
  EXPECT_EQ(form.mtrLoadMeter->ForeColor(), painted[T::LoadMeterForeground]);
  const console::TClock& clock = form.Console().Clock;
  EXPECT_EQ(clock.Colours.selected, painted[T::SelectedLabelColour]);
  EXPECT_EQ(clock.Colours.normal, painted[T::NormalLabelColour]);
  EXPECT_EQ(clock.Colours.unavailable, painted[T::UnavailableLabelColour]);
  EXPECT_EQ(clock.DigitalLabelColour, clock.Colours.normal) << "the card has digital inputs";
}

TEST_F(SkinLayout, ASkinSmallerThanTheGeometryIsAcceptedWithoutFailing) {
  // The skin is 40 pixels wide and only 30 rows taller than kWorkRows, far short of the geometry,
  // and making the window from it must not fail.
  auto tiny = std::make_unique<gdi::TBitmap>(40, 30 + skin::kWorkRows);
  TfrmMain& form = Make(std::move(tiny));
  form.Console().Layout.miAllStripsOnClick();
  // With every strip shown, the console and its render surface are still 1128 pixels wide, so the
  // width does not follow the picture's size.
  EXPECT_EQ(form.Console().Layout.ConsoleWidth, 1128);
  EXPECT_EQ(form.RenderSurface().Width(), 1128);
}

// The face as block copies of a small skin whose pixels tell their column.
TEST(FacePicture, LaterBlocksLieOverEarlierOnesAndOnlyTheClipIsDrawn) {
  // Skin pixel (x, y) is RGB(10x, y, 0), so a drawn pixel's red tells its skin column and its
  // green tells its row.
  gdi::TBitmap skin(8, 4);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 4; ++y) skin.SetPixel(x, y, gdi::RGB(10 * x, y, 0));
  console::TFacePicture face(&skin);
  face.Clear(6, 4);
  face.AddBlock(gdi::Rect(0, 0, 4, 4), {0, 0});
  // AddBlock takes the face rectangle to fill and the skin point to copy from, as the expected
  // columns show: this block fills face columns 2..5 of rows 0..1 from skin columns 4..7, over the
  // first block.
  face.AddBlock(gdi::Rect(2, 0, 6, 2), {4, 0});
  // Its face columns 5..8 copy skin columns 0..3, but the face is 6 wide, so only column 5 shows
  // skin column 0, covering the second block's 70.
  face.AddBlock(gdi::Rect(5, 0, 9, 4), {0, 0});  // cut at the face's right side

  constexpr gdi::TColor kUntouched = gdi::RGB(1, 2, 3);
  gdi::TBitmap window(7, 4);
  window.Canvas().Brush.Color = kUntouched;
  window.Canvas().FillRect(gdi::Rect(0, 0, 7, 4));
  // The repaint clips to window columns 1..6, so column 0 keeps kUntouched; column 6 lies past the
  // 6-wide face and is left untouched too.
  gdi::TCanvas repaint(&window, {0, 0}, gdi::Rect(1, 0, 7, 4));
  face.Draw(repaint);

  // The skin column each pixel shows; outside the clip: untouched; no block: black.
  constexpr int kOut = -1;
  constexpr int kNone = -2;
  // Rows 2 and 3 lie below the second block: columns 2 and 3 show the first block's skin columns,
  // and column 4 has no block and comes out black.
  const std::vector<int> columns[4] = {{kOut, 10, 40, 50, 60, 0, kOut},
                                       {kOut, 10, 40, 50, 60, 0, kOut},
                                       {kOut, 10, 20, 30, kNone, 0, kOut},
                                       {kOut, 10, 20, 30, kNone, 0, kOut}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int col = columns[y][x];
      // Green equals the row because every block copies from skin row 0 into face row 0.
      const gdi::TColor want = col == kOut    ? kUntouched
                               : col == kNone ? gdi::clBlack
                                              : gdi::RGB(col, y, 0);
      EXPECT_EQ(window.Pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST(FacePicture, WhatASmallerSkinDoesNotReachIsBlack) {
  gdi::TBitmap skin(3, 2);
  skin.Canvas().Brush.Color = gdi::RGB(200, 100, 50);
  skin.Canvas().FillRect(gdi::Rect(0, 0, 3, 2));
  console::TFacePicture face(&skin);
  face.Clear(4, 4);
  // The block asks for 4 x 4 pixels from a 3 x 2 skin. Pixels inside the skin take its colour, and
  // those to its right or below come out black, where the white fill shows Draw painted them.
  face.AddBlock(gdi::Rect(0, 0, 4, 4), {0, 0});
  gdi::TBitmap window(4, 4);
  window.Canvas().Brush.Color = gdi::clWhite;
  window.Canvas().FillRect(gdi::Rect(0, 0, 4, 4));
  face.Draw(window.Canvas());
  EXPECT_EQ(window.Pixel(2, 1), gdi::RGB(200, 100, 50));
  EXPECT_EQ(window.Pixel(3, 1), gdi::clBlack);
  EXPECT_EQ(window.Pixel(0, 3), gdi::clBlack);
}

}  // namespace
