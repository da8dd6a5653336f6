// The browser remote's messages, without a network: values set and read
// through the same addresses as OSC, refusals answered, malformed messages
// closing the browser with the reason, and the laws the page shows made from
// the card's own.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>
#include <vector>

#include "card/SimCard.h"
#include "cardmodel/SoundLaws.h"
#include "service/WebHub.h"

namespace {

// A message as the test reads it, by a parser of its own.
QJsonObject Parsed(const std::string& text) {
  // The parse is checked with EXPECT rather than ASSERT, so a malformed message from the hub fails
  // the test but still yields an empty object, and the later checks report against that object
  // instead of aborting.
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return document.object();
}

// The value at a path of object keys and array indices.
struct Step {
  // These constructors are implicit, so one brace list can mix keys and indices, as in
  // {"programs", "reverb", 7}; the key constructors leave index at -1, which At reads as "look up
  // a key".
  Step(const char* key) : key(key) {}
  Step(std::string key) : key(std::move(key)) {}
  Step(int index) : index(index) {}
  std::string key;
  int index = -1;
};
// A wrong path yields an undefined value at each later step rather than throwing, because
// toArray/toObject of a non-container is empty and a lookup that misses is undefined; a bad path
// therefore shows up as a failed comparison.
QJsonValue At(QJsonValue value, std::initializer_list<Step> path) {
  for (const Step& step : path) {
    value = step.index >= 0 ? value.toArray().at(step.index)
                            : value.toObject().value(QString::fromStdString(step.key));
  }
  return value;
}

std::vector<int> Ints(const QJsonValue& value) {
  std::vector<int> ints;
  // The default of -99999 makes an element that is not an integer stand out in the vector instead
  // of reading as 0.
  for (const QJsonValue& v : value.toArray()) ints.push_back(v.toInt(-99999));
  return ints;
}

std::string Text(const QJsonValue& value) {
  return value.toString().toStdString();
}

std::string Set(const std::string& address, const std::string& value) {
  // The value is spliced in as raw text, so a case can send an int, a float, an array or malformed
  // JSON; the address is spliced without escaping, so any escapes in a test address must already
  // be written in JSON form.
  return R"({"op":"set","address":")" + address + R"(","value":)" + value + "}";
}

class WebHubTest : public ::testing::Test {
 protected:
  WebHubTest()
      : hub_(card_, card::CardCaps{}, [this](int id, const std::string& text) {
          heard_.push_back({id, Parsed(text)});
        }) {
    hub_.Open(1);
  }
  // What browser `id` heard since the last call.
  std::vector<QJsonObject> Heard(int id = 1) {
    std::vector<QJsonObject> messages;
    for (const auto& [to, message] : heard_) {
      if (to == id) messages.push_back(message);
    }
    // All messages are cleared, including those for other ids, so each call sees only what arrived
    // since the previous call.
    heard_.clear();
    return messages;
  }
  std::optional<std::string> Say(const std::string& message, int id = 1) {
    // Receive returns nullopt when it handled the message, or a reason when the browser must be
    // closed.
    return hub_.Receive(id, message);
  }

  card::SimCard card_;
  std::vector<std::pair<int, QJsonObject>> heard_;
  vrxcardd::WebHub hub_;
};

TEST_F(WebHubTest, AValueSetIsTheCardsAndAGetAnswersIt) {
  const struct {
    const char* value;
    std::string address;
    std::vector<int> read;
  } cases[] = {
      {"80", "/vrx/strip/wave/volume", {80}},
      {"0.5", "/vrx/strip/wave/volume", {64}},
      {"1.0", "/vrx/out/1/level", {20}},
      {"-6", "/vrx/out/1/level", {-6}},
      {"5e-1", "/vrx/strip/midi/volume", {64}},
      {" [40000, 30000] ", "/vrx/codec/Master", {40000, 30000}},
      {"40", "/vrx/param/dpReverbLevel", {40}},
  };
  // The cases send both ints and floats in decimal and exponent form; for example 0.5 on the wave
  // volume reads back as 64, and 1.0 on output 1's level reads back as 20.
  for (const auto& c : cases) {
    EXPECT_EQ(Say(Set(c.address, c.value)), std::nullopt);
    // The keys are sent in the opposite order, so key order does not matter; only the get is
    // answered, since a successful set sends nothing back to its sender.
    EXPECT_EQ(Say(R"({"address":")" + c.address + R"(","op":"get"})"), std::nullopt);
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 1u) << c.address;
    EXPECT_EQ(Text(At(heard[0], {"op"})), "value");
    EXPECT_EQ(Text(At(heard[0], {"address"})), c.address);
    EXPECT_EQ(Ints(At(heard[0], {"value"})), c.read) << c.address;
  }
  // The last case's value is read straight from the card's own parameter, not through the hub.
  EXPECT_EQ(card_.Param(drv::ParamNumber("dpReverbLevel")), 40u);
}

