/*
 * Runs a Processor as a JACK client and keeps it joined to a running server. Open registers the
 * processor's ports, prepares it and activates the client; the static Callbacks then run on
 * libjack's threads. OnProcess drives the processor block by block, while the other callbacks only
 * set atomic flags and write to the eventfd. The owner's loop, woken through WakeFd, calls Tick,
 * which handles one flagged event at a time: departure, rejoin for a new rate, Restart for a new
 * block size, or reporting connections. When not joined, Tick calls Join once each retry period,
 * and it announces the absence only once.
 */
#include "platform/audio/JackHost.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/audio/Denormals.h"

namespace platform::audio {

namespace {

// libjack prints every failed attempt to reach a server; the host says what
// matters itself, once.
void Quiet(const char*) {}

// Whole seconds are shown in seconds, anything else in milliseconds: 5000 ms gives "5 s", 1500 ms
// gives "1500 ms".
std::string PeriodText(std::chrono::milliseconds period) {
  auto ms = period.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The status bits are checked from the most specific outward: a version mismatch is reported
// before server failure, and that before shared memory; any other status counts as a refusal.
std::string FailureText(jack_status_t status, const std::string& server) {
  if (status & JackVersionError) {
    return "the JACK server \"" + server + "\" speaks another protocol version";
  }
  if (status & (JackServerFailed | JackServerError)) {
    return "no JACK server \"" + server + "\" is running";
  }
  if (status & JackShmFailure) return "cannot reach the JACK server's shared memory";
  return "the JACK server \"" + server + "\" refused the client";
}

// A MIDI output port's buffer for one block.
class PortSink : public MidiSink {
 public:
  // JACK needs a MIDI output buffer cleared in each cycle before writing, so OnProcess builds a
  // fresh sink per port for every block.
  explicit PortSink(void* buffer) : buffer_(buffer) { jack_midi_clear_buffer(buffer_); }
  bool Write(std::span<const std::uint8_t> bytes) override {
    // Every message goes at frame 0, as MidiOut's contract says; a nonzero result from libjack, as
    // when the buffer is full, becomes false.
    return jack_midi_event_write(buffer_, 0, bytes.data(), bytes.size()) == 0;
  }

 private:
  void* buffer_;
};

}  // namespace

struct JackHost::Callbacks {
  // Once on each thread libjack starts for the client, the audio thread
  // among them, before it runs any callback there.
  static void OnThreadStart(void*) { FlushDenormalsOnThisThread(); }

  // The audio thread: the port buffers are looked up per block (JACK may move
  // them), MIDI is handed over first, then the block.
  static int OnProcess(jack_nframes_t frames, void* self) {
    // `self` is the JackHost that Open passed when it set each callback.
    auto& host = *static_cast<JackHost*>(self);
    for (std::size_t i = 0; i < host.audioIn_.size(); ++i) {
      host.inBuffers_[i] =
          static_cast<const float*>(jack_port_get_buffer(host.audioIn_[i], frames));
    }
    for (std::size_t i = 0; i < host.audioOut_.size(); ++i) {
      host.outBuffers_[i] = static_cast<float*>(jack_port_get_buffer(host.audioOut_[i], frames));
    }
    for (std::size_t port = 0; port < host.midiIn_.size(); ++port) {
      void* buffer = jack_port_get_buffer(host.midiIn_[port], frames);
      const auto count = jack_midi_get_event_count(buffer);
      for (std::uint32_t e = 0; e < count; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, e) == 0) {
          host.processor_.Midi(port, event.time, {event.buffer, event.size});
        }
      }
    }
    // The buffer arrays follow the ports' registration order, which is the order of Ports(), as
    // Process requires.
    host.processor_.Process(host.inBuffers_.data(), host.outBuffers_.data(), frames);
    for (std::size_t port = 0; port < host.midiOut_.size(); ++port) {
      PortSink sink(jack_port_get_buffer(host.midiOut_[port], frames));
      host.processor_.MidiOut(port, sink);
    }
    return 0;
  }

