#include "service/WebHub.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cardmodel/MixFields.h"
#include "cardmodel/ParamNames.h"
#include "cardmodel/SoundLaws.h"

namespace vrxcardd {

namespace {

using json = nlohmann::json;

constexpr std::uint32_t kKnobMax = 127;
constexpr std::uint32_t kPrograms = 8;

// A gain as dB with one decimal; null for silence.
json Db(float gain) {
  if (!(gain > 0.0f)) return nullptr;
  return std::round(20.0 * std::log10(double(gain)) * 10.0) / 10.0;
}

json Rounded(double value, double step) {
  return std::round(value / step) * step;
}

// A law: the value shown for each setting from 0 to `highest`.
template <typename F>
json Law(const char* unit, std::uint32_t highest, F shown) {
  json values = json::array();
  for (std::uint32_t v = 0; v <= highest; ++v) values.push_back(shown(v));
  return {{"unit", unit}, {"values", values}};
}

json Laws() {
  json laws;
  for (std::uint32_t max : {127u, 128u}) {
    const std::string n = std::to_string(max);
    laws["fader" + n] = Law("dB", max, [max](auto v) { return Db(card::FaderGain(v, max)); });
    laws["send" + n] = Law("dB", max, [max](auto v) { return Db(card::SendGain(v, max)); });
  }
  // An output's level as shown (lowest..highest) from 0.
  for (int out = 0; out < 2; ++out) {
    const int floor = out == 0 ? card::kOut1Floor : card::kOut2Floor;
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
  laws["echoDelay"] =
      Law("ms", kKnobMax, [](auto v) { return Rounded(card::EchoOf(v, 0).delayMs, 0.1); });
  laws["echoFeedback"] =
      Law("", kKnobMax, [](auto v) { return Rounded(card::EchoOf(0, v).feedback, 0.001); });
  laws["spaceDelay"] =
      Law("ms", kKnobMax, [](auto v) { return Rounded(card::SpaceOf(v, 0).delayMs, 0.1); });
  laws["pitch"] = Law("×", drv::kPitchPositions - 1, [](auto v) {
    return Rounded(card::PitchRatio(drv::PitchOfPosition(int(v))), 0.001);
  });
  // The effects' knobs depend on their program: one law per program.
  for (std::uint32_t p = 0; p < kPrograms; ++p) {
    const std::string n = std::to_string(p);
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
  return laws;
}

// The parameters the page moves beside the fields: their range and law
// ("" where the value is its own text).
struct PageParam {
  std::string_view name;
  std::uint32_t highest;
  std::string_view law;
};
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
  if (field == "volume") return "fader" + std::to_string(ref.highest);
  if (field == "reverb" || field == "chorus" || field == "echo") {
    return "send" + std::to_string(ref.highest);
  }
  if (group == "out" && field == "level") return "out" + member;
  if (field == "pitch") return "pitch";
  return "";
}

json ValuesJson(const CardAddresses::Values& values) {
  json out = json::object();
  for (const auto& [address, value] : values) out[address] = value;
  return out;
}

// The request's value as OSC arguments: a number or a list of numbers; an
// integral number is an int, another a float (a field's 0..1).
std::optional<std::vector<osc::Arg>> ArgsOf(const json& value) {
  std::vector<osc::Arg> args;
  auto add = [&args](const json& v) {
    if (v.is_number_integer()) {
      const auto n = v.get<std::int64_t>();
      if (n < INT32_MIN || n > INT32_MAX) return false;
      args.emplace_back(std::int32_t(n));
    } else if (v.is_number_float()) {
      args.emplace_back(v.get<float>());
    } else {
      return false;
    }
    return true;
  };
  if (value.is_array()) {
    if (value.size() > 8) return std::nullopt;
    for (const json& v : value) {
      if (!add(v)) return std::nullopt;
    }
  } else if (!add(value)) {
    return std::nullopt;
  }
  return args;
}

}  // namespace

WebHub::WebHub(card::SimCard& card, card::CardCaps caps, Send send, card::MeterSource meters)
    : card_(card),
      caps_(caps),
      addresses_(card, caps),
      send_(std::move(send)),
      meters_(std::move(meters)) {
  listening_ = card_.AddChangeListener([this] { changed_ = true; });
}

bool WebHub::AnyListener(bool Client::*what) const {
  return std::any_of(clients_.begin(), clients_.end(),
                     [what](const auto& c) { return c.second.*what; });
}

void WebHub::Open(ClientId client) {
  clients_[client] = {};
}

void WebHub::Close(ClientId client) {
  clients_.erase(client);
}

std::string WebHub::Description() const {
  json fields = json::object();
  drv::ForEachField(card_.VcCount(), [&](std::string_view group, const std::string& member,
                                         std::string_view field, const drv::FieldRef& ref) {
    fields[drv::FieldAddress(group, member, field)] = {
        {"lowest", ref.lowest},
        {"highest", ref.highest},
        {"law", FieldLaw(group, member, field, ref)}};
  });
  for (const PageParam& p : kPageParams) {
    fields[std::string(drv::kOscParamPrefix) + std::string(p.name)] = {
        {"lowest", 0}, {"highest", p.highest}, {"law", p.law}};
  }
  const json description = {
      {"op", "card"},
      {"vcCount", card_.VcCount()},
      {"echo", true},
      {"codec", card_.Codec() != nullptr},
      {"fields", fields},
      {"programs",
       {{"reverb",
         {"Room 1", "Room 2", "Room 3", "Hall 1", "Hall 2", "Plate", "Delay", "Pan Delay"}},
        {"chorus",
         {"Chorus 1", "Chorus 2", "Chorus 3", "Chorus 4", "Feedback", "Flanger", "Short Delay",
          "Feedb. Delay"}}}},
      {"laws", Laws()}};
  return description.dump();
}

std::optional<std::string> WebHub::Receive(ClientId client, std::string_view text) {
  auto found = clients_.find(client);
  if (found == clients_.end()) return "not open";
  if (text.size() > kMaxMessage) return "a message is at most 4096 bytes";
  const json request = json::parse(text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return "a message is one JSON object";
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return "a message names its \"op\"";
  const std::string& name = op->get_ref<const std::string&>();
  if (name == "subscribe") {
    if (!found->second.changes) {
      // The page starts from the card as it is now and hears what changes.
      const CardAddresses::Values now = addresses_.Snapshot();
      if (!AnyListener(&Client::changes)) told_ = now;
      found->second.changes = true;
      send_(client, Description());
      send_(client, json{{"op", "values"}, {"values", ValuesJson(now)}}.dump());
    }
    return std::nullopt;
  }
  if (name == "meters") {
    const auto on = request.find("on");
    if (on == request.end() || !on->is_boolean()) return "\"meters\" takes \"on\": true or false";
    found->second.meters = on->get<bool>();
    return std::nullopt;
  }
  if (name != "get" && name != "set") return "no op \"" + name.substr(0, 40) + "\"";
  const auto address = request.find("address");
  if (address == request.end() || !address->is_string()) return "\"" + name + "\" needs an address";
  osc::Message message{address->get<std::string>(), {}};
  if (name == "set") {
    const auto value = request.find("value");
    auto args = value == request.end() ? std::nullopt : ArgsOf(*value);
    if (!args || args->empty()) return "\"set\" needs a value: a number or a list of numbers";
    message.args = std::move(*args);
  }
  const std::string refusal = addresses_.Serve(message, [this, client](const osc::Message& reply) {
    std::vector<std::int32_t> ints;
    for (const osc::Arg& arg : reply.args) {
      if (const auto* i = std::get_if<std::int32_t>(&arg)) ints.push_back(*i);
    }
    send_(client, json{{"op", "value"}, {"address", reply.path}, {"value", ints}}.dump());
  });
  if (!refusal.empty()) {
    send_(client, json{{"op", "error"}, {"address", message.path}, {"reason", refusal}}.dump(
                      -1, ' ', false, json::error_handler_t::replace));
  }
  return std::nullopt;
}

std::optional<WebHub::Clock::time_point> WebHub::Tick() {
  const Clock::time_point now = Clock::now();
  const auto changes = TellChanges(now);
  const auto meters = TellMeters(now);
  if (changes && meters) return std::min(*changes, *meters);
  return changes ? changes : meters;
}

std::optional<WebHub::Clock::time_point> WebHub::TellChanges(Clock::time_point now) {
  if (!changed_) return std::nullopt;
  if (now < nextTelling_) return nextTelling_;
  changed_ = false;
  if (!AnyListener(&Client::changes)) return std::nullopt;
  CardAddresses::Values values = addresses_.Snapshot();
  CardAddresses::Values news;
  for (const auto& [address, value] : values) {
    auto before = told_.find(address);
    if (before == told_.end() || before->second != value) news[address] = value;
  }
  told_ = std::move(values);
  nextTelling_ = now + kCoalesce;
  if (news.empty()) return std::nullopt;
  const std::string message = json{{"op", "values"}, {"values", ValuesJson(news)}}.dump();
  for (const auto& [id, client] : clients_) {
    if (client.changes) send_(id, message);
  }
  return std::nullopt;
}

std::optional<WebHub::Clock::time_point> WebHub::TellMeters(Clock::time_point now) {
  if (!AnyListener(&Client::meters) || !meters_) return std::nullopt;
  if (now < nextMeters_) return nextMeters_;
  nextMeters_ = now + kMeterPeriod;
  const std::optional<card::MeterReading> reading = meters_();
  if (!reading || reading->window == 0 || reading->window == meterWindowTold_) return nextMeters_;
  meterWindowTold_ = reading->window;
  json points = json::object();
  for (const drv::MeterLevels& point : card::MeterReport(card_, *reading).points) {
    points[std::string(drv::kMeterPointNames[point.point])] = {
        Rounded(point.peakDb[0], 0.1), Rounded(point.peakDb[1], 0.1), Rounded(point.rmsDb[0], 0.1),
        Rounded(point.rmsDb[1], 0.1)};
  }
  const std::string message = json{{"op", "meters"}, {"points", points}}.dump();
  for (const auto& [id, client] : clients_) {
    if (client.meters) send_(id, message);
  }
  return nextMeters_;
}

}  // namespace vrxcardd
