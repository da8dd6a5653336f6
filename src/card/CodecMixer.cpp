/*
 * Models the card's codec as a mixer device with a fixed layout, built once at construction from
 * CodecLayout. Destination lines each own a list of source lines, and all controls sit in one list
 * in walking order, with ids equal to their position plus one. Open gives a session handles, and
 * every later call is refused unless that session owns the handle. LineInfo and LineControls
 * return the stored line and control records. GetDetails and SetDetails check a request's shape
 * against the control and convert between the caller's value buffers and the stored values.
 * StoreValues normalises and replaces values, then reports the change to the listener and to every
 * opener with a window.
 */
#include "card/CodecMixer.h"

#include <algorithm>
#include <cstring>

#include "platform/driver/FreeId.h"

namespace card {

using namespace mix;

namespace {

// The kind of control, turned into a mixer control type by ControlType.
enum class Form { kVolume, kMute, kSwitch, kMux };

// uniform means one value for all channels; powerOn is the starting value of each stored value.
struct ControlDef {
  const char* shortName;
  const char* name;
  Form form;
  bool uniform;
  DWORD powerOn;
};

struct LineDef {
  const char* shortName;
  const char* name;
  DWORD component;
  DWORD channels;
  std::vector<ControlDef> controls;
};

struct DestinationDef {
  LineDef line;
  std::vector<LineDef> sources;
};

// Starting values within the 0 to 0xFFFF volume range: kVolumeRest for playback volumes and
// kGainRest for record gains.
constexpr DWORD kVolumeRest = 0xC000;
constexpr DWORD kGainRest = 0x8000;
// Matches the Record destination's four source lines.
constexpr DWORD kMuxInputs = 4;

// A per-channel volume by default; MonoVolume makes it uniform.
ControlDef Volume(const char* shortName, const char* name, DWORD rest = kVolumeRest) {
  return {shortName, name, Form::kVolume, false, rest};
}
ControlDef MonoVolume(const char* shortName, const char* name) {
  return {shortName, name, Form::kVolume, true, kVolumeRest};
}
// Mutes are uniform and start at 0, unmuted.
ControlDef Mute(const char* shortName, const char* name) {
  return {shortName, name, Form::kMute, true, 0};
}

// The codec's lines in walking order. "LowPriIn" is the codec's second,
// low-priority record path; its controls repeat names of the main lines.
std::vector<DestinationDef> CodecLayout() {
  // Vector order fixes destination and source indices, and control ids follow the walking order,
  // so reordering entries changes every later id.
  return {
      {{"Output",
        "Output",
        MIXERLINE_COMPONENTTYPE_DST_SPEAKERS,
        2,
        {Volume("Master", "Master Volume"), Mute("MasterMute", "Master Mute")}},
       {{"Wave",
         "Wave Out",
         MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
         2,
         {Volume("Wave Vol", "Wave Volume"), Mute("DAC Mute", "Wave Mute")}},
        {"LineIn",
         "Line In (Synth)",
         MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
         2,
         {Volume("LineInVol", "Line In Volume"), Mute("LineInMute", "Line In Mute")}},
        {"Aux1In",
         "Aux 1 In",
         MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
         2,
         {Volume("Aux1InVol", "Aux 1 Volume"), Mute("Aux1InMute", "Aux 1 Mute")}},
        {"Aux2In",
         "Aux 2 In (CD)",
         MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC,
         2,
         {Volume("Aux2InVol", "Aux 2 Volume"), Mute("Aux2InMute", "Aux 2 Mute")}},
        {"MonoIn",
         "Mono In (Beeper)",
         MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER,
         1,
         {MonoVolume("MonoInVol", "Mono In Volume"), Mute("MonoInMute", "Mono In Mute")}}}},
      {{"Record",
        "Record",
        MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
        2,
        {{"WaveInMux", "Record Source", Form::kMux, true, 0}}},
       {{"Loop",
         "Output Loop",
         MIXERLINE_COMPONENTTYPE_SRC_ANALOG,
         2,
         {Volume("LoopInGain", "Mix Gain", kGainRest)}},
        {"LineIn",
         "Line In (Synth)",
         MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER,
         2,
         {Volume("LineInGain", "Line In Gain", kGainRest)}},
        {"Aux1In",
         "Aux 1 In",
         MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
         2,
         {Volume("Aux1InGain", "Aux 1 Gain", kGainRest)}},
        {"Mic",
         "Microphone",
         MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
         2,
         {Volume("MicInGain", "Microphone Gain", kGainRest),
          {"Mic Boost", "Microphone +20 dB", Form::kSwitch, true, 0}}}}},
      {{"Monitor",
        "Monitor",
        MIXERLINE_COMPONENTTYPE_DST_MONITOR,
        1,
        {MonoVolume("Mon Vol", "Monitor Volume"), Mute("MonitorMute", "Monitor Mute")}},
       {}},
      {{"LowPriIn",
        "Low Priority Record",
        MIXERLINE_COMPONENTTYPE_DST_VOICEIN,
        2,
        {Volume("Master", "Low Priority Volume", kGainRest),
         {"Mic Boost", "Low Priority Boost", Form::kSwitch, true, 0}}},
       {{"Mic",
         "Microphone",
         MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
         2,
         {Volume("MicInGain", "Low Priority Mic Gain", kGainRest)}}}},
  };
}

void CopyName(char* out, std::size_t size, const char* name) {
  // Zero-fills first, then copies at most size - 1 characters, so the name is always terminated
  // and long names are cut short.
  std::memset(out, 0, size);
  std::strncpy(out, name, size - 1);
}

DWORD ControlType(Form form) {
  switch (form) {
    case Form::kVolume:
      return MIXERCONTROL_CONTROLTYPE_VOLUME;
    case Form::kMute:
      return MIXERCONTROL_CONTROLTYPE_MUTE;
    case Form::kSwitch:
      return MIXERCONTROL_CONTROLTYPE_ONOFF;
    case Form::kMux:
      return MIXERCONTROL_CONTROLTYPE_MUX;
  }
  // Reached only for a value outside the enum.
  return 0;
}

CodecControl MakeControl(const ControlDef& def, DWORD id, DWORD lineChannels) {
  CodecControl control;
  MIXERCONTROLA& r = control.record;
  r.dwControlID = id;
  r.dwControlType = ControlType(def.form);
  r.fdwControl = def.uniform ? MIXERCONTROL_CONTROLF_UNIFORM : 0;
  CopyName(r.szShortName, sizeof(r.szShortName), def.shortName);
  CopyName(r.szName, sizeof(r.szName), def.name);
  // Volumes range 0 to 0xFFFF in 0x10000 steps; mutes, switches and the mux have a maximum of 1
  // and no steps.
  r.Bounds.dwMaximum = def.form == Form::kVolume ? 0xFFFF : 1;
  r.Metrics.cSteps = def.form == Form::kVolume ? 0x10000 : 0;
  // A uniform control stores one value, whatever the line's channel count.
  DWORD channels = def.uniform ? 1 : lineChannels;
  if (def.form == Form::kMux) {
    r.fdwControl |= MIXERCONTROL_CONTROLF_MULTIPLE;
    r.cMultipleItems = kMuxInputs;
    control.values.assign(kMuxInputs, 0);
    // The mux holds one flag per input and starts with the first input chosen.
    control.values[0] = 1;
  } else {
    control.values.assign(channels, def.powerOn);
  }
  // Kept even for uniform controls, since CheckShape accepts a request of the line's channel
  // count.
  control.lineChannels = lineChannels;
  return control;
}

CodecLine MakeLine(const LineDef& def, DWORD destination, DWORD source, bool isSource,
                   std::vector<CodecControl>& controls) {
  CodecLine line;
  MIXERLINEA& r = line.record;
  r.dwDestination = destination;
  r.dwSource = isSource ? source : 0;
  // A destination's id is its index. A source packs source + 1 into the high 16 bits over the
  // destination, so destination 1, source 2 gives 0x00030001, and no source id equals a
  // destination id.
  r.dwLineID = isSource ? (source + 1) << 16 | destination : destination;
  r.fdwLine = isSource ? 0x80000001 : 0x1;  // active; a source line
  r.dwComponentType = def.component;
  r.cChannels = def.channels;
  r.cControls = static_cast<DWORD>(def.controls.size());
  CopyName(r.szShortName, sizeof(r.szShortName), def.shortName);
  CopyName(r.szName, sizeof(r.szName), def.name);
  // Every line names the codec as its target.
  CopyName(r.Target.szPname, sizeof(r.Target.szPname), kCodecName);
  for (const ControlDef& c : def.controls) {
    // Ids start at 1 and are dense across all lines, because controls is shared by every MakeLine
    // call.
    DWORD id = static_cast<DWORD>(controls.size() + 1);
    controls.push_back(MakeControl(c, id, def.channels));
    line.controlIds.push_back(id);
  }
  return line;
}

// Mutes and on/off switches store only 0 or 1.
bool IsSwitch(const CodecControl& c) {
  return c.record.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE ||
         c.record.dwControlType == MIXERCONTROL_CONTROLTYPE_ONOFF;
}

}  // namespace

CodecMixer::CodecMixer() {
  auto layout = CodecLayout();
  for (DWORD d = 0; d < layout.size(); ++d) {
    CodecLine destination = MakeLine(layout[d].line, d, 0, false, controls_);
    // cConnections is the destination's source count.
    destination.record.cConnections = static_cast<DWORD>(layout[d].sources.size());
    destinations_.push_back(destination);
    // Every destination gets a source list, even Monitor's empty one, so sources_[d] is valid for
    // each destination index.
    sources_.emplace_back();
    for (DWORD s = 0; s < layout[d].sources.size(); ++s) {
      sources_.back().push_back(MakeLine(layout[d].sources[s], d, s, true, controls_));
    }
  }
}

MMRESULT CodecMixer::DevCaps(MIXERCAPSA& caps) const {
  caps = MIXERCAPSA{};
  caps.wMid = 1;
  caps.wPid = 0x64;
  caps.vDriverVersion = 0x0100;
  CopyName(caps.szPname, sizeof(caps.szPname), kCodecName);
  // Reports the layout's four destinations.
  caps.cDestinations = static_cast<DWORD>(destinations_.size());
  return MMSYSERR_NOERROR;
}

HMIXER CodecMixer::Open(int session, win::HWND window) {
  auto held = std::count_if(openers_.begin(), openers_.end(),
                            [session](const auto& o) { return o.second.session == session; });
  if (static_cast<std::size_t>(held) >= kMaxOpensPerSession) return 0;
  HMIXER handle =
      drv::NextFreeId(nextHandle_, kFirstHandle, [this](HMIXER h) { return openers_.contains(h); });
  openers_[handle] = {session, window};
  return handle;
}

MMRESULT CodecMixer::Close(int session, HMIXER mixer) {
  // A handle held by another session counts as invalid.
  if (!Owns(session, mixer)) return MMSYSERR_INVALHANDLE;
  openers_.erase(mixer);
  return MMSYSERR_NOERROR;
}

void CodecMixer::CloseSession(int session) {
  // Drops every handle of the session, with no change reports.
  std::erase_if(openers_, [session](const auto& entry) { return entry.second.session == session; });
}

bool CodecMixer::HasOpens(int session) const {
  return std::any_of(openers_.begin(), openers_.end(),
                     [session](const auto& entry) { return entry.second.session == session; });
}

bool CodecMixer::Owns(int session, HMIXER mixer) const {
  auto it = openers_.find(mixer);
  return it != openers_.end() && it->second.session == session;
}

// A DESTINATION query reads dwDestination, a SOURCE query reads dwDestination and dwSource, and a
// LINEID query reads only dwLineID and searches every line; any other query finds nothing.
const CodecLine* CodecMixer::FindLine(DWORD query, const MIXERLINEA& line) const {
  DWORD d = line.dwDestination;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      return d < destinations_.size() ? &destinations_[d] : nullptr;
    case MIXER_GETLINEINFOF_SOURCE:
      if (d >= sources_.size() || line.dwSource >= sources_[d].size()) return nullptr;
      return &sources_[d][line.dwSource];
    case MIXER_GETLINEINFOF_LINEID:
      for (DWORD i = 0; i < destinations_.size(); ++i) {
        if (destinations_[i].record.dwLineID == line.dwLineID) return &destinations_[i];
        for (const CodecLine& s : sources_[i]) {
          if (s.record.dwLineID == line.dwLineID) return &s;
        }
      }
      return nullptr;
    default:
      return nullptr;
  }
}

