// Keeps a program on the card service across the service going away and a
// new one starting on the same socket: notices the loss once, dials again
// quietly when asked, and on success makes every open link (driver
// instances, their notification registrations, codec handles) again.
#pragma once

#include <functional>

#include "platform/driver/ServiceClient.h"

namespace device {

// Held by whatever keeps state in the service; `relink` makes that state
// again on a new connection. Live from construction to destruction.
class TServiceLink {
 public:
  explicit TServiceLink(std::function<void()> relink);
  ~TServiceLink();
  TServiceLink(const TServiceLink&) = delete;
  TServiceLink& operator=(const TServiceLink&) = delete;
  void Relink() const { relink_(); }

 private:
  std::function<void()> relink_;
};

// Makes every live link again, on whatever card the driver and mixer calls
// reach now (after a reconnect, or after moving from a card of the program's
// own onto the service).
void RelinkAll();

class TServiceKeeper {
 public:
  struct Events {
    std::function<void()> lost;         // once per loss, from inside the call that saw it
    std::function<void()> reconnected;  // after every link is made again
  };
  TServiceKeeper(drv::ServiceClient& client, Events events);
  ~TServiceKeeper();
  TServiceKeeper(const TServiceKeeper&) = delete;
  TServiceKeeper& operator=(const TServiceKeeper&) = delete;

  // Reads what the service sent (the event loop calls it when the socket is
  // readable); a closed socket is noticed here.
  void Pump();
  // While lost: one quiet attempt to reach a service again; true when the
  // connection is back and every link is made again.
  bool TryReconnect();
  bool Lost() const { return lost_; }

 private:
  void OnLost();

  drv::ServiceClient& client_;
  Events events_;
  bool lost_ = false;
};

}  // namespace device
