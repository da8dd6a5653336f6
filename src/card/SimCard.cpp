/*
 * Simulates the card behind the driver: it holds the sessions clients open, the instances each
 * session owns and the window registrations that get notifications, along with the parameter
 * values, each voice channel's items and a codec. Writes go through the Accept functions, then
 * fire the change listeners and post a notification to every registration of the matching kind.
 * Change listeners live in a shared map that ListenerHandle also reaches weakly, so a handle that
 * outlives the card does nothing. SaveState writes the values as text lines followed by a CRC-32
 * end line, and LoadState applies such a file line by line onto the current values.
 */
#include "card/SimCard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "platform/driver/FreeId.h"
#include "platform/driver/LittleEndian.h"

namespace card {

namespace {

constexpr std::uint32_t kInstanceBase = 0x56520000;  // "VR"
// Version 2 ends with a line holding a checksum of everything before it, so
// a file cut short is refused. Version 1 files (no end line) are still read,
// so that a card stored before keeps its state; they are written as version 2.
constexpr const char* kStateHeader = "vrxcard-state 2";
// A file with this header has no end line, so its whole text is read as the body.
constexpr const char* kOldStateHeader = "vrxcard-state 1";
constexpr std::string_view kEndKey = "end ";

// Standard reflected CRC-32 with polynomial 0xEDB88320. The term 0u - (crc & 1) is all ones when
// the low bit is set and zero otherwise, so the polynomial is XORed in without a branch.
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

// Gives "end " plus eight lowercase hex digits and a newline. SplitEndLine rebuilds this line from
// the body and compares it byte for byte, so both must format it the same way.
std::string EndLine(std::string_view body) {
  char hex[9];
  std::snprintf(hex, sizeof(hex), "%08x", Crc32(body));
  return std::string(kEndKey) + hex + "\n";
}

// Decimal digits only: a sign, a fraction or a value beyond 32 bits is not a
// number here (a "-1" must not turn into 4294967295).
std::optional<std::uint32_t> ParseU32(std::string_view word) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Splits on any whitespace, so runs of spaces collapse; LoadLine's link case goes back to the raw
// line because of this.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The numbers after the key; nullopt when any of them is not one.
std::optional<std::vector<std::uint32_t>> Numbers(const std::vector<std::string>& words) {
  // Starts at 1 to skip the key. One bad word rejects the whole line, so no line is half applied.
  std::vector<std::uint32_t> numbers;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto n = ParseU32(words[i]);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  return numbers;
}

// Only these kinds can be registered; Register returns 0 for any other.
bool KnownKind(std::uint32_t kind) {
  return kind == drv::nkParameter || kind == drv::nkClock || kind == drv::nkClip ||
         kind == drv::nkVoiceChannel || kind == drv::nkReserved;
}

}  // namespace

SimCard::SimCard(CardOptions options) : options_(options) {
  // Voices are clamped to kMaxVoices before voices_ is sized from them.
  options_.voices = std::min(options_.voices, kMaxVoices);
  caps_ = {options_.digitalIn, options_.midiRouting};
  for (std::uint32_t p = 0; p < kParamCount; ++p) params_[p] = PowerOnValue(p, caps_);
  std::array<std::uint32_t, kVcItemCount> rest{};
  for (std::uint32_t i = 0; i < kVcItemCount; ++i) rest[i] = PowerOnVcItem(i);
  voices_.assign(options_.voices, rest);
  // Codec posts go through PostTo, so a message for a session that has been removed is dropped,
  // and codec changes reach the same listeners as parameter writes.
  codec_.SetPost([this](int session, win::HWND window, win::UINT msg, win::WPARAM wparam,
                        win::LPARAM lparam) { PostTo(session, window, msg, wparam, lparam); });
  codec_.SetChangeListener([this] { Changed(); });
}

int SimCard::AddSession(Poster poster) {
  // The predicate tells NextFreeId which ids are already taken, so the new session never reuses
  // one still in sessions_.
  int session = drv::NextFreeId(nextSession_, 1, [this](int s) { return sessions_.contains(s); });
  sessions_[session] = std::move(poster);
  return session;
}

void SimCard::RemoveSession(int session) {
  // Registrations and instances go first, then the codec's opens, then the poster, so nothing of
  // the session is left behind.
  std::erase_if(registrations_, [session](const auto& r) { return r.second.session == session; });
  std::erase_if(instances_, [session](const auto& i) { return i.second == session; });
  codec_.CloseSession(session);
  sessions_.erase(session);
}

bool SimCard::SessionHoldsHandles(int session) const {
  return codec_.HasOpens(session) ||
         std::any_of(instances_.begin(), instances_.end(),
                     [session](const auto& i) { return i.second == session; });
}

std::uint32_t SimCard::OpenInstance(int session) {
  auto held = std::count_if(instances_.begin(), instances_.end(),
                            [session](const auto& i) { return i.second == session; });
  // Returns 0 when the session is at its limit; 0 is also the value a failed open gives.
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
  // Closing an instance also drops every registration made on it.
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
  // Fails (0) unless the caller owns the instance and the kind is known, and also when the session
  // already holds its maximum number of registrations.
  if (!OwnsInstance(session, instance) || !KnownKind(kind)) return 0;
  auto held = std::count_if(registrations_.begin(), registrations_.end(),
                            [session](const auto& r) { return r.second.session == session; });
  if (static_cast<std::size_t>(held) >= kMaxRegistrationsPerSession) return 0;
  std::uint32_t value =
      drv::NextFreeId(nextRegistration_, kFirstRegistration,
                      [this](std::uint32_t r) { return registrations_.contains(r); });
  registrations_[value] = {session, instance, window, kind};
  return value;
}

bool SimCard::Cancel(int session, std::uint32_t instance, std::uint32_t registration) {
  auto it = registrations_.find(registration);
  // Both the session and the instance must match, so one session cannot cancel another's
  // registration by guessing its value.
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
  // A session that is unknown or has an empty poster is skipped without error.
  if (it != sessions_.end() && it->second) it->second(window, msg, wparam, lparam);
}

void SimCard::Notify(std::uint32_t kind, win::LPARAM argument) {
  // Posting only queues a message; it never calls back into the card.
  for (const auto& [value, r] : registrations_) {
    // The kind goes in wparam and the argument in lparam; every registration of that kind gets its
    // own copy.
    if (r.kind == kind) PostTo(r.session, r.window, win::WM_VRX_NOTIFY, kind, argument);
  }
}

ListenerHandle::ListenerHandle(ListenerHandle&& other) noexcept
    : listeners_(std::move(other.listeners_)), id_(other.id_) {
  // The source handle is emptied so that its destructor or Reset cannot erase the listener that
  // now belongs to this one.
  other.listeners_.reset();
}

ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept {
  if (this != &other) {
    Reset();
    listeners_ = std::move(other.listeners_);
    id_ = other.id_;
    other.listeners_.reset();
  }
  return *this;
}

void ListenerHandle::Reset() {
  // lock() fails once the card and its listener map are gone; Reset then only forgets the link.
  if (auto listeners = listeners_.lock()) listeners->erase(id_);
  listeners_.reset();
}

void SimCard::Changed() {
  // A listener may add or drop listeners (its own included) while it is
  // called: step by id and hold the one being called.
  for (auto it = changed_->begin(); it != changed_->end();) {
    const std::uint64_t id = it->first;
    // The shared_ptr copy keeps this listener's function alive even if the call erases it from the
    // map.
    const auto listener = it->second;
    (*listener)();
    // Resuming from upper_bound(id) rather than ++it means erasing any entry during the call
    // cannot invalidate the iterator. Listeners added during the call have higher ids and are
    // reached in the same pass.
    it = changed_->upper_bound(id);
  }
}

ListenerHandle SimCard::AddChangeListener(std::function<void()> listener) {
  const std::uint64_t id = nextListener_++;
  changed_->emplace(id, std::make_shared<std::function<void()>>(std::move(listener)));
  return ListenerHandle(changed_, id);
}

std::uint32_t SimCard::ExtSyncValue() const {
  // On the external clock, the rate sits in the high word and 1 in the low word (for example,
  // 48000 Hz gives 48000 << 16 | 1). On the internal clock the value is 0.
  return onExternal_ ? std::uint32_t{options_.extClockHz} << 16 | 1 : 0;
}

std::optional<std::uint32_t> SimCard::Param(std::uint32_t param) const {
  if (param >= kParamCount) return std::nullopt;
  // kExtSync is never read from params_; it is worked out from the clock state each time.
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
  // Any in-range parameter returns true and posts nkParameter even when the value was refused, so
  // watchers read back what the card really holds.
  Notify(drv::nkParameter, static_cast<win::LPARAM>(param));
  return true;
}

std::optional<std::array<std::uint8_t, drv::kVcStateSize>> SimCard::VcState(
    std::uint32_t channel) const {
  if (channel >= voices_.size()) return std::nullopt;
  std::array<std::uint8_t, drv::kVcStateSize> block{};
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
  // Channel in the low 16 bits, item in the high: channel 3, item 5 gives 0x00050003.
  Notify(drv::nkVoiceChannel, static_cast<win::LPARAM>(channel | item << 16));
  return true;
}

std::uint16_t SimCard::CapabilityBits() const {
  return static_cast<std::uint16_t>((options_.midiRouting ? drv::kCapMidiRouting : 0) |
                                    (options_.digitalIn ? drv::kCapDigitalIn : 0));
}

std::array<std::uint8_t, drv::kCardInfoSize> SimCard::CardInfo() const {
  std::array<std::uint8_t, drv::kCardInfoSize> record{};
  le::Put32(&record[drv::kInfoSize], drv::kCardInfoSize);
  record[drv::kInfoModel] = ModelByte();
  le::Put16(&record[drv::kInfoCaps], CapabilityBits());
  FillRecordParams(params_, record);
  le::Put16(&record[drv::kInfoExtClock], options_.extClockHz);
  // Clock source is 0 while on the external clock and 1 on the internal one.
  le::Put16(&record[drv::kInfoClockSource], onExternal_ ? 0 : 1);
  return record;
}

void SimCard::SetExternalClock(std::uint16_t hz) {
  if (hz == options_.extClockHz) return;
  options_.extClockHz = hz;
  // When the external clock goes away while in use, the card falls back to its internal clock and
  // reports the sample rate; while still external, it reports kExtSync because the rate behind it
  // moved.
  bool fellBack = hz == 0 && onExternal_;
  if (fellBack) onExternal_ = false;
  Changed();
  Notify(drv::nkClock, hz);
  if (fellBack) {
    Notify(drv::nkParameter, kSampleRate);  // running on the internal clock again
  } else if (onExternal_) {
    Notify(drv::nkParameter, kExtSync);  // the rate it runs at changed
  }
}

bool SimCard::ReportClip(std::uint32_t param, std::uint16_t high, std::uint16_t low) {
  if (!IsPeakParam(param)) return false;
  // High word and low word are packed into the peak parameter. Listeners are not called, and only
  // nkClip registrations hear of it.
  params_[param] = std::uint32_t{high} << 16 | low;
  Notify(drv::nkClip, static_cast<win::LPARAM>(param));
  return true;
}

std::string SimCard::SaveState() const {
  std::ostringstream out;
  out << kStateHeader << '\n';
  for (std::uint32_t p = 0; p < kParamCount; ++p) {
    // kExtSync is left out because the "clock" line carries it; peak parameters are left out too.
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
  for (const PortLink& link : keptLinks_) out << "link " << link.own << ' ' << link.peer << '\n';
  std::string body = out.str();
  // The checksum covers everything from the header down to the last link line.
  return body + EndLine(body);
}

void SimCard::SetKeptLinks(std::vector<PortLink> links) {
  if (links == keptLinks_) return;
  keptLinks_ = std::move(links);
  Changed();
}

bool SimCard::LoadLine(const std::string& line) {
  auto words = Words(line);
  if (words.empty()) return false;
  const std::string& key = words[0];
  if (key == "link") {
    // The other port's name is the rest of the line, spaces and all.
    const std::size_t own = line.find_first_not_of(' ', line.find("link") + 4);
    const std::size_t space = line.find(' ', own);
    if (words.size() < 3 || space == std::string::npos) return false;
    keptLinks_.push_back({line.substr(own, space - own), line.substr(space + 1)});
    return true;
  }
  if (key == "clock") {
    if (words.size() != 2 || (words[1] != "external" && words[1] != "internal")) return false;
    // "external" is taken only if this card has an external clock; otherwise the card stays
    // internal and the line still counts as understood.
    onExternal_ = words[1] == "external" && options_.extClockHz != 0;
    return true;
  }
  auto n = Numbers(words);
  if (!n) return false;
  if (key == "param") {
    if (n->size() != 2 || (*n)[0] >= kParamCount) return false;
    // A value AcceptParam refuses leaves the current value in place, yet the line is still
    // understood.
    if (auto accepted = AcceptParam((*n)[0], (*n)[1], caps_)) params_[(*n)[0]] = *accepted;
    return true;
  }
  if (key == "vc") {
    // An item out of range rejects the line, while a channel out of range does not.
    if (n->size() != 3 || (*n)[1] >= kVcItemCount) return false;
    // Channels beyond this card's count were saved by a larger card.
    std::uint32_t channel = (*n)[0], item = (*n)[1];
    if (channel < voices_.size()) {
      if (auto accepted = AcceptVcItem(item, (*n)[2])) voices_[channel][item] = *accepted;
    }
    return true;
  }
  if (key == "codec") {
    if (n->empty()) return false;
    // The first number names the control and the rest are its values; whether the line is
    // understood is decided by StoreValues.
    return codec_.StoreValues(n->front(), std::vector<std::uint32_t>(n->begin() + 1, n->end()));
  }
  return false;
}

// Splits off the end line of a version 2 file and checks it; false when it
// is missing, damaged or followed by anything.
bool SplitEndLine(std::string_view text, std::string_view& body) {
  if (text.empty() || text.back() != '\n') return false;
  // Searching from size() - 2 steps over the final newline, so start lands on the first character
  // of the last line, or at 0 if the file has only one line.
  std::size_t start = text.rfind('\n', text.size() - 2);
  start = start == std::string_view::npos ? 0 : start + 1;
  body = text.substr(0, start);
  // Anything after the end line, or a body changed by even one byte, makes this fail.
  return text.substr(start) == EndLine(body);
}

bool SimCard::LoadState(const std::string& text, std::string* error) {
  auto fail = [error](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  std::string_view header = std::string_view(text).substr(0, text.find('\n'));
  std::string_view body = text;
  if (header == kStateHeader) {
    if (!SplitEndLine(text, body)) {
      return fail("the file is cut short or damaged (its end line is missing or does not match)");
    }
  } else if (header != kOldStateHeader) {
    return fail("not a card state file (first line is not \"" + std::string(kStateHeader) + "\")");
  }
  std::istringstream in{std::string(body)};
  std::string line;
  std::getline(in, line);
  int number = 1;
  bool understood = true;
  // Links are replaced as a whole, but params, vc items and codec values not named in the file
  // keep their current values.
  keptLinks_.clear();
  while (understood && std::getline(in, line)) {
    ++number;
    // Blank lines are skipped. Reading stops at the first line not understood, and the lines
    // before it remain applied.
    understood = line.empty() || LoadLine(line);
  }
  Changed();  // what was read so far is the card's now
  return understood || fail("line " + std::to_string(number) + " is not understood: " + line);
}

}  // namespace card
