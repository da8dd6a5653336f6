// The single-instance test.
#pragma once

#include <string>

namespace faderon {

// True when a console of this user already runs under the application's
// title; with Activate it has been asked to come forward and to load File
// (none when empty) as if it had been dropped on it. Otherwise this process
// is now the running one. With Refused, a File handed over is waited for:
// Refused says why the running console did not load it (empty: it did).
bool AlreadyRunning(bool Activate, const std::string& File = {}, std::string* Refused = nullptr);

}  // namespace faderon
