// vrxctl: the card service from the command line.
#include <array>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cardmodel/MixFields.h"
#include "device/CardControlClient.h"
#include "device/DeviceParams.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/Transport.h"
#include "platform/win/WinMsg.h"
#include "settings/MixerSettings.h"
#include "vrxctl/FieldCommands.h"
#include "vrxctl/Meters.h"
#include "vrxctl/Midi.h"
#include "vrxctl/Snapshot.h"
#include "vrxctl/Web.h"

namespace {

constexpr const char* kUsage =
    "usage: vrxctl [--socket PATH] COMMAND\n"
    "  get P                  print parameter P (number or name such as dpOut1Level)\n"
    "  set P V                write V to parameter P\n"
    "  vc-get C               print the items of voice channel C (1 = VC1)\n"
    "  vc-set C ITEM V        write one item (0..4 or vcMix .. vcPitch)\n"
    "  info [--json]          the card-information record, parameter by parameter\n"
    "  watch                  one line per notification until Ctrl-C\n"
    "  clip P HI LO           a clip report with two peak words in peak register P\n"
    "  clock HZ|off           an external clock arrives (rate in Hz) or goes\n"
    "  meters [--once] [--json]\n"
    "                         the sound's peak and RMS levels, live until Ctrl-C\n"
    "  codec get ITEM         print a codec item (0..19 or its control name)\n"
    "  codec set ITEM V1 [V2 [V3 V4]]\n"
    "                         write a codec item (Master L R); values not given stay\n"
    "  store FILE             save the card as a settings file (.fdn)\n"
    "  restore [--progress] FILE\n"
    "                         load a settings file (.fdn) onto the card\n"
    "  strip S FIELD [V]      one field of strip S (midi, in2, wave, mod): volume, pan,\n"
    "                         pan-fb, reverb, chorus, echo (in2) as numbers, mute on|off\n"
    "  vc N FIELD [V]         one field of voice channel N (1 = VC1): volume, pan, pan-fb,\n"
    "                         reverb, chorus, mute on|off\n"
    "  out N FIELD [V]        output N (1, 2): level as the console shows it (-6), pan\n"
    "                         (balance, 0 left to 24 right, 12 centre), mute on|off\n"
    "  osc-info               the OSC address space of vrxcardd --osc\n"
    "  web [--new-token]      the address (and QR code) of vrxcardd --http's remote with\n"
    "                         its pairing token; --new-token makes a new token first\n"
    "  midi learn ADDRESS [--timeout SECONDS]\n"
    "                         bind the next MIDI controller moved to ADDRESS (osc-info)\n"
    "  midi map               the MIDI controllers' bindings, as in their file\n"
    "  midi forget ADDRESS|CHANNEL CONTROLLER\n"
    "                         remove bindings of a value or of a controller (pb: pitch bend)\n"
    "  snapshot store|recall N\n"
    "                         keep the card in snapshot N (1..8), or bring it back\n"
    "  snapshot list          the eight snapshots: stored or empty, and their names\n"
    "  snapshot name N [NAME] name snapshot N (no NAME: no name)\n"
    "  --version              print the version\n"
    "Numbers are decimal or 0x hex. A field command without a value prints the field; with\n"
    "one it keeps a value's other fields (an\n"
    "output's level keeps its balance); when the card keeps another value than the one\n"
    "written they say so and end with status 1.\n";

// The window handle that the card's and the codec's notifications are registered for. Inbox keeps
// every posted message whatever window it names.
constexpr win::HWND kWatchWindow = 1;

using vrxctl::UsageError;

// Reads decimal, or hex after 0x or 0X, into 32 bits. So `0x1F` gives 31, while `-1`, `12a` or
// `4294967296` (too large) give nullopt.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The empty check catches a bare `0x`, which has no digits left once the prefix is removed.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Every numeric argument comes through here, so unreadable and out-of-range text give the same
// usage message. A max of 0xFFFFFFFF accepts anything ParseNumber can read.
std::uint32_t Number(std::string_view text, std::uint32_t max, const char* what) {
  auto value = ParseNumber(text);
  if (!value || *value > max) {
    throw UsageError(std::string(what) + " must be a number from 0 to " + std::to_string(max) +
                     ", not \"" + std::string(text) + "\"");
  }
  return *value;
}

// A name is looked up first, then a number below kDeviceParamCount. Failing both is a UsageError,
// so status 2.
std::uint32_t Param(std::string_view text) {
  if (auto named = device::DeviceParamByName(text)) return *named;
  auto value = ParseNumber(text);
  if (!value || *value >= device::kDeviceParamCount) {
    throw UsageError("no parameter \"" + std::string(text) +
                     "\" (0 to 67 or a name like dpOut1Level)");
  }
  return *value;
}

// Takes an item name such as vcPitch, or its number from 0 to kVcItemCount - 1.
std::uint32_t VcItemArg(std::string_view text) {
  if (auto named = device::VcItemByName(text)) return *named;
  return Number(text, device::kVcItemCount - 1, "the voice-channel item");
}

// A voice-channel item's value within what the card takes.
std::uint32_t VcItemValue(std::uint32_t item, std::string_view text) {
  constexpr std::uint32_t kVcFieldMax = drv::kVcFieldMax;
  switch (item) {
    case device::vcMix: {
      const std::uint32_t v = Number(text, 0xFFFFFFFF, "the value");
      // vcMix is checked as a whole: its top byte must be zero, and each of the three fields
      // MixVolume, MixPanLR and MixPanFB take from it must be within kVcFieldMax. So a packed
      // value with any part out of range is refused before anything is written.
      const bool fits = v >> 24 == 0 && device::MixVolume(v) <= kVcFieldMax &&
                        device::MixPanLR(v) <= kVcFieldMax && device::MixPanFB(v) <= kVcFieldMax;
      if (!fits) {
        throw UsageError(
            "vcMix packs volume, pan L/R and pan F/B, each from 0 to 128 (0x808080 "
            "at most), not " +
            std::string(text) + "; \"vc N volume V\" sets one");
      }
      return v;
    }
    // Mute takes only 0 or 1. Items not listed here, vcPitch among them, take any 32-bit value.
    case device::vcMute:
      return Number(text, 1, "vcMute");
    case device::vcReverbSend:
    case device::vcChorusSend:
      return Number(text, kVcFieldMax, "the send");
    default:
      return Number(text, 0xFFFFFFFF, "the value");
  }
}

// Tries an exact, case-sensitive match against kCodecItemNames first, returning the index of the
// first equal name; otherwise it takes a number below kCodecItemCount.
int CodecItemArg(std::string_view text) {
  for (int i = 0; i < device::kCodecItemCount; ++i) {
    if (text == device::kCodecItemNames[i]) return i;
  }
  return static_cast<int>(Number(text, device::kCodecItemCount - 1, "the codec item"));
}

// Prints zero-padded upper-case hex after 0x: Hex(255) is 0x000000FF and Hex(255, 4) is 0x00FF. A
// value wider than `digits` is printed whole.
std::string Hex(std::uint32_t v, int digits = 8) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << std::setw(digits) << std::setfill('0') << v;
  return out.str();
}

