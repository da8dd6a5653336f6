// The window's controls as designed: each made from the control list, named,
// and put at its design place with its design size.
#include <algorithm>

#include "cardmodel/CardStrips.h"
#include "shell/Faderon_main.h"
#include "skin/SkinGeometry.h"

namespace faderon {

namespace {

// Places the control at the skin's design position with the geometry's width and height. This is
// its place on the design face before the skin is cut.
void SetDesignBounds(vcl::TControl& c, const skin::ControlGeometry& g) {
  const gdi::TPoint at = g.DesignPosition();
  c.SetBounds(at.X, at.Y, g.width, g.height);
}

// Chosen at compile time: a class with SetKnobHeight gets the height, otherwise one with
// SetKnobWidth gets the width, and any other class is left alone. A knobSize of zero or less keeps
// the control's own knob size.
template <class T>
void SetKnobSize(T& c, const skin::ControlGeometry& g) {
  if constexpr (requires { c.SetKnobHeight(g.knobSize); }) {
    if (g.knobSize > 0) c.SetKnobHeight(g.knobSize);
  } else if constexpr (requires { c.SetKnobWidth(g.knobSize); }) {
    if (g.knobSize > 0) c.SetKnobWidth(g.knobSize);
  }
}

// Linear search of the label caption table by control name. A label with no entry gets an empty
// caption.
std::string_view CaptionOf(std::string_view name) {
  const auto captions = skin::LabelCaptions();
  const auto found = std::find_if(captions.begin(), captions.end(),
                                  [&](const skin::LabelCaption& c) { return c.control == name; });
  return found == captions.end() ? std::string_view{} : found->caption;
}

}  // namespace

// Each control is registered in components_ under the same name it is given, so FindComponent and
// Control<T> can find it later. Labels become transparent and get their caption, and gauges start
// hidden. Every other class gets a placement, so placements_ follows the creation order of the kit
// controls, which CutSkin later walks.
template <class T>
T* TfrmMain::Make(const char* name) {
  // Owned, and freed, by the form.
  auto* control = new T(this);
  control->Name = name;
  components_[name] = control;
  const skin::ControlGeometry* g = skin::FindControl(name);
  SetDesignBounds(*control, *g);
  if constexpr (std::is_same_v<T, TLabel>) {
    control->SetTransparent(true);
    control->SetCaption(std::string(CaptionOf(name)));
  } else if constexpr (std::is_same_v<T, TGauge>) {
    control->Hide();
  } else {
    SetKnobSize(*control, *g);
    // The setters capture the raw control pointer, which lives as long as the form that owns it.
    // SetInstanceSpriteOrigin stays empty unless the class has that method.
    TPlacement placement{g, [control](gdi::TPoint p) { control->SetBackOrigin(p); }, {}};
    if constexpr (requires { control->SetInstanceSpriteOrigin(gdi::TPoint{}); }) {
      placement.SetInstanceSpriteOrigin = [control](gdi::TPoint p) {
        control->SetInstanceSpriteOrigin(p);
      };
    }
    placements_.push_back(std::move(placement));
  }
  return control;
}

// Expands once per entry of the form's control list. The field takes the control made under its
// own stringized name, so the field name and the lookup name always match.
void TfrmMain::CreateControls() {
#define FADERON_MAKE_CONTROL(cls, name) name = Make<cls>(#name);
  FADERON_FORM_CONTROLS(FADERON_MAKE_CONTROL)
#undef FADERON_MAKE_CONTROL
}

// The save dialog is reached through its open-dialog base, so one loop gives both dialogs the same
// settings-file filter, extension and placeholder name.
void TfrmMain::DesignDialogs() {
  for (vcl::TOpenDialog* settings :
       {&dlgOpenDialog, static_cast<vcl::TOpenDialog*>(&dlgSaveDialog)}) {
    settings->Filter = "VRX Faderon Settings (*.fdn)|*.fdn";
    settings->DefaultExt = "fdn";
    settings->FileName = "*.fdn";
  }
  dlgSkinLoad.Filter = "Skins (*.bmp)|*.bmp";
  dlgSkinLoad.DefaultExt = "bmp";
  dlgSkinLoad.FileName = "*.bmp";
}

// Returns nullptr for any name that Make did not register.
vcl::TControl* TfrmMain::FindComponent(const std::string& name) const {
  const auto found = components_.find(name);
  return found == components_.end() ? nullptr : found->second;
}

}  // namespace faderon

