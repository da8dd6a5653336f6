// One program's connection to a running card service, with a driver link
// opened over it: what a test of the service does before it speaks to it.
#pragma once

#include <memory>
#include <string>

#include "device/vrx64.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ServiceClient.h"

namespace testing_support {

struct ServiceLink {
  // Connects to `socket` and opens the link over that connection; Opened()
  // says whether both worked.
  explicit ServiceLink(const std::string& socket)
      : connection(drv::ServiceClient::Connect(socket, nullptr)) {
    if (!connection) return;
    drv::SetDriverOverride(&connection->Driver());
    opened = link.Open();
    drv::SetDriverOverride(nullptr);
  }
  bool Opened() const { return connection != nullptr && opened; }

  std::unique_ptr<drv::ServiceClient> connection;
  device::TVrx64 link;  // closed before the connection goes
  bool opened = false;
};

}  // namespace testing_support
