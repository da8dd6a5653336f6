// The driver calls, the emulated 16-bit heap, the service's frames and the
// atomic file write.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/RecordingQueue.h"

#include "platform/driver/AtomicFile.h"
#include "platform/driver/Driver.h"
#include "platform/driver/RecordingDriver.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/ServiceProtocol.h"
#include "platform/driver/Transport.h"

namespace {

using drv::wire::FrameSplitter;

// Allocates a 14-byte block and checks the form of its address: the low 16 bits are offset 0 and
// the high 16 bits equal the returned handle, so each block starts a selector of its own.
TEST(ThunkHeap, BlocksAreZeroedAddressedAndFreed) {
  drv::HMEM16 handle = 0;
  drv::DWORD address = drv::WOWGlobalAllocLock16(drv::GMEM_ZEROINIT, 14, &handle);
  ASSERT_NE(address, 0u);
  EXPECT_EQ(address & 0xFFFF, 0u) << "offset 0 of its own selector";
  EXPECT_EQ(address >> 16, handle);
  auto* bytes = static_cast<std::uint8_t*>(drv::WOWGetVDMPointerFix(address, 14, true));
  ASSERT_NE(bytes, nullptr);
  EXPECT_TRUE(std::all_of(bytes, bytes + 14, [](auto b) { return b == 0; }));
  // Lengths are checked against the block's size. Reading 15 bytes from offset 0 overruns a
  // 14-byte block. Adding 0x10000 moves the address to the next selector, which no block holds.
  // Both give nullptr.
  EXPECT_EQ(drv::WOWGetVDMPointerFix(address, 15, true), nullptr) << "beyond the block";
  EXPECT_EQ(drv::WOWGetVDMPointerFix(address + 0x10000, 1, true), nullptr) << "unknown selector";
  bytes[13] = 0x5A;
  // LiveBlocks returns the heap's blocks with their contents, so the byte written through the
  // pointer above shows at index 13.
  auto live = drv::LiveBlocks();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].bytes[13], 0x5A);
  // FindInBlocks takes an address and a length. address + 10 with 4 bytes covers offsets 10 to 13,
  // the block's last four. address + 11 would need offset 14, so nothing is found.
  EXPECT_EQ(drv::FindInBlocks(live, address + 10, 4), live[0].bytes.data() + 10);
  EXPECT_EQ(drv::FindInBlocks(live, address + 11, 4), nullptr);
  // Freeing returns true once. A second free of the same address returns false, and the live list
  // is empty again.
  EXPECT_TRUE(drv::WOWGlobalUnlockFree16(address));
  EXPECT_FALSE(drv::WOWGlobalUnlockFree16(address)) << "freed twice";
  EXPECT_TRUE(drv::LiveBlocks().empty());
}

// Sizes of zero bytes and of 0x10000 bytes both get address 0, the value the first test treats as
// failure.
TEST(ThunkHeap, ImpossibleSizesFail) {
  drv::HMEM16 handle = 0;
  EXPECT_EQ(drv::WOWGlobalAllocLock16(drv::GMEM_ZEROINIT, 0, &handle), 0u);
  EXPECT_EQ(drv::WOWGlobalAllocLock16(drv::GMEM_ZEROINIT, 0x10000, &handle), 0u);
}

// Through an override device, only the name "VRXAUDIO.DRV" opens. Any other name, or a null name,
// gives handle 0.
TEST(Driver, OpensOnlyByItsNameAndNotWhenForcedOff) {
  drv::RecordingDriver recorder;
  drv::SetDriverOverride(&recorder);
  EXPECT_EQ(drv::OpenDriver("other.drv", nullptr, 0), 0u);
  EXPECT_EQ(drv::OpenDriver(nullptr, nullptr, 0), 0u);
  drv::HDRVR driver = drv::OpenDriver("VRXAUDIO.DRV", nullptr, 0);
  EXPECT_NE(driver, 0u);
  // CloseDriver returns 1 for an open handle and 0 for one already closed. A message sent to a
  // closed handle returns 0.
  EXPECT_EQ(drv::CloseDriver(driver, 0, 0), 1);
  EXPECT_EQ(drv::SendDriverMessage(driver, 0x42F1, 0, 0), 0) << "closed handle";
  EXPECT_EQ(drv::CloseDriver(driver, 0, 0), 0);
  drv::SetDriverOverride(nullptr);

  const struct {
    const char* forced;
    bool opens;
  } cases[] = {{"none", false}, {"embedded", true}, {"service", false}};
  ::setenv("VRX_SOCKET", "/nonexistent/vrxaudio.sock", 1);
  drv::SetEmbeddedDriver(&recorder);
  for (const auto& c : cases) {
    ::setenv("VRX_DRIVER", c.forced, 1);
    // The transport choice is kept once it is made. It must be forgotten after each change to the
    // environment, or the previous case's choice would stand.
    drv::ForgetTransportChoice();
    drv::HDRVR h = drv::OpenDriver(drv::kDriverName, nullptr, 0);
    EXPECT_EQ(h != 0, c.opens) << c.forced;
    drv::CloseDriver(h, 0, 0);
  }
  ::unsetenv("VRX_DRIVER");
  drv::ForgetTransportChoice();
  // With VRX_DRIVER unset and no service at the socket, the choice falls to the embedded card.
  EXPECT_EQ(drv::ChosenTransport(), drv::Transport::Embedded) << "no service answers";
  drv::SetEmbeddedDriver(nullptr);
  ::unsetenv("VRX_SOCKET");
  drv::ForgetTransportChoice();
}