// Set writes these four parameters without comparing what the card then reads back.
bool IsPeakRegister(std::uint32_t param) {
  return param == 20 || param == 21 || param == 28 || param == 57;
}

// What a parameter reads back after a write the card keeps whole: the
// equalizer gains keep their code in both bytes.
std::uint32_t ReadBackOf(std::uint32_t param, std::uint32_t value) {
  using namespace device;
  // For the six gain parameters, the written value is cut to its low byte and run through
  // GainToParam before Set compares it. Every other parameter must read back exactly what was
  // written.
  constexpr std::uint32_t kGains[] = {dpEq4GainLow,  dpEq4GainLowMid, dpEq4GainHighMid,
                                      dpEq4GainHigh, dpEq2GainLow,    dpEq2GainHigh};
  for (std::uint32_t gain : kGains) {
    if (param == gain) return GainToParam(static_cast<std::uint8_t>(value));
  }
  return value;
}

// Gives the number, followed by the name after a space when DeviceParamName has one.
std::string ParamLabel(std::uint32_t param) {
  auto name = device::DeviceParamName(param);
  return std::to_string(param) + (name.empty() ? "" : " " + std::string(name));
}

// A 16-bit word of the card-information record.
std::uint16_t Word(const device::CardInfoRecord& r, std::size_t offset) {
  // Reads two bytes from `offset` little-endian, so bytes 0x34 0x12 give 0x1234.
  return le::Get16(&r[offset]);
}

