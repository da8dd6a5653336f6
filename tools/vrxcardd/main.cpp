// vrxcardd: the simulated VRX64 card as a per-user service that every
// program of the user shares.
#include <sys/signalfd.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/CardService.h"
#include "card/SimCard.h"
#include "engine/Settings.h"
#include "platform/driver/AtomicFile.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/ServiceServer.h"
#include "platform/driver/SocketActivation.h"
#include "platform/driver/Transport.h"
#include "platform/driver/WebPairing.h"
#include "service/CardAudio.h"
#include "service/MidiService.h"
#include "service/OscService.h"
#include "service/SnapshotService.h"
#include "service/StateKeeper.h"
#include "service/WebService.h"
#include "settings/Snapshots.h"

namespace {

constexpr const char* kUsage =
    "usage: vrxcardd [--socket PATH] [--model full|s] [--voices N] [--no-digital]\n"
    "                [--no-midi-routing] [--no-codec] [--ext-clock HZ] [--state FILE]\n"
    "                [--audio auto|jack|off] [--jack-name NAME] [--soundfont FILE]\n"
    "                [--osc PORT] [--osc-bind ADDRESS] [--midi-map FILE]\n"
    "                [--connect-out1 PORT,PORT] [--no-auto-connect]\n"
    "                [--http PORT] [--http-bind ADDRESS] [--state-reset]\n";

struct Settings {
  std::string socket;
  std::string stateFile;
  bool stateReset = false;  // a damaged state file is moved aside, the card starts at power-on
  card::CardOptions card;
  vrxcardd::AudioSettings audio;
  std::optional<std::uint16_t> oscPort;  // no OSC unless asked for
  std::string oscBind = "127.0.0.1";
  std::string midiMap;                    // empty: the user's configuration folder
  std::optional<std::uint16_t> httpPort;  // no browser remote unless asked for
  std::string httpBind = "127.0.0.1";
};

bool ParseNumber(std::string_view text, unsigned long max, unsigned long& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && out <= max;
}

// Nullopt (after saying why) for a bad command line.
std::optional<Settings> ParseArgs(int argc, char** argv) {
  Settings s;
  s.socket = drv::DefaultSocketPath();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](const char* what) -> std::optional<std::string_view> {
      if (i + 1 >= argc) {
        std::cerr << "vrxcardd: " << arg << " needs " << what << '\n';
        return std::nullopt;
      }
      return std::string_view(argv[++i]);
    };
    unsigned long number = 0;
    if (arg == "--socket" || arg == "--state" || arg == "--midi-map") {
      auto v = value("a path");
      if (!v) return std::nullopt;
      (arg == "--socket" ? s.socket : arg == "--state" ? s.stateFile : s.midiMap) = *v;
    } else if (arg == "--model") {
      auto v = value("full or s");
      if (!v || (*v != "full" && *v != "s")) {
        if (v) std::cerr << "vrxcardd: --model is full or s, not " << *v << '\n';
        return std::nullopt;
      }
      s.card.fullModel = *v == "full";
    } else if (arg == "--voices") {
      auto v = value("a count");
      if (!v || !ParseNumber(*v, card::kMaxVoices, number)) {
        if (v) std::cerr << "vrxcardd: --voices takes 0 to " << card::kMaxVoices << '\n';
        return std::nullopt;
      }
      s.card.voices = static_cast<std::uint32_t>(number);
    } else if (arg == "--ext-clock") {
      auto v = value("a rate in Hz");
      if (!v || !ParseNumber(*v, 65535, number) || number == 0) {
        if (v) std::cerr << "vrxcardd: --ext-clock takes a rate of 1 to 65535 Hz\n";
        return std::nullopt;
      }
      s.card.extClockHz = static_cast<std::uint16_t>(number);
    } else if (arg == "--audio") {
      auto v = value("auto, jack or off");
      if (!v || (*v != "auto" && *v != "jack" && *v != "off")) {
        if (v) std::cerr << "vrxcardd: --audio is auto, jack or off, not " << *v << '\n';
        return std::nullopt;
      }
      s.audio.mode = *v == "jack"  ? vrxcardd::AudioMode::kJack
                     : *v == "off" ? vrxcardd::AudioMode::kOff
                                   : vrxcardd::AudioMode::kAuto;
    } else if (arg == "--jack-name") {
      auto v = value("a client name");
      if (!v || v->empty()) {
        if (v) std::cerr << "vrxcardd: --jack-name takes a name that is not empty\n";
        return std::nullopt;
      }
      s.audio.clientName = *v;
    } else if (arg == "--soundfont") {
      auto v = value("a SoundFont file");
      if (!v) return std::nullopt;
      s.audio.soundFont = *v;
    } else if (arg == "--osc") {
      auto v = value("a UDP port");
      if (!v || !ParseNumber(*v, 65535, number)) {
        if (v) std::cerr << "vrxcardd: --osc takes a UDP port of 0 to 65535\n";
        return std::nullopt;
      }
      s.oscPort = static_cast<std::uint16_t>(number);
    } else if (arg == "--osc-bind" || arg == "--http-bind") {
      auto v = value("an IP address");
      if (!v) return std::nullopt;
      (arg == "--osc-bind" ? s.oscBind : s.httpBind) = *v;
    } else if (arg == "--http") {
      auto v = value("a TCP port");
      if (!v || !ParseNumber(*v, 65535, number)) {
        if (v) std::cerr << "vrxcardd: --http takes a TCP port of 0 to 65535\n";
        return std::nullopt;
      }
      s.httpPort = static_cast<std::uint16_t>(number);
    } else if (arg == "--connect-out1") {
      auto v = value("two JACK ports, PORT,PORT");
      auto pair = v ? vrxcardd::ParsePortPair(*v) : std::nullopt;
      if (!pair) {
        if (v)
          std::cerr << "vrxcardd: --connect-out1 takes two ports, PORT,PORT, not " << *v << '\n';
        return std::nullopt;
      }
      s.audio.connectOut1 = *pair;
    } else if (arg == "--no-auto-connect") {
      s.audio.autoConnect = false;
    } else if (arg == "--state-reset") {
      s.stateReset = true;
    } else if (arg == "--no-digital") {
      s.card.digitalIn = false;
    } else if (arg == "--no-midi-routing") {
      s.card.midiRouting = false;
    } else if (arg == "--no-codec") {
      s.card.codec = false;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else {
      std::cerr << "vrxcardd: unknown option " << arg << '\n' << kUsage;
      return std::nullopt;
    }
  }
  return s;
}

