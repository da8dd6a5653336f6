/*
 * Turns the browsers' JSON messages into the same requests the OSC side serves, and sends the
 * answers back as JSON. Receive reads one object per message. It handles "subscribe" and "meters"
 * itself by setting flags on the client in clients_, and it turns "get" and "set" into an
 * osc::Message that CardAddresses serves; the reply or refusal goes back through send_.
 * Description builds the field table and the value laws from the card's own gain and effect
 * functions. Tick drives ChangeNews and MeterNews, sends their output only to clients whose flag
 * is set, and returns the earlier of the two wake times.
 */
#include "service/WebHub.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>

#include "cardmodel/MixFields.h"
#include "cardmodel/ParamNames.h"
#include "cardmodel/SoundLaws.h"
#include "service/Json.h"

namespace vrxcardd {

namespace {

// The top setting of a 0..127 knob, so each knob law holds 128 values.
constexpr std::uint32_t kKnobMax = 127;
// One law of each per-program kind is made for each reverb program name.
constexpr std::uint32_t kPrograms = drv::kReverbProgramNames.size();

// A gain as dB with one decimal; NaN (written null) for silence.
double Db(float gain) {
  // The negated test catches zero, negative gains and NaN in one step, since any comparison with
  // NaN is false.
  if (!(gain > 0.0f)) return NAN;
  // Example: gain 0.5 gives 20·log10(0.5) = -6.0206, times 10 is -60.206, which rounds to -60, so
  // the result is -6.0.
  return std::round(20.0 * std::log10(double(gain)) * 10.0) / 10.0;
}

// Nearest multiple of `step`: Rounded(12.34, 0.1) is round(123.4)·0.1, which is about 12.3.
double Rounded(double value, double step) {
  return std::round(value / step) * step;
}

// A law: the value shown for each setting from 0 to `highest`.
template <typename F>
std::function<void(JsonWriter&)> Law(const char* unit, std::uint32_t highest, F shown) {
  // Captures by copy, so the law can run after WriteLaws has filled the map. It writes
  // {"unit":…,"values":[…]} with highest+1 entries, one for each setting from 0 up to highest.
  return [=](JsonWriter& w) {
    w.Object().Key("unit").String(unit).Key("values").Array();
    for (std::uint32_t v = 0; v <= highest; ++v) w.Number(double(shown(v)));
    w.End().End();
  };
}

void WriteLaws(JsonWriter& w) {
  // A std::map, so the laws come out sorted by name.
  std::map<std::string, std::function<void(JsonWriter&)>> laws;
  // Faders and sends may top out at 127 or 128, so both variants are made. The names "fader127",
  // "send128" and so on are the ones FieldLaw builds from a field's highest.
  for (std::uint32_t max : {127u, 128u}) {
    const std::string n = std::to_string(max);
    laws["fader" + n] = Law("dB", max, [max](auto v) { return Db(card::FaderGain(v, max)); });
    laws["send" + n] = Law("dB", max, [max](auto v) { return Db(card::SendGain(v, max)); });
  }
  // An output's level as shown (lowest..highest) from 0.
  for (int out = 0; out < 2; ++out) {
    const int floor = out == 0 ? card::kOut1Floor : card::kOut2Floor;
    // The law indexes settings from 0. Each v is shifted by `lowest` before the gain is computed.
    // Example: with lowest 2 and highest 10, the law has 9 values, and v = 0 shows level 2.
    const long lowest = drv::kOutputs[out].lowest, highest = drv::kOutputs[out].highest;
    laws["out" + std::to_string(out + 1)] =
        Law("dB", std::uint32_t(highest - lowest), [floor, lowest](auto v) {
          return Db(card::OutputLevelGain(std::uint8_t(long(v) + lowest), floor));
        });
  }
  laws["level"] = Law("dB", kKnobMax, [](auto v) { return Db(card::KnobLevel(v)); });
  laws["eqGain"] = Law("dB", kKnobMax, [](auto v) { return card::EqGainDb(v); });
  laws["eqLow"] = Law("Hz", kKnobMax, [](auto v) { return card::EqLowHz(v); });
  laws["eqHigh"] = Law("Hz", kKnobMax, [](auto v) { return card::EqHighHz(v); });
  // Each effect law asks with the other knobs at 0, so it shows how one knob alone maps to its
  // value.
  laws["echoDelay"] =
      Law("ms", kKnobMax, [](auto v) { return Rounded(card::EchoOf(v, 0).delayMs, 0.1); });
  laws["echoFeedback"] =
      Law("", kKnobMax, [](auto v) { return Rounded(card::EchoOf(0, v).feedback, 0.001); });
  laws["spaceDelay"] =
      Law("ms", kKnobMax, [](auto v) { return Rounded(card::SpaceOf(v, 0).delayMs, 0.1); });
  // One value for each pitch position from 0 to kPitchPositions-1. Each position goes through
  // PitchOfPosition and then PitchRatio.
  laws["pitch"] = Law("×", drv::kPitchPositions - 1, [](auto v) {
    return Rounded(card::PitchRatio(drv::PitchOfPosition(int(v))), 0.001);
  });
  // The effects' knobs depend on their program: one law per program.
  for (std::uint32_t p = 0; p < kPrograms; ++p) {
    const std::string n = std::to_string(p);
    // The program's kind, read with its knobs at 0, picks the unit. For delay and ping-pong
    // programs the time knob is shown as a delay in ms; for the others it is shown as a T60 in
    // seconds.
    const bool delays = card::ReverbOf(p, 0, 0).kind == engine::ReverbKind::kDelay ||
                        card::ReverbOf(p, 0, 0).kind == engine::ReverbKind::kPingPong;
    laws["reverbTime" + n] = Law(delays ? "ms" : "s", kKnobMax, [p, delays](auto v) {
      const auto r = card::ReverbOf(p, v, 0);
      return delays ? Rounded(r.delayMs, 0.1) : Rounded(r.t60, 0.01);
    });
    laws["chorusDelay" + n] = Law("ms", kKnobMax, [p](auto v) {
      return Rounded(card::ChorusOf(p, v, 0, 0, 0).delayMs, 0.1);
    });
    laws["chorusDepth" + n] = Law("ms", kKnobMax, [p](auto v) {
      return Rounded(card::ChorusOf(p, 0, v, 0, 0).depthMs, 0.01);
    });
    laws["chorusRate" + n] = Law("Hz", kKnobMax, [p](auto v) {
      return Rounded(card::ChorusOf(p, 0, 0, v, 0).rateHz, 0.01);
    });
  }
  w.Object();
  // Key returns the writer, so each law writes its object as that key's value, in sorted name
  // order.
  for (const auto& [name, law] : laws) law(w.Key(name));
  w.End();
}

// The parameters the page moves beside the fields: their range and law
// ("" where the value is its own text).
struct PageParam {
  std::string_view name;
  std::uint32_t highest;
  std::string_view law;
};
// The highest is each parameter's top value. An empty law means the page shows the value itself.
constexpr PageParam kPageParams[] = {
    {"dpRecordSource", 1, ""},
    {"dpEq4GainLow", 127, "eqGain"},
    {"dpEq4GainLowMid", 127, "eqGain"},
    {"dpEq4GainHighMid", 127, "eqGain"},
    {"dpEq4GainHigh", 127, "eqGain"},
    {"dpEq4FreqLow", 127, "eqLow"},
    {"dpEq4FreqLowMid", 127, "eqLow"},
    {"dpEq4FreqHighMid", 127, "eqLow"},
    {"dpEq4FreqHigh", 127, "eqHigh"},
    {"dpEchoDelay", 127, "echoDelay"},
    {"dpEchoFeedback", 127, "echoFeedback"},
    {"dpSpaceDelay", 127, "spaceDelay"},
    {"dpSpaceFeedback", 127, ""},
    {"dpSpace24", 1, ""},
    {"dpReverbLevel", 127, "level"},
    {"dpReverbProgram", 7, ""},
    {"dpReverbTime", 127, "reverbTime"},
    {"dpReverbFeedback", 127, ""},
    {"dpChorusLevel", 127, "level"},
    {"dpChorusProgram", 7, ""},
    {"dpChorusDelay", 127, "chorusDelay"},
    {"dpChorusDepth", 127, "chorusDepth"},
    {"dpChorusRate", 127, "chorusRate"},
    {"dpChorusFeedback", 127, ""},
    {"dpConfig", 65535, ""},
};

// The law of a field by its place and range.
std::string FieldLaw(std::string_view group, const std::string& member, std::string_view field,
                     const drv::FieldRef& ref) {
  // Example: a volume field whose highest is 127 gets "fader127", which WriteLaws defines. The
  // send fields follow the same pattern with "send".
  if (field == "volume") return "fader" + std::to_string(ref.highest);
  if (field == "reverb" || field == "chorus" || field == "echo") {
    return "send" + std::to_string(ref.highest);
  }
  // The member text is appended as it is. Members "1" and "2" give the "out1" and "out2" laws that
  // WriteLaws makes.
  if (group == "out" && field == "level") return "out" + member;
  if (field == "pitch") return "pitch";
  return "";
}

// The "values" message: each address with its value as a list.
std::string ValuesMessage(const CardAddresses::Values& values) {
  JsonWriter w;
  // Shape: {"op":"values","values":{address:[ints]}}. Every value is a list, even when it holds
  // one number.
  w.Object().Key("op").String("values").Key("values").Object();
  for (const auto& [address, value] : values) {
    w.Key(address).Array();
    for (std::int32_t v : value) w.Int(v);
    w.End();
  }
  return w.End().End().Text();
}

// The request's value as OSC arguments: a number or a list of numbers; an
// integral number is an int, another a float (a field's 0..1).
std::optional<std::vector<osc::Arg>> ArgsOf(const JsonValue& value) {
  std::vector<osc::Arg> args;
  // Returns false to refuse one item. A single refusal makes the whole value nullopt.
  auto add = [&args](const JsonValue& v) {
    const std::string& text = v.text;
    if (v.kind == JsonValue::Kind::kInt) {
      std::int64_t n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (error == std::errc()) {
        // Out-of-range integers are refused rather than truncated. Example: 3000000000 fits in 64
        // bits but is above INT32_MAX.
        if (n < INT32_MIN || n > INT32_MAX) return false;
        args.emplace_back(std::int32_t(n));
        return true;
      }
      // Past 64 bits it is read as a float, which the field then refuses.
    } else if (v.kind != JsonValue::Kind::kFloat) {
      return false;
    }
    // Not strtof: the C locale's point, whatever the process's locale.
    float f = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), f).ec != std::errc()) return false;
    args.emplace_back(f);
    return true;
  };
  if (value.kind == JsonValue::Kind::kArray) {
    // An array may hold at most 8 items. An empty array gives empty args, which Receive then
    // refuses.
    if (value.items.size() > 8) return std::nullopt;
    for (const JsonValue& v : value.items) {
      if (!add(v)) return std::nullopt;
    }
  } else if (!add(value)) {
    return std::nullopt;
  }
  return args;
}

