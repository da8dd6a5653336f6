// Who may talk to whom: the service's socket is private to its user, a client
// trusts only a service of its own user, and the service turns away clients
// of other users. The tests that need a second user run where the tests run
// as root and become "nobody" in a child process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/driver/ServiceProtocol.h"
#include "platform/driver/Transport.h"
#include "support/CardDaemon.h"

namespace {

using testing_support::CardDaemon;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// The uid and gid of "nobody"; nullopt when the test cannot become it.
std::optional<std::pair<uid_t, gid_t>> Nobody() {
  const passwd* entry = ::getpwnam("nobody");
  if (::getuid() != 0 || entry == nullptr) return std::nullopt;
  return std::pair{entry->pw_uid, entry->pw_gid};
}

void BecomeOrDie(std::pair<uid_t, gid_t> user) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(user.second) != 0 || ::setuid(user.first) != 0) {
    ::_exit(99);
  }
}

int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CardServiceSecurity, TheSocketIsPrivateInAPrivateFolder) {
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  EXPECT_EQ(ModeOf(daemon.Socket()), 0600u);
  EXPECT_EQ(ModeOf(daemon.Folder()) & 077, 0u);

  // A missing folder is made private; a folder open to others is refused.
  CardDaemon other;
  const std::string fresh = other.Folder() + "/made";
  pid_t pid = CardDaemon::Spawn({"--socket", fresh + "/vrxaudio.sock"}, other.ErrorFile());
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i, ::usleep(10'000)) {
      if (drv::ServiceClient::Connect(fresh + "/vrxaudio.sock", nullptr)) return true;
    }
    return false;
  }()) << ReadFile(other.ErrorFile());
  EXPECT_EQ(ModeOf(fresh), 0700u);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);

  const std::string open = other.Folder() + "/open";
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0755);
  pid = CardDaemon::Spawn({"--socket", open + "/vrxaudio.sock"}, other.ErrorFile());
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_NE(ReadFile(other.ErrorFile()).find("open to other users"), std::string::npos);
}

TEST(CardServiceSecurity, WithoutARuntimeFolderTheSocketLivesInAFolderOfItsOwn) {
  std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("VRX_SOCKET");
  EXPECT_EQ(drv::DefaultSocketPath(),
            "/tmp/vrxaudio-" + std::to_string(::getuid()) + "/vrxaudio.sock");
  if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(CardServiceSecurity, AServiceOfAnotherUserIsNotTrusted) {
  auto nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "needs root to become another user";
  CardDaemon place;
  const std::string folder = place.Folder() + "/theirs", path = folder + "/vrxaudio.sock";
  ::chmod(place.Folder().c_str(), 0711);  // so that nobody can reach its own folder
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody->first, nobody->second), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // Another user's impostor: listens and would answer anything.
    BecomeOrDie(*nobody);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = Address(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(98);
    ::chmod(path.c_str(), 0666);
    ::listen(fd, 4);
    (void)!::write(ready[1], "x", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);  // a child that failed ends the wait
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the impostor did not start";
  std::string error;
  EXPECT_EQ(drv::ServiceClient::Connect(path, &error), nullptr);
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  // Even a socket file of ours with another user's process behind it.
  ASSERT_EQ(::lchown(path.c_str(), ::getuid(), ::getgid()), 0);
  EXPECT_EQ(drv::ServiceClient::Connect(path, &error), nullptr);
  EXPECT_NE(error.find("runs as another user"), std::string::npos) << error;
  ::kill(child, SIGKILL);
  WaitExit(child);
  ::close(ready[0]);
}

TEST(CardServiceSecurity, AClientOfAnotherUserIsTurnedAway) {
  auto nobody = Nobody();
  if (!nobody) GTEST_SKIP() << "needs root to become another user";
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  // Opened wide on purpose: only the service's own check stands in the way.
  ::chmod(daemon.Folder().c_str(), 0711);
  ::chmod(daemon.Socket().c_str(), 0666);
  pid_t child = ::fork();
  if (child == 0) {
    BecomeOrDie(*nobody);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = Address(daemon.Socket());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
    auto request = drv::wire::Frame(drv::wire::kDriverOpen, {});
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    pollfd p{fd, POLLIN, 0};
    char buffer[64];
    bool answered = ::poll(&p, 1, 5000) > 0 && ::recv(fd, buffer, sizeof(buffer), 0) > 0;
    ::_exit(answered ? 1 : 0);
  }
  EXPECT_EQ(WaitExit(child), 0) << "the service answered another user";
  EXPECT_NE(drv::ServiceClient::Connect(daemon.Socket(), nullptr), nullptr);
}

}  // namespace