TEST_F(WebHubTest, ARefusedValueIsAnsweredWithTheReasonAndChangesNothing) {
  // This parameter is snapshotted so the test can show that no refused value reached the card.
  const std::uint32_t before = *card_.Param(drv::ParamNumber("dpWaveMix"));
  const struct {
    const char* value;
    std::string address;
    std::string reason;
  } cases[] = {
      {"129", "/vrx/strip/wave/volume", "from 0 to 128, not 129"},
      {"1.5", "/vrx/strip/wave/volume", "a float from 0 to 1, not 1.5"},
      {"1", "/vrx/strip/bass/volume", "no address /vrx/strip/bass/volume"},
      {"[1]", "/vrx/codec/Master", "takes 2 ints"},
  };
  for (const auto& c : cases) {
    // A refusal does not close the browser: Receive returns nullopt and the reply is an error
    // message.
    EXPECT_EQ(Say(Set(c.address, c.value)), std::nullopt);
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 1u) << c.address;
    EXPECT_EQ(Text(At(heard[0], {"op"})), "error");
    // The reason is matched as a substring, so the wording around it may vary.
    EXPECT_NE(Text(At(heard[0], {"reason"})).find(c.reason), std::string::npos)
        << Text(At(heard[0], {"reason"}));
  }
  EXPECT_EQ(card_.Param(drv::ParamNumber("dpWaveMix")), before);
}

// The error names the address as it came, in a message any JSON reader
// takes: quotes, backslashes and control characters escaped, bytes that are
// no UTF-8 replaced.
TEST_F(WebHubTest, AnUnknownAddressComesBackInTheErrorAsSent) {
  const struct {
    std::string sent;  // as JSON text
    std::string told;
  } cases[] = {
      {R"(/vrx/\"q\\\n\t\u0001\u00e9€)", "/vrx/\"q\\\n\t\x01é€"},
      {"/vrx/\xff\xc3(\xe2\x82", "/vrx/\uFFFD\uFFFD(\uFFFD\uFFFD"},
  };
  // The first case's escapes arrive through JSON and must come back re-escaped in a form that
  // decodes to the told text; the second case sends raw bytes that are not valid UTF-8 and expects
  // U+FFFD in their place.
  for (const auto& c : cases) {
    EXPECT_EQ(Say(Set(c.sent, "1")), std::nullopt);
    const auto heard = Heard();
    ASSERT_EQ(heard.size(), 1u) << c.sent;
    EXPECT_EQ(Text(At(heard[0], {"address"})), c.told);
    // The address field and the reason both carry the address as it was decoded.
    EXPECT_EQ(Text(At(heard[0], {"reason"})), "no address " + c.told);
  }
}