  // On a thread of libjack's; the owner's loop prepares the processor.
  static int OnBufferSize(jack_nframes_t frames, void* self) {
    auto& host = *static_cast<JackHost*>(self);
    // The call made while Open sets this callback comes while sampleRate_ is still 0 from Close,
    // so it only records the size; Open reads the real size afterwards anyway.
    if (frames == host.bufferSize_) return 0;
    host.bufferSize_ = frames;
    // Also called as the callback is set; joining prepares the processor then.
    if (host.sampleRate_ != 0) {
      host.periodMoved_ = true;
      host.Wake();
    }
    return 0;
  }

  static int OnSampleRate(jack_nframes_t rate, void* self) {
    auto& host = *static_cast<JackHost*>(self);
    // libjack also calls this as the callback is set, before the rate is known.
    if (host.sampleRate_ != 0 && rate != host.sampleRate_) {
      host.rateMoved_ = true;
      host.Wake();
    }
    return 0;
  }

  // Any connection on the server: the owner's loop looks at the client's own.
  static void OnConnect(jack_port_id_t, jack_port_id_t, int, void* self) {
    auto& host = *static_cast<JackHost*>(self);
    // Only a flag: the client's connections are queried later by Tick on the owner's thread.
    host.connectionsMoved_ = true;
    host.Wake();
  }

  static int OnXrun(void* self) {
    // Close never resets this counter, so it counts over the host's whole life.
    ++static_cast<JackHost*>(self)->xruns_;
    return 0;
  }

  static void OnShutdown(jack_status_t, const char*, void* self) {
    auto& host = *static_cast<JackHost*>(self);
    host.serverGone_ = true;
    host.Wake();
  }
};

