// Which way this process reaches the card: chosen once, by VRX_DRIVER
// (embedded, service or none) or else the service when its socket answers.
#pragma once

#include <string>

namespace drv {

enum class Transport { None, Embedded, Service };

// Decided on first use and kept, so the driver and the mixer calls of one
// process always talk to the same card.
Transport ChosenTransport();
// Tests only: decide again on the next use.
void ForgetTransportChoice();

// VRX_SOCKET, else $XDG_RUNTIME_DIR/vrxaudio.sock, else
// /tmp/vrxaudio-UID/vrxaudio.sock (the service makes that folder 0700).
std::string DefaultSocketPath();

// What puts a card into this process (the card layer's embedded card): run
// when the embedded transport is chosen, and only then; at once when it
// already is. Programs that may run on a card of their own set it before
// their first driver or mixer call; others never carry one.
void SetEmbeddedCardInstaller(void (*install)());

// Why the service was not used when the choice was made (empty when it was,
// or when it was not tried).
const std::string& ServiceRefusal();

// Whether this process runs on a card of its own only because no service
// answered when the choice was made (not because VRX_DRIVER said so): a
// service that starts later may be joined.
bool MayJoinService();
// Moves a process that may join onto the service when it answers now: the
// driver and mixer calls go there from then on, so every open link must be
// made again. True when the service is now the transport.
bool JoinService();

class ServiceClient;
// The process's connection to the card service; nullptr unless the service is
// the chosen transport.
ServiceClient* SharedServiceClient();

}  // namespace drv