// One member of a request, if it is of the kind wanted.
const JsonValue* Member(const JsonObject& request, const char* name, JsonValue::Kind kind) {
  const auto found = request.find(name);
  // A member with the wrong kind counts as absent. For example, "op": 5 reads as no op.
  return found != request.end() && found->second.kind == kind ? &found->second : nullptr;
}

}  // namespace

WebHub::WebHub(card::SimCard& card, card::CardCaps caps, Send send, card::MeterSource meters)
    : card_(card),
      caps_(caps),
      addresses_(card, caps),
      send_(std::move(send)),
      changes_(card, addresses_),
      meters_(std::move(meters)) {}

bool WebHub::AnyListener(bool Client::*what) const {
  // The member pointer chooses the flag, so one function answers for both changes listeners and
  // meter listeners.
  return std::any_of(clients_.begin(), clients_.end(),
                     [what](const auto& c) { return c.second.*what; });
}

void WebHub::Open(ClientId client) {
  // Resets both flags, so an id that opens again starts out unsubscribed.
  clients_[client] = {};
}

void WebHub::Close(ClientId client) {
  // Once the last changes listener is gone, the next TellChanges tells ChangeNews that nobody
  // listens.
  clients_.erase(client);
}

std::string WebHub::Description() const {
  struct Field {
    long lowest, highest;
    std::string law;
  };
  // Keyed by address, so the fields are written in sorted order. The top-level keys are also
  // written alphabetically: codec, echo, fields, laws, op, programs, vcCount.
  std::map<std::string, Field> fields;
  // One entry for each field of each strip, for the card's VcCount strips.
  drv::ForEachField(card_.VcCount(), [&](std::string_view group, const std::string& member,
                                         std::string_view field, const drv::FieldRef& ref) {
    fields[drv::FieldAddress(group, member, field)] = {ref.lowest, ref.highest,
                                                       FieldLaw(group, member, field, ref)};
  });
  for (const PageParam& p : kPageParams) {
    fields[std::string(drv::kOscParamPrefix) + std::string(p.name)] = {0, p.highest,
                                                                       std::string(p.law)};
  }
  JsonWriter w;
  // "codec" is true only when the card has a codec. "echo" is always true.
  w.Object().Key("codec").Bool(card_.Codec() != nullptr).Key("echo").Bool(true);
  w.Key("fields").Object();
  for (const auto& [address, f] : fields) {
    w.Key(address).Object().Key("highest").Int(f.highest).Key("law").String(f.law);
    w.Key("lowest").Int(f.lowest).End();
  }
  w.End().Key("laws");
  WriteLaws(w);
  w.Key("op").String("card").Key("programs").Object();
  for (const auto& [effect, names] : {std::pair{"chorus", drv::kChorusProgramNames},
                                      std::pair{"reverb", drv::kReverbProgramNames}}) {
    w.Key(effect).Array();
    for (std::string_view name : names) w.String(name);
    w.End();
  }
  w.End().Key("vcCount").Int(card_.VcCount()).End();
  return w.Text();
}

