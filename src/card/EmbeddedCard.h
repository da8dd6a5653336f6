// The card living inside this program, used when no card service answers.
#pragma once

#include "card/CardSession.h"
#include "card/SimCard.h"

namespace card {

// Offers the process's card to the transport choice: it is installed when,
// and only when, the embedded transport is chosen. For programs that run on
// a card of their own without a card service.
void OfferEmbeddedCard();

// Installs the process's card as the embedded driver and mixer, unless one is
// installed already. Its notifications go to the window-message queue.
void InstallEmbeddedCard(const CardOptions& options = {});
// The installed card's session; nullptr before installation.
CardSession* EmbeddedSession();
// Tests: replaces the embedded card with a fresh one of these options.
void ReinstallEmbeddedCard(const CardOptions& options);

}  // namespace card
