/*
 * Serves OSC datagrams from one socket against the card. A path under /vrx/param/ followed by a
 * parameter name reads that parameter when it has no arguments and writes it when given one int. A
 * refused message gets a reply on /vrx/error with the reason and changes nothing.
 */
#include "vrxcardd/OscService.h"

#include "platform/driver/ParamNames.h"

namespace vrxcardd {

namespace {

constexpr int kMaxDatagramsPerRound = 64;
constexpr std::string_view kParamPrefix = "/vrx/param/";

std::optional<std::uint32_t> ParamByName(std::string_view name) {
  for (std::uint32_t i = 0; i < drv::kParamNames.size(); ++i) {
    // The index into drv::kParamNames is the parameter number; an empty name never matches.
    if (!name.empty() && drv::kParamNames[i] == name) return i;
  }
  return std::nullopt;
}

}  // namespace

OscService::OscService(card::SimCard& card, card::CardCaps caps,
                       std::unique_ptr<osc::OscSocket> socket)
    : card_(card), caps_(caps), socket_(std::move(socket)) {}

void OscService::Serve() {
  for (int i = 0; i < kMaxDatagramsPerRound; ++i) {
    auto datagram = socket_->Receive();
    // Nothing more is waiting, so the round ends early.
    if (!datagram) return;
    // A datagram that did not parse into a message is refused with this fixed text.
    const std::string refusal = datagram->message ? Handle(*datagram->message, datagram->from)
                                                  : "not an OSC message of int, float or "
                                                    "string arguments";
    if (!refusal.empty()) socket_->Send(datagram->from, {"/vrx/error", {refusal}});
  }
}

std::string OscService::Handle(const osc::Message& message, const osc::Peer& from) {
  const std::string_view path = message.path;
  if (path.starts_with(kParamPrefix)) {
    return Param(path.substr(kParamPrefix.size()), message, from);
  }
  return "no address " + message.path;
}

std::string OscService::Param(std::string_view name, const osc::Message& message,
                              const osc::Peer& from) {
  const std::optional<std::uint32_t> param = ParamByName(name);
  if (!param) return "no address " + message.path;
  if (message.args.empty()) {
    // The read is answered on the same path; a parameter without a value answers 0.
    socket_->Send(from, {message.path, {std::int32_t(card_.Param(*param).value_or(0))}});
    return {};
  }
  const auto* value =
      message.args.size() == 1 ? std::get_if<std::int32_t>(&message.args[0]) : nullptr;
  if (value == nullptr) return message.path + " takes one int or nothing";
  const auto wanted = std::uint32_t(*value);
  // A negative int would wrap in the cast, so it is refused first. When AcceptParam gives back a
  // different value, the card would alter it, so the write is refused rather than changed.
  if (*value < 0 || card::AcceptParam(*param, wanted, caps_) != wanted) {
    return message.path + ": the card does not take " + std::to_string(*value);
  }
  card_.WriteParam(*param, wanted);
  return {};
}

}  // namespace vrxcardd
