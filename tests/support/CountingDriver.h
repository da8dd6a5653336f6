// Counts what crosses to the card: every driver call is one round trip when
// the card is the service. Polls are passed on uncounted: they only take in
// what the card already sent.
#pragma once

#include <vector>

#include "platform/driver/Driver.h"

namespace testing_support {

class CountingDriver : public drv::IDriverDevice {
 public:
  explicit CountingDriver(drv::IDriverDevice& inner) : inner_(inner) {}
  drv::DWORD Open() override { return ++requests, inner_.Open(); }
  drv::LRESULT Message(drv::DWORD instance, drv::UINT msg, drv::DWORD p1, drv::DWORD p2,
                       std::vector<drv::VdmBlock>& blocks) override {
    ++requests;
    return inner_.Message(instance, msg, p1, p2, blocks);
  }
  void Close(drv::DWORD instance) override { ++requests, inner_.Close(instance); }
  bool Poll() override { return inner_.Poll(); }
  long requests = 0;

 private:
  drv::IDriverDevice& inner_;
};

}  // namespace testing_support
