/*
 * Writes small files by creating an exclusive temporary file beside the target, writing and
 * syncing it, then renaming it over the target, so the name always points at a complete file.
 * Reads accept only a regular file within a size bound, without following a link at the path.
 * Temporary names carry the writer's pid, which lets RemoveDeadWritersTemporaries tell leftovers
 * of dead processes from files still being written. Failures come back as a sentence ending in the
 * strerror text.
 */
#include "platform/driver/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace drv {

namespace {

// Returns false so callers can write `return Fail(...)`; `error` may be null, and the reason is
// then dropped.
bool Fail(std::string* error, const std::string& what, int savedErrno) {
  if (error != nullptr) *error = what + ": " + std::strerror(savedErrno);
  return false;
}

// Loops because write may take fewer bytes than asked; EINTR is retried, and any other failure or
// a zero-byte write gives false with errno left from write.
bool WriteAll(int fd, std::span<const char> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// "<file>.tmp.<pid>." : what every temporary name beside `path` starts with.
std::string TemporaryPrefix(const std::string& path, pid_t pid) {
  return path + ".tmp." + std::to_string(pid) + ".";
}

// Examples: "/a/b" gives {"/a", "b"}, "/b" gives {"/", "b"}, and "b" gives {".", "b"}.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The whole text must parse as a positive pid, otherwise the file is kept. Signal 0 only probes:
// ESRCH means no such process, while EPERM means one exists under another user, so its file stays.
bool ProcessIsGone(std::string_view pidText) {
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
  if (ec != std::errc{} || end != pidText.data() + pidText.size() || pid <= 0) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

namespace {

// A fresh temporary file beside `path`, opened for writing; -1 on failure.
int CreateTemporary(const std::string& path, std::string& name) {
  // For "conf" and pid 4242 this is "conf.tmp.4242.XXXXXX"; mkostemp replaces the six X's in
  // place.
  name = TemporaryPrefix(path, ::getpid()) + "XXXXXX";
  // mkostemp opens with O_EXCL: a name planted beforehand, a link included,
  // makes it pick another name instead of writing through it.
  return ::mkostemp(name.data(), O_CLOEXEC);
}

}  // namespace

// Probes the folder with the same creation WriteFileAtomically uses, then removes the probe at
// once.
bool CanWriteBeside(const std::string& path, std::string* error) {
  std::string temporary;
  int fd = CreateTemporary(path, temporary);
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path, errno);
  ::close(fd);
  ::unlink(temporary.c_str());
  return true;
}

bool WriteFileAtomically(const std::string& path, std::span<const char> bytes, std::string* error,
                         unsigned mode) {
  std::string temporary;
  int fd = CreateTemporary(path, temporary);
  if (fd < 0) return Fail(error, "cannot create a temporary file beside " + path, errno);
  // umask gives the current mask only by setting a new one, so it is set to 0 and put back at
  // once. With mode 0644 and umask 022 the file gets 0644; with umask 077 it gets 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, static_cast<mode_t>(mode) & ~mask);
  // The data must reach the disk before the rename, or a crash could leave the new name pointing
  // at an empty or partial file.
  bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Saved now because close and rename can overwrite errno.
  int savedErrno = errno;
  // A close failure only counts when every earlier step worked, so the first error's errno is the
  // one reported.
  if (::close(fd) != 0 && written) written = false, savedErrno = errno;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  // Only the rename failed here; its errno is the reason.
  if (written) savedErrno = errno;
  ::unlink(temporary.c_str());
  return Fail(error, "cannot write " + path, savedErrno);
}

// Matches "<name>.tmp.<pid>." and takes the pid up to the next dot. For example,
// "conf.tmp.4242.abc123" yields "4242". Names are gathered first and unlinked only after closedir,
// so the folder is not changed while it is being listed.
void RemoveDeadWritersTemporaries(const std::string& path) {
  auto [folder, name] = SplitFolder(path);
  const std::string prefix = name + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view entryName = entry->d_name;
    if (!entryName.starts_with(prefix)) continue;
    std::string_view rest = entryName.substr(prefix.size());
    if (ProcessIsGone(rest.substr(0, rest.find('.')))) stale.emplace_back(entryName);
  }
  ::closedir(dir);
  for (const std::string& entryName : stale) ::unlink((folder + "/" + entryName).c_str());
}

// O_NOFOLLOW makes a link at `path` fail with ELOOP. The checks then use fstat on the opened
// descriptor, so they judge what was actually opened.
ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                           std::string* error) {
  // Non-blocking, so that opening a pipe with no writer does not hang.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    if (errno == ELOOP)
      Fail(error, path + " is a symbolic link; give the file itself", errno);
    else
      Fail(error, "cannot open " + path, errno);
    return ReadResult::kRefused;
  }
  struct stat info {};
  std::string reason;
  if (::fstat(fd, &info) != 0) {
    reason = "cannot read " + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = path + " is not a regular file";
  } else if (static_cast<std::size_t>(info.st_size) > maxBytes) {
    reason = path + " is larger than " + std::to_string(maxBytes) + " bytes";
  }
  text.clear();
  char buffer[16 * 1024];
  while (reason.empty()) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reason = "cannot read " + path + ": " + std::strerror(errno);
    // n == 0 is end of file. A negative n has already set the reason.
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Reading stops as soon as `text` passes `maxBytes`, so it holds at most one buffer more than
    // the bound.
    if (text.size() > maxBytes)
      reason = path + " is larger than " + std::to_string(maxBytes) + " bytes";
  }
  ::close(fd);
  if (reason.empty()) return ReadResult::kRead;
  if (error != nullptr) *error = reason;
  return ReadResult::kRefused;
}

}  // namespace drv
