/*
 * Keeps one card and its session per process in a function-local static; installing builds both
 * and registers the session as both the embedded driver and the embedded mixer.
 */
#include "card/EmbeddedCard.h"

#include <memory>

#include "platform/driver/Driver.h"
#include "platform/driver/Transport.h"
#include "platform/mixer/Mixer.h"

namespace card {

namespace {

struct Embedded {
  std::unique_ptr<SimCard> card;
  std::unique_ptr<CardSession> session;
};

Embedded& TheEmbedded() {
  static Embedded embedded;
  return embedded;
}

}  // namespace

void ReinstallEmbeddedCard(const CardOptions& options) {
  Embedded& e = TheEmbedded();
  // The old session goes before the card it was built on is replaced.
  e.session.reset();
  e.card = std::make_unique<SimCard>(options);
  e.session = std::make_unique<CardSession>(*e.card, &win::PostMessage);
  drv::SetEmbeddedDriver(e.session.get());
  mix::SetEmbeddedMixer(e.session.get());
}

void InstallEmbeddedCard(const CardOptions& options) {
  // Once a session exists, later calls keep it and ignore their options.
  if (TheEmbedded().session == nullptr) ReinstallEmbeddedCard(options);
}

void OfferEmbeddedCard() {
  drv::SetEmbeddedCardInstaller([] { InstallEmbeddedCard(); });
}

CardSession* EmbeddedSession() {
  return TheEmbedded().session.get();
}

}  // namespace card
