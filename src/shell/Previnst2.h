// The single-instance test.
#pragma once

namespace faderon {

// True when a console of this user already runs under the application's
// title; with Activate it has been asked to come forward. Otherwise this
// process is now the running one.
bool AlreadyRunning(bool Activate);

}  // namespace faderon