// A parameter as the card-information record holds it: the value its fields
// add up to and where those fields lie (none for a parameter not held).
struct RecordParam {
  // The parameter's bits gathered from all of its fields.
  std::uint32_t value = 0;
  // The record offsets of the fields, in the order RecordFields lists them. Empty means the record
  // does not hold the parameter, and Info and InfoJson skip it.
  std::vector<std::uint8_t> offsets;
  // Joins the offsets with `separator`: offsets 4 and 5 with "," give "4,5".
  std::string Offsets(std::string_view separator) const {
    std::string text;
    for (std::uint8_t offset : offsets) {
      text += (text.empty() ? "" : std::string(separator)) + std::to_string(offset);
    }
    return text;
  }
};

std::array<RecordParam, device::kDeviceParamCount> RecordParams(const device::CardInfoRecord& r) {
  std::array<RecordParam, device::kDeviceParamCount> params{};
  for (const drv::RecordField& f : drv::RecordFields()) {
    RecordParam& p = params[f.param];
    // Each field's bytes are shifted into place and ORed in, so a parameter split over several
    // fields adds up: a field reading 0x12 with shift 8 contributes 0x1200. f.param must be below
    // kDeviceParamCount to index the array.
    p.value |= le::Get(std::span(r).subspan(f.offset, f.width)) << f.shift;
    p.offsets.push_back(f.offset);
  }
  return params;
}

// Keeps the messages the service posts until the command looks at them.
class Inbox : public win::IMessageQueue {
 public:
  // Queues every message, whichever window it names, and never reports failure. Watch prints the
  // deque, and RestoreObserver empties it.
  bool PostMessage(win::HWND window, win::UINT msg, win::WPARAM wparam,
                   win::LPARAM lparam) override {
    messages.push_back({msg, wparam, lparam});
    (void)window;
    return true;
  }
  std::deque<win::TMessage> messages;
};

// Set only by OnSignal, which Run installs for SIGINT and Watch also for SIGTERM. Meters and Midi
// read it through their `stop` reference; volatile sig_atomic_t is the type a signal handler may
// write.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

class Ctl {
 public:
  // Installs inbox_ as the queue the service's messages are posted to, then opens the link. A
  // refusal throws, which main reports with status 1.
  explicit Ctl(drv::ServiceClient& client) : client_(client) {
    win::SetMessageQueue(&inbox_);
    if (!link_.Open()) throw std::runtime_error("the card service refused to open the driver");
  }
  ~Ctl() { win::SetMessageQueue(nullptr); }

  int Run(const std::vector<std::string_view>& a);

 private:
  // `count` includes the command word itself, so `get P` is 2.
  void Expect(const std::vector<std::string_view>& a, std::size_t count) {
    if (a.size() != count) throw UsageError("wrong number of arguments for " + std::string(a[0]));
  }
  int Set(std::uint32_t param, std::uint32_t value);
  void Info(bool json);
  void InfoJson(const device::CardInfoRecord& r);
  int Watch();
  void PrintNotification(const win::TMessage& m);
  int StoreOrRestore(const std::vector<std::string_view>& a);
  int Codec(const std::vector<std::string_view>& a);
  void OpenCodec();
  std::uint16_t Channel(std::string_view text);

  drv::ServiceClient& client_;
  // Where posted messages wait until Watch prints them or RestoreObserver clears them.
  Inbox inbox_;
  device::TVrx64 link_;
  // Null until OpenCodec or StoreOrRestore makes one. PrintNotification checks for null because
  // Watch goes on without a codec.
  std::unique_ptr<device::TVRXCodecMixer> codec_;
};

