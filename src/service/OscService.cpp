#include "service/OscService.h"

#include <algorithm>
#include <array>

#include "card/CardFields.h"
#include "cardmodel/ParamNames.h"

namespace vrxcardd {

namespace {

constexpr int kMaxDatagramsPerRound = 64;
using drv::kOscCodecPrefix;
using drv::kOscParamPrefix;
using drv::kOscRoot;

// "/vrx/GROUP/MEMBER/FIELD" as its three names; nullopt for another shape.
std::optional<std::array<std::string_view, 3>> FieldPath(std::string_view path) {
  if (!path.starts_with(kOscRoot)) return std::nullopt;
  path.remove_prefix(kOscRoot.size());
  std::array<std::string_view, 3> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t slash = path.find('/');
    if ((slash == std::string_view::npos) != (i == names.size() - 1)) return std::nullopt;
    names[i] = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return names;
}

// The one int argument of a write; nullptr when the message has another shape.
const std::int32_t* OneInt(const osc::Message& message) {
  return message.args.size() == 1 ? std::get_if<std::int32_t>(&message.args[0]) : nullptr;
}

std::optional<std::uint32_t> ParamByName(std::string_view name) {
  for (std::uint32_t i = 0; i < drv::kParamNames.size(); ++i) {
    if (!name.empty() && drv::kParamNames[i] == name) return i;
  }
  return std::nullopt;
}

// A codec control's values as OSC ints (they are at most 65535).
std::vector<std::int32_t> IntsOf(const card::CodecControl& control) {
  return {control.values.begin(), control.values.end()};
}

std::vector<osc::Arg> ArgsOf(const std::vector<std::int32_t>& ints) {
  return {ints.begin(), ints.end()};
}

}  // namespace

OscService::OscService(card::SimCard& card, card::CardCaps caps,
                       std::unique_ptr<osc::OscSocket> socket, card::MeterSource meters)
    : OscService(card, caps, Sender{}, std::move(meters)) {
  socket_ = std::move(socket);
  send_ = [socket = socket_.get()](const osc::Peer& to, const osc::Message& message) {
    socket->Send(to, message);
  };
}

OscService::OscService(card::SimCard& card, card::CardCaps caps, Sender send,
                       card::MeterSource meters)
    : card_(card), caps_(caps), meters_(std::move(meters)), send_(std::move(send)) {
  listening_ = card_.AddChangeListener([this] { changed_ = true; });
}

void OscService::Serve() {
  for (int i = 0; i < kMaxDatagramsPerRound; ++i) {
    auto datagram = socket_->Receive();
    if (!datagram) return;
    Answer(*datagram);
  }
}

void OscService::Answer(const osc::Datagram& datagram) {
  const std::string refusal = datagram.message ? Handle(*datagram.message, datagram.from)
                                               : "not an OSC message of int, float or "
                                                 "string arguments";
  if (!refusal.empty()) send_(datagram.from, {"/vrx/error", {refusal}});
}

std::string OscService::Handle(const osc::Message& message, const osc::Peer& from) {
  const std::string_view path = message.path;
  if (path == "/vrx/subscribe") {
    // What a new subscriber hears of is what changes from now on.
    return Subscribe(subscribers_, message, from, [this] { told_ = Snapshot(); });
  }
  if (path == "/vrx/meters") return Subscribe(meterSubscribers_, message, from);
  if (path.starts_with(kOscParamPrefix)) {
    return Param(path.substr(kOscParamPrefix.size()), message, from);
  }
  if (path.starts_with(kOscCodecPrefix)) {
    return Codec(path.substr(kOscCodecPrefix.size()), message, from);
  }
  if (auto names = FieldPath(path)) {
    auto [group, member, field] = *names;
    if (auto ref = drv::FindField(group, member, field, card_.VcCount())) {
      return Field(*ref, message, from);
    }
  }
  return "no address " + message.path;
}

std::string OscService::Param(std::string_view name, const osc::Message& message,
                              const osc::Peer& from) {
  const std::optional<std::uint32_t> param = ParamByName(name);
  if (!param) return "no address " + message.path;
  if (message.args.empty()) {
    send_(from, {message.path, {std::int32_t(card_.Param(*param).value_or(0))}});
    return {};
  }
  const std::int32_t* value = OneInt(message);
  if (value == nullptr) return message.path + " takes one int or nothing";
  const auto wanted = std::uint32_t(*value);
  if (*value < 0 || card::AcceptParam(*param, wanted, caps_) != wanted) {
    return message.path + ": the card does not take " + std::to_string(*value);
  }
  card_.WriteParam(*param, wanted);
  return {};
}

std::string OscService::Field(const drv::FieldRef& field, const osc::Message& message,
                              const osc::Peer& from) {
  if (message.args.empty()) {
    send_(from, {message.path, {std::int32_t(card::ReadField(card_, field))}});
    return {};
  }
  const std::int32_t* value = OneInt(message);
  if (value == nullptr) return message.path + " takes one int or nothing";
  if (*value < field.lowest || *value > field.highest) {
    return message.path + " is from " + std::to_string(field.lowest) + " to " +
           std::to_string(field.highest) + ", not " + std::to_string(*value);
  }
  card::WriteField(card_, field, *value);
  return {};
}

const card::CodecControl* OscService::CodecItem(std::string_view addressName) const {
  const card::CodecMixer* codec = card_.Codec();
  if (codec == nullptr) return nullptr;
  for (const char* name : drv::kCodecItemNames) {
    if (drv::CodecAddress(name).substr(kOscCodecPrefix.size()) == addressName) {
      return codec->FindControl(name);
    }
  }
  return nullptr;
}

std::string OscService::Codec(std::string_view name, const osc::Message& message,
                              const osc::Peer& from) {
  const card::CodecControl* control = CodecItem(name);
  if (control == nullptr) return "no address " + message.path;
  const std::size_t count = control->values.size();
  if (message.args.empty()) {
    send_(from, {message.path, ArgsOf(IntsOf(*control))});
    return {};
  }
  const std::string shape = message.path + " takes " + std::to_string(count) + " ints or nothing";
  if (message.args.size() != count) return shape;
  const long highest = long(control->record.Bounds.dwMaximum);
  std::vector<mix::DWORD> values;
  for (const osc::Arg& arg : message.args) {
    const std::int32_t* value = std::get_if<std::int32_t>(&arg);
    if (value == nullptr) return shape;
    if (*value < 0 || *value > highest) {
      return message.path + " takes values from 0 to " + std::to_string(highest) + ", not " +
             std::to_string(*value);
    }
    values.push_back(mix::DWORD(*value));
  }
  // The card's own store: it reports the change to every opener of the codec.
  if (!card_.Codec()->StoreValues(control->record.dwControlID, values)) {
    return message.path + ": the card does not take these values (a selector needs one set)";
  }
  return {};
}

namespace {

std::optional<osc::Peer> ListenerOf(const osc::Message& message, const osc::Peer& from) {
  if (message.args.empty()) return from;
  const auto* port = std::get_if<std::int32_t>(&message.args.front());
  if (message.args.size() != 1 || port == nullptr || *port < 1 || *port > 65535) {
    return std::nullopt;
  }
  return from.WithPort(static_cast<std::uint16_t>(*port));
}

}  // namespace

std::string OscService::Subscribe(std::vector<Subscriber>& list, const osc::Message& message,
                                  const osc::Peer& from, const std::function<void()>& onFirst) {
  // A sender that cannot listen where it sends from (oscsend beside oscdump)
  // names a port of its host to hear on.
  const std::optional<osc::Peer> listener = ListenerOf(message, from);
  if (!listener) return message.path + " takes nothing or a port to send to (1 to 65535)";
  const Clock::time_point now = Clock::now();
  std::erase_if(list, [now](const Subscriber& s) { return s.until <= now; });
  auto known = std::find_if(list.begin(), list.end(),
                            [&listener](const Subscriber& s) { return s.peer == *listener; });
  if (known != list.end()) {
    known->until = now + kSubscriptionLife;
    return {};
  }
  if (list.size() >= kMaxSubscribers) {
    return "at most " + std::to_string(kMaxSubscribers) + " subscribers";
  }
  if (list.empty() && onFirst) onFirst();
  list.push_back({*listener, now + kSubscriptionLife});
  return {};
}

OscService::Values OscService::Snapshot() const {
  Values values;
  for (std::uint32_t param = 0; param < drv::kParamNames.size(); ++param) {
    if (drv::kParamNames[param].empty()) continue;
    values[std::string(kOscParamPrefix) + std::string(drv::kParamNames[param])] = {
        std::int32_t(card_.Param(param).value_or(0))};
  }
  drv::ForEachField(card_.VcCount(), [&](std::string_view group, const std::string& member,
                                         std::string_view field, const drv::FieldRef& ref) {
    values[drv::FieldAddress(group, member, field)] = {std::int32_t(card::ReadField(card_, ref))};
  });
  for (const char* name : drv::kCodecItemNames) {
    const std::string address = drv::CodecAddress(name);
    if (const card::CodecControl* control = CodecItem(address.substr(kOscCodecPrefix.size()))) {
      values[address] = IntsOf(*control);
    }
  }
  return values;
}

std::optional<OscService::Clock::time_point> OscService::Tick() {
  const Clock::time_point now = Clock::now();
  const auto changes = TellChanges(now);
  const auto meters = TellMeters(now);
  if (changes && meters) return std::min(*changes, *meters);
  return changes ? changes : meters;
}

std::optional<OscService::Clock::time_point> OscService::TellChanges(Clock::time_point now) {
  if (!changed_) return std::nullopt;
  if (now < nextTelling_) return nextTelling_;
  changed_ = false;
  std::erase_if(subscribers_, [now](const Subscriber& s) { return s.until <= now; });
  if (subscribers_.empty()) return std::nullopt;
  Values values = Snapshot();
  for (const auto& [address, value] : values) {
    auto before = told_.find(address);
    if (before != told_.end() && before->second == value) continue;
    const osc::Message told{address, ArgsOf(value)};
    for (const Subscriber& s : subscribers_) send_(s.peer, told);
  }
  told_ = std::move(values);
  nextTelling_ = now + kCoalesce;
  return std::nullopt;
}

// Each point as "/vrx/meters/POINT" with its peak left and right, then its
// RMS left and right, in dBFS; nothing while the card is silent. Called
// again every kMeterPeriod while someone listens, to see whether it sounds.
std::optional<OscService::Clock::time_point> OscService::TellMeters(Clock::time_point now) {
  std::erase_if(meterSubscribers_, [now](const Subscriber& s) { return s.until <= now; });
  if (meterSubscribers_.empty() || !meters_) return std::nullopt;
  if (now < nextMeters_) return nextMeters_;
  nextMeters_ = now + kMeterPeriod;
  const std::optional<card::MeterReading> reading = meters_();
  if (!reading || reading->window == 0 || reading->window == meterWindowTold_) return nextMeters_;
  meterWindowTold_ = reading->window;
  for (const drv::MeterLevels& point : card::MeterReport(card_, *reading).points) {
    const osc::Message told{std::string(kOscRoot) + "meters/" + drv::kMeterPointNames[point.point],
                            {point.peakDb[0], point.peakDb[1], point.rmsDb[0], point.rmsDb[1]}};
    for (const Subscriber& s : meterSubscribers_) send_(s.peer, told);
  }
  return nextMeters_;
}

}  // namespace vrxcardd
