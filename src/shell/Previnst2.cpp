#include "shell/Previnst2.h"

#include "platform/shell/SingleInstance.h"
#include "platform/vcl/Forms.h"

namespace faderon {

bool AlreadyRunning(bool Activate) {
  return desktop::ClaimSingleInstance(vcl::Application().Title, Activate);
}

}  // namespace faderon
