// The console's controls in typed groups, filled once by the window from the
// controls it owns. The console parts see only the groups they are given.
#pragma once

#include <array>
#include <vector>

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
#include "device/DeviceParams.h"
#include "platform/vcl/StdCtrls.h"
#include "skin/SkinGeometry.h"
#include "skin/StripTable.h"

namespace console {

using kit::TGraphicCBW_RQ;
using kit::TGraphicEQ_RQ;
using kit::TGraphicKnob_RQ;
using kit::TGraphicLabel_RQ;
using kit::TGraphicP2Button_RQ;
using kit::TGraphicPanMeter_RQ;
using kit::TGraphicQButton_RQ;
using kit::TGraphicQuadPad_RQ;
using kit::TGraphicSlider_RQ;
using kit::TGraphicSwitch_RQ;
using kit::TGraphicTextButton_RQ;
using kit::TGraphicVRXButton_RQ;

// Out1, Out2 and the record strip: a level pair from fader and pan.
struct TLevelStrip {
  TGraphicSlider_RQ* volume = nullptr;
  TGraphicSwitch_RQ* pan = nullptr;
  TGraphicPanMeter_RQ* meter = nullptr;
  TGraphicVRXButton_RQ* mute = nullptr;  // none on the record strip
};

// The send knobs and the quad pad that takes their place, and the strip's
// button: shared by the four source strips and the seven voice channels.
struct TSendSection {
  TGraphicQuadPad_RQ* quad = nullptr;
  TGraphicKnob_RQ* reverb = nullptr;
  TGraphicKnob_RQ* chorus = nullptr;
  TGraphicLabel_RQ* reverbLabel = nullptr;
  TGraphicLabel_RQ* chorusLabel = nullptr;
  TGraphicTextButton_RQ* stripButton = nullptr;
};

// What the source strips and the voice-channel strips have alike.
struct TMixStrip {
  TGraphicSlider_RQ* volume = nullptr;
  TGraphicSwitch_RQ* pan = nullptr;
  TGraphicPanMeter_RQ* meter = nullptr;
  TSendSection sends;
  TGraphicVRXButton_RQ* mute = nullptr;  // none on MIDI
  TGraphicVRXButton_RQ* solo = nullptr;
  TGraphicSwitch_RQ* pitch = nullptr;  // none on IN2 and MIDI
};

// IN2, MIDI, MOD and Wave: a mix triple on the card.
struct TSourceStrip : TMixStrip {
  TGraphicSwitch_RQ* fx = nullptr;
  TGraphicQButton_RQ* post = nullptr;
};

enum SourceIndex : int { kIN2 = 0, kMidi = 1, kMod = 2, kWave = 3 };
constexpr int kSourceCount = 4;
constexpr int kVcStripCount = 7;

using TVcStrip = TMixStrip;

struct TEffectsGroup {
  TGraphicQButton_RQ* reverbOn = nullptr;
  TGraphicQButton_RQ* chorusOn = nullptr;
  TGraphicQButton_RQ* echoOn = nullptr;
  TGraphicQButton_RQ* vspaceOn = nullptr;
  TGraphicQButton_RQ* softClipOn = nullptr;
  TGraphicQButton_RQ* postReverb = nullptr;
  TGraphicQButton_RQ* postChorus = nullptr;
  TGraphicCBW_RQ* reverbProgram = nullptr;
  TGraphicCBW_RQ* chorusProgram = nullptr;
  TGraphicKnob_RQ* echoIN2 = nullptr;
  TGraphicLabel_RQ* echoIN2Label = nullptr;
};

struct TEqualizerGroup {
  TGraphicEQ_RQ* curve = nullptr;
  TGraphicQButton_RQ* fourBand = nullptr;
  TGraphicQButton_RQ* twoBand = nullptr;
  TGraphicQButton_RQ* off = nullptr;
};

struct TClockGroup {
  TGraphicSlider_RQ* sampleRate = nullptr;
  vcl::TLabel* sr48 = nullptr;
  vcl::TLabel* sr44 = nullptr;
  vcl::TLabel* sr32 = nullptr;
  TGraphicSwitch_RQ* sync = nullptr;
  vcl::TLabel* intExt = nullptr;
  TGraphicVRXButton_RQ* autoSync = nullptr;
  TGraphicLabel_RQ* extClock = nullptr;
  TGraphicLabel_RQ* syncMaster = nullptr;
  TGraphicSlider_RQ* in2Source = nullptr;
  // By source position: optical, coaxial, analog, codec.
  std::array<vcl::TLabel*, 4> inputLabels{};
  TGraphicCBW_RQ* midiRouting = nullptr;  // cbMidi
  vcl::TLabel* midiRoutingLabel = nullptr;
};

// Font colours probed from the skin for the clock and input labels.
struct TLabelColours {
  gdi::TColor selected = gdi::clBlack;
  gdi::TColor normal = gdi::clBlack;
  gdi::TColor unavailable = gdi::clBlack;
};

// A codec source with its own volume item; stereo ones also have a pan.
struct TCodecVolume {
  TGraphicKnob_RQ* knob = nullptr;
  TGraphicSwitch_RQ* pan = nullptr;
};

// The codec mixer's items the panel shows.
constexpr int kCodecStereoSources = 5;  // Master, Wave, Synth, IN1, CD: items 0, 2, 4, 6, 8
constexpr int kCodecMutes = 7;          // items 1, 3, ..., 13
constexpr int kCodecBeeperItem = 10;
constexpr int kCodecMonitorItem = 12;
constexpr int kCodecInputItem = 14;       // one value per record input
constexpr int kCodecRecordGainItem = 15;  // plus the selected input
constexpr int kCodecRecordInputs = 4;     // "Mix", "Synth", "IN-1", "Mic"
constexpr int kCodecMicBoostItem = 19;

struct TCodecPanelGroup {
  // By volume item / 2: the stereo source of item 2 * i.
  std::array<TCodecVolume, kCodecStereoSources> stereo{};
  TGraphicKnob_RQ* beeper = nullptr;
  TGraphicKnob_RQ* monitor = nullptr;
  // By (mute item - 1) / 2: Master, Wave, Synth, IN1, CD, Beeper, Monitor.
  std::array<TGraphicVRXButton_RQ*, kCodecMutes> mutes{};
  TGraphicVRXButton_RQ* micBoost = nullptr;
  TCodecVolume recordGain;
  TGraphicCBW_RQ* input = nullptr;  // cbCodecInput
};

struct TTitleBar {
  TGraphicP2Button_RQ* close = nullptr;
  TGraphicP2Button_RQ* minimize = nullptr;
  TGraphicP2Button_RQ* options = nullptr;
  vcl::TGauge* loadMeter = nullptr;
};

// A control the strip layout moves, with its place in the skin.
struct TPlacedControl {
  const skin::ControlGeometry* geometry;
  vcl::TControl* control;
};

struct TConsoleControls {
  TLevelStrip out1;
  TLevelStrip out2;
  TLevelStrip record;
  TGraphicSlider_RQ* recordSource = nullptr;
  std::array<TSourceStrip, kSourceCount> sources;
  std::array<TVcStrip, kVcStripCount> vcs;
  TEffectsGroup effects;
  // The effect section's knobs by the parameter they show.
  std::array<TGraphicKnob_RQ*, device::kDeviceParamCount> effectKnobs{};
  TGraphicSwitch_RQ* vspace24 = nullptr;
  TEqualizerGroup equalizer;
  TClockGroup clock;
  TCodecPanelGroup codec;
  TTitleBar titleBar;
  // By strip index; none for the master section.
  std::array<TGraphicTextButton_RQ*, skin::kStripCount> stripButtons{};
  // Every control of strips 1..14, for the layout.
  std::vector<TPlacedControl> stripControls;
  // Controls redrawn over a new face.
  std::vector<vcl::TControl*> drawnOverFace;
};

}  // namespace console
