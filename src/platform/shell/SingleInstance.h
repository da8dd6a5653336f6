// One running console per user and display session: the first start holds a
// local socket named after the application title; a later start finds it,
// asks the holder to come forward and is told it must end.
#pragma once

#include <functional>
#include <string>

namespace desktop {

// True when another process already holds `name`; it has then been asked to
// come forward (when `activate`). Otherwise this process now holds the name
// for the rest of its life (needs the application object) and false comes
// back; a name that cannot be claimed also counts as not running.
bool ClaimSingleInstance(const std::string& name, bool activate);

// Called in the holding process each time a later start asks it to come
// forward. Nothing happens while no handler is set.
void SetActivateHandler(std::function<void()> handler);

// The socket name used for `name`: unique per user and display.
std::string InstanceSocketName(const std::string& name);

}  // namespace desktop