// The sound plays the engine's voice inputs only: the channels beyond them
// are numbers on the card without a port.
void SayVoicesWithoutPorts(const Settings& settings) {
  const std::uint32_t ported = engine::kMaxVoices;
  if (settings.audio.mode == vrxcardd::AudioMode::kOff || settings.card.voices <= ported) return;
  const bool one = settings.card.voices == ported + 1;
  std::cerr << "vrxcardd: " << (one ? "voice channel VC" : "voice channels VC") << ported + 1
            << (one ? " has" : " to VC" + std::to_string(settings.card.voices) + " have")
            << " no input port (the sound has vc1 to vc" << ported
            << "); the card keeps their settings, but they are not heard\n";
}

// The ordinary ending signals are taken as readable events: the loop sleeps
// without a timeout and still ends at once, saving the state on the way out.
// Blocked from the start, so one arriving early waits for the loop.
int CatchEndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, s);
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return ::signalfd(-1, &signals, SFD_CLOEXEC);
}

// The socket the service manager handed over when started on demand, else
// one of our own at `socketPath`.
std::unique_ptr<drv::ServiceServer> OpenServer(const std::string& socketPath,
                                               const drv::THandover& handover,
                                               drv::SessionFactory factory, std::string* error) {
  if (handover.fd >= 0) {
    std::cerr << "vrxcardd: the card is served on the socket handed over by the service manager\n";
    return drv::ServiceServer::Serve(handover.fd, std::move(factory));
  }
  auto server = drv::ServiceServer::Listen(socketPath, std::move(factory), error);
  if (server) std::cerr << "vrxcardd: the card is served at " << socketPath << '\n';
  return server;
}

// The OSC service when asked for; false (after saying why) when its port
// cannot be had.
bool OpenOsc(const Settings& settings, card::SimCard& card, vrxcardd::CardAudio& audio,
             std::unique_ptr<vrxcardd::OscService>& service) {
  if (!settings.oscPort) return true;
  std::string error;
  auto socket = osc::OscSocket::Open(settings.oscBind, *settings.oscPort, &error);
  if (!socket) {
    std::cerr << "vrxcardd: " << error << '\n';
    return false;
  }
  std::cerr << "vrxcardd: OSC is served on UDP " << settings.oscBind << " port " << socket->Port()
            << '\n';
  service = std::make_unique<vrxcardd::OscService>(
      card, card::CardCaps{settings.card.digitalIn, settings.card.midiRouting}, std::move(socket),
      [&audio] { return audio.Meters(); });
  return true;
}