std::optional<std::string> WebHub::Receive(ClientId client, std::string_view text) {
  using Kind = JsonValue::Kind;
  auto found = clients_.find(client);
  // A refusal here closes the browser, as it does for each string this function returns.
  if (found == clients_.end()) return "not open";
  // The size is checked before parsing, so an oversized text is never read.
  if (text.size() > kMaxMessage) return "a message is at most 4096 bytes";
  const std::optional<JsonObject> request = ReadJsonObject(text);
  if (!request) return "a message is one JSON object";
  const JsonValue* op = Member(*request, "op", Kind::kString);
  if (op == nullptr) return "a message names its \"op\"";
  const std::string& name = op->text;
  if (name == "subscribe") {
    // A second subscribe from the same client sends nothing.
    if (!found->second.changes) {
      // The page starts from the card as it is now and hears what changes.
      const CardAddresses::Values now = addresses_.Snapshot();
      if (!AnyListener(&Client::changes)) changes_.Start(now);
      found->second.changes = true;
      send_(client, Description());
      send_(client, ValuesMessage(now));
    }
    return std::nullopt;
  }
  if (name == "meters") {
    const JsonValue* on = Member(*request, "on", Kind::kBool);
    if (on == nullptr) return "\"meters\" takes \"on\": true or false";
    // Only the text "1" turns meters on. Any other bool text turns them off.
    found->second.meters = on->text == "1";
    return std::nullopt;
  }
  // The unknown op is cut to 40 characters in the reason.
  if (name != "get" && name != "set") return "no op \"" + name.substr(0, 40) + "\"";
  const JsonValue* address = Member(*request, "address", Kind::kString);
  if (address == nullptr) return "\"" + name + "\" needs an address";
  // A "get" sends this message with no arguments.
  osc::Message message{address->text, {}};
  if (name == "set") {
    const auto value = request->find("value");
    auto args = value == request->end() ? std::nullopt : ArgsOf(value->second);
    // A missing, unreadable or empty value is a closing reason, not an error message.
    if (!args || args->empty()) return "\"set\" needs a value: a number or a list of numbers";
    message.args = std::move(*args);
  }
  // Serve may reply any number of times. A nonempty refusal becomes an "error" message for this
  // client only, and the browser stays open.
  const std::string refusal = addresses_.Serve(message, [this, client](const osc::Message& reply) {
    JsonWriter w;
    w.Object().Key("address").String(reply.path).Key("op").String("value").Key("value").Array();
    for (const osc::Arg& arg : reply.args) {
      // Only int32 arguments of the reply are written into the value list.
      if (const auto* i = std::get_if<std::int32_t>(&arg)) w.Int(*i);
    }
    send_(client, w.End().End().Text());
  });
  if (!refusal.empty()) {
    JsonWriter w;
    w.Object().Key("address").String(message.path).Key("op").String("error");
    send_(client, w.Key("reason").String(refusal).End().Text());
  }
  return std::nullopt;
}