// A service socket that cannot be trusted is said once on the way to a card
// of the program's own; no service at all is the ordinary case and says nothing.
TEST(Driver, ASocketNotTrustedIsSaidWhenFallingBack) {
  // The folder name carries the pid, so test processes running at the same time do not share it.
  const std::string folder =
      std::filesystem::temp_directory_path() / ("faderon-untrusted-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder + "/plain") << "x"; }
  const struct {
    std::string socket;
    std::string said;
  } cases[] = {
      {folder + "/plain", "is not a socket; using a card of its own\n"},
      {folder + "/missing", ""},
  };
  for (const auto& c : cases) {
    ::setenv("VRX_SOCKET", c.socket.c_str(), 1);
    drv::ForgetTransportChoice();
    testing::internal::CaptureStderr();
    // ChosenTransport is asked twice in each case. The checks below require a single captured
    // line, which shows the message comes only with the first choice.
    EXPECT_EQ(drv::ChosenTransport(), drv::Transport::Embedded) << c.socket;
    EXPECT_EQ(drv::ChosenTransport(), drv::Transport::Embedded) << "asked twice, said once";
    std::string said = testing::internal::GetCapturedStderr();
    // For a missing socket nothing may be written at all.
    if (c.said.empty()) {
      EXPECT_EQ(said, "") << c.socket;
    } else {
      EXPECT_NE(said.find(c.socket), std::string::npos) << said;
      EXPECT_TRUE(said.ends_with(c.said)) << said;
      // The only newline is the last character, so the message is exactly one line.
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
  }
  ::unsetenv("VRX_SOCKET");
  drv::ForgetTransportChoice();
  std::filesystem::remove_all(folder);
}

// The embedded card is put in when the choice falls on it, and only then: a
// program on the card service, or forced off, never carries one.
TEST(Driver, TheEmbeddedCardIsInstalledOnlyWhenChosen) {
  // Both are static so that the captureless installer lambda can reach the recorder and the
  // counter.
  static drv::RecordingDriver recorder;
  static int installs = 0;
  const auto install = [] {
    ++installs;
    drv::SetEmbeddedDriver(&recorder);
  };
  const struct {
    const char* forced;
    int installs;
  } cases[] = {{"none", 0}, {"service", 0}, {"embedded", 1}, {"", 1}};
  ::setenv("VRX_SOCKET", "/nonexistent/vrxaudio.sock", 1);
  // An empty VRX_DRIVER behaves like "embedded" here, because no service answers at the socket
  // path.
  for (const auto& c : cases) {
    ::setenv("VRX_DRIVER", c.forced, 1);
    drv::ForgetTransportChoice();
    // Each case starts with no embedded device and a zeroed counter, so any install can only come
    // from this case's choice.
    drv::SetEmbeddedDriver(nullptr);
    installs = 0;
    drv::SetEmbeddedCardInstaller(install);
    // Offering the installer does not run it; it waits for a choice to be made.
    EXPECT_EQ(installs, 0) << c.forced << ": not before the choice";
    const drv::HDRVR h = drv::OpenDriver(drv::kDriverName, nullptr, 0);
    EXPECT_EQ(h != 0, c.installs == 1) << c.forced;
    drv::CloseDriver(h, 0, 0);
    // A second ChosenTransport after the open leaves the count unchanged, so the installer runs at
    // most once per choice.
    drv::ChosenTransport();
    EXPECT_EQ(installs, c.installs) << c.forced;
  }
  // Offered after the choice fell on it: installed at once.
  drv::SetEmbeddedCardInstaller(nullptr);
  drv::ForgetTransportChoice();
  ::setenv("VRX_DRIVER", "embedded", 1);
  // The choice is made first, with no installer offered. Offering one afterwards then runs it at
  // once.
  drv::ChosenTransport();
  installs = 0;
  drv::SetEmbeddedCardInstaller(install);
  EXPECT_EQ(installs, 1);

  // Removes the installer, the device, the environment and the cached choice, so later tests start
  // with no choice made.
  drv::SetEmbeddedCardInstaller(nullptr);
  drv::SetEmbeddedDriver(nullptr);
  ::unsetenv("VRX_DRIVER");
  ::unsetenv("VRX_SOCKET");
  drv::ForgetTransportChoice();
}

// Filling's Open returns 9, and its Message returns the instance it is given. So SendDriverMessage
// returning 9 shows that the instance from Open reaches Message.
TEST(Driver, MessagesCarryTheLiveBlocksThereAndBack) {
  struct Filling : drv::IDriverDevice {
    drv::DWORD Open() override { return 9; }
    drv::LRESULT Message(drv::DWORD instance, drv::UINT, drv::DWORD, drv::DWORD p2,
                         std::vector<drv::VdmBlock>& blocks) override {
      // The device reaches the heap block through the block list it is handed. It finds the block
      // by p2, the block's 16:16 address, and sets the block's fourth byte.
      if (auto* b = drv::FindInBlocks(blocks, p2, 4)) b[3] = 0x77;
      return static_cast<drv::LRESULT>(instance);
    }
    void Close(drv::DWORD) override {}
  } filling;
  drv::RecordingDriver recorder(&filling);
  drv::SetDriverOverride(&recorder);
  drv::HDRVR driver = drv::OpenDriver(drv::kDriverName, nullptr, 0);
  drv::HMEM16 handle;
  drv::DWORD address = drv::WOWGlobalAllocLock16(drv::GMEM_ZEROINIT, 4, &handle);
  EXPECT_EQ(drv::SendDriverMessage(driver, 0x42F1, 1, address), 9);
  auto* bytes = static_cast<std::uint8_t*>(drv::WOWGetVDMPointerFix(address, 4, true));
  // The change made on the handed-in copy shows in the heap afterwards, so blocks are carried to
  // the device and back again.
  EXPECT_EQ(bytes[3], 0x77);
  auto messages = recorder.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The recorder keeps each block's bytes both before and after the message.
  EXPECT_EQ(messages[0].before[0].bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(messages[0].after[0].bytes, (std::vector<std::uint8_t>{0, 0, 0, 0x77}));
  drv::WOWGlobalUnlockFree16(address);
  drv::CloseDriver(driver, 0, 0);
  drv::SetDriverOverride(nullptr);
}

// Narrows each int to a byte, so byte lists can be written as plain int literals.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// A frame is a 4-byte little-endian length, then that many bytes: a type byte and the body. Next
// returns those bytes without the length. "two" is 4 + 3 = 7 bytes, so its first 3 bytes do not
// even hold the whole length.
TEST(Wire, FramesAreCutWhereTheirLengthSays) {
  FrameSplitter splitter;
  std::vector<std::uint8_t> frame;
  auto two = drv::wire::Frame(0x03, Bytes({1, 2}));
  auto one = drv::wire::Frame(0x01, {});
  splitter.Append(std::span(two).first(3));
  EXPECT_EQ(splitter.Next(frame), FrameSplitter::Result::kNeedMore);
  splitter.Append(std::span(two).subspan(3));
  // With the rest of "two" and all of "one" buffered, both frames come out in order. After that
  // comes kNeedMore, with nothing left in the buffer.
  splitter.Append(one);
  ASSERT_EQ(splitter.Next(frame), FrameSplitter::Result::kFrame);
  EXPECT_EQ(frame, Bytes({3, 1, 2}));
  ASSERT_EQ(splitter.Next(frame), FrameSplitter::Result::kFrame);
  EXPECT_EQ(frame, Bytes({1}));
  EXPECT_EQ(splitter.Next(frame), FrameSplitter::Result::kNeedMore);
  EXPECT_TRUE(splitter.Empty());
}

TEST(Wire, ZeroAndOversizedLengthsAreBadAtOnce) {
  // The length alone decides badness. The 4 prefix bytes are enough for kBad, and no body is ever
  // appended.
  for (std::uint32_t length : {0u, drv::wire::kMaxFrame + 1, 0xFFFFFFFFu}) {
    FrameSplitter splitter;
    std::vector<std::uint8_t> frame;
    drv::wire::Writer w;
    w.U32(length);
    splitter.Append(w.Data());
    EXPECT_EQ(splitter.Next(frame), FrameSplitter::Result::kBad) << length;
  }
}

// The frames say little-endian, whatever the host's order.
TEST(Wire, NumbersAreLittleEndianAndAShortBodyReadsZero) {
  // Each width is written lowest byte first, giving 1 | 2, 3 | 4, 5, 6, 7.
  drv::wire::Writer w;
  w.U8(0x01);
  w.U16(0x0302);
  w.U32(0x07060504);
  EXPECT_EQ(w.Data(), Bytes({1, 2, 3, 4, 5, 6, 7}));
  drv::wire::Reader r(w.Data());
  EXPECT_EQ(r.U8(), 0x01);
  EXPECT_EQ(r.U16(), 0x0302);
  EXPECT_EQ(r.U32(), 0x07060504u);
  EXPECT_TRUE(r.Done());
  // Reading past the end yields 0 and clears Ok, even though Done already held.
  EXPECT_EQ(r.U16(), 0);
  EXPECT_FALSE(r.Ok());

  FrameSplitter splitter;
  std::vector<std::uint8_t> frame;
  // The length is 2 in little-endian order, so the frame is the two bytes after it.
  splitter.Append(Bytes({2, 0, 0, 0, 0x81, 9}));
  ASSERT_EQ(splitter.Next(frame), FrameSplitter::Result::kFrame);
  EXPECT_EQ(frame, Bytes({0x81, 9}));
}

TEST(Wire, BlockListsWithinLimitsOnly) {
  // Two blocks, one of them with no bytes, go through WriteBlocks and back through ReadBlocks
  // unchanged, and the reader is fully consumed.
  std::vector<drv::VdmBlock> blocks{{0x00270000, {1, 2, 3}}, {0x002F0000, {}}};
  drv::wire::Writer w;
  drv::wire::WriteBlocks(w, blocks);
  drv::wire::Reader r(w.Data());
  EXPECT_EQ(drv::wire::ReadBlocks(r), blocks);
  EXPECT_TRUE(r.Done());

  // The encoding is a count byte, then for each block a 4-byte little-endian address and a 16-bit
  // size followed by its bytes. For example, 0, 0, 0x27, 0 is 0x00270000. In the last case the
  // size 0x01, 0x10 reads as 0x1001 = 4097. Each bad list yields nullopt, not a partial list.
  const std::vector<std::uint8_t> bad[] = {
      {},                              // no count
      {9},                             // too many blocks
      {1, 0, 0, 0x27, 0},              // no size
      {1, 0, 0, 0x27, 0, 3, 0, 1, 2},  // short bytes
      {1, 0, 0, 0x27, 0, 0x01, 0x10},  // a block over 4096 bytes
  };
  for (const auto& b : bad) {
    drv::wire::Reader reader(b);
    EXPECT_EQ(drv::wire::ReadBlocks(reader), std::nullopt) << b.size();
  }
}

// A service stand-in that answers one request with its reply and a posted
// message in the same write, the way a busy service may.
TEST(ServiceClient, MessagesReadAlongWithAReplyArePostedAtOnce) {
  auto dir =
      std::filesystem::temp_directory_path() / ("faderon-client-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "s").string();
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of sun_path's size, and address was zeroed, so the path stays
  // terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The service reads one request. It then sends a reply frame with body 7 and a kPost frame of
  // four 32-bit values in a single send. After that it drains input until the client's side
  // closes.
  std::thread service([listener] {
    int client = ::accept(listener, nullptr, nullptr);
    std::uint8_t request[64];
    ::recv(client, request, sizeof(request), 0);
    drv::wire::Writer post;
    for (std::uint32_t v : {5u, 0x3DDu, 1u, 53u}) post.U32(v);
    auto bytes = drv::wire::Frame(drv::wire::kReply, std::vector<std::uint8_t>{7});
    auto posted = drv::wire::Frame(drv::wire::kPost, post.Data());
    bytes.insert(bytes.end(), posted.begin(), posted.end());
    ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    while (::recv(client, request, sizeof(request), 0) > 0) {
    }
    ::close(client);
  });
  testing_support::RecordingQueue queue;
  auto client = drv::ServiceClient::Connect(path, nullptr);
  ASSERT_NE(client, nullptr);
  // Call returns the reply's body. The queue is checked right after, with no further read, so the
  // post that arrived with the reply must already be delivered.
  auto reply = client->Call(drv::wire::kDriverOpen, {});
  EXPECT_EQ(reply, std::vector<std::uint8_t>{7});
  EXPECT_EQ(queue.posted, (std::vector<testing_support::PostedMessage>{{5, 0x3DD, 1, 53}}));
  // The service thread's drain loop ends only when recv returns 0 or less, so the client is
  // dropped before the join.
  client.reset();
  service.join();
  ::close(listener);
  std::filesystem::remove_all(dir);
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  auto dir =
      std::filesystem::temp_directory_path() / ("faderon-atomic-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "state").string();
  std::string error;
  // The second write replaces the first one wholly.
  ASSERT_TRUE(drv::WriteFileAtomically(path, std::string_view("first"), &error)) << error;
  ASSERT_TRUE(drv::WriteFileAtomically(path, std::string_view("second"), &error)) << error;
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "second");
  // A write into a folder that does not exist fails, and its error names the missing part of the
  // path.
  EXPECT_FALSE(drv::WriteFileAtomically((dir / "missing" / "state").string(), std::string_view("x"),
                                        &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  // Only "state" is left in the folder: neither the successful writes nor the failed one leave a
  // temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no leftovers";
  std::filesystem::remove_all(dir);
}

// A private folder for one test's files.
struct TempFolder {
  // mkdtemp replaces the XXXXXX in pattern, in place, with a unique name and creates the folder
  // for the owner only.
  TempFolder() {
    char pattern[] = "/tmp/faderon-files-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Reads the whole file as text. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(AtomicFile, ALinkAtThePathIsReplacedNotWrittenThrough) {
  TempFolder folder;
  std::string victim = folder / "victim", path = folder / "state";
  { std::ofstream(victim) << "precious"; }
  // path is a link to victim. The write must swap the link for a new regular file and leave
  // victim's content untouched.
  std::filesystem::create_symlink(victim, path);
  std::string error;
  ASSERT_TRUE(drv::WriteFileAtomically(path, std::string_view("new"), &error)) << error;
  EXPECT_EQ(Slurp(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(Slurp(path), "new");
}

TEST(AtomicFile, LeftoversOfDeadWritersAreRemovedOthersKept) {
  TempFolder folder;
  // The child exits at once and is reaped, so its pid names no process for the rest of the test.
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // its pid now names no process
  std::string path = folder / "state";
  // Temporaries are named <path>.tmp.<pid>.<suffix>. The dead writer's file is removed and this
  // process's own is kept. A temporary belonging to another base name is left alone.
  std::string dead = path + ".tmp." + std::to_string(child) + ".abc123";
  std::string live = path + ".tmp." + std::to_string(::getpid()) + ".abc123";
  std::string other = folder / "other.tmp.1.abc";
  for (const auto& f : {dead, live, other}) std::ofstream(f) << "x";
  drv::RemoveDeadWritersTemporaries(path);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
}

// The limit is 1000 bytes, so the 2000-byte file is refused.
TEST(AtomicFile, OnlyRegularFilesOfSaneSizeAreRead) {
  TempFolder folder;
  { std::ofstream(folder / "small") << "hello"; }
  { std::ofstream(folder / "large") << std::string(2000, 'x'); }
  std::filesystem::create_symlink(folder / "small", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    drv::ReadResult result;
    const char* reason;
  } cases[] = {
      {folder / "small", drv::ReadResult::kRead, ""},
      {folder / "absent", drv::ReadResult::kMissing, ""},
      {folder / "large", drv::ReadResult::kRefused, "larger than 1000 bytes"},
      {folder / "link", drv::ReadResult::kRefused, "symbolic link"},
      {folder / "fifo", drv::ReadResult::kRefused, "not a regular file"},
      {"/dev/zero", drv::ReadResult::kRefused, "not a regular file"},
      {folder.path, drv::ReadResult::kRefused, "not a regular file"},
  };
  for (const auto& c : cases) {
    std::string text, error;
    // A link is refused, not followed. A fifo, a device and a folder all count as not regular.
    EXPECT_EQ(drv::ReadRegularFile(c.path, 1000, text, &error), c.result) << c.path;
    // For kRead and kMissing the reason is "". find locates "" at position 0 in any string, so the
    // error text goes unchecked in those cases.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    if (c.result == drv::ReadResult::kRead) {
      EXPECT_EQ(text, "hello");
    }
  }
}

}  // namespace
