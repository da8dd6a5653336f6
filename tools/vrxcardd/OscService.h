// The card served over OSC: one address table maps each address to a value of
// the card, read or written as the console does. Bad messages get an error
// reply on /vrx/error and change nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "card/CardParams.h"
#include "card/SimCard.h"
#include "platform/driver/MixFields.h"
#include "platform/osc/OscSocket.h"

namespace vrxcardd {

class OscService {
 public:
  OscService(card::SimCard& card, card::CardCaps caps, std::unique_ptr<osc::OscSocket> socket);

  int Fd() const { return socket_->Fd(); }
  // Answers the datagrams waiting; a bounded number per call, so that a flood
  // leaves the loop free for its other clients (the rest wait for the next round).
  void Serve();

 private:
  // Empty when the message was served; else why it was refused.
  std::string Handle(const osc::Message& message, const osc::Peer& from);
  std::string Param(std::string_view name, const osc::Message& message, const osc::Peer& from);
  std::string Field(const drv::FieldRef& field, const osc::Message& message, const osc::Peer& from);

  card::SimCard& card_;
  card::CardCaps caps_;
  std::unique_ptr<osc::OscSocket> socket_;
};

}  // namespace vrxcardd