std::optional<WebHub::Clock::time_point> WebHub::Tick() {
  const Clock::time_point now = Clock::now();
  // Both run on every call, so neither starves the other.
  const auto changes = TellChanges(now);
  const auto meters = TellMeters(now);
  if (changes && meters) return std::min(*changes, *meters);
  // Nullopt only when neither one wants a time.
  return changes ? changes : meters;
}

std::optional<WebHub::Clock::time_point> WebHub::TellChanges(Clock::time_point now) {
  // The message is built once per batch of changes and sent to each subscribed client.
  return changes_.Tick(now, AnyListener(&Client::changes), [this](const auto& changed) {
    const std::string message = ValuesMessage(changed);
    for (const auto& [id, client] : clients_) {
      if (client.changes) send_(id, message);
    }
  });
}

std::optional<WebHub::Clock::time_point> WebHub::TellMeters(Clock::time_point now) {
  // With no meter listener, or nothing being measured, no wake time is asked for.
  if (!AnyListener(&Client::meters) || !meters_.Measured()) return std::nullopt;
  Clock::time_point next;
  // Take sets `next` even when no window is ready yet, so the caller still gets a time.
  const std::optional<card::MeterReading> reading = meters_.Take(now, next);
  if (!reading) return next;
  JsonWriter w;
  w.Object().Key("op").String("meters").Key("points").Object();
  // Sorted by point name so the keys come out in a steady order. The pointers point into `report`,
  // which lives until the message is written.
  std::map<std::string_view, const drv::MeterLevels*> points;
  const drv::MeterReport report = card::MeterReport(card_, *reading);
  for (const drv::MeterLevels& point : report.points) {
    points[drv::kMeterPointNames[point.point]] = &point;
  }
  for (const auto& [name, point] : points) {
    w.Key(name).Array();
    // Four numbers per point: peak of channels 0 and 1, then RMS of 0 and 1, each rounded to 0.1
    // dB.
    for (double db : {point->peakDb[0], point->peakDb[1], point->rmsDb[0], point->rmsDb[1]}) {
      w.Number(Rounded(db, 0.1));
    }
    w.End();
  }
  const std::string& message = w.End().End().Text();
  for (const auto& [id, client] : clients_) {
    if (client.meters) send_(id, message);
  }
  return next;
}

}  // namespace vrxcardd
