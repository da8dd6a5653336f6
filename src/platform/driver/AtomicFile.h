// Reading and writing the small files a program keeps, so that a crash
// leaves either the old or the new content and hostile paths (links, pipes,
// devices, huge files) are refused instead of followed or read without end.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace drv {

// Writes to a fresh temporary file beside `path` (created exclusively, never
// through a link), syncs it and renames it into place. False with the reason
// in `error` when any step fails; the old file is then untouched and no
// temporary file is left. The new file gets `mode` less the process's umask.
bool WriteFileAtomically(const std::string& path, std::span<const char> bytes, std::string* error,
                         unsigned mode = 0600);

// True when a temporary file can be made beside `path` (it is removed
// again), so that writing `path` later can work; the reason in `error` if not.
bool CanWriteBeside(const std::string& path, std::string* error);

// Removes temporary files beside `path` left by writers that died before
// renaming them (their process is gone).
void RemoveDeadWritersTemporaries(const std::string& path);

enum class ReadResult { kRead, kMissing, kRefused };

// Reads a regular file of at most `maxBytes` without following a link at
// `path` itself. kRefused, with the reason in `error`, for anything else: a
// link, a pipe, a device, a folder, a larger file or a read error.
ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                           std::string* error);

}  // namespace drv