namespace faderon {

namespace {

// Range and rest position (where a double click returns) of the tracks.
struct TTrackDesign {
  const char* name;
  int max;
  int rest;
};
// Each output's rest position is the negated floor of its card limits.
constexpr int kOut1Rest = -cardmodel::kOut1Floor, kOut2Rest = -cardmodel::kOut2Floor;
constexpr int kVoiceMax = cardmodel::kVoiceLimits.volumeMax;
constexpr int kVoicePanMax = cardmodel::kVoiceLimits.panMax;
constexpr int kVoiceSendMax = cardmodel::kVoiceLimits.sendMax;
constexpr const cardmodel::StripLimits& kIn2 = cardmodel::kSourceLimits[cardmodel::kIn2Strip];
constexpr const cardmodel::StripLimits& kMidi = cardmodel::kSourceLimits[cardmodel::kMidiStrip];
constexpr const cardmodel::StripLimits& kMod = cardmodel::kSourceLimits[cardmodel::kModStrip];
constexpr const cardmodel::StripLimits& kWave = cardmodel::kSourceLimits[cardmodel::kWaveStrip];

// DesignControls turns each entry into a track's max and rest through SetRange. For example,
// hswPanOut1 has a range of 0..24 and rests at 12, its midpoint. Source pans rest at 64, and pitch
// switches rest at 20 of 39.
constexpr TTrackDesign kTrackDesigns[] = {
    {"sldVolOut1", cardmodel::kOutputLimits[0].Span(), kOut1Rest},
    {"sldVolOut2", cardmodel::kOutputLimits[1].Span(), kOut2Rest},
    {"hswPanOut1", 24, 12},
    {"hswPanOut2", 24, 12},
    {"sldVolRecord", int(cardmodel::kRecordLevelMax), int(cardmodel::kRecordLevelMax)},
    {"hswPanRecord", 24, 12},
    {"vswRecordSource", 1, 1},
    {"sldVolIN2", int(kIn2.volumeMax), int(kIn2.volumeMax)},
    {"hswPanIN2", int(kIn2.panMax), 64},
    {"sldVolMidi", int(kMidi.volumeMax), int(kMidi.volumeMax)},
    {"hswPanMidi", int(kMidi.panMax), 64},
    {"sldVolMod", int(kMod.volumeMax), int(kMod.volumeMax)},
    {"hswPanMod", int(kMod.panMax), 64},
    {"sldVolWave", int(kWave.volumeMax), int(kWave.volumeMax)},
    {"hswPanWave", int(kWave.panMax), 64},
    {"hswPitchMod", 39, 20},
    {"hswPitchWave", 39, 20},
    {"hswFXIN2", 1, 0},
    {"hswFXMidi", 1, 0},
    {"hswFXMod", 1, 0},
    {"hswFXWave", 1, 0},
    {"vswSampleRate", 2, 1},
    {"hswSync", 1, 0},
    {"vswIn2Source", 3, 2},
    {"hswVSpace24", 1, 0},
    {"hswPanCodecMaster", 24, 12},
    {"hswPanCodecWave", 24, 12},
    {"hswPanCodecSynth", 24, 12},
    {"hswPanCodecCD", 24, 12},
    {"hswPanCodecIN1", 24, 12},
    {"hswPanCodecRecVol", 24, 12},
};

// The strip buttons' captions and left margins.
struct TStripButtonDesign {
  const char* name;
  const char* caption;
  std::uint8_t marginLeft;
};
// Every button gets a left margin of 5, except WAV with 4 and FX with 8.
constexpr TStripButtonDesign kStripButtonDesigns[] = {
    {"btStripCodec", "COD", 5}, {"btStripRec", "REC", 5}, {"btStripIN2", "IN-2", 5},
    {"btStripMidi", "MIDI", 5}, {"btStripMod", "MOD", 5}, {"btStripWave", "WAV", 4},
    {"btStripVC1", "VC1", 5},   {"btStripVC2", "VC2", 5}, {"btStripVC3", "VC3", 5},
    {"btStripVC4", "VC4", 5},   {"btStripVC5", "VC5", 5}, {"btStripVC6", "VC6", 5},
    {"btStripVC7", "VC7", 5},   {"btStripFX", "FX", 8},
};

// The value label of a knob: knReverbIN2 -> lblRevIN2, knCodecCD -> lblCodecCD.
std::string ValueLabelOf(std::string_view knob) {
  // Drops the two-letter prefix and shortens a leading Reverb or Chorus, but only at the start of
  // the name. For example, knChorusVC3 becomes ChorusVC3, then ChorVC3, then lblChorVC3.
  std::string rest(knob.substr(2));
  for (auto [from, to] :
       {std::pair<std::string_view, std::string_view>{"Reverb", "Rev"}, {"Chorus", "Chor"}}) {
    if (rest.starts_with(from)) rest = std::string(to) + rest.substr(from.size());
  }
  return "lbl" + rest;
}

// The rest value is both the double-click target and the starting position.
template <class T>
void SetRange(T* c, int max, int rest) {
  c->SetMax(max);
  c->SetDblClickValue(rest);
  c->SetCurrent(rest);
}

}  // namespace

// Control<T> throws logic_error for a missing name or a class that differs, so any disagreement
// between these tables and the form stops the window's construction.
void TfrmMain::DesignControls() {
  for (const TTrackDesign& d : kTrackDesigns) {
    SetRange(Control<kit::TGraphicTrack_RQ>(d.name), d.max, d.rest);
  }
  // For the seven voice channels, names get the suffix 1..7 while Tag holds the zero-based index:
  // sldVolVC3 has Tag 2. Voice send knobs rest at 0.
  for (int ch = 0; ch < 7; ++ch) {
    const std::string n = std::to_string(ch + 1);
    SetRange(Control<TGraphicSlider_RQ>("sldVolVC" + n), kVoiceMax, kVoiceMax);
    SetRange(Control<TGraphicSwitch_RQ>("hswPanVC" + n), kVoicePanMax, 64);
    SetRange(Control<TGraphicSwitch_RQ>("hswPitchVC" + n), 39, 20);
    for (const char* knob : {"knReverbVC", "knChorusVC"}) {
      SetRange(Control<TGraphicKnob_RQ>(knob + n), kVoiceSendMax, 0);
    }
    for (const char* prefix : {"sldVolVC", "hswPanVC", "qpVC", "pmVC", "knReverbVC", "knChorusVC",
                               "btMuteVC", "btSoloVC", "hswPitchVC"}) {
      Control<vcl::TControl>(prefix + n)->Tag = ch;
    }
  }
  // Pan meters and quad pads span their strip's pan range.
  for (auto [meter, pan, quad] :
       std::initializer_list<std::tuple<const char*, const char*, const char*>>{
           {"pmOut1", "hswPanOut1", nullptr},
           {"pmOut2", "hswPanOut2", nullptr},
           {"pmRecord", "hswPanRecord", nullptr},
           {"pmIN2", "hswPanIN2", "qpIn2"},
           {"pmMidi", "hswPanMidi", "qpMidi"},
           {"pmMod", "hswPanMod", "qpMod"},
           {"pmWave", "hswPanWave", "qpWave"}}) {
    // The meter and quad pad read their max from the pan track, so this loop must run after the
    // track table above has set it. For example, pmOut1 gets 24 from hswPanOut1.
    const int max = Control<kit::TGraphicTrack_RQ>(pan)->Max();
    Control<TGraphicPanMeter_RQ>(meter)->SetMax(static_cast<std::uint16_t>(max));
    if (quad) {
      auto* q = Control<TGraphicQuadPad_RQ>(quad);
      q->SetMaxLR(max);
      q->SetMaxFB(max);
    }
  }
  // Voice pan meters take the voice pan limit directly, not from a track.
  for (int ch = 0; ch < 7; ++ch) {
    Control<TGraphicPanMeter_RQ>("pmVC" + std::to_string(ch + 1))->SetMax(kVoicePanMax);
  }
  // Every knob in the geometry list is linked to its value label by name. Knobs whose names do not
  // start with knCodec double-click back to 0.
  for (const skin::ControlGeometry& g : skin::Controls()) {
    if (g.cls != skin::ControlClass::GraphicKnob) continue;
    auto* knob = Control<TGraphicKnob_RQ>(g.name);
    if (!g.name.starts_with("knCodec")) knob->SetDblClickValue(0);
    auto* label = Control<TGraphicLabel_RQ>(ValueLabelOf(g.name));
    knob->SetValueLabel(label);
    // A label keeps its placeholder until its value changes: show the knob's.
    label->SetText(std::to_string(knob->Current()));
  }
  // The codec knobs range 0..127 and rest at the top, 127.
  for (const char* codec : {"knCodecMaster", "knCodecWave", "knCodecSynth", "knCodecCD",
                            "knCodecIN1", "knCodecBeeper", "knCodecMonitor", "knCodecRecVol"}) {
    SetRange(Control<TGraphicKnob_RQ>(codec), 127, 127);
  }
  // Each strip button gets its caption and left margin from the table. All of them share a top
  // margin of 2 and a move of 1 right and 1 down.
  for (const TStripButtonDesign& d : kStripButtonDesigns) {
    auto* b = Control<TGraphicTextButton_RQ>(d.name);
    b->SetText(d.caption);
    b->SetMarginLeft(d.marginLeft);
    b->SetMarginTop(2);
    b->SetMoveRight(1);
    b->SetMoveDown(1);
  }
  // The post buttons take tags 0 to 5. The codec mute tags are the odd numbers 1 to 13, but not in
  // row order: CD has 9 while IN1 has 7.
  for (auto [name, tag] :
       std::initializer_list<std::pair<const char*, int>>{{"btPostIN2", 0},
                                                          {"btPostMidi", 1},
                                                          {"btPostMod", 2},
                                                          {"btPostWave", 3},
                                                          {"btPostRev", 4},
                                                          {"btPostChor", 5},
                                                          {"btMuteCodecMaster", 1},
                                                          {"btMuteCodecWave", 3},
                                                          {"btMuteCodecSynth", 5},
                                                          {"btMuteCodecCD", 9},
                                                          {"btMuteCodecIN1", 7},
                                                          {"btMuteCodecBeeper", 11},
                                                          {"btMuteCodecMonitor", 13}}) {
    Control<vcl::TControl>(name)->Tag = tag;
  }
}

}  // namespace faderon
