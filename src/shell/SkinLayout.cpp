// Handing the skin to the control kit: the face picture, the kit's two
// pictures, the colours probed from the skin, every control's sprite origin
// and composing place, and the drop-down lists.
#include <algorithm>
#include <map>

#include "shell/Faderon_main.h"
#include "skin/SkinGeometry.h"

namespace faderon {

namespace {

using skin::ControlClass;

// Built once on first use. The .at() in CutSkin throws std::out_of_range for a class from
// ClassSprites with no entry here, so a new control class needs its setter added.
const std::map<ControlClass, void (*)(gdi::TPoint)>& ClassSpriteSetters() {
  static const std::map<ControlClass, void (*)(gdi::TPoint)> setters = {
      {ControlClass::GraphicEQ, &TGraphicEQ_RQ::SetSpriteOrigin},
      {ControlClass::GraphicSlider, &TGraphicSlider_RQ::SetSpriteOrigin},
      {ControlClass::GraphicSwitch, &TGraphicSwitch_RQ::SetSpriteOrigin},
      {ControlClass::GraphicVRXButton, &TGraphicVRXButton_RQ::SetSpriteOrigin},
      {ControlClass::GraphicPanMeter, &TGraphicPanMeter_RQ::SetSpriteOrigin},
      {ControlClass::GraphicKnob, &TGraphicKnob_RQ::SetSpriteOrigin},
      {ControlClass::GraphicTextButton, &TGraphicTextButton_RQ::SetSpriteOrigin},
      {ControlClass::GraphicQButton, &TGraphicQButton_RQ::SetSpriteOrigin},
      {ControlClass::GraphicP2Button, &TGraphicP2Button_RQ::SetSpriteOrigin},
      {ControlClass::GraphicLabel, &TGraphicLabel_RQ::SetSpriteOrigin},
      {ControlClass::GraphicCBW, &TGraphicCBW_RQ::SetSpriteOrigin},
      {ControlClass::GraphicQuadPad, &TGraphicQuadPad_RQ::SetSpriteOrigin},
  };
  return setters;
}

}  // namespace

void TfrmMain::CutSkin() {
  // The face gets its blocks when it is composed, as wide as the strips shown.
  FacePicture = std::make_unique<console::TFacePicture>(SkinPicture.get());
  // The picture is 24 bits per pixel from loading on.
  TGraphicControl_RQ::SetBackBitmap(SkinPicture.get());
  TGraphicControl_RQ::SetSkinBitmap(SkinPicture.get());
  // RenderOnPaint is a class-wide setting, so this one assignment reaches every kit control.
  TGraphicControl_RQ::RenderOnPaint() = false;
  ProbeSkinColours();
  // For each class the shared sprite origin is set first, then the controls of that class are
  // placed.
  for (const skin::ClassSprite& c : skin::ClassSprites()) {
    ClassSpriteSetters().at(c.cls)(c.origin);
    PlaceControlsOf(c.cls);
  }
}

// Goes through all of placements_ and handles only those of cls, so each class costs one full
// pass.
void TfrmMain::PlaceControlsOf(skin::ControlClass cls) {
  for (const TPlacement& p : placements_) {
    if (p.geometry->cls != cls) continue;
    p.SetBackOrigin(p.geometry->BackOrigin());
    // An instance origin overrides the class-wide one set in CutSkin; controls without ownSprite
    // keep the class's.
    if (p.geometry->ownSprite) p.SetInstanceSpriteOrigin(*p.geometry->ownSprite);
    if (cls != ControlClass::GraphicCBW) continue;
    // Only drop-down boxes get entries. Their list is matched by control name, and a box with no
    // matching list stays empty.
    const auto lists = skin::DropDownLists();
    const auto list = std::find_if(lists.begin(), lists.end(), [&](const skin::DropDownList& l) {
      return l.control == p.geometry->name;
    });
    if (list != lists.end()) FillDropDownList(*list);
  }
}

void TfrmMain::FillDropDownList(const skin::DropDownList& list) {
  // The box is looked up by the list's control name, the same name that chose the list.
  auto* box = Control<TGraphicCBW_RQ>(std::string(list.control));
  for (std::string_view entry : list.entries) box->AddItem(std::string(entry));
  // Without activeItem the box's active item is left as it was.
  if (list.activeItem) box->SetActiveItem(*list.activeItem);
}

// The meter bridge borrows the LCD's colours: its text and dark field, the
// gauge's bar and the list's highlight, the knob line and the pad's lines.
using TMeterColour = gdi::TColor console::TMeterColours::*;
// One probe can feed both the kit and the bridge. LabelText, for instance, sets the meter text
// here and also the label text and focus colour in the switch.
constexpr std::pair<skin::ProbeTarget, TMeterColour> kMeterColourProbes[] = {
    {skin::ProbeTarget::WindowBackground, &console::TMeterColours::back},
    {skin::ProbeTarget::LabelText, &console::TMeterColours::text},
    {skin::ProbeTarget::DropDownListBackground, &console::TMeterColours::unlit},
    {skin::ProbeTarget::LoadMeterForeground, &console::TMeterColours::peak},
    {skin::ProbeTarget::DropDownHighlight, &console::TMeterColours::rms},
    {skin::ProbeTarget::KnobIndicator, &console::TMeterColours::hold},
    {skin::ProbeTarget::QuadPadLines, &console::TMeterColours::clip},
};

void TfrmMain::ProbeSkinColours() {
  using T = skin::ProbeTarget;
  // Fields no probe reaches keep TMeterColours' own defaults; when a target is probed twice, the
  // later pixel wins.
  console::TMeterColours meters;
  for (const skin::ColourProbe& probe : skin::ColourProbes()) {
    // Each colour is read from the skin picture at the probe's fixed pixel, so a skin must carry
    // that colour at that spot.
    const gdi::TColor c = SkinPicture->Pixel(probe.pixel.X, probe.pixel.Y);
    for (const auto& [target, field] : kMeterColourProbes) {
      if (probe.target == target) meters.*field = c;
    }
    switch (probe.target) {
      case T::EqualizerText:
        Equalizer->SetTextColor(c);
        break;
      case T::EqualizerCurve:
        Equalizer->SetCurveColor(c);
        break;
      case T::DropDownListBackground:
        TGraphicCBW_RQ::SetListColor(c);
        break;
      case T::DropDownHighlight:
        TGraphicCBW_RQ::SetHighlightColor(c);
        break;
      case T::DropDownText:
        TGraphicCBW_RQ::SetTextColor(c);
        break;
      case T::TextButtonPushedText:
        TGraphicTextButton_RQ::SetPushedTextColor(c);
        break;
      case T::TextButtonReleasedText:
        TGraphicTextButton_RQ::SetReleasedTextColor(c);
        break;
      case T::QuadPadText:
        TGraphicQuadPad_RQ::SetTextColor(c);
        break;
      case T::QuadPadLines:
        TGraphicQuadPad_RQ::SetLineColor(c);
        break;
      case T::KnobIndicator:
        TGraphicKnob_RQ::SetIndicatorColor(c);
        break;
      case T::LabelText:
        TGraphicLabel_RQ::SetTextColor(c);
        SetFocusColor(c);
        break;
      case T::LabelInactiveFill:
        TGraphicLabel_RQ::SetInactiveColor(c);
        break;
      case T::PanMeterText:
        TGraphicPanMeter_RQ::SetTextColor(c);
        break;
      case T::WindowBackground:
        SetColor(c);
        break;
      case T::MidiRoutingFont:
        lblMidiRouting->SetFontColor(c);
        break;
      case T::LoadMeterBackground:
        // The load meter's back and its control colour both take this one pixel.
        mtrLoadMeter->SetBackColor(c);
        mtrLoadMeter->SetColor(c);
        break;
      case T::LoadMeterForeground:
        mtrLoadMeter->SetForeColor(c);
        break;
      case T::IntExtFont:
        lblIntExt->SetFontColor(c);
        break;
      case T::SelectedLabelColour:
        console_->Clock.Colours.selected = c;
        break;
      case T::NormalLabelColour:
        console_->Clock.Colours.normal = c;
        break;
      case T::UnavailableLabelColour:
        console_->Clock.Colours.unavailable = c;
        break;
    }
  }
  // Without a bridge the meter colours gathered here are not kept.
  if (meterBridge_) meterBridge_->SetColours(meters);
  const console::TLabelColours& colours = console_->Clock.Colours;
  // Chosen after the loop, since both the normal and the unavailable colour must have been probed.
  // With no digital input, for example, the digital label takes the unavailable colour.
  console_->Clock.DigitalLabelColour = Vrx->DigitalInAvail ? colours.normal : colours.unavailable;
}

}  // namespace faderon
