/*
 * Gives each console control a describe handler that returns its name and a value text, used as
 * its tooltip and accessible name. DescribeControls builds every handler once. Each handler works
 * out its text only when asked, reading the card port or codec items at that moment, or the
 * control's own state for switches, solo, auto sync, strip buttons and lists. Card values become
 * decibels, semitones, milliseconds, hertz or percent through the card's sound laws. The public
 * GainText, PairText and EqBandText give the shared formats. Handlers hold the port by reference,
 * so it must outlive them.
 */
#include "console/ControlTexts.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <utility>

#include "cardmodel/SoundLaws.h"
#include "console/Clock.h"

namespace console {

using namespace device;

namespace {

using TValueText = std::function<std::string()>;

// Formats one number into a 48-byte buffer; longer results are cut short by snprintf.
std::string Format(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string OnOff(bool on) {
  return on ? "on" : "off";
}

// Tooltip and accessible name for one control; no value for none.
void Describe(vcl::TControl* control, std::string name, TValueText value = {}) {
  // Absent controls, such as MIDI's mute or the record strip's mute, are skipped, so callers can
  // pass any group member unchecked.
  if (control == nullptr) return;
  // The value callback runs at describe time, not here; without one the value text is empty.
  control->OnDescribe = [name = std::move(name), value = std::move(value)] {
    return vcl::TControlText{name, value ? value() : std::string()};
  };
}

std::string CornersText(const std::array<float, engine::kCornerCount>& c) {
  return "FL " + GainText(c[0]) + ", FR " + GainText(c[1]) + ", RL " + GainText(c[2]) + ", RR " +
         GainText(c[3]);
}

std::string SemitonesText(std::uint32_t factor) {
  // A ratio of 2 gives 12 × log2(2) = "+12.0 semitones"; the sign is always printed.
  return Format("%+.1f semitones", 12.0 * std::log2(card::PitchRatio(factor)));
}

// What a mix strip shows, read from the card.
struct TMixValues {
  std::uint32_t mix, reverb, chorus, mute, pitch;
};

// read is called again by each handler, so every text shows the card's current value, not the
// value at setup.
void DescribeMixStrip(const TMixStrip& s, const std::string& name, card::StripLimits limits,
                      std::function<TMixValues()> read) {
  Describe(s.volume, name + " volume",
           [=] { return GainText(card::FaderGain(MixVolume(read().mix), limits.volumeMax)); });
  // Left-right and front-back pan both come from the one mix word, limited by the strip's panMax.
  const auto corners = [=] {
    const std::uint32_t mix = read().mix;
    return card::CornerGains(MixPanLR(mix), MixPanFB(mix), limits.panMax);
  };
  // The stereo pan shows only the front pair, corners 0 and 1 (FL, FR); the quad pad shows all
  // four.
  Describe(s.pan, name + " pan", [=] {
    const auto c = corners();
    return PairText(c[0], c[1]);
  });
  Describe(s.sends.quad, name + " surround pan", [=] { return CornersText(corners()); });
  Describe(s.sends.reverb, name + " reverb send",
           [=] { return GainText(card::SendGain(read().reverb, limits.sendMax)); });
  Describe(s.sends.chorus, name + " chorus send",
           [=] { return GainText(card::SendGain(read().chorus, limits.sendMax)); });
  Describe(s.mute, name + " mute", [=] { return OnOff(read().mute != 0); });
  TGraphicVRXButton_RQ* solo = s.solo;
  // Solo is read from the button itself, not from the card.
  Describe(solo, name + " solo", [solo] { return OnOff(solo->Pushed()); });
  Describe(s.pitch, name + " pitch", [=] { return SemitonesText(read().pitch); });
}

struct TSourceParams {
  const char* name;
  engine::Strip strip;
  DeviceParam mix, reverb, chorus, post;
  // Indices into the card's parameters; mute and pitch use -1 for a strip without that control.
  int mute, pitch;  // -1: the strip has none
};
constexpr std::array<TSourceParams, kSourceCount> kSources = {{
    {"IN2", engine::kIn2, dpIn2Mix, dpIn2ReverbSend, dpIn2ChorusSend, dpIn2Post, dpIn2Mute, -1},
    {"MIDI", engine::kMidi, dpMidiMix, dpMidiReverbSend, dpMidiChorusSend, dpMidiPost, -1, -1},
    {"MOD", engine::kMod, dpModMix, dpModReverbSend, dpModChorusSend, dpModPost, dpModMute,
     dpModPitch},
    {"Wave", engine::kWave, dpWaveMix, dpWaveReverbSend, dpWaveChorusSend, dpWavePost, dpWaveMute,
     dpWavePitch},
}};

void DescribeStrips(TCardPort& port, TConsoleControls& c) {
  for (int i = 0; i < kSourceCount; ++i) {
    const TSourceParams& p = kSources[i];
    const TSourceStrip& strip = c.sources[i];
    // A missing parameter (-1) reads as 0 without asking the port.
    const auto param = [&port](int n) {
      return n < 0 ? 0 : port.GetParam(static_cast<std::uint32_t>(n));
    };
    DescribeMixStrip(strip, p.name, card::SourceStripLimits(p.strip), [=] {
      return TMixValues{param(p.mix), param(p.reverb), param(p.chorus), param(p.mute),
                        param(p.pitch)};
    });
    // Only the low byte of the post parameter counts: nonzero means sends after the fader.
    Describe(strip.post, std::string(p.name) + " sends",
             [=] { return (param(p.post) & 0xFF) != 0 ? "after the fader" : "before the fader"; });
    TGraphicSwitch_RQ* fx = strip.fx;
    // Shows which send control is in use, read from the switch itself: position 1 is the quad pad.
    Describe(fx, std::string(p.name) + " effects",
             [fx] { return fx->Current() == 1 ? "surround pan" : "send knobs"; });
  }
  for (int ch = 0; ch < kVcStripCount; ++ch) {
    // Voice channels are read from their packed state word, not from single parameters, and use
    // the voice limits.
    DescribeMixStrip(c.vcs[ch], "VC" + std::to_string(ch + 1), card::kVoiceLimits, [&port, ch] {
      const VcState s = DecodeVcState(port.GetVcState(ch));
      return TMixValues{VcItemValue(s, vcMix), s.reverb, s.chorus, s.mute, s.pitch};
    });
  }
}

void DescribeLevelStrips(TCardPort& port, TConsoleControls& c) {
  const auto output = [&port](const TLevelStrip& s, const std::string& name, DeviceParam level,
                              DeviceParam mute, int floor) {
    // Level and pan of an output both set the same left/right pair, so both controls show the same
    // text.
    const TValueText pair = [&port, level, floor] {
      const std::uint32_t v = port.GetParam(level);
      return PairText(card::OutputLevelGain(PairLeft(v), floor),
                      card::OutputLevelGain(PairRight(v), floor));
    };
    Describe(s.volume, name + " volume", pair);
    Describe(s.pan, name + " pan", pair);
    Describe(s.mute, name + " mute", [&port, mute] { return OnOff(port.GetParam(mute) != 0); });
  };
  output(c.out1, "Out 1", dpOut1Level, dpOut1Mute, card::kOut1Floor);
  output(c.out2, "Out 2", dpOut2Level, dpOut2Mute, card::kOut2Floor);
  // The record pair uses the voice fader law, with the voice volumeMax as full scale.
  const TValueText record = [&port] {
    const std::uint32_t v = port.GetParam(dpRecordLevel);
    const std::uint32_t full = card::kVoiceLimits.volumeMax;
    return PairText(card::FaderGain(PairLeft(v), full), card::FaderGain(PairRight(v), full));
  };
  Describe(c.record.volume, "Record volume", record);
  Describe(c.record.pan, "Record pan", record);
  // Only a value of 1 means IN2; every other value reads as the front mix.
  Describe(c.recordSource, "Record source",
           [&port] { return port.GetParam(dpRecordSource) == 1 ? "IN2" : "front mix"; });
}

// A list shows the card's choice: its entry says it.
void DescribeList(TGraphicCBW_RQ* list, const char* name) {
  // The text is the list's shown entry, so it follows whatever the list last displayed.
  Describe(list, name, [list] { return list->ShownText(); });
}

// An effect knob: its name and what its card value means by the law.
struct TEffectKnob {
  DeviceParam param;
  const char* name;
  // Gets the knob's own value as well as the port, so a text can also read other parameters it
  // depends on.
  std::string (*text)(TCardPort&, std::uint32_t value);
};

std::string Percent(float share) {
  return Format("%.0f %%", 100.0 * share);
}
std::string Ms(float ms) {
  // One decimal below 100 ms: 12.34 gives "12.3 ms", 250 gives "250 ms".
  return Format(ms < 100 ? "%.1f ms" : "%.0f ms", ms);
}
engine::ReverbSettings Reverb(TCardPort& port) {
  return card::ReverbOf(port.GetParam(dpReverbProgram), port.GetParam(dpReverbTime),
                        port.GetParam(dpReverbFeedback));
}
engine::ChorusSettings Chorus(TCardPort& port) {
  return card::ChorusOf(port.GetParam(dpChorusProgram), port.GetParam(dpChorusDelay),
                        port.GetParam(dpChorusDepth), port.GetParam(dpChorusRate),
                        port.GetParam(dpChorusFeedback));
}

// The lambdas capture nothing, so they convert to the plain function pointers the table holds.
constexpr TEffectKnob kEffectKnobs[] = {
    {dpReverbLevel, "Reverb level",
     [](TCardPort&, std::uint32_t v) { return GainText(card::KnobLevel(v)); }},
    {dpReverbTime, "Reverb time",
     [](TCardPort& p, std::uint32_t) {
       const engine::ReverbSettings r = Reverb(p);
       // The time knob's meaning depends on the reverb program: a room reverb shows its decay time
       // in seconds, the other kinds a delay.
       return r.kind == engine::ReverbKind::kRoom ? Format("%.1f s", r.t60) : Ms(r.delayMs);
     }},
    {dpReverbFeedback, "Reverb feedback",
     [](TCardPort& p, std::uint32_t) {
       const engine::ReverbSettings r = Reverb(p);
       // The same knob shows diffusion for a room reverb and a repeat share for the other kinds.
       return r.kind == engine::ReverbKind::kRoom ? Format("diffusion %.2f", r.diffusion)
                                                  : "repeats " + Percent(r.feedback);
     }},
    {dpChorusLevel, "Chorus level",
     [](TCardPort&, std::uint32_t v) { return GainText(card::KnobLevel(v)); }},
    {dpChorusDelay, "Chorus delay",
     [](TCardPort& p, std::uint32_t) { return Ms(Chorus(p).delayMs); }},
    {dpChorusDepth, "Chorus depth",
     [](TCardPort& p, std::uint32_t) { return Ms(Chorus(p).depthMs); }},
    {dpChorusRate, "Chorus rate",
     [](TCardPort& p, std::uint32_t) { return Format("%.2f Hz", Chorus(p).rateHz); }},
    {dpChorusFeedback, "Chorus feedback",
     [](TCardPort& p, std::uint32_t) { return Percent(Chorus(p).feedback); }},
    {dpEchoDelay, "Echo delay",
     [](TCardPort& p, std::uint32_t v) {
       // The echo delay law also takes the current feedback value, read from the port.
       return Ms(card::EchoOf(v, p.GetParam(dpEchoFeedback)).delayMs);
     }},
    {dpEchoFeedback, "Echo feedback",
     [](TCardPort&, std::uint32_t v) { return Percent(card::EchoOf(0, v).feedback); }},
    {dpSpaceDelay, "VSpace delay",
     [](TCardPort&, std::uint32_t v) { return Ms(card::SpaceOf(v, 0).delayMs); }},
    {dpSpaceFeedback, "VSpace feedback",
     [](TCardPort&, std::uint32_t v) { return Percent(card::SpaceOf(0, v).feedback); }},
};

// An effect's on button and its bit in dpConfig.
struct TConfigButton {
  // A pointer to a member of TEffectsGroup, so one table serves any group instance.
  TGraphicQButton_RQ* TEffectsGroup::*button;
  const char* name;
  std::uint32_t bit;
};
constexpr TConfigButton kEffectButtons[] = {
    {&TEffectsGroup::reverbOn, "Reverb", kConfigReverb},
    {&TEffectsGroup::chorusOn, "Chorus", kConfigChorus},
    {&TEffectsGroup::echoOn, "Echo", kConfigEcho},
    {&TEffectsGroup::vspaceOn, "VSpace", kConfigVSpace},
};

void DescribeEffects(TCardPort& port, TConsoleControls& c) {
  for (const TEffectKnob& k : kEffectKnobs) {
    // effectKnobs is indexed by parameter; a slot with no knob is null and Describe skips it.
    Describe(c.effectKnobs[k.param], k.name,
             [&port, k] { return k.text(port, port.GetParam(k.param)); });
  }
  TEffectsGroup& fx = c.effects;
  for (const TConfigButton& b : kEffectButtons) {
    Describe(fx.*b.button, b.name,
             [&port, b] { return OnOff((port.GetParam(dpConfig) & b.bit) != 0); });
  }
  Describe(fx.softClipOn, "Soft clip", [&port] { return OnOff(port.GetParam(dpSoftClip) == 1); });
  // Both post buttons read the one dpEffectsPost parameter: 1 sends the effect returns through the
  // equalizer.
  for (TGraphicQButton_RQ* post : {fx.postReverb, fx.postChorus}) {
    Describe(post, "Effect returns", [&port] {
      return port.GetParam(dpEffectsPost) == 1 ? "through the equalizer" : "after the equalizer";
    });
  }
  DescribeList(fx.reverbProgram, "Reverb program");
  DescribeList(fx.chorusProgram, "Chorus program");
  Describe(fx.echoIN2, "IN2 echo send", [&port] {
    return GainText(card::SendGain(port.GetParam(dpIn2EchoSend),
                                   card::SourceStripLimits(engine::kIn2).sendMax));
  });
  // A value of 1 reads as four speakers, anything else as two.
  Describe(c.vspace24, "VSpace speakers",
           [&port] { return port.GetParam(dpSpace24) == 1 ? "4" : "2"; });
}

// The equalizer's points: band names and the card's parameters.
struct TEqPoint {
  int point;  // the editor's point
  const char* name;
  DeviceParam gain, freq;
  bool highTable;
};
// In two-band mode the editor's points 2 and 3 are reused with their own gain and frequency
// parameters.
constexpr TEqPoint kFourBands[] = {
    {0, "low", DeviceParam{2}, DeviceParam{6}, false},
    {1, "low-mid", DeviceParam{3}, DeviceParam{7}, false},
    {2, "high-mid", DeviceParam{4}, DeviceParam{8}, false},
    {3, "high", DeviceParam{5}, DeviceParam{9}, true},
};
constexpr TEqPoint kTwoBands[] = {
    {2, "low", DeviceParam{10}, DeviceParam{12}, false},
    {3, "high", DeviceParam{11}, DeviceParam{13}, true},
};

// The point being dragged, else the one nearest the pointer.
const TEqPoint& EqPointAt(const TGraphicEQ_RQ& eq, std::span<const TEqPoint> points) {
  // The -1 sentinel makes the first point the first candidate; on equal distance the earlier point
  // stays.
  const TEqPoint* best = &points.front();
  long nearest = -1;
  for (const TEqPoint& p : points) {
    // Spot is compared with point + 1, so a matching point wins at once, before any distance is
    // weighed.
    if (eq.Spot() == p.point + 1) return p;
    const gdi::TPoint at = eq.Point(p.point);
    // Distance is measured to the point's position offset by 2 on each axis. With points at
    // (10,10) and (50,10) and the pointer at (20,12), the squares are 64 and 1024, so the first
    // point is chosen.
    const long dx = eq.MousePos().X - (at.X + 2), dy = eq.MousePos().Y - (at.Y + 2);
    if (nearest < 0 || dx * dx + dy * dy < nearest) {
      nearest = dx * dx + dy * dy;
      best = &p;
    }
  }
  return *best;
}

void DescribeEqualizer(TCardPort& port, TConsoleControls& c) {
  TGraphicEQ_RQ* eq = c.equalizer.curve;
  if (eq != nullptr) {
    eq->OnDescribe = [&port, eq] {
      const std::uint32_t config = port.GetParam(dpConfig);
      if ((config & kConfigEqOn) == 0) return vcl::TControlText{"Equalizer", "off"};
      // The first operand is made a span explicitly so the conditional has one type.
      const std::span<const TEqPoint> points =
          (config & kConfigEq4Band) != 0 ? std::span<const TEqPoint>(kFourBands) : kTwoBands;
      const TEqPoint& p = EqPointAt(*eq, points);
      // Only the low byte of the frequency and gain parameters carries the code; highTable picks
      // the table of the top band.
      const std::uint32_t code = port.GetParam(p.freq) & 0xFF;
      const float hz = p.highTable ? card::EqHighHz(code) : card::EqLowHz(code);
      return vcl::TControlText{std::string("EQ ") + p.name,
                               EqBandText(hz, card::EqGainDb(port.GetParam(p.gain) & 0xFF))};
    };
  }
  // A mode is on when the two equalizer bits, masked together, equal its pattern: both bits for
  // four bands, only the on bit for two.
  const auto mode = [&port](TGraphicQButton_RQ* b, const char* name, std::uint32_t wanted) {
    Describe(b, name, [&port, wanted] {
      return OnOff((port.GetParam(dpConfig) & (kConfigEqOn | kConfigEq4Band)) == wanted);
    });
  };
  mode(c.equalizer.fourBand, "EQ 4 bands", kConfigEqOn | kConfigEq4Band);
  mode(c.equalizer.twoBand, "EQ 2 bands", kConfigEqOn);
  // Off ignores the band bit and checks only that the on bit is clear.
  Describe(c.equalizer.off, "EQ off",
           [&port] { return OnOff((port.GetParam(dpConfig) & kConfigEqOn) == 0); });
}

void DescribeClock(TCardPort& port, TConsoleControls& c) {
  TClockGroup& k = c.clock;
  Describe(k.sampleRate, "Sample rate",
           [&port] { return GetSRString(port.GetParam(dpSampleRate)) + " kHz"; });
  TGraphicSwitch_RQ* sync = k.sync;
  Describe(sync, "Clock", [sync] { return sync->Current() == 1 ? "external" : "internal"; });
  TGraphicVRXButton_RQ* autoSync = k.autoSync;
  Describe(autoSync, "Auto sync", [autoSync] { return OnOff(autoSync->Pushed()); });
  Describe(k.in2Source, "IN2 source", [&port] {
    static constexpr std::array<const char*, 5> kSources = {"analog", "codec", "analog", "coaxial",
                                                            "optical"};
    const std::uint32_t v = port.GetParam(dpIn2Source);
    // Values past the table's end read as analog.
    return std::string(v < kSources.size() ? kSources[v] : "analog");
  });
  DescribeList(k.midiRouting, "MIDI routing");
}

void DescribeCodec(TCardPort& port, TConsoleControls& c) {
  TCodecPanelGroup& g = c.codec;
  // Returns a fresh handler for one codec item, showing its left and right volumes as a pair.
  const auto volume = [&port](int item) {
    return [&port, item] {
      const MixerValues v = port.GetCodecItem(item);
      return PairText(card::CodecVolumeGain(v[0]), card::CodecVolumeGain(v[1]));
    };
  };
  static constexpr std::array<const char*, kCodecMutes> kNames = {
      "Codec master", "Codec Wave",   "Codec Synth",  "Codec IN-1",
      "Codec CD",     "Codec Beeper", "Codec Monitor"};
  for (int s = 0; s < kCodecStereoSources; ++s) {
    // Stereo source s uses item 2 × s, so knob and pan of source 2 show item 4; both show the same
    // pair.
    Describe(g.stereo[s].knob, kNames[s], volume(2 * s));
    Describe(g.stereo[s].pan, std::string(kNames[s]) + " pan", volume(2 * s));
  }
  const auto mono = [&port](int item) {
    // Mono items show only their first channel.
    return [&port, item] { return GainText(card::CodecVolumeGain(port.GetCodecItem(item)[0])); };
  };
  Describe(g.beeper, kNames[5], mono(kCodecBeeperItem));
  Describe(g.monitor, kNames[6], mono(kCodecMonitorItem));
  // Mute m is item 2m + 1, and kNames lists the mutes in that order.
  for (int m = 0; m < kCodecMutes; ++m) {
    Describe(g.mutes[m], std::string(kNames[m]) + " mute",
             [&port, m] { return OnOff(port.GetCodecItem(2 * m + 1)[0] != 0); });
  }
  Describe(g.micBoost, "Codec mic boost",
           [&port] { return port.GetCodecItem(kCodecMicBoostItem)[0] != 0 ? "+20 dB" : "off"; });
  const TValueText record = [&port] {
    // The first input asked for records; none reads as the last (Mic).
    const MixerValues inputs = port.GetCodecItem(kCodecInputItem);
    // The loop runs downward, so the lowest nonzero input wins: inputs {0, 1, 1, 0} select 1.
    int selected = kCodecRecordInputs - 1;
    for (int i = kCodecRecordInputs - 1; i >= 0; --i) {
      if (inputs[i] != 0) selected = i;
    }
    // Each record input has its own gain item after the base: input 1 reads item 15 + 1 = 16.
    const MixerValues v = port.GetCodecItem(kCodecRecordGainItem + selected);
    return PairText(card::CodecRecordGain(v[0]), card::CodecRecordGain(v[1]));
  };
  Describe(g.recordGain.knob, "Codec record gain", record);
  Describe(g.recordGain.pan, "Codec record gain pan", record);
  DescribeList(g.input, "Codec record input");
}

void DescribeFrame(TConsoleControls& c) {
  Describe(c.titleBar.close, "Close");
  Describe(c.titleBar.minimize, "Minimize");
  Describe(c.titleBar.options, "Options");
  static constexpr std::array<const char*, skin::kStripCount> kStrips = {
      nullptr, "Codec", "Record", "IN2", "MIDI", "MOD", "Wave",   "VC1",
      "VC2",   "VC3",   "VC4",    "VC5", "VC6",  "VC7", "Effects"};
  // Index 0 is the master section, which has no strip button, so the loop starts at 1.
  for (int i = 1; i < skin::kStripCount; ++i) {
    TGraphicTextButton_RQ* b = c.stripButtons[i];
    Describe(b, std::string(kStrips[i]) + " strip",
             [b] { return b->Pushed() ? "shown" : "hidden"; });
  }
}

}  // namespace

std::string GainText(float gain) {
  // Zero or negative gain reads as "off" instead of taking the log of a non-positive value.
  if (gain <= 0) return "off";
  const double db = 20.0 * std::log10(gain);
  // Values within 0.05 dB of zero print as "0.0 dB" rather than "-0.0 dB"; a gain of 0.5 gives 20
  // × log10(0.5) = "-6.0 dB".
  return Format("%.1f dB", std::fabs(db) < 0.05 ? 0.0 : db);
}

std::string PairText(float left, float right) {
  const std::string l = GainText(left), r = GainText(right);
  // Equal sides collapse to one text; 1.0 and 0.5 give "L 0.0 dB, R -6.0 dB".
  return l == r ? l : "L " + l + ", R " + r;
}

std::string EqBandText(float hz, float db) {
  // Hertz are shown in kilohertz and gain with a sign: 1500 Hz and 3 dB give "1.5 kHz +3.0 dB".
  return Format("%.1f kHz ", hz / 1000.0) + Format("%+.1f dB", db);
}

// Running this again replaces each control's earlier handler.
void DescribeControls(TCardPort& port, TConsoleControls& controls) {
  DescribeStrips(port, controls);
  DescribeLevelStrips(port, controls);
  DescribeEffects(port, controls);
  DescribeEqualizer(port, controls);
  DescribeClock(port, controls);
  DescribeCodec(port, controls);
  DescribeFrame(controls);
}

}  // namespace console
