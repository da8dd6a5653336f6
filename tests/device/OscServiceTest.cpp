// vrxcardd served over OSC on 127.0.0.1: values set and read by OSC are the
// card's, as vrxctl sees them, and bad messages change nothing.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "device/CardDaemon.h"
#include "device/VrxctlRun.h"
#include "platform/osc/OscSocket.h"

namespace {

using testing_support::Ctl;
using testing_support::ReadFile;

// A vrxcardd with OSC on a free port, and a client socket beside it.
class OscCard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.Start({"--osc", "0"}));
    const std::regex said("OSC is served on UDP 127\\.0\\.0\\.1 port ([0-9]+)");
    std::smatch port;
    const std::string errors = ReadFile(daemon_.ErrorFile());
    ASSERT_TRUE(std::regex_search(errors, port, said)) << errors;
    std::string error;
    client_ = osc::OscSocket::Open("127.0.0.1", 0, &error);
    ASSERT_NE(client_, nullptr) << error;
    auto card = osc::PeerAt("127.0.0.1", std::uint16_t(std::stoi(port[1])));
    ASSERT_TRUE(card);
    card_ = *card;
  }

  void Send(const std::string& path, std::vector<osc::Arg> args = {}) {
    ASSERT_TRUE(client_->Send(card_, {path, std::move(args)}));
  }

  // The next message from the card, waiting at most `timeout`.
  std::optional<osc::Message> Next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto datagram = client_->Receive()) return datagram->message;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{client_->Fd(), POLLIN, 0};
      ::poll(&fd, 1, int(left.count()));
    }
  }

  // The card's answer to a query of `path`: its one int.
  std::optional<std::int32_t> Query(const std::string& path) {
    Send(path);
    auto reply = Next();
    if (!reply || reply->path != path || reply->args.size() != 1) return std::nullopt;
    const auto* value = std::get_if<std::int32_t>(&reply->args[0]);
    return value ? std::optional(*value) : std::nullopt;
  }

  std::string Get(const std::string& what) { return Ctl(daemon_.Socket(), "get " + what).out; }

  testing_support::CardDaemon daemon_;
  std::unique_ptr<osc::OscSocket> client_;
  osc::Peer card_;
};

TEST_F(OscCard, AParamSetByOscIsTheCardsAndAQueryRepliesWithIt) {
  Send("/vrx/param/dpOut1Level", {std::int32_t(0x1414)});
  // The query is answered after the set, so the set has been served.
  EXPECT_EQ(Query("/vrx/param/dpOut1Level"), 0x1414);
  EXPECT_EQ(Get("dpOut1Level"), "5140\n");

  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpReverbLevel 40").status, 0);
  EXPECT_EQ(Query("/vrx/param/dpReverbLevel"), 40);
}

TEST_F(OscCard, BadMessagesGetAnErrorAndChangeNothing) {
  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpReverbLevel 40").status, 0);
  const struct {
    const char* path;
    std::vector<osc::Arg> args;
    const char* reason;
  } cases[] = {
      {"/vrx/nothing", {}, "no address /vrx/nothing"},
      {"/vrx/param/dpNothing", {std::int32_t(1)}, "no address"},
      {"/vrx/param/", {std::int32_t(1)}, "no address"},
      {"/vrx/param/dpReverbLevel", {std::string("1")}, "takes one int or nothing"},
      {"/vrx/param/dpReverbLevel", {1.0f}, "takes one int or nothing"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(1), std::int32_t(2)}, "takes one int"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(-1)}, "does not take -1"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(1000)}, "does not take 1000"},
  };
  for (const auto& c : cases) {
    Send(c.path, c.args);
    auto reply = Next();
    ASSERT_TRUE(reply) << c.path << ": no reply";
    EXPECT_EQ(reply->path, "/vrx/error") << c.path;
    ASSERT_EQ(reply->args.size(), 1u) << c.path;
    const auto* reason = std::get_if<std::string>(&reply->args[0]);
    ASSERT_NE(reason, nullptr) << c.path;
    EXPECT_NE(reason->find(c.reason), std::string::npos) << c.path << ": " << *reason;
  }
  EXPECT_EQ(Get("dpReverbLevel"), "40\n");
}

// Not OSC at all: refused, and the card still serves.
TEST_F(OscCard, AGarbledDatagramIsRefused) {
  const char garbage[] = "not osc";
  ASSERT_EQ(::sendto(client_->Fd(), garbage, sizeof(garbage), 0,
                     reinterpret_cast<const sockaddr*>(&card_.address), card_.length),
            ssize_t(sizeof(garbage)));
  auto reply = Next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->path, "/vrx/error");
  EXPECT_TRUE(Query("/vrx/param/dpOut1Level"));
}

}  // namespace
