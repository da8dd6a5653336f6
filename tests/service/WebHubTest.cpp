// The browser remote's messages, without a network: values set and read
// through the same addresses as OSC, refusals answered, malformed messages
// closing the browser with the reason, and the laws the page shows made from
// the card's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "card/SimCard.h"
#include "cardmodel/SoundLaws.h"
#include "service/WebHub.h"

namespace {

using json = nlohmann::json;

class WebHubTest : public ::testing::Test {
 protected:
  WebHubTest()
      : hub_(card_, card::CardCaps{}, [this](int id, const std::string& text) {
          heard_.push_back({id, json::parse(text)});
        }) {
    hub_.Open(1);
  }
  // What browser `id` heard since the last call.
  std::vector<json> Heard(int id = 1) {
    std::vector<json> messages;
    for (const auto& [to, message] : heard_) {
      if (to == id) messages.push_back(message);
    }
    heard_.clear();
    return messages;
  }
  std::optional<std::string> Say(const json& message, int id = 1) {
    return hub_.Receive(id, message.dump());
  }

  card::SimCard card_;
  std::vector<std::pair<int, json>> heard_;
  vrxcardd::WebHub hub_;
};

TEST_F(WebHubTest, AValueSetIsTheCardsAndAGetAnswersIt) {
  const struct {
    json value;
    const char* address;
    std::vector<int> read;
  } cases[] = {
      {80, "/vrx/strip/wave/volume", {80}},
      {0.5, "/vrx/strip/wave/volume", {64}},
      {1.0, "/vrx/out/1/level", {20}},
      {-6, "/vrx/out/1/level", {-6}},
      {json::array({40000, 30000}), "/vrx/codec/Master", {40000, 30000}},
      {40, "/vrx/param/dpReverbLevel", {40}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Say({{"op", "set"}, {"address", c.address}, {"value", c.value}}), std::nullopt);
    EXPECT_EQ(Say({{"op", "get"}, {"address", c.address}}), std::nullopt);
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 1u) << c.address;
    EXPECT_EQ(heard[0]["op"], "value");
    EXPECT_EQ(heard[0]["address"], c.address);
    EXPECT_EQ(heard[0]["value"].get<std::vector<int>>(), c.read) << c.address;
  }
  EXPECT_EQ(card_.Param(drv::ParamNumber("dpReverbLevel")), 40u);
}

TEST_F(WebHubTest, ARefusedValueIsAnsweredWithTheReasonAndChangesNothing) {
  const std::uint32_t before = *card_.Param(drv::ParamNumber("dpWaveMix"));
  const struct {
    json value;
    const char* address;
    const char* reason;
  } cases[] = {
      {129, "/vrx/strip/wave/volume", "from 0 to 128, not 129"},
      {1.5, "/vrx/strip/wave/volume", "a float from 0 to 1, not 1.5"},
      {1, "/vrx/strip/bass/volume", "no address /vrx/strip/bass/volume"},
      {json::array({1}), "/vrx/codec/Master", "takes 2 ints"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Say({{"op", "set"}, {"address", c.address}, {"value", c.value}}), std::nullopt);
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 1u) << c.address;
    EXPECT_EQ(heard[0]["op"], "error");
    EXPECT_NE(heard[0]["reason"].get<std::string>().find(c.reason), std::string::npos)
        << heard[0].dump();
  }
  EXPECT_EQ(card_.Param(drv::ParamNumber("dpWaveMix")), before);
}

TEST_F(WebHubTest, AMessageThatIsNoRequestClosesTheBrowserWithTheReason) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"not json", "one JSON object"},
      {"[1,2]", "one JSON object"},
      {R"({"address":"/vrx/strip/wave/volume"})", "names its \"op\""},
      {R"({"op":"dance"})", "no op \"dance\""},
      {R"({"op":"set","address":"/vrx/strip/wave/volume"})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":"80"})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":true})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":[[1]]})", "needs a value"},
      {R"({"op":"get","address":7})", "needs an address"},
      {R"({"op":"meters"})", "takes \"on\""},
      {std::string(5000, ' '), "at most 4096 bytes"},
  };
  for (const auto& c : cases) {
    const auto closed = hub_.Receive(1, c.text);
    ASSERT_TRUE(closed) << c.text;
    EXPECT_NE(closed->find(c.reason), std::string::npos) << c.text << ": " << *closed;
  }
  EXPECT_TRUE(Heard().empty());
}

TEST_F(WebHubTest, ASubscriberGetsTheCardThenEachChangeCoalesced) {
  hub_.Open(2);
  ASSERT_EQ(Say({{"op", "subscribe"}}), std::nullopt);
  auto heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0]["op"], "card");
  EXPECT_EQ(heard[0]["fields"]["/vrx/strip/midi/volume"]["highest"], 127);
  EXPECT_EQ(heard[1]["op"], "values");
  EXPECT_EQ(heard[1]["values"]["/vrx/strip/wave/volume"], json::array({100}));

  // A burst between two tellings is heard once, with its last value; a
  // browser that did not subscribe hears nothing.
  for (int volume : {10, 11, 12}) {
    Say({{"op", "set"}, {"address", "/vrx/strip/wave/volume"}, {"value", volume}}, 2);
  }
  hub_.Tick();
  heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["values"]["/vrx/strip/wave/volume"], json::array({12}));
  EXPECT_FALSE(heard[0]["values"].contains("/vrx/strip/wave/pan")) << "only what changed";
  Say({{"op", "set"}, {"address", "/vrx/strip/wave/volume"}, {"value", 13}}, 2);
  for (int round = 0; round < 100 && heard_.empty(); ++round) {
    if (auto due = hub_.Tick()) std::this_thread::sleep_until(*due);
  }
  heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["values"]["/vrx/strip/wave/volume"], json::array({13}));
}

// The page shows values by the laws it gets, made from the card's own.
TEST_F(WebHubTest, TheLawsAreTheCards) {
  const json card = json::parse(hub_.Description());
  const json& laws = card["laws"];
  const struct {
    const char* law;
    int value;
    double shown;
  } cases[] = {
      {"fader128", 128, 0.0},
      {"fader128", 120, -4.0},
      {"fader127", 127, 0.0},
      {"eqGain", 0, card::EqGainDb(0)},
      {"eqGain", 127, card::EqGainDb(127)},
      {"eqLow", 64, card::EqLowHz(64)},
      {"echoDelay", 127, 645.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(laws[c.law]["values"][c.value].get<double>(), c.shown, 0.051)
        << c.law << " " << c.value;
  }
  EXPECT_TRUE(laws["fader128"]["values"][0].is_null()) << "silence has no dB";
  EXPECT_EQ(card["fields"]["/vrx/strip/wave/volume"]["law"], "fader128");
  EXPECT_EQ(card["fields"]["/vrx/out/2/level"]["law"], "out2");
  // Output 1's level shown at 0 (its law counts from its lowest, -86) is 0 dB.
  EXPECT_NEAR(laws["out1"]["values"][86].get<double>(), 0.0, 0.051);
}

}  // namespace
