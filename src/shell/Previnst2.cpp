#include "shell/Previnst2.h"

#include <filesystem>

#include "platform/shell/SingleInstance.h"
#include "platform/vcl/Forms.h"

namespace faderon {

bool AlreadyRunning(bool Activate, const std::string& File, std::string* Refused) {
  // The running console has its own working folder.
  std::error_code error;
  const std::string absolute =
      File.empty() ? File : std::filesystem::absolute(File, error).lexically_normal().string();
  return desktop::ClaimSingleInstance(vcl::Application().Title, Activate, absolute, Refused);
}

}  // namespace faderon
