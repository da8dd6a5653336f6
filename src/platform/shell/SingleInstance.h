// One running console per user and display session: the first start holds a
// local socket named after the application title; a later start finds it,
// asks the holder to come forward (handing over the file it was started
// with) and is told it must end.
#pragma once

#include <functional>
#include <string>

namespace desktop {

// True when another process already holds `name`; it has then been asked to
// come forward (when `activate`) and to open `file` (an absolute path; empty:
// none). Otherwise this process now holds the name for the rest of its life
// (needs the application object) and false comes back; a name that cannot be
// claimed also counts as not running.
bool ClaimSingleInstance(const std::string& name, bool activate, const std::string& file = {});

// Called in the holding process, from its event loop, each time a later start
// asks it to come forward; `file` is the file handed over, or empty. Nothing
// happens while no handler is set.
void SetActivateHandler(std::function<void(const std::string& file)> handler);

// The socket name used for `name`: unique per user and display.
std::string InstanceSocketName(const std::string& name);

}  // namespace desktop