JackHost::JackHost(Processor& processor, HostOptions options)
    : processor_(processor), options_(std::move(options)) {
  jack_set_error_function(Quiet);
  jack_set_info_function(Quiet);
  // Nonblocking, so neither Wake's write nor Tick's drain can stall; if eventfd fails, wakeFd_
  // stays -1.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

JackHost::~JackHost() {
  Close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::string JackHost::ServerName() const {
  if (!options_.serverName.empty()) return options_.serverName;
  const char* fromEnvironment = std::getenv("JACK_DEFAULT_SERVER");
  // Used only in messages; an unset or empty variable gives "default".
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "default";
}

std::string JackHost::ClientName() const {
  return Joined() ? jack_get_client_name(client_) : std::string();
}

void JackHost::Say(const std::string& text) const {
  if (options_.say) options_.say(text);
}

void JackHost::RateChanged(std::uint32_t rate) const {
  if (options_.rateChanged) options_.rateChanged(rate);
}

void JackHost::Wake() const {
  const std::uint64_t one = 1;
  // The result is ignored; Tick drains the counter first, so several wakes before one Tick merge
  // into one.
  [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof(one));
}

bool JackHost::Join(std::string* error) {
  if (Joined()) return true;
  // Close releases a client still held after the server went away (departed_), along with any
  // ports left from it.
  Close();
  std::string reason;
  if (!Open(&reason)) {
    Close();
    if (error != nullptr) *error = reason;
    return false;
  }
  // After a success the next absence is announced again, and a later Leave finds no scheduled try,
  // so Tick can rejoin at once.
  nextTry_.reset();
  absenceSaid_ = false;
  Say("joined the JACK server \"" + ServerName() + "\" as " + ClientName() + " (" +
      std::to_string(SampleRate()) + " Hz, " + std::to_string(BufferSize()) + " frames a block)");
  RateChanged(SampleRate());
  if (options_.joined) options_.joined();
  return true;
}

bool JackHost::Open(std::string* error) {
  jack_status_t status{};
  // The option is read directly, not ServerName(): when it is empty, libjack chooses the server
  // itself, and ServerName only feeds messages.
  const auto server = options_.serverName;
  client_ = server.empty()
                ? jack_client_open(options_.clientName.c_str(), JackNoStartServer, &status)
                : jack_client_open(options_.clientName.c_str(),
                                   static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                   &status, server.c_str());
  if (client_ == nullptr) {
    *error = FailureText(status, ServerName());
    return false;
  }
  // Cleared before the callbacks are set, so flags left from an earlier client cannot act on this
  // one.
  serverGone_ = false;
  rateMoved_ = false;
  periodMoved_ = false;
  jack_on_info_shutdown(client_, Callbacks::OnShutdown, this);
  if (jack_set_thread_init_callback(client_, Callbacks::OnThreadStart, this) != 0 ||
      jack_set_process_callback(client_, Callbacks::OnProcess, this) != 0 ||
      jack_set_buffer_size_callback(client_, Callbacks::OnBufferSize, this) != 0 ||
      jack_set_sample_rate_callback(client_, Callbacks::OnSampleRate, this) != 0 ||
      jack_set_xrun_callback(client_, Callbacks::OnXrun, this) != 0 ||
      jack_set_port_connect_callback(client_, Callbacks::OnConnect, this) != 0) {
    *error = "the JACK server refused the client's callbacks";
    return false;
  }
  // Ports are registered, and the processor prepared, before jack_activate, so no block runs
  // unprepared; on any failure Join's Close discards the half-made client.
  if (!RegisterPorts(processor_.Ports(), error)) return false;
  sampleRate_ = jack_get_sample_rate(client_);
  bufferSize_ = jack_get_buffer_size(client_);
  processor_.Prepare(sampleRate_, bufferSize_);
  if (jack_activate(client_) != 0) {
    *error = "the JACK server did not start the client";
    return false;
  }
  return true;
}

bool JackHost::RegisterPorts(const PortNames& names, std::string* error) {
  // Pairs each name list with its JACK type, direction and member vector; registration follows
  // audio in, audio out, MIDI in, MIDI out.
  struct Kind {
    const std::vector<std::string>& names;
    const char* type;
    unsigned long flags;
    std::vector<jack_port_t*>& ports;
  };
  const Kind kinds[] = {
      {names.audioIn, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, audioIn_},
      {names.audioOut, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, audioOut_},
      {names.midiIn, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, midiIn_},
      {names.midiOut, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, midiOut_},
  };
  for (const Kind& kind : kinds) {
    for (const std::string& name : kind.names) {
      jack_port_t* port = jack_port_register(client_, name.c_str(), kind.type, kind.flags, 0);
      if (port == nullptr) {
        *error = "the JACK server refused the port " + name;
        return false;
      }
      kind.ports.push_back(port);
    }
  }
  // Sized here, on the owner's thread, so OnProcess only overwrites entries and never allocates.
  inBuffers_.assign(audioIn_.size(), nullptr);
  outBuffers_.assign(audioOut_.size(), nullptr);
  return true;
}

namespace {

// JACK's lists of port names end with a null and are freed with jack_free.
std::vector<std::string> TakeNames(const char** names) {
  std::vector<std::string> list;
  if (names == nullptr) return list;
  for (const char** n = names; *n != nullptr; ++n) list.emplace_back(*n);
  jack_free(names);
  return list;
}

}  // namespace

bool JackHost::Connect(const PortLink& link) {
  if (!Joined()) return false;
  // The lookup needs a full name, so the client's name and a colon are put before the short name.
  jack_port_t* own = jack_port_by_name(client_, (ClientName() + ":" + link.own).c_str());
  jack_port_t* peer = jack_port_by_name(client_, link.peer.c_str());
  if (own == nullptr || peer == nullptr) return false;
  // jack_connect takes the source, then the destination, so the direction comes from the own
  // port's flags; EEXIST, an existing link, counts as connected.
  const bool output = (jack_port_flags(own) & JackPortIsOutput) != 0;
  const char* from = jack_port_name(output ? own : peer);
  const char* to = jack_port_name(output ? peer : own);
  const int result = jack_connect(client_, from, to);
  return result == 0 || result == EEXIST;
}

bool JackHost::PortExists(const std::string& fullName) const {
  return Joined() && jack_port_by_name(client_, fullName.c_str()) != nullptr;
}

std::vector<std::string> JackHost::PhysicalPlayback(std::size_t count) const {
  if (!Joined()) return {};
  std::vector<std::string> ports = TakeNames(jack_get_ports(
      client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput | JackPortIsPhysical));
  if (ports.size() > count) ports.resize(count);
  return ports;
}

std::vector<PortLink> JackHost::Connections() const {
  std::vector<PortLink> links;
  if (!Joined()) return links;
  for (const auto* ports : {&audioIn_, &audioOut_, &midiIn_, &midiOut_}) {
    for (jack_port_t* port : *ports) {
      for (std::string& peer : TakeNames(jack_port_get_all_connections(client_, port))) {
        // Pairs the own port's short name with each peer's full name, in the same kind order as
        // registration.
        links.push_back({jack_port_short_name(port), std::move(peer)});
      }
    }
  }
  return links;
}

void JackHost::Close() {
  if (client_ != nullptr) jack_client_close(client_);
  client_ = nullptr;
  // Resetting departed_ makes Joined describe only the next client.
  departed_ = false;
  audioIn_.clear();
  audioOut_.clear();
  midiIn_.clear();
  midiOut_.clear();
  sampleRate_ = 0;
  bufferSize_ = 0;
}

// The processor is prepared afresh for the new block size while it is out
// of the graph; its connections are made again as they were.
void JackHost::Restart() {
  // Both ends are saved by full name before jack_deactivate, because deactivating disconnects the
  // client's ports.
  std::vector<std::pair<std::string, std::string>> links;  // from, to
  auto note = [&](const std::vector<jack_port_t*>& ports, bool output) {
    for (jack_port_t* port : ports) {
      const char** peers = jack_port_get_all_connections(client_, port);
      for (auto peer = peers; peer != nullptr && *peer != nullptr; ++peer) {
        if (output) links.emplace_back(jack_port_name(port), *peer);
        if (!output) links.emplace_back(*peer, jack_port_name(port));
      }
      jack_free(peers);
    }
  };
  for (const auto* inputs : {&audioIn_, &midiIn_}) note(*inputs, false);
  for (const auto* outputs : {&audioOut_, &midiOut_}) note(*outputs, true);
  jack_deactivate(client_);
  // Prepare runs while the client is inactive, so no block is processed during it.
  processor_.Prepare(sampleRate_, bufferSize_);
  if (jack_activate(client_) != 0) {
    // A failed reactivation is handled like a server that went away.
    Depart();
    return;
  }
  // Results are ignored: a peer that vanished meanwhile simply stays unconnected.
  for (const auto& [from, to] : links) jack_connect(client_, from.c_str(), to.c_str());
  Say("the JACK server's blocks are now " + std::to_string(BufferSize()) +
      " frames; the sound starts afresh");
}

void JackHost::Leave() {
  const bool wasJoined = Joined();
  Close();
  // The rate is reported as 0 only when there was a client to leave.
  if (wasJoined) RateChanged(0);
}

void JackHost::Depart() {
  // The client stays open (Joined is false through departed_); the next Join's Close releases it.
  departed_ = true;
  sampleRate_ = 0;
  bufferSize_ = 0;
  RateChanged(0);
  RetryLater("the JACK server \"" + ServerName() + "\" went away");
}

void JackHost::RetryLater(const std::string& why) {
  // Only the first reason since the last join is said; later failures just move the next try.
  if (!absenceSaid_) Say(why + "; silent, trying again every " + PeriodText(options_.retryPeriod));
  absenceSaid_ = true;
  nextTry_ = Clock::now() + options_.retryPeriod;
}

std::optional<JackHost::Clock::time_point> JackHost::Tick() {
  std::uint64_t count = 0;
  // Drains the eventfd until the nonblocking read finds it empty.
  while (::read(wakeFd_, &count, sizeof(count)) > 0) {
  }
  // At most one event per Tick, in this priority: server gone, rate change, block size change,
  // connections.
  if (Joined() && serverGone_) {
    Depart();
  } else if (Joined() && rateMoved_) {
    // Trace: Leave closes the client, and nextTry_ is empty since the last Join, so the check
    // below rejoins in this same Tick, and Open prepares the processor at the new rate.
    Leave();  // joined again at once, prepared for the new rate
  } else if (Joined() && periodMoved_.exchange(false)) {
    Restart();
  } else if (Joined() && connectionsMoved_.exchange(false) && options_.connectionsChanged) {
    options_.connectionsChanged(Connections());
  }
  // A try is due when none is scheduled (the first call, or after Leave) or once the retry time
  // has passed.
  if (!Joined() && (!nextTry_ || Clock::now() >= *nextTry_)) {
    std::string reason;
    if (!Join(&reason)) RetryLater(reason);
  }
  // While joined, the caller waits only on WakeFd; otherwise it gets the time of the next try.
  return Joined() ? std::nullopt : nextTry_;
}

}  // namespace platform::audio
