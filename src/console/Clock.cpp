/*
 * Turns the clock panel's controls into card parameter writes and redraws the clock labels from
 * card parameters and the card info record. Handlers write the sample rate, auto sync, external
 * sync and IN2 source through the port; the label methods read those values back. Selector
 * positions map to rates through kRates, and IN2 positions go to the card reversed, as 4 -
 * position. In2SourcePosition holds the last IN2 position shown, so choosing the same one again
 * skips relabelling.
 */
#include "console/Clock.h"

#include <array>
#include <cstdio>

#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace console {

using namespace device;

namespace {

// Selector positions 0, 1, 2.
constexpr std::array<std::uint32_t, 3> kRates = {48000, 44100, 32000};
// IN2 selector position of the analog input (labels run optical, coaxial, analog, codec); used in
// place of the digital ones when the card has no digital input.
constexpr int kAnalogInput = 2;
// dpAutoSync values: 1 is off and 2 is on; the console shows the button pushed for any value other
// than 1.
constexpr std::uint32_t kAutoSyncOff = 1;
constexpr std::uint32_t kAutoSyncOn = 2;
}  // namespace

// 44100 gives 44.1, printed with "%3.1f" as "44.1"; 48000 gives "48.0".
std::string GetSRString(std::uint32_t rate) {
  const float khz = static_cast<float>(rate) / 1000.0f;
  char text[32];
  std::snprintf(text, sizeof text, "%3.1f", static_cast<double>(khz));
  return text;
}

// Linear search over kRates, so 44100 gives 1 and a rate such as 22050 gives -1.
int TClock::SampleRatePosition(std::uint32_t rate) {
  for (int i = 0; i < static_cast<int>(kRates.size()); ++i) {
    if (kRates[i] == rate) return i;
  }
  return -1;
}

// Picking a rate by hand while auto sync is on and an external clock is shown turns auto sync off
// first. An out-of-range position writes no rate, though auto sync may already have been switched
// off.
void TClock::vswSampleRateChange(int Value) {
  if (c_.clock.autoSync->Pushed() && c_.clock.extClock->Active()) {
    port_.SetParam(dpAutoSync, kAutoSyncOff);
  }
  if (Value >= 0 && Value < static_cast<int>(kRates.size())) {
    port_.SetParam(dpSampleRate, kRates[Value]);
  }
}

// Position 0 is the internal clock, matching ShowSyncMaster, which sets 1 for external.
void TClock::hswSyncChange(int) {
  if (c_.clock.sync->Current() == 0) {
    if (c_.clock.autoSync->Pushed()) port_.SetParam(dpAutoSync, kAutoSyncOff);
    // Rewriting the rate puts the card back on its own clock.
    port_.SetParam(dpSampleRate, port_.GetParam(dpSampleRate));
  } else {
    port_.SetParam(dpExtSync, 0);
    port_.SetParam(dpAutoSync, kAutoSyncOff);
  }
}

void TClock::btAutoSyncClick(bool Value) {
  port_.SetParam(dpAutoSync, Value ? kAutoSyncOn : kAutoSyncOff);
}

// The ignore flag is set before the write, so the card's notification for it is dropped in
// TConsole::WMDriverNotify. Example: position 3 writes 1, and analog (2) writes 2. Positions 0 and
// 1 without a digital input are forced to analog, selector included. The parameter is written even
// when the position is unchanged; only the relabelling is skipped.
void TClock::vswIn2SourceChange(int Value) {
  port_.IgnoreNextNotification = true;
  if (!port_.DigitalInAvail() && Value < kAnalogInput) {
    c_.clock.in2Source->SetCurrent(kAnalogInput);
    Value = kAnalogInput;
  }
  port_.SetParam(dpIn2Source, static_cast<std::uint32_t>(4 - Value));
  if (Value == In2SourcePosition) return;
  c_.clock.in2Source->SetCurrent(Value);
  SetInputLabel(Value);
  SetExtClockLabel();
  In2SourcePosition = Value;
}

// All three rate labels go back to normal before the match is highlighted, so a rate outside
// kRates leaves none selected.
void TClock::SetInternalLabel(std::uint32_t rate) {
  const std::array<vcl::TLabel*, 3> labels = {c_.clock.sr48, c_.clock.sr44, c_.clock.sr32};
  for (vcl::TLabel* l : labels) l->SetFontColor(Colours.normal);
  const int position = SampleRatePosition(rate);
  if (position >= 0) labels[position]->SetFontColor(Colours.selected);
}

// For example "Ext 44.1kHz"; the sync switch goes to 1 for external, 0 for internal.
void TClock::ShowSyncMaster(bool external, std::uint32_t rate) {
  c_.clock.syncMaster->SetText((external ? "Ext " : "Int ") + GetSRString(rate) + "kHz");
  c_.clock.sync->SetCurrent(external ? 1 : 0);
}

void TClock::SetSyncDisplay(std::uint32_t rate) {
  // External only when the low 16 bits of dpExtSync equal exactly 1.
  ShowSyncMaster((port_.GetParam(dpExtSync) & 0xFFFF) == 1, rate);
}

// The external rate comes from the info record's 16-bit little-endian field and the internal one
// from the record's dpSampleRate, cut to 16 bits, which still holds every rate in kRates. Here any
// nonzero dpExtSync counts as external, unlike SetSyncDisplay's low-half test.
void TClock::SetExtClockLabel() {
  const CardInfoRecord r = port_.GetCardInfo();
  const std::uint16_t external = le::Get16(&r[drv::kInfoExtClock]);
  const auto internal = static_cast<std::uint16_t>(drv::RecordParam(r, dpSampleRate));
  if (external != 0) {
    c_.clock.extClock->SetActive(true);
    c_.clock.extClock->SetText(GetSRString(external) + "kHz");
  } else {
    c_.clock.extClock->SetActive(false);
  }
  const bool onExternal = port_.GetParam(dpExtSync) != 0;
  ShowSyncMaster(onExternal, onExternal ? external : internal);
}

void TClock::SetSyncLabels(bool visible) {
  c_.clock.autoSync->SetVisible(visible);
  c_.clock.intExt->SetVisible(visible);
  c_.clock.sync->SetVisible(visible);
}

// The two digital labels take DigitalLabelColour, which the console sets to the unavailable colour
// when the card lacks digital input. A position out of range leaves every label unselected.
void TClock::SetInputLabel(int position) {
  const auto& labels = c_.clock.inputLabels;  // optical, coaxial, analog, codec
  labels[3]->SetFontColor(Colours.normal);
  labels[2]->SetFontColor(Colours.normal);
  labels[1]->SetFontColor(DigitalLabelColour);
  labels[0]->SetFontColor(DigitalLabelColour);
  if (position >= 0 && position < static_cast<int>(labels.size())) {
    labels[position]->SetFontColor(Colours.selected);
  }
}

}  // namespace console