// The browser remote when asked for; false (after saying why) when it
// cannot be served.
bool OpenWeb(const Settings& settings, card::SimCard& card, vrxcardd::CardAudio& audio,
             std::unique_ptr<vrxcardd::WebService>& service) {
  if (!settings.httpPort) return true;
  std::string error;
  vrxcardd::WebSettings web{settings.httpBind, *settings.httpPort, vrxcardd::WebRoot(),
                            drv::WebStateFolder()};
  service = vrxcardd::WebService::Open(
      web, card, card::CardCaps{settings.card.digitalIn, settings.card.midiRouting},
      [&audio] { return audio.Meters(); }, &error);
  if (!service) {
    std::cerr << "vrxcardd: " << error << '\n';
    return false;
  }
  std::cerr << "vrxcardd: the remote is served at http://" << settings.httpBind << ':'
            << service->Port() << "/ (vrxctl web shows how to open it)\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int stopFd = CatchEndingSignals();
  if (stopFd < 0) {
    std::cerr << "vrxcardd: cannot watch for ending signals: " << std::strerror(errno) << '\n';
    return 1;
  }
  auto settings = ParseArgs(argc, argv);
  if (!settings) return 2;
  const drv::THandover handover = drv::TakeHandedOverSocket();
  if (!handover.error.empty()) {
    std::cerr << "vrxcardd: " << handover.error << '\n';
    return 1;
  }
  // Found out before the sound starts, so that a second service never shows
  // a client of its own on the sound server.
  if (handover.fd < 0 && drv::ServiceClient::Connect(settings->socket, nullptr)) {
    std::cerr << "vrxcardd: a card service already answers at " << settings->socket << '\n';
    return 1;
  }
  SayVoicesWithoutPorts(*settings);
  card::SimCard card(settings->card);
  // Joined before the state is read, so that a card saved on the server's
  // clock comes back on it.
  // Controllers come with sound: their ports are the sound client's.
  const bool controllers = settings->audio.mode != vrxcardd::AudioMode::kOff;
  vrxcardd::ControlLink controlLink;
  vrxcardd::CardAudio audio(card, settings->card, settings->audio,
                            controllers ? &controlLink : nullptr);
  std::string error;
  if (!audio.Start(&error)) {
    std::cerr << "vrxcardd: " << error << '\n';
    return 1;
  }
  if (!settings->stateFile.empty() &&
      !vrxcardd::LoadState(card, settings->card, settings->stateFile, settings->stateReset)) {
    return 1;
  }
  audio.StateLoaded();
  vrxcardd::StateKeeper keeper(card, settings->stateFile);
  // A state that cannot be kept is said before any change is lost.
  if (!settings->stateFile.empty() && !drv::CanWriteBeside(settings->stateFile, &error)) {
    std::cerr << "vrxcardd: cannot keep the state: " << error << '\n';
    return 1;
  }
  vrxcardd::SnapshotService snapshots(card, settings::DefaultSnapshotFolder());
  const auto recall = [&snapshots](int slot) { return snapshots.Recall(slot); };
  // Before the socket is served, so that a client that reaches the card
  // finds its OSC port already said.
  std::unique_ptr<vrxcardd::OscService> oscService;
  if (!OpenOsc(*settings, card, audio, oscService)) return 1;
  if (oscService) oscService->OnSnapshotRecall(recall);
  std::unique_ptr<vrxcardd::WebService> web;
  if (!OpenWeb(*settings, card, audio, web)) return 1;
  // After the state is loaded, so that the controllers start from the card's values.
  std::unique_ptr<vrxcardd::MidiService> midi;
  if (controllers) {
    midi = std::make_unique<vrxcardd::MidiService>(
        card, settings->midiMap.empty() ? vrxcardd::DefaultMidiMapPath() : settings->midiMap,
        controlLink, [&audio] { return audio.Joined(); });
    midi->OnProgramChange(recall);
  }
  auto server = OpenServer(
      settings->socket, handover,
      [&card, &audio, &midi, &snapshots](drv::Poster poster) {
        return card::MakeServiceSession(
            card, std::move(poster), [&audio] { return audio.Meters(); },
            [&midi](const drv::MidiRequest& request) {
              return midi ? midi->Answer(request)
                          : drv::MidiAnswer{drv::MidiStatus::kRefused, 0,
                                            "vrxcardd runs with --audio off, so it has no MIDI "
                                            "ports"};
            },
            [&snapshots](const drv::SnapshotRequest& request) {
              return snapshots.Answer(request);
            });
      },
      &error);
  if (!server) {
    std::cerr << "vrxcardd: " << error << '\n';
    return 1;
  }
  server->SetLog([](const std::string& line) { std::cerr << "vrxcardd: " << line << '\n'; });
  // Written a moment after the start by the one service that holds the
  // socket: an older file is so brought to the current form.
  keeper.MarkDirty();
  auto tick = [&keeper, &audio, &oscService, &midi, &web] {
    std::optional<drv::ServiceServer::Clock::time_point> next;
    for (auto due : {keeper.Tick(), audio.Tick(), oscService ? oscService->Tick() : std::nullopt,
                     midi ? midi->Tick() : std::nullopt, web ? web->Tick() : std::nullopt}) {
      if (due && (!next || *due < *next)) next = due;
    }
    return next;
  };
  std::vector<drv::ServiceServer::Watch> watches{{audio.WakeFd(), nullptr}};
  if (oscService) watches.push_back({oscService->Fd(), [&oscService] { oscService->Serve(); }});
  if (midi) watches.push_back({midi->WakeFd(), [&midi] { midi->Serve(); }});
  if (web) {
    watches.push_back({web->ListenFd(), [&web] { web->Accept(); }});
    watches.push_back({web->ConnectionsFd(), [&web] { web->Service(); }});
  }
  server->Run(stopFd, tick, watches);
  server.reset();
  return keeper.Save() ? 0 : 1;
}
