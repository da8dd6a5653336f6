/*
 * A process-wide registry of service links, which join on construction and leave on destruction.
 * The keeper hooks the client's loss handler, reports a loss once, and on reconnect relinks every
 * registered link before announcing it.
 */
#include "device/ServiceKeeper.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace device {

namespace {

std::vector<const TServiceLink*>& Links() {
  // Function-local static, so the list exists before any link registers.
  static std::vector<const TServiceLink*> links;
  return links;
}

}  // namespace

TServiceLink::TServiceLink(std::function<void()> relink) : relink_(std::move(relink)) {
  Links().push_back(this);
}

TServiceLink::~TServiceLink() {
  std::erase(Links(), this);
}

void RelinkAll() {
  // A copy: a link may come or go while relinking.
  const std::vector<const TServiceLink*> links = Links();
  for (const TServiceLink* link : links) {
    // Skips links destroyed by an earlier relink in this pass.
    if (std::ranges::find(Links(), link) != Links().end()) link->Relink();
  }
}

TServiceKeeper::TServiceKeeper(drv::ServiceClient& client, Events events)
    : client_(client), events_(std::move(events)) {
  // The handler captures this, so the destructor clears it.
  client_.SetLostHandler([this] { OnLost(); });
  lost_ = !client_.Connected();
}

TServiceKeeper::~TServiceKeeper() {
  client_.SetLostHandler(nullptr);
}

void TServiceKeeper::OnLost() {
  // Further loss reports before a reconnect are ignored.
  if (lost_) return;
  lost_ = true;
  std::fprintf(stderr, "the card service at %s went away; reconnecting when it is back\n",
               client_.Path().c_str());
  if (events_.lost) events_.lost();
}

void TServiceKeeper::Pump() {
  client_.PumpIncoming();
}

bool TServiceKeeper::TryReconnect() {
  if (!lost_) return true;
  if (!client_.Reconnect()) return false;
  lost_ = false;
  RelinkAll();
  // A relink can hit a lost connection and call OnLost, which sets lost_ again. The attempt then
  // fails and reconnected is not fired.
  if (lost_) return false;  // gone again while relinking
  std::fprintf(stderr, "the card service at %s is back\n", client_.Path().c_str());
  if (events_.reconnected) events_.reconnected();
  return true;
}

}  // namespace device
