// A fixture for the card service on a JACK server of its own: the server
// has a name no other test uses and is made the default, so that the
// service joins it. Neither is started yet.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/CardDaemon.h"
#include "support/JackTestSupport.h"
#include "support/VrxctlRun.h"

namespace testing_support {

class CardOnJack : public ::testing::Test {
 protected:
  explicit CardOnJack(const std::string& test) : server_(JackServer::UniqueName(test)) {
    ::setenv("JACK_DEFAULT_SERVER", server_.Name().c_str(), 1);
  }

  // What the service has said on its error output.
  std::string Said() const { return ReadFile(daemon_.ErrorFile()); }

  JackServer server_;
  CardDaemon daemon_;
};

}  // namespace testing_support
