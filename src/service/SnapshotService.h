// The service's snapshots: kept in their folder and written onto the
// service's own card through a link of its own, the way every client's
// settings file is, so that a recall from vrxctl, OSC or a controller glides
// and is heard like any other change.
#pragma once

#include <memory>
#include <string>

#include "card/CardSession.h"
#include "card/SimCard.h"
#include "cardmodel/SnapshotControl.h"
#include "device/CardPort.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "settings/Snapshots.h"

namespace vrxcardd {

class SnapshotService {
 public:
  // Takes this process's driver and mixer calls for the card: the service
  // has no other use for them.
  SnapshotService(card::SimCard& card, std::string folder);
  ~SnapshotService();

  drv::SnapshotAnswer Answer(const drv::SnapshotRequest& request);
  // Empty when the slot (1..8) went onto the card, else why not.
  std::string Recall(int slot);

 private:
  card::CardSession session_;
  device::TVrx64 link_;
  device::TVRXCodecMixer codec_;
  std::unique_ptr<device::TCardPort> port_;
  settings::TSnapshotStore store_;
};

}  // namespace vrxcardd
