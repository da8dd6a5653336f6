// The simulated VRX64 card: device parameters, voice channels, the clock, the
// card-information record, notification registrations and the codec. One card
// serves many sessions (programs); every registered window of every session
// hears of every change.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/CardParams.h"
#include "card/CodecMixer.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/win/WinMsg.h"

namespace card {

struct CardOptions {
  bool fullModel = true;  // false: the "VRX64 S" model
  std::uint32_t voices = 7;
  bool digitalIn = true;
  bool midiRouting = true;
  bool codec = true;
  std::uint16_t extClockHz = 0;  // 0: no external clock present
};

using drv::Poster;

// Keeps a change listener registered while it lives; destroying (or
// resetting) it unregisters the listener. It may outlive the card.
class ListenerHandle {
 public:
  ListenerHandle() = default;
  ~ListenerHandle() { Reset(); }
  ListenerHandle(ListenerHandle&& other) noexcept;
  ListenerHandle& operator=(ListenerHandle&& other) noexcept;
  ListenerHandle(const ListenerHandle&) = delete;
  ListenerHandle& operator=(const ListenerHandle&) = delete;

  void Reset();
  explicit operator bool() const { return !listeners_.expired(); }

 private:
  friend class SimCard;
  using Listeners = std::map<std::uint64_t, std::shared_ptr<std::function<void()>>>;
  ListenerHandle(std::weak_ptr<Listeners> listeners, std::uint64_t id)
      : listeners_(std::move(listeners)), id_(id) {}

  std::weak_ptr<Listeners> listeners_;
  std::uint64_t id_ = 0;
};

class SimCard {
 public:
  // What one session may hold at once, so that no program can make the card
  // grow without end.
  static constexpr std::size_t kMaxInstancesPerSession = 64;
  static constexpr std::size_t kMaxRegistrationsPerSession = 256;

  explicit SimCard(CardOptions options = {});

  // Sessions: one per program; its poster delivers to that program's windows.
  int AddSession(Poster poster);
  // Cancels the session's registrations and closes its driver instances and
  // mixer handles.
  void RemoveSession(int session);
  // True while the session holds a driver instance (and so perhaps
  // registrations) or a mixer handle: closing it would take them away.
  bool SessionHoldsHandles(int session) const;

  // Driver instances of a session; 0 when it holds too many.
  std::uint32_t OpenInstance(int session);
  void CloseInstance(int session, std::uint32_t instance);
  bool OwnsInstance(int session, std::uint32_t instance) const;
  // Registration value for a window and kind; 0 when the kind is unknown or
  // the session holds too many.
  std::uint32_t Register(int session, std::uint32_t instance, win::HWND window, std::uint32_t kind);
  bool Cancel(int session, std::uint32_t instance, std::uint32_t registration);

  // Parameters. Unknown numbers read as nullopt; a write to a known number is
  // always notified (kind 1), whether the card took, clamped or ignored it.
  std::optional<std::uint32_t> Param(std::uint32_t param) const;
  bool WriteParam(std::uint32_t param, std::uint32_t value);

  std::uint32_t VcCount() const { return options_.voices; }
  std::optional<std::array<std::uint8_t, drv::kVcStateSize>> VcState(std::uint32_t channel) const;
  std::optional<std::uint32_t> VcItem(std::uint32_t channel, std::uint32_t item) const;
  // False for a channel or item the card does not have (nothing is notified).
  bool WriteVc(std::uint32_t channel, std::uint32_t item, std::uint32_t value);

  std::array<std::uint8_t, drv::kCardInfoSize> CardInfo() const;
  std::uint16_t CapabilityBits() const;
  std::uint8_t ModelByte() const { return options_.fullModel ? 1 : 0; }

  // External clock arriving (rate in Hz) or going (0).
  void SetExternalClock(std::uint16_t hz);
  bool OnExternalClock() const { return onExternal_; }

  // A clip report: the peak words go to a peak register and kind 4 follows.
  bool ReportClip(std::uint32_t param, std::uint16_t high, std::uint16_t low);

  CodecMixer* Codec() { return options_.codec ? &codec_ : nullptr; }
  const CodecMixer* Codec() const { return options_.codec ? &codec_ : nullptr; }

  // Each is called after every change of the card's state, the codec's and a
  // loaded state's included (for keeping it on disk, for its sound), for as
  // long as the returned handle lives.
  [[nodiscard]] ListenerHandle AddChangeListener(std::function<void()> listener);

  // The card's state as text, and back. Loading goes through the same
  // acceptance rules; false with the line in `error` for a bad file.
  std::string SaveState() const;
  bool LoadState(const std::string& text, std::string* error);

  // The connections of the card's sound ports that its state keeps, to be
  // made again when it plays on a sound server again: one of the card's
  // ports by its short name ("out1_l") and another program's port by its
  // full name, which may hold spaces.
  struct PortLink {
    std::string own;
    std::string peer;
    bool operator==(const PortLink&) const = default;
  };
  const std::vector<PortLink>& KeptLinks() const { return keptLinks_; }
  // A change is a change of the card's state (kept on disk with it).
  void SetKeptLinks(std::vector<PortLink> links);

 private:
  struct Registration {
    int session;
    std::uint32_t instance;
    win::HWND window;
    std::uint32_t kind;
  };
  void Notify(std::uint32_t kind, win::LPARAM argument);
  void PostTo(int session, win::HWND window, win::UINT msg, win::WPARAM wparam, win::LPARAM lparam);
  void Changed();
  std::uint32_t ExtSyncValue() const;
  bool LoadLine(const std::string& line);

  CardOptions options_;
  CardCaps caps_;
  std::array<std::uint32_t, kParamCount> params_{};
  std::vector<std::array<std::uint32_t, kVcItemCount>> voices_;
  bool onExternal_ = false;
  CodecMixer codec_;
  std::map<int, Poster> sessions_;
  std::map<std::uint32_t, int> instances_;  // instance -> session
  std::map<std::uint32_t, Registration> registrations_;
  int nextSession_ = 1;
  std::uint32_t nextInstance_ = 1;
  static constexpr std::uint32_t kFirstRegistration = 0x100;
  std::uint32_t nextRegistration_ = kFirstRegistration;
  std::vector<PortLink> keptLinks_;
  std::shared_ptr<ListenerHandle::Listeners> changed_ =
      std::make_shared<ListenerHandle::Listeners>();
  std::uint64_t nextListener_ = 1;
};

}  // namespace card
