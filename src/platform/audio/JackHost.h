// The card's sound on a JACK server: one client whose ports and process
// callback are a Processor's. The host never starts a server; it joins one
// that runs, notices when it goes away and joins again when it is back. All
// calls but the processor's come from one thread (the owner's loop).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/Processor.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace platform::audio {

// A connection between one of the client's ports, by its short name
// ("out1_l"), and another program's port, by its full name
// ("system:playback_1").
struct PortLink {
  std::string own;
  std::string peer;
  bool operator==(const PortLink&) const = default;
  auto operator<=>(const PortLink&) const = default;
};

struct HostOptions {
  std::string clientName = "VRX64";
  // Empty: the server libjack picks ($JACK_DEFAULT_SERVER, else "default").
  std::string serverName;
  std::chrono::milliseconds retryPeriod{5000};
  // Told what happened (joined, no server, gone), once per event.
  std::function<void(const std::string&)> say;
  // The server's rate after joining, 0 after leaving; only from Join or Tick.
  std::function<void(std::uint32_t)> rateChanged;
  // After every join, on the owner's thread: the time to connect the ports.
  std::function<void()> joined;
  // The client's ports were connected or disconnected (by anyone): every
  // connection they have now. From Tick.
  std::function<void(const std::vector<PortLink>&)> connectionsChanged;
};

class JackHost {
 public:
  using Clock = std::chrono::steady_clock;

  // The processor must outlive the host.
  JackHost(Processor& processor, HostOptions options);
  ~JackHost();
  JackHost(const JackHost&) = delete;
  JackHost& operator=(const JackHost&) = delete;

  // Joins a running server now. False with the reason when none answers or
  // it refuses the client.
  bool Join(std::string* error);
  void Leave();

  // Keeps the host joined: takes note of a server that went away and tries
  // again once the retry period has passed. Answers when it wants to be
  // called again; nullopt while joined (WakeFd then says when).
  std::optional<Clock::time_point> Tick();
  // Readable when Tick has something to do.
  int WakeFd() const { return wakeFd_; }

  bool Joined() const { return client_ != nullptr && !departed_; }
  // The name the server knows the client by (it may add a suffix when the
  // name is taken); empty while not joined.
  std::string ClientName() const;
  // 0 while not joined.
  std::uint32_t SampleRate() const { return sampleRate_.load(); }
  std::uint32_t BufferSize() const { return bufferSize_.load(); }
  // Over the host's life.
  std::uint64_t Xruns() const { return xruns_.load(); }

  // Connects the client's port to the other one, whichever way the client's
  // port faces; true when they are connected now. False while not joined or
  // when a port does not exist.
  bool Connect(const PortLink& link);
  bool PortExists(const std::string& fullName) const;
  // The first `count` ports that play to the hardware, in the server's order.
  std::vector<std::string> PhysicalPlayback(std::size_t count) const;
  // Every connection of the client's ports now.
  std::vector<PortLink> Connections() const;

 private:
  bool Open(std::string* error);
  bool RegisterPorts(const PortNames& names, std::string* error);
  void Close();
  void Depart();
  void Restart();
  std::string ServerName() const;
  void Say(const std::string& text) const;
  void RateChanged(std::uint32_t rate) const;
  void Wake() const;
  void RetryLater(const std::string& why);

  // JACK's callbacks, on its threads.
  struct Callbacks;

  Processor& processor_;
  HostOptions options_;
  int wakeFd_ = -1;
  jack_client_t* client_ = nullptr;
  std::vector<jack_port_t*> audioIn_, audioOut_, midiIn_, midiOut_;
  // The port buffers of the block being processed; sized on joining.
  std::vector<const float*> inBuffers_;
  std::vector<float*> outBuffers_;
  std::atomic<std::uint32_t> sampleRate_{0};
  std::atomic<std::uint32_t> bufferSize_{0};
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<bool> serverGone_{false};
  std::atomic<bool> rateMoved_{false};
  std::atomic<bool> periodMoved_{false};
  std::atomic<bool> connectionsMoved_{false};
  // The server went away; the client is released only before the next try:
  // closed at once, libjack may still be busy with it and hang the close.
  bool departed_ = false;
  std::optional<Clock::time_point> nextTry_;
  bool absenceSaid_ = false;
};

}  // namespace platform::audio