MMRESULT CodecMixer::LineInfo(int session, HMIXER mixer, DWORD query, MIXERLINEA& line) const {
  if (!Owns(session, mixer)) return MMSYSERR_INVALHANDLE;
  // Query values above the line-id query are refused as a flag error before any lookup.
  if (query > MIXER_GETLINEINFOF_LINEID) return MMSYSERR_INVALFLAG;
  const CodecLine* found = FindLine(query, line);
  if (found == nullptr) return MIXERR_INVALLINE;
  // Overwrites the caller's whole record with the stored one.
  line = found->record;
  return MMSYSERR_NOERROR;
}

MMRESULT CodecMixer::LineControls(int session, HMIXER mixer, DWORD lineId,
                                  std::vector<MIXERCONTROLA>& controls) const {
  if (!Owns(session, mixer)) return MMSYSERR_INVALHANDLE;
  MIXERLINEA key;
  // The line-id lookup reads no other field of key.
  key.dwLineID = lineId;
  const CodecLine* line = FindLine(MIXER_GETLINEINFOF_LINEID, key);
  if (line == nullptr) return MIXERR_INVALLINE;
  controls.clear();
  // Controls come in the line's order; every stored id was made by MakeLine, so Control never
  // returns null here.
  for (DWORD id : line->controlIds) controls.push_back(Control(id)->record);
  return MMSYSERR_NOERROR;
}