// Voice channels count from 1, as on the console; a 0 is the old numbering's
// VC1, still taken so that old scripts keep working.
std::uint16_t Ctl::Channel(std::string_view text) {
  // Checked first, so a card without voice channels refuses every channel word, 0 included.
  if (link_.VcCount == 0) throw UsageError("the card has no voice channels");
  // Comparing the optional with 0u is true only for text that parses to zero, such as `0` or
  // `0x0`. That text is taken as VC1, with a notice on stderr.
  if (ParseNumber(text) == 0u) {
    std::cerr << "vrxctl: voice channel 0 is the old numbering of VC1; channels count from 1 "
                 "now (1 = VC1)\n";
    return 0;
  }
  // Unreadable text becomes 0 and so fails the range check. With 4 channels, `3` gives index 2,
  // while `5` or `abc` are usage errors.
  const std::uint32_t n = ParseNumber(text).value_or(0);
  if (n < 1 || n > link_.VcCount) {
    throw UsageError("the voice channel must be from 1 to " + std::to_string(link_.VcCount) +
                     ", not \"" + std::string(text) + "\"");
  }
  return static_cast<std::uint16_t>(n - 1);
}

int Ctl::Run(const std::vector<std::string_view>& a) {
  // main calls Run only when at least one word is left, so a[0] exists.
  std::string_view command = a[0];
  if (command == "get") {
    Expect(a, 2);
    std::cout << link_.GetParam(Param(a[1])) << '\n';
  } else if (command == "set") {
    Expect(a, 3);
    // Status 1 when the card keeps something other than what was written; see Set.
    return Set(Param(a[1]), Number(a[2], 0xFFFFFFFF, "the value"));
  } else if (command == "vc-get") {
    Expect(a, 2);
    std::uint16_t channel = Channel(a[1]);
    device::VcStateBlock block{};
    // The channel's whole state is read as one block and decoded. vcMix is printed packed again
    // from its three decoded fields, and the pitch is also shown as the position
    // PitchToSwitchValue gives.
    link_.GetVcState(channel, block);
    const device::VcState s = device::DecodeVcState(block);
    std::cout << "vcMix " << device::PackMix(s.volume, s.panLR, s.panFB) << " (volume "
              << int(s.volume) << ", pan L/R " << int(s.panLR) << ", pan F/B " << int(s.panFB)
              << ")\n"
              << "vcMute " << int(s.mute) << "\nvcReverbSend " << int(s.reverb) << "\nvcChorusSend "
              << int(s.chorus) << "\nvcPitch " << s.pitch << " (" << Hex(s.pitch) << ", position "
              << device::PitchToSwitchValue(s.pitch) << ")\n";
  } else if (command == "vc-set") {
    Expect(a, 4);
    const std::uint32_t item = VcItemArg(a[2]);
    // The value's limits depend on the item, so the item is resolved on the line before. This
    // write is not read back, unlike set.
    link_.SetVcParam(Channel(a[1]), item, VcItemValue(item, a[3]));
  } else if (command == "info") {
    // `info` and `info --json` are the only shapes; more words or another flag are usage errors.
    if (a.size() > 2 || (a.size() == 2 && a[1] != "--json")) {
      throw UsageError("info takes only --json");
    }
    Info(a.size() == 2);
  } else if (command == "watch") {
    Expect(a, 1);
    return Watch();
  } else if (command == "clip") {
    Expect(a, 4);
    // SendClip answers an optional bool: no answer means the service is gone, and false means the
    // parameter is not a peak register. HI and LO are each limited to 16 bits.
    auto ok =
        drv::SendClip(client_, Param(a[1]), static_cast<std::uint16_t>(Number(a[2], 0xFFFF, "HI")),
                      static_cast<std::uint16_t>(Number(a[3], 0xFFFF, "LO")));
    if (!ok) throw std::runtime_error("the card service went away");
    if (!*ok) {
      throw std::runtime_error("parameter " + std::string(a[1]) +
                               " is not a peak register (20, 21, 28 or 57)");
    }
  } else if (command == "clock") {
    Expect(a, 2);
    // `off` is sent as 0 Hz, and a typed 0 is refused, so only `off` means no clock.
    std::uint16_t hz =
        a[1] == "off" ? 0 : static_cast<std::uint16_t>(Number(a[1], 65535, "the clock rate"));
    if (a[1] != "off" && hz == 0) throw UsageError("a clock rate of 0 Hz: say \"clock off\"");
    if (!drv::SendClock(client_, hz)) throw std::runtime_error("the card service went away");
  } else if (command == "meters") {
    // With the handler in place, Ctrl-C sets g_stop, which ends the live display instead of
    // killing the process. Any invalid_argument from Meters becomes a UsageError, and so status 2.
    std::signal(SIGINT, OnSignal);
    try {
      return vrxctl::Meters(client_, {a.begin() + 1, a.end()}, g_stop);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  } else if (command == "midi") {
    // The same holds for midi: Ctrl-C ends a learn early with nothing bound, and an unknown word
    // or a kMistake answer, both invalid_argument, become usage errors.
    std::signal(SIGINT, OnSignal);
    try {
      return vrxctl::Midi(client_, {a.begin() + 1, a.end()}, g_stop);
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  } else if (command == "snapshot") {
    // Snapshot throws UsageError itself, so nothing needs translating here.
    return vrxctl::Snapshot(client_, {a.begin() + 1, a.end()});
  } else if (command == "codec") {
    return Codec(a);
  } else if (command == "store" || command == "restore") {
    return StoreOrRestore(a);
  } else if (vrxctl::IsFieldCommand(command) && a.size() == 3) {
    std::cout << vrxctl::ReadFieldCommand(link_, a) << '\n';
  } else if (vrxctl::IsFieldCommand(command)) {
    const std::string kept = vrxctl::RunFieldCommand(link_, a);
    // An empty answer means the card kept what was written.
    if (kept.empty()) return 0;
    std::cerr << "vrxctl: " << kept << '\n';
    return 1;
  } else {
    throw UsageError("unknown command \"" + std::string(command) + "\"");
  }
  return 0;
}

// A write the card clamped or ignored says what the card kept.
int Ctl::Set(std::uint32_t param, std::uint32_t value) {
  // Writes, then reads back and compares with ReadBackOf. If the card answers 255 after 300 is
  // written, the message names 255 (0x000000FF) and the status is 1.
  link_.SetParam(param, value);
  if (IsPeakRegister(param)) return 0;  // the card's own readings, not a setting
  const std::uint32_t kept = link_.GetParam(param);
  if (kept == ReadBackOf(param, value)) return 0;
  std::cerr << "vrxctl: the card kept " << kept << " (" << Hex(kept) << ") for parameter "
            << ParamLabel(param) << ", not " << value << '\n';
  return 1;
}

// The text form prints the model, the capabilities and the clock words, then one `@offsets P name
// = value (hex)` line per parameter the record holds, in parameter order. Model 0 gets one label
// and every other value the other.
void Ctl::Info(bool json) {
  device::CardInfoRecord r{};
  link_.GetCardInfo(r);
  if (json) return InfoJson(r);
  const int model = r[drv::kInfoModel];
  std::cout << "model " << model << (model == 0 ? " (VRX64 S)" : " (full)") << "\ncapabilities "
            << Hex(Word(r, drv::kInfoCaps), 4) << "\nexternal clock " << Word(r, drv::kInfoExtClock)
            << " Hz\nclock source " << Word(r, drv::kInfoClockSource) << '\n';
  const auto params = RecordParams(r);
  for (std::uint32_t p = 0; p < device::kDeviceParamCount; ++p) {
    if (params[p].offsets.empty()) continue;
    std::cout << "@" << params[p].Offsets(",") << ' ' << ParamLabel(p) << " = " << params[p].value
              << " (" << Hex(params[p].value) << ")\n";
  }
}

void Ctl::InfoJson(const device::CardInfoRecord& r) {
  std::cout << "{\n  \"size\": " << Word(r, drv::kInfoSize)
            << ",\n  \"model\": " << int(r[drv::kInfoModel])
            << ",\n  \"capabilities\": " << Word(r, drv::kInfoCaps)
            << ",\n  \"extClockHz\": " << Word(r, drv::kInfoExtClock)
            << ",\n  \"clockSource\": " << Word(r, drv::kInfoClockSource) << ",\n  \"bytes\": [";
  // Every byte of the record, in order and in decimal.
  for (std::size_t i = 0; i < r.size(); ++i) std::cout << (i ? ", " : "") << int(r[i]);
  std::cout << "],\n  \"params\": [";
  const auto params = RecordParams(r);
  // `first` keeps a comma from coming before the first entry of the params array.
  bool first = true;
  for (std::uint32_t p = 0; p < device::kDeviceParamCount; ++p) {
    if (params[p].offsets.empty()) continue;
    std::cout << (first ? "" : ",") << "\n    {\"param\": " << p << ", \"name\": \""
              << device::DeviceParamName(p) << "\", \"offsets\": [" << params[p].Offsets(", ")
              << "], \"value\": " << params[p].value << "}";
    first = false;
  }
  std::cout << "\n  ]\n}\n";
}

void Ctl::OpenCodec() {
  // Any earlier codec object is replaced, and errors the mixer reports go to stderr. A mixer that
  // does not open throws runtime_error, which Watch catches to go on without a codec and Codec
  // passes on to main (status 1).
  codec_ = std::make_unique<device::TVRXCodecMixer>();
  codec_->ShowError = [](const std::string& text) { std::cerr << "vrxctl: " << text << '\n'; };
  if (!codec_->OpenMixer(kWatchWindow)) throw std::runtime_error("the card has no codec");
  codec_->MapControls();
}

int Ctl::Codec(const std::vector<std::string_view>& a) {
  constexpr const char* kShape = "codec needs get ITEM or set ITEM V1 [V2 [V3 V4]]";
  // Both shapes need at least the subcommand and an item. The item is resolved before the codec is
  // opened, so a bad item is a usage error even on a card with no codec.
  if (a.size() < 3) throw UsageError(kShape);
  int item = CodecItemArg(a[2]);
  OpenCodec();
  device::MixerValues values{};
  if (a[1] == "get" && a.size() == 3) {
    codec_->GetItem(item, values);
    std::cout << values[0] << ' ' << values[1] << ' ' << values[2] << ' ' << values[3] << '\n';
  } else if (a[1] == "set" && a.size() >= 4 && a.size() <= 7) {
    // The values given come first (Master takes L R, as OSC has it); the
    // others stay as the item holds them.
    codec_->GetItem(item, values);
    std::string given;
    // Words 3 onward fill values[0] up to values[3]. So `codec set 2 10 20` writes 10 and 20 and
    // leaves the last two as GetItem read them; four values at most make the limit of 7 words.
    for (std::size_t i = 3; i < a.size(); ++i) {
      values[i - 3] = Number(a[i], 0xFFFFFFFF, "a codec value");
      given += (given.empty() ? "" : " ") + std::string(a[i]);
    }
    // A refusal is reported with the values as typed and status 1.
    if (!codec_->SetItem(item, values)) {
      std::cerr << "vrxctl: the card refused " << given << " for codec item " << a[2] << '\n';
      return 1;
    }
  } else {
    throw UsageError(kShape);
  }
  return 0;
}

// A load's progress on standard output, or nothing; between writes the
// service's reports are taken in and dropped, as nobody here shows them.
class RestoreObserver : public settings::ILoadObserver {
 public:
  RestoreObserver(drv::ServiceClient& client, Inbox& inbox, bool print)
      : client_(client), inbox_(inbox), print_(print) {}
  void LoadStarted(int maximum) override {
    maximum_ = maximum;
    if (print_) std::cout << "progress 0/" << maximum_ << std::endl;
  }
  // `progress_` adds up the amounts reported, measured against the maximum LoadStarted gave.
  // std::endl flushes each line, so a program reading the output sees it at once.
  void AddProgress(int amount) override {
    progress_ += amount;
    if (print_) std::cout << "progress " << progress_ << "/" << maximum_ << std::endl;
  }
  void ProcessMessages() override {
    client_.PumpIncoming();
    inbox_.messages.clear();
  }

 private:
  drv::ServiceClient& client_;
  Inbox& inbox_;
  bool print_;
  int maximum_ = 0;
  int progress_ = 0;
};

int Ctl::StoreOrRestore(const std::vector<std::string_view>& a) {
  const bool restore = a[0] == "restore";
  // Only restore takes --progress, and only as the word right after it. `restore --progress f` has
  // 3 words and `restore f` or `store f` have 2; any other count, including `store --progress f`,
  // is a usage error.
  const bool progress = restore && a.size() == 3 && a[1] == "--progress";
  if (a.size() != (progress ? 3u : 2u)) {
    throw UsageError(restore ? "restore takes [--progress] FILE" : "store takes FILE");
  }
  const std::string path(a.back());
  codec_ = std::make_unique<device::TVRXCodecMixer>();
  codec_->ShowError = [](const std::string& text) { std::cerr << "vrxctl: " << text << '\n'; };
  // The codec is mapped only when it opens, and a failed open is not an error here, so a card
  // without a codec can still be stored or restored. TCardPort gets the pointer either way.
  if (codec_->OpenMixer(kWatchWindow)) codec_->MapControls();
  device::TCardPort port(link_, codec_.get());
  std::string error, reason;
  if (restore) {
    RestoreObserver observer(client_, inbox_, progress);
    const settings::TLoadOutcome outcome = settings::LoadMixerSetting(path, port, observer);
    error = outcome.error;
    reason = outcome.reason;
  } else {
    auto record = settings::TakeMixerSettings(port, settings::StripsOfCard(port), 0);
    error = settings::SaveMixerSetting(path, record, &reason);
  }
  // Both paths report failure as an error text plus an optional reason, shown in parentheses. An
  // empty error means success.
  if (error.empty()) return 0;
  std::cerr << "vrxctl: " << path << ": " << error << (reason.empty() ? "" : " (" + reason + ")")
            << '\n';
  return 1;
}

void Ctl::PrintNotification(const win::TMessage& m) {
  if (m.Msg == win::MM_MIXM_CONTROL_CHANGE) {
    // A codec control change carries the control id in LParam. Without a codec object, or for an
    // id ItemOfControl does not map, only the id is printed.
    auto id = static_cast<mix::DWORD>(m.LParam);
    std::uint8_t item = codec_ ? codec_->ItemOfControl(id) : device::kNoCodecItem;
    std::cout << "codec control " << id;
    if (item != device::kNoCodecItem) {
      device::MixerValues v{};
      codec_->GetItem(item, v);
      std::cout << " item " << int(item) << " " << device::kCodecItemNames[item] << " = " << v[0]
                << ' ' << v[1] << ' ' << v[2] << ' ' << v[3];
    }
    std::cout << std::endl;
    return;
  }
  // Messages of any other kind are dropped without a line.
  if (m.Msg != win::WM_VRX_NOTIFY) return;
  // The raw kind and argument lead every line, so unknown kinds still show their numbers.
  std::cout << "kind " << m.WParam << " arg " << m.LParam << ": ";
  auto arg = static_cast<std::uint32_t>(m.LParam);
  switch (m.WParam) {
    case device::nkParameter: {
      // The notification carries only the parameter number, so the value printed is read from the
      // card when the line is printed.
      std::uint32_t v = link_.GetParam(arg);
      std::cout << "parameter " << ParamLabel(arg) << " = " << v << " (" << Hex(v) << ")";
      break;
    }
    case device::nkClock:
      std::cout << (m.LParam > 0 ? "external clock " + std::to_string(m.LParam) + " Hz present"
                                 : std::string("external clock gone"));
      break;
    case device::nkClip: {
      std::uint32_t v = link_.GetParam(arg);
      // The peak register holds two 16-bit peaks: 0x00100200 gives 16 / 512, and since the high
      // word is the smaller it is labelled output.
      std::uint32_t hi = v >> 16, lo = v & 0xFFFF;
      std::cout << "clip in parameter " << arg << ": peaks " << hi << " / " << lo << " ("
                << (hi < lo ? "output" : "input") << ")";
      break;
    }
    case device::nkVoiceChannel: {
      // The argument packs the 0-based channel into the low 16 bits and the item into the high 16,
      // so 0x00030001 is VC2, item 3.
      std::uint32_t channel = arg & 0xFFFF, item = arg >> 16;
      std::cout << "voice channel VC" << channel + 1 << " " << device::VcItemName(item);
      device::VcStateBlock block{};
      link_.GetVcState(static_cast<std::uint16_t>(channel), block);
      const device::VcState s = device::DecodeVcState(block);
      switch (item) {
        case device::vcMix:
          std::cout << " = volume " << int(s.volume) << ", pan L/R " << int(s.panLR) << ", pan F/B "
                    << int(s.panFB);
          break;
        case device::vcMute:
          std::cout << " = " << int(s.mute);
          break;
        case device::vcReverbSend:
          std::cout << " = " << int(s.reverb);
          break;
        case device::vcChorusSend:
          std::cout << " = " << int(s.chorus);
          break;
        case device::vcPitch:
          std::cout << " = " << Hex(s.pitch);
          break;
      }
      break;
    }
    default:
      std::cout << "not a kind of this card";
  }
  std::cout << std::endl;
}

int Ctl::Watch() {
  // Registers for every notification kind the link offers, all sent to kWatchWindow.
  link_.RegisterAllNotify(kWatchWindow);
  try {
    OpenCodec();
  } catch (const std::runtime_error&) {
    codec_.reset();  // a card without a codec still has its notifications
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::cout << "watching the card; Ctrl-C ends" << std::endl;
  // Each turn waits with a bound of 200, pumps what arrived so posted messages land in inbox_,
  // then prints them in arrival order. The bounded wait lets g_stop and a lost connection be
  // noticed even when nothing arrives.
  while (!g_stop && client_.Connected()) {
    client_.WaitIncoming(200);
    client_.PumpIncoming();
    // A signal stops printing partway through the queue; the messages left are not printed.
    while (!inbox_.messages.empty() && !g_stop) {
      win::TMessage m = inbox_.messages.front();
      inbox_.messages.pop_front();
      PrintNotification(m);
    }
  }
  // A lost service gives status 1; Ctrl-C or SIGTERM end with 0.
  if (!client_.Connected()) {
    std::cerr << "vrxctl: the card service went away\n";
    return 1;
  }
  return 0;
}

// One line for a mistake in the words, and where to read more.
int UsageFailure(const std::string& why) {
  std::cerr << "vrxctl: " << why << " (see vrxctl --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // --socket is taken only as the very first word. Its path goes into VRX_SOCKET, replacing any
  // value already set, and both words are removed before the command is read. A path starting with
  // - is refused, so `vrxctl --socket --help` does not take --help as the path.
  if (!args.empty() && args[0] == "--socket") {
    if (args.size() < 2 || args[1].empty() || args[1].starts_with("-")) {
      return UsageFailure("--socket needs the path of the card service's socket");
    }
    ::setenv("VRX_SOCKET", std::string(args[1]).c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return UsageFailure("no command");
  // Help, osc-info, web and --version are answered before any connection is made, so they work
  // without vrxcardd running.
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return 0;
  }
  if (args[0] == "osc-info") {
    if (args.size() != 1) return UsageFailure("osc-info takes nothing");
    std::cout << drv::DescribeOscAddresses();
    return 0;
  }
  if (args[0] == "web") return vrxctl::RunWeb({args.begin() + 1, args.end()});
  if (args[0] == "--version") {
    std::cout << "vrxctl " << FADERON_VERSION << '\n';
    return 0;
  }
  ::setenv("VRX_DRIVER", "service", 1);  // never a card of our own
  // A null client means the service could not be reached, and ServiceRefusal gives the reason.
  drv::ServiceClient* client = drv::SharedServiceClient();
  if (client == nullptr) {
    std::cerr << "vrxctl: " << drv::ServiceRefusal() << " (is vrxcardd running?)\n";
    return 1;
  }
  try {
    // Ctl is made inside the try, so a refusal from its constructor is reported like any other
    // failure.
    Ctl ctl(*client);
    int status = ctl.Run(args);
    // Calls to a vanished service answer nothing; do not print that as the card's.
    if (!client->Connected()) throw std::runtime_error("the card service went away");
    return status;
  } catch (const UsageError& e) {
    return UsageFailure(e.what());
  } catch (const std::exception& e) {
    std::cerr << "vrxctl: " << e.what() << '\n';
    return 1;
  }
}