TEST_F(WebHubTest, AMessageThatIsNoRequestClosesTheBrowserWithTheReason) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"not json", "one JSON object"},
      {"[1,2]", "one JSON object"},
      {"", "one JSON object"},
      {R"({"op":"subscribe"} x)", "one JSON object"},
      {R"({"op":"subscribe"}{)", "one JSON object"},
      {R"({"op":"subscribe",})", "one JSON object"},
      {R"({"op":"subscribe")", "one JSON object"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":01})", "one JSON object"},
      {" { } ", "names its \"op\""},
      {R"({"address":"/vrx/strip/wave/volume"})", "names its \"op\""},
      {R"({"op":"dance"})", "no op \"dance\""},
      {R"({"op":"set","address":"/vrx/strip/wave/volume"})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":"80"})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":true})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":[[1]]})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":[]})", "needs a value"},
      {R"({"op":"set","address":"/vrx/strip/wave/volume","value":3000000000})", "needs a value"},
      {R"({"op":"get","address":7})", "needs an address"},
      {R"({"op":"meters"})", "takes \"on\""},
      {std::string(5000, ' '), "at most 4096 bytes"},
  };
  for (const auto& c : cases) {
    // Receive is called directly because every case must produce a closing reason; ASSERT_TRUE
    // stops at the first message that was accepted.
    const auto closed = hub_.Receive(1, c.text);
    ASSERT_TRUE(closed) << c.text;
    EXPECT_NE(closed->find(c.reason), std::string::npos) << c.text << ": " << *closed;
  }
  // No case sent anything to the browser, not even the ones that closed it.
  EXPECT_TRUE(Heard().empty());
}

TEST_F(WebHubTest, ASubscriberGetsTheCardThenEachChangeCoalesced) {
  // Browser 2 is opened but never subscribes; it sends the changes, so subscriber 1 hears changes
  // made by others.
  hub_.Open(2);
  // Whitespace around the object, including a trailing newline, is accepted.
  ASSERT_EQ(Say(R"( {"op":"subscribe"}
)"),
            std::nullopt);
  auto heard = Heard();
  // Subscribing answers with exactly two messages: the card description, then a snapshot of all
  // current values.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(Text(At(heard[0], {"op"})), "card");
  EXPECT_EQ(At(heard[0], {"fields", "/vrx/strip/midi/volume", "highest"}).toInt(), 127);
  EXPECT_EQ(Text(At(heard[0], {"programs", "reverb", 7})), "Pan Delay");
  EXPECT_EQ(Text(At(heard[1], {"op"})), "values");
  EXPECT_EQ(Ints(At(heard[1], {"values", "/vrx/strip/wave/volume"})), std::vector{100});

  // A burst between two tellings is heard once, with its last value; a
  // browser that did not subscribe hears nothing.
  for (const char* volume : {"10", "11", "12"}) Say(Set("/vrx/strip/wave/volume", volume), 2);
  // Tick flushes pending changes, so three sets between ticks give one message carrying only the
  // last value, 12.
  hub_.Tick();
  heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(Ints(At(heard[0], {"values", "/vrx/strip/wave/volume"})), std::vector{12});
  EXPECT_FALSE(At(heard[0], {"values"}).toObject().contains("/vrx/strip/wave/pan"))
      << "only what changed";
  Say(Set("/vrx/strip/wave/volume", "13"), 2);
  // Right after a flush the next change may be held back; Tick returns when it is next due, and
  // the loop sleeps until then, stopping once anything has been heard or after 100 rounds.
  for (int round = 0; round < 100 && heard_.empty(); ++round) {
    if (auto due = hub_.Tick()) std::this_thread::sleep_until(*due);
  }
  heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(Ints(At(heard[0], {"values", "/vrx/strip/wave/volume"})), std::vector{13});
}

// The page shows values by the laws it gets, made from the card's own.
TEST_F(WebHubTest, TheLawsAreTheCards) {
  const QJsonObject card = Parsed(hub_.Description());
  const QJsonObject laws = At(card, {"laws"}).toObject();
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
    EXPECT_NEAR(At(laws, {c.law, "values", c.value}).toDouble(NAN), c.shown, 0.051)
        << c.law << " " << c.value;
  }
  EXPECT_TRUE(At(laws, {"fader128", "values", 0}).isNull()) << "silence has no dB";
  EXPECT_EQ(Text(At(card, {"fields", "/vrx/strip/wave/volume", "law"})), "fader128");
  // Output 2 has a law of its own rather than sharing one with other outputs.
  EXPECT_EQ(Text(At(card, {"fields", "/vrx/out/2/level", "law"})), "out2");
  // Output 1's level shown at 0 (its law counts from its lowest, -86) is 0 dB.
  EXPECT_NEAR(At(laws, {"out1", "values", 86}).toDouble(NAN), 0.0, 0.051);
}

}  // namespace