CodecControl* CodecMixer::Control(DWORD controlId) {
  // Valid ids are 1 to the control count; 0 and larger ids give nullptr.
  return controlId >= 1 && controlId <= controls_.size() ? &controls_[controlId - 1] : nullptr;
}

const CodecControl* CodecMixer::Control(DWORD controlId) const {
  return controlId >= 1 && controlId <= controls_.size() ? &controls_[controlId - 1] : nullptr;
}

MMRESULT CodecMixer::CheckShape(const CodecControl& control, DWORD channels, DWORD items) const {
  // A request may ask for one channel or the line's full count, and must ask for exactly the
  // control's item count: 0 for plain controls and 4 for the mux. For example, the stereo Record
  // mux takes 1 or 2 channels with 4 items.
  bool channelsFit = channels == 1 || channels == control.lineChannels;
  bool itemsFit = items == control.record.cMultipleItems;
  return channelsFit && itemsFit ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

MMRESULT CodecMixer::GetDetails(int session, HMIXER mixer, DWORD controlId, DWORD channels,
                                DWORD items, std::vector<DWORD>& values) const {
  if (!Owns(session, mixer)) return MMSYSERR_INVALHANDLE;
  const CodecControl* control = Control(controlId);
  if (control == nullptr) return MIXERR_INVALCONTROL;
  if (MMRESULT shape = CheckShape(*control, channels, items); shape != MMSYSERR_NOERROR) {
    return shape;
  }
  if (items > 0) {
    // Only one channel of choices is stored; the buffer is padded with zeros to channels × items,
    // so 2 channels of 4 items give 8 values, the last 4 of them zero.
    values = control->values;  // one channel of choices
    values.resize(channels * items, 0);
    return MMSYSERR_NOERROR;
  }
  values.clear();
  for (DWORD c = 0; c < channels; ++c) {
    // A uniform control stores one value, which is repeated for each channel asked for.
    values.push_back(control->values[std::min<std::size_t>(c, control->values.size() - 1)]);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT CodecMixer::SetDetails(int session, HMIXER mixer, DWORD controlId, DWORD channels,
                                DWORD items, const std::vector<DWORD>& values) {
  if (!Owns(session, mixer)) return MMSYSERR_INVALHANDLE;
  const CodecControl* control = Control(controlId);
  if (control == nullptr) return MIXERR_INVALCONTROL;
  if (MMRESULT shape = CheckShape(*control, channels, items); shape != MMSYSERR_NOERROR) {
    return shape;
  }
  // The caller's buffer holds exactly channels x items values (items 0
  // counts as one); anything else is a caller's mistake, not a value.
  if (values.size() != std::size_t{channels} * std::max<DWORD>(items, 1)) {
    return MMSYSERR_INVALPARAM;
  }
  std::vector<DWORD> stored = values;
  if (items == 0 && channels < control->values.size()) {
    // One channel written to a per-channel control sets every channel: a stereo volume given
    // {0x8000} stores {0x8000, 0x8000}.
    stored.assign(control->values.size(), values[0]);  // one value for every channel
  }
  // A uniform control given two channels keeps the first value; a mux given two channels keeps the
  // first four items.
  stored.resize(control->values.size());  // a list keeps only its first channel
  return StoreValues(controlId, stored) ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}

bool CodecMixer::StoreValues(DWORD controlId, const std::vector<DWORD>& values) {
  CodecControl* control = Control(controlId);
  // The count must equal the stored count exactly, so SetDetails adjusts its buffer before calling
  // here.
  if (control == nullptr || values.size() != control->values.size()) return false;
  std::vector<DWORD> stored(values.size(), 0);
  if (control->record.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX) {
    // Exactly one input records: the first one asked for.
    auto chosen = std::find_if(values.begin(), values.end(), [](DWORD v) { return v != 0; });
    // A mux request with every flag at 0 is refused, and nothing changes.
    if (chosen == values.end()) return false;
    stored[static_cast<std::size_t>(chosen - values.begin())] = 1;
  } else {
    for (std::size_t i = 0; i < values.size(); ++i) {
      stored[i] =
          IsSwitch(*control) ? (values[i] != 0 ? 1 : 0) : std::min<DWORD>(values[i], 0xFFFF);
    }
  }
  control->values = stored;
  // Reports even when the new values equal the old ones.
  ReportChange(controlId);
  return true;
}

void CodecMixer::ReportChange(DWORD controlId) {
  // The listener hears first, then each opener with a window gets a control-change message with
  // its handle as wParam and the control id as lParam.
  if (changed_) changed_();
  if (!post_) return;
  for (const auto& [handle, opener] : openers_) {
    // An opener with no window gets no message; a window holding several handles gets one message
    // per handle.
    if (opener.window != 0) {
      post_(opener.session, opener.window, win::MM_MIXM_CONTROL_CHANGE, handle,
            static_cast<win::LPARAM>(controlId));
    }
  }
}

const CodecControl* CodecMixer::FindControl(const std::string& shortName) const {
  // The first match in id order wins, so the LowPriIn controls named "Master", "Mic Boost" and
  // "MicInGain" cannot be reached by name.
  for (const CodecControl& control : controls_) {
    if (shortName == control.record.szShortName) return &control;
  }
  return nullptr;
}

}  // namespace card
