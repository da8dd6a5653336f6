// The card living inside this program, used when no card service answers.
#pragma once

#include "card/CardSession.h"
#include "card/SimCard.h"

namespace card {

// Installs the process's card as the embedded driver and mixer, unless one is
// installed already. Its notifications go to the window-message queue.
void InstallEmbeddedCard(const CardOptions& options = {});
// The installed card's session; nullptr before installation.
CardSession* EmbeddedSession();
// Tests: replaces the embedded card with a fresh one of these options.
void ReinstallEmbeddedCard(const CardOptions& options);

}  // namespace card
