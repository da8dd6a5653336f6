#include "card/SimCard.h"

#include <algorithm>
#include <sstream>

#include "platform/driver/FreeId.h"

namespace card {

namespace {

constexpr std::uint32_t kInstanceBase = 0x56520000;  // "VR"
constexpr const char* kStateHeader = "vrxcard-state 1";

bool KnownKind(std::uint32_t kind) {
  return kind == kNotifyParameter || kind == kNotifyClock || kind == kNotifyClip ||
         kind == kNotifyVoiceChannel || kind == kNotifyReserved;
}

void PutWord(std::array<std::uint8_t, kRecordSize>& record, std::size_t offset,
             std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

SimCard::SimCard(CardOptions options) : options_(options) {
  options_.voices = std::min(options_.voices, kMaxVoices);
  caps_ = {options_.digitalIn, options_.midiRouting};
  for (std::uint32_t p = 0; p < kParamCount; ++p) params_[p] = PowerOnValue(p, caps_);
  std::array<std::uint32_t, kVcItemCount> rest{};
  for (std::uint32_t i = 0; i < kVcItemCount; ++i) rest[i] = PowerOnVcItem(i);
  voices_.assign(options_.voices, rest);
  codec_.SetPost([this](int session, win::HWND window, win::UINT msg, win::WPARAM wparam,
                        win::LPARAM lparam) { PostTo(session, window, msg, wparam, lparam); });
}

int SimCard::AddSession(Poster poster) {
  int session = drv::NextFreeId(nextSession_, 1, [this](int s) { return sessions_.contains(s); });
  sessions_[session] = std::move(poster);
  return session;
}

void SimCard::RemoveSession(int session) {
  std::erase_if(registrations_, [session](const auto& r) { return r.second.session == session; });
  std::erase_if(instances_, [session](const auto& i) { return i.second == session; });
  codec_.CloseSession(session);
  sessions_.erase(session);
}

std::uint32_t SimCard::OpenInstance(int session) {
  auto held = std::count_if(instances_.begin(), instances_.end(),
                            [session](const auto& i) { return i.second == session; });
  if (static_cast<std::size_t>(held) >= kMaxInstancesPerSession) return 0;
  // Instance values wrap around in their low word; skip the ones in use.
  std::uint32_t instance = 0;
  do {
    instance = kInstanceBase | (nextInstance_++ & 0xFFFF);
  } while ((instance & 0xFFFF) == 0 || instances_.contains(instance));
  instances_[instance] = session;
  return instance;
}

void SimCard::CloseInstance(int session, std::uint32_t instance) {
  if (!OwnsInstance(session, instance)) return;
  std::erase_if(registrations_,
                [instance](const auto& r) { return r.second.instance == instance; });
  instances_.erase(instance);
}

bool SimCard::OwnsInstance(int session, std::uint32_t instance) const {
  auto it = instances_.find(instance);
  return it != instances_.end() && it->second == session;
}

std::uint32_t SimCard::Register(int session, std::uint32_t instance, win::HWND window,
                                std::uint32_t kind) {
  if (!OwnsInstance(session, instance) || !KnownKind(kind)) return 0;
  auto held = std::count_if(registrations_.begin(), registrations_.end(),
                            [session](const auto& r) { return r.second.session == session; });
  if (static_cast<std::size_t>(held) >= kMaxRegistrationsPerSession) return 0;
  std::uint32_t value = drv::NextFreeId(nextRegistration_, kFirstRegistration,
                                       [this](std::uint32_t r) { return registrations_.contains(r); });
  registrations_[value] = {session, instance, window, kind};
  return value;
}

bool SimCard::Cancel(int session, std::uint32_t instance, std::uint32_t registration) {
  auto it = registrations_.find(registration);
  if (it == registrations_.end() || it->second.session != session ||
      it->second.instance != instance) {
    return false;
  }
  registrations_.erase(it);
  return true;
}

void SimCard::PostTo(int session, win::HWND window, win::UINT msg, win::WPARAM wparam,
                     win::LPARAM lparam) {
  auto it = sessions_.find(session);
  if (it != sessions_.end() && it->second) it->second(window, msg, wparam, lparam);
}

void SimCard::Notify(std::uint32_t kind, win::LPARAM argument) {
  // Posting only queues a message; it never calls back into the card.
  for (const auto& [value, r] : registrations_) {
    if (r.kind == kind) PostTo(r.session, r.window, win::WM_VRX_NOTIFY, kind, argument);
  }
}

void SimCard::Changed() {
  if (changed_) changed_();
}

void SimCard::SetChangeListener(std::function<void()> listener) {
  changed_ = listener;
  codec_.SetChangeListener(std::move(listener));
}

std::uint32_t SimCard::ExtSyncValue() const {
  return onExternal_ ? std::uint32_t{options_.extClockHz} << 16 | 1 : 0;
}

std::optional<std::uint32_t> SimCard::Param(std::uint32_t param) const {
  if (param >= kParamCount) return std::nullopt;
  if (param == kExtSync) return ExtSyncValue();
  return params_[param];
}

bool SimCard::WriteParam(std::uint32_t param, std::uint32_t value) {
  if (param >= kParamCount) return false;
  if (param == kExtSync) {
    // 0 asks for the external clock; the card follows only when one is there.
    if (value == 0 && options_.extClockHz != 0 && !onExternal_) {
      onExternal_ = true;
      Changed();
    }
  } else if (auto accepted = AcceptParam(param, value, caps_)) {
    params_[param] = *accepted;
    if (param == kSampleRate) onExternal_ = false;  // back to the internal clock
    Changed();
  }
  Notify(kNotifyParameter, static_cast<win::LPARAM>(param));
  return true;
}

std::optional<std::array<std::uint8_t, kVcStateSize>> SimCard::VcState(
    std::uint32_t channel) const {
  if (channel >= voices_.size()) return std::nullopt;
  std::array<std::uint8_t, kVcStateSize> block{};
  FillVcState(voices_[channel], block);
  return block;
}

std::optional<std::uint32_t> SimCard::VcItem(std::uint32_t channel, std::uint32_t item) const {
  if (channel >= voices_.size() || item >= kVcItemCount) return std::nullopt;
  return voices_[channel][item];
}

bool SimCard::WriteVc(std::uint32_t channel, std::uint32_t item, std::uint32_t value) {
  if (channel >= voices_.size() || item >= kVcItemCount) return false;
  if (auto accepted = AcceptVcItem(item, value)) {
    voices_[channel][item] = *accepted;
    Changed();
  }
  Notify(kNotifyVoiceChannel, static_cast<win::LPARAM>(channel | item << 16));
  return true;
}

std::uint16_t SimCard::CapabilityBits() const {
  return static_cast<std::uint16_t>((options_.midiRouting ? 1 : 0) | (options_.digitalIn ? 2 : 0));
}

std::array<std::uint8_t, kRecordSize> SimCard::CardInfo() const {
  std::array<std::uint8_t, kRecordSize> record{};
  record[0] = kRecordSize;
  record[4] = ModelByte();
  PutWord(record, 8, CapabilityBits());
  FillRecordParams(params_, record);
  PutWord(record, 71, options_.extClockHz);
  PutWord(record, 73, onExternal_ ? 0 : 1);
  return record;
}

void SimCard::SetExternalClock(std::uint16_t hz) {
  if (hz == options_.extClockHz) return;
  options_.extClockHz = hz;
  bool fellBack = hz == 0 && onExternal_;
  if (fellBack) onExternal_ = false;
  Changed();
  Notify(kNotifyClock, hz);
  if (fellBack) {
    Notify(kNotifyParameter, kSampleRate);  // running on the internal clock again
  } else if (onExternal_) {
    Notify(kNotifyParameter, kExtSync);  // the rate it runs at changed
  }
}

bool SimCard::ReportClip(std::uint32_t param, std::uint16_t high, std::uint16_t low) {
  if (!IsPeakParam(param)) return false;
  params_[param] = std::uint32_t{high} << 16 | low;
  Notify(kNotifyClip, static_cast<win::LPARAM>(param));
  return true;
}

std::string SimCard::SaveState() const {
  std::ostringstream out;
  out << kStateHeader << '\n';
  for (std::uint32_t p = 0; p < kParamCount; ++p) {
    if (p != kExtSync && !IsPeakParam(p)) out << "param " << p << ' ' << params_[p] << '\n';
  }
  for (std::uint32_t c = 0; c < voices_.size(); ++c) {
    for (std::uint32_t i = 0; i < kVcItemCount; ++i) {
      out << "vc " << c << ' ' << i << ' ' << voices_[c][i] << '\n';
    }
  }
  for (const CodecControl& control : codec_.Controls()) {
    out << "codec " << control.record.dwControlID;
    for (auto v : control.values) out << ' ' << v;
    out << '\n';
  }
  out << "clock " << (onExternal_ ? "external" : "internal") << '\n';
  return out.str();
}

bool SimCard::LoadLine(const std::string& line) {
  std::istringstream in(line);
  std::string key;
  in >> key;
  std::uint32_t a = 0, b = 0, c = 0;
  if (key == "param") {
    if (!(in >> a >> b) || a >= kParamCount) return false;
    if (auto accepted = AcceptParam(a, b, caps_)) params_[a] = *accepted;
  } else if (key == "vc") {
    if (!(in >> a >> b >> c) || b >= kVcItemCount) return false;
    // Channels beyond this card's count were saved by a larger card.
    if (a < voices_.size()) {
      if (auto accepted = AcceptVcItem(b, c)) voices_[a][b] = *accepted;
    }
  } else if (key == "codec") {
    std::vector<std::uint32_t> values;
    if (!(in >> a)) return false;
    while (in >> b) values.push_back(b);
    if (!in.eof()) return false;
    codec_.StoreValues(a, values);
  } else if (key == "clock") {
    std::string where;
    if (!(in >> where) || (where != "external" && where != "internal")) return false;
    onExternal_ = where == "external" && options_.extClockHz != 0;
  } else {
    return false;
  }
  std::string rest;
  return !(in >> rest);
}

bool SimCard::LoadState(const std::string& text, std::string* error) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kStateHeader) {
    if (error)
      *error = "not a card state file (first line is not \"" + std::string(kStateHeader) + "\")";
    return false;
  }
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (!LoadLine(line)) {
      if (error) *error = "line " + std::to_string(number) + " is not understood: " + line;
      return false;
    }
  }
  return true;
}

}  // namespace card
