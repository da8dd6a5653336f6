#include "platform/driver/Transport.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/driver/ServiceClient.h"

namespace drv {

namespace {

struct Choice {
  std::optional<Transport> transport;
  std::unique_ptr<ServiceClient> client;
  std::string refusal;
  void (*installEmbeddedCard)() = nullptr;
};

Choice& TheChoice() {
  static Choice choice;
  return choice;
}

std::string_view Forced() {
  const char* value = std::getenv("VRX_DRIVER");
  return value != nullptr ? value : "";
}

Transport Decide(Choice& choice) {
  std::string_view forced = Forced();
  if (forced == "none") return Transport::None;
  if (forced == "embedded") return Transport::Embedded;
  if (!forced.empty() && forced != "service") {
    std::fprintf(stderr,
                 "VRX_DRIVER=%.*s is not embedded, service or none; using the service if it "
                 "answers\n",
                 static_cast<int>(forced.size()), forced.data());
  }
  bool distrusted = false;
  choice.client = ServiceClient::Connect(DefaultSocketPath(), &choice.refusal, &distrusted);
  if (choice.client) return Transport::Service;
  // Forced to the service but none answers: opening fails rather than
  // quietly using a card of our own.
  if (forced == "service") return Transport::None;
  // A service that is there but not trusted is worth a word: the user
  // expects the shared card and gets one of the program's own.
  if (distrusted) {
    std::fprintf(stderr, "%s: %s; using a card of its own\n", program_invocation_short_name,
                 choice.refusal.c_str());
  }
  return Transport::Embedded;
}

void InstallEmbeddedCardIfChosen(const Choice& choice) {
  if (choice.transport == Transport::Embedded && choice.installEmbeddedCard != nullptr) {
    choice.installEmbeddedCard();
  }
}

}  // namespace

Transport ChosenTransport() {
  Choice& choice = TheChoice();
  if (!choice.transport) {
    choice.transport = Decide(choice);
    InstallEmbeddedCardIfChosen(choice);
  }
  return *choice.transport;
}

void SetEmbeddedCardInstaller(void (*install)()) {
  Choice& choice = TheChoice();
  choice.installEmbeddedCard = install;
  InstallEmbeddedCardIfChosen(choice);
}

void ForgetTransportChoice() {
  TheChoice().transport.reset();
  TheChoice().client.reset();
  TheChoice().refusal.clear();
}

const std::string& ServiceRefusal() {
  return TheChoice().refusal;
}

std::string DefaultSocketPath() {
  if (const char* path = std::getenv("VRX_SOCKET"); path != nullptr && *path != '\0') return path;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0') {
    return std::string(dir) + "/vrxaudio.sock";
  }
  // A folder of the user's own, made private by the service that creates it:
  // a socket straight in /tmp could be put there first by anyone.
  return "/tmp/vrxaudio-" + std::to_string(::getuid()) + "/vrxaudio.sock";
}

bool MayJoinService() {
  return ChosenTransport() == Transport::Embedded && Forced() != "embedded";
}

bool JoinService() {
  if (!MayJoinService()) return ChosenTransport() == Transport::Service;
  Choice& choice = TheChoice();
  std::string refusal;
  std::unique_ptr<ServiceClient> client = ServiceClient::Connect(DefaultSocketPath(), &refusal);
  if (!client) return false;
  choice.client = std::move(client);
  choice.refusal.clear();
  choice.transport = Transport::Service;
  return true;
}

ServiceClient* SharedServiceClient() {
  return ChosenTransport() == Transport::Service ? TheChoice().client.get() : nullptr;
}

}  // namespace drv
