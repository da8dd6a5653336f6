// Writing a file so that a crash leaves either the old or the new content.
#pragma once

#include <span>
#include <string>

namespace drv {

// Writes to a temporary name beside `path`, syncs it and renames it into
// place. False with the reason in `error` when any step fails; the old file
// is then untouched. The new file gets `mode` less the process's umask.
bool WriteFileAtomically(const std::string& path, std::span<const char> bytes, std::string* error,
                         unsigned mode = 0600);

}  // namespace drv
