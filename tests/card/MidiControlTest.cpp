// MIDI controllers on the card without a sound server: the map's lines, the
// messages read and written, the pick-up rule, and a controller moving,
// taking over, learning and hearing the card's values.
#include "card/MidiControl.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using card::MidiBinding;
using card::MidiControl;
using Message = std::array<std::uint8_t, 3>;

// One map line and what parsing it alone must give: a binding, nothing for a blank or comment
// line, or exactly one error whose text follows the "map:1: " prefix.
struct LineCase {
  const char* line;
  std::optional<MidiBinding> binding;  // nullopt: none and no error (blank)
  const char* error = "";              // after "map:1: "
};

TEST(MidiMapTest, EachLineIsABindingACommentOrANamedError) {
  const LineCase cases[] = {
      {"1 7 /vrx/strip/wave/volume", MidiBinding{0, 7, "/vrx/strip/wave/volume", {}}},
      {"  16\t0 /vrx/vc/7/pan   # the last voice", MidiBinding{15, 0, "/vrx/vc/7/pan", {}}},
      {"2 pb /vrx/out/1/level -86 0",
       MidiBinding{1, card::kPitchBend, "/vrx/out/1/level", std::pair(-86L, 0L)}},
      {"1 1 /vrx/strip/mod/pan 128 0",
       MidiBinding{0, 1, "/vrx/strip/mod/pan", std::pair(128L, 0L)}},
      {"1 2 /vrx/codec/Master", MidiBinding{0, 2, "/vrx/codec/Master", {}}},
      {"1 3 /vrx/param/dpOut1Level 0 100",
       MidiBinding{0, 3, "/vrx/param/dpOut1Level", std::pair(0L, 100L)}},
      {"# a comment", std::nullopt},
      {"   ", std::nullopt},
      {"0 7 /vrx/strip/wave/volume", {}, "the channel is 1 to 16, not 0"},
      {"17 7 /vrx/strip/wave/volume", {}, "the channel is 1 to 16, not 17"},
      {"one 7 /vrx/strip/wave/volume", {}, "the channel is 1 to 16, not one"},
      {"1 128 /vrx/strip/wave/volume", {}, "the controller is 0 to 127 or pb, not 128"},
      {"1 -1 /vrx/strip/wave/volume", {}, "the controller is 0 to 127 or pb, not -1"},
      {"1 7", {}, "a binding is CHANNEL CONTROLLER ADDRESS [LOW HIGH]"},
      {"1 7 /vrx/strip/wave/volume 0", {}, "a binding is CHANNEL CONTROLLER ADDRESS [LOW HIGH]"},
      {"1 7 /vrx/strip/wave/loud",
       {},
       "no address /vrx/strip/wave/loud (vrxctl osc-info lists them)"},
      {"1 7 /vrx/vc/8/volume", {}, "no address /vrx/vc/8/volume (vrxctl osc-info lists them)"},
      {"1 7 /vrx/codec/WaveInMux",
       {},
       "/vrx/codec/WaveInMux is a selector; a controller cannot move it"},
      {"1 7 /vrx/param/dpOut1Level",
       {},
       "/vrx/param/dpOut1Level needs a range (LOW HIGH): a parameter has no range of its own"},
      {"1 7 /vrx/out/1/level -100 0",
       {},
       "/vrx/out/1/level is from -86 to 20; the range -100 0 is beyond it"},
      {"1 7 /vrx/strip/wave/volume 5 5", {}, "the range is two different whole numbers, not 5 5"},
      {"1 7 /vrx/strip/wave/volume 0 x", {}, "the range is two different whole numbers, not 0 x"},
  };
  // Addresses are checked against this card: the cases show /vrx/vc/7/pan accepted on it and
  // /vrx/vc/8/volume refused.
  const card::SimCard card;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    const card::ParsedMidiMap map = card::ParseMidiMap(c.line, "map", card);
    // An empty error text marks a line that must parse. Any other text is the single error
    // expected, with no binding.
    if (*c.error != '\0') {
      EXPECT_TRUE(map.bindings.empty());
      ASSERT_EQ(map.errors.size(), 1u);
      EXPECT_EQ(map.errors[0], std::string("map:1: ") + c.error);
      continue;
    }
    // The streamed errors[0] is only evaluated when the expectation fails, that is, when errors is
    // non-empty.
    EXPECT_TRUE(map.errors.empty()) << map.errors[0];
    EXPECT_EQ(map.bindings, c.binding ? std::vector{*c.binding} : std::vector<MidiBinding>{});
  }
}

TEST(MidiMapTest, BadLinesAreNamedByLineAndTheOthersStillLoad) {
  const card::SimCard card;
  const card::ParsedMidiMap map = card::ParseMidiMap(
      "# mine\n1 0 /vrx/strip/wave/volume\n1 x /vrx/strip/mod/volume\n\n1 2 /vrx/nowhere\n"
      "1 3 /vrx/strip/in2/volume",
      "/home/u/.config/vrxcardd/midi-map.conf", card);
  ASSERT_EQ(map.errors.size(), 2u);
  EXPECT_TRUE(map.errors[0].starts_with("/home/u/.config/vrxcardd/midi-map.conf:3: "))
      << map.errors[0];
  EXPECT_TRUE(map.errors[1].starts_with("/home/u/.config/vrxcardd/midi-map.conf:5: "))
      << map.errors[1];
  ASSERT_EQ(map.bindings.size(), 2u);
  EXPECT_EQ(map.bindings[0].controller, 0);
  EXPECT_EQ(map.bindings[1].controller, 3);
}

// Formatting then parsing must give back equal bindings. The added pitch-bend binding has LOW
// above HIGH (39 down to 0) and a stored channel of 4, which has to be written one higher to parse
// back.
TEST(MidiMapTest, TheWrittenMapReadsBackTheSame) {
  const card::SimCard card;
  std::vector<MidiBinding> bindings = card::DefaultMidiMap(card);
  bindings.push_back({4, card::kPitchBend, "/vrx/vc/3/pitch", std::pair(39L, 0L)});
  const card::ParsedMidiMap map = card::ParseMidiMap(card::FormatMidiMap(bindings), "map", card);
  EXPECT_TRUE(map.errors.empty());
  EXPECT_EQ(map.bindings, bindings);
}

// The default map is controllers 0 to 7 on stored channel 0. A card with one voice drops one
// fader, leaving seven.
TEST(MidiMapTest, TheDefaultMapIsEightFadersOnChannelOneAsFarAsTheCardHasThem) {
  const card::SimCard full;
  const std::vector<MidiBinding> bindings = card::DefaultMidiMap(full);
  ASSERT_EQ(bindings.size(), 8u);
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    EXPECT_EQ(bindings[i].channel, 0);
    EXPECT_EQ(bindings[i].controller, int(i));
  }
  const card::SimCard oneVoice({.voices = 1});
  EXPECT_EQ(card::DefaultMidiMap(oneVoice).size(), 7u) << "no fader for a missing VC2";
}

// A raw message and the move it should read as, or nullopt where it is no control move.
struct MessageCase {
  std::vector<std::uint8_t> bytes;
  std::optional<card::ControlMove> move;
};

// Status 0xB0 to 0xBF is a control change on channel status & 0x0F, and 0xE0 to 0xEF is pitch
// bend. Its 14-bit position is the first data byte plus 128 times the second, so 0x00, 0x40 gives
// 8192. A note, a two-byte message, a data byte with its top bit set or no bytes reads as no move.
// Writing a move back must give the same three bytes.
TEST(MidiMessageTest, ControlChangeAndPitchBendAreMovesAndWriteBackTheSame) {
  const MessageCase cases[] = {
      {{0xB0, 7, 100}, card::ControlMove{0, 7, 100}},
      {{0xBF, 0, 0}, card::ControlMove{15, 0, 0}},
      {{0xE2, 0x7F, 0x7F}, card::ControlMove{2, card::kPitchBend, 16383}},
      {{0xE0, 0x00, 0x40}, card::ControlMove{0, card::kPitchBend, 8192}},
      {{0x90, 60, 100}, std::nullopt},  // a note
      {{0xB0, 7}, std::nullopt},
      {{0xB0, 7, 0x80}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto move = card::ReadControlMove(c.bytes);
    ASSERT_EQ(move.has_value(), c.move.has_value());
    if (!move) continue;
    EXPECT_EQ(move->channel, c.move->channel);
    EXPECT_EQ(move->controller, c.move->controller);
    EXPECT_EQ(move->position, c.move->position);
    const Message written = card::ControlMessage(*move);
    EXPECT_EQ(std::vector(written.begin(), written.end()), c.bytes);
  }
}

// from is the controller's previous position (nullopt for none), to its new one, and current the
// value. It takes over when to equals current, or when the step from from to to reaches or passes
// current in either direction: 40 to 60 crosses 50, but 40 to 49 does not. Starting on the value,
// as 50 to 20 does, also takes over.
TEST(MidiPickupTest, AControllerTakesOverWhereItMeetsOrCrossesTheValue) {
  const struct {
    std::optional<int> from;
    int to, current;
    bool takesOver;
  } cases[] = {
      {std::nullopt, 50, 50, true},  // meets it
      {std::nullopt, 49, 50, false},
      {40, 49, 50, false},  // on its way up, not there yet
      {40, 60, 50, true},   // crossed upwards
      {60, 40, 50, true},   // crossed downwards
      {60, 51, 50, false},
      {50, 20, 50, true},  // moved off where the value is
      {-10, -5, -6, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.value_or(-999)) + " to " + std::to_string(c.to) + " at " +
                 std::to_string(c.current));
    EXPECT_EQ(card::TakesOver(c.from, c.to, c.current), c.takesOver);
  }
}

// A card with the given map and the messages it sends to the controllers.
class MidiControlTest : public ::testing::Test {
 protected:
  // Every message the control sends toward the controllers is appended to sent_ in order.
  MidiControl Control(const std::vector<MidiBinding>& bindings) {
    return MidiControl(card_, bindings, [this](const Message& m) { sent_.push_back(m); });
  }
  // Value and Set dereference FindMidiTarget's result unchecked, so the tests pass only addresses
  // that exist on card_.
  long Value(const std::string& address) {
    std::string why;
    return card::ReadTarget(card_, *card::FindMidiTarget(card_, address, &why));
  }
  void Set(const std::string& address, long value) {
    std::string why;
    card::WriteTarget(card_, *card::FindMidiTarget(card_, address, &why), value);
  }
  // Builds a control change, with the 0-based channel in the low nibble of status 0xB0.
  static Message Cc(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
    return {std::uint8_t(0xB0 | channel), controller, value};
  }

  card::SimCard card_;
  std::vector<Message> sent_;
};

// Positions 0 to 127 map over each target's range: the given -86 to 0 for the level, and 0 to 128
// for the volume without a range. Position 64 there gives 64.5, stored as 65. Pitch bend 16383
// reaches the codec's top of 65535. A control change on channel 1 is unbound, so the level stays
// at -86.
TEST_F(MidiControlTest, AControllerMovesItsValueOverItsRangeKeepingTheOtherFields) {
  MidiControl control = Control({{0, 7, "/vrx/out/1/level", std::pair(-86L, 0L)},
                                 {0, 8, "/vrx/strip/wave/volume", {}},
                                 {1, card::kPitchBend, "/vrx/codec/Master", {}}});
  // The pan is set before the first Follow, and the later volume writes share its packed value, so
  // it must still read 30 at the end.
  Set("/vrx/strip/wave/pan", 30);
  control.Follow();
  const struct {
    Message message;
    const char* address;
    long value;
  } moves[] = {
      {Cc(0, 7, 127), "/vrx/out/1/level", 0},
      {Cc(0, 7, 0), "/vrx/out/1/level", -86},
      {Cc(0, 8, 127), "/vrx/strip/wave/volume", 128},
      {Cc(0, 8, 64), "/vrx/strip/wave/volume", 65},  // 64.5 of 128
      {{0xE1, 0x7F, 0x7F}, "/vrx/codec/Master", 65535},
      {{0xE1, 0x00, 0x00}, "/vrx/codec/Master", 0},
      {Cc(1, 7, 127), "/vrx/out/1/level", -86},  // another channel: not bound
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.address + std::string(" ") + std::to_string(m.value));
    control.Receive(m.message);
    control.Follow();
    EXPECT_EQ(Value(m.address), m.value);
  }
  EXPECT_EQ(Value("/vrx/strip/wave/pan"), 30) << "the pan is kept in the packed value";
  // Pitch bend 0 through the binding must set every channel value of the codec's Master control to
  // 0, not only the first.
  EXPECT_EQ(card_.Codec()->FindControl("Master")->values,
            std::vector<mix::DWORD>(card_.Codec()->FindControl("Master")->values.size(), 0))
      << "every side of the codec item moves";
}

// A controller with no previous position that lands at 20 writes at once. After the value is moved
// to 100 elsewhere and seen by Follow, moves to 21, 60 and 99 stay below 100 and change nothing,
// until 103 crosses it.
TEST_F(MidiControlTest, AfterAChangeElsewhereTheControllerWaitsUntilItCrossesTheValue) {
  MidiControl control = Control({{0, 0, "/vrx/strip/wave/volume", std::pair(0L, 127L)}});
  control.Receive(Cc(0, 0, 20));
  control.Follow();
  ASSERT_EQ(Value("/vrx/strip/wave/volume"), 20) << "engaged from the start";
  Set("/vrx/strip/wave/volume", 100);  // the console moves it
  control.Follow();
  for (std::uint8_t held : {21, 60, 99}) {
    control.Receive(Cc(0, 0, held));
    control.Follow();
    EXPECT_EQ(Value("/vrx/strip/wave/volume"), 100) << "held at " << int(held);
  }
  control.Receive(Cc(0, 0, 103));  // crosses 100
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/wave/volume"), 103);
  control.Receive(Cc(0, 0, 90));
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/wave/volume"), 90) << "taken over, it follows again";
}

// Without a range, position 63 stands for about 63.5 and position 64 for about 64.5, so the value
// 64 is held at 63. Reaching 64 meets it, and that position then writes its own value, 65.
TEST_F(MidiControlTest, AValueBetweenTwoPositionsIsMetAtTheNearerOne) {
  // 0 to 127 covers the volume's 0 to 128: 64 lies between positions 63 and 64.
  MidiControl control = Control({{0, 0, "/vrx/strip/wave/volume", {}}});
  Set("/vrx/strip/wave/volume", 64);
  control.Follow();
  control.Receive(Cc(0, 0, 63));
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/wave/volume"), 64) << "held: the value shows at 64";
  control.Receive(Cc(0, 0, 64));  // met, though it means 65
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/wave/volume"), 65);
}

// TellAll sends one message per binding. After that, Follow sends only the values changed since
// the last Follow. A level of -46 in the range -92 to 0 is half way, position 64. A level of 14
// lies above the range and is sent as 127. A volume of 128 is its top, sent as pitch bend 0x7F
// 0x7F on channel 2.
TEST_F(MidiControlTest, EachBoundValueIsSentWhenItChangesWhoeverChangedIt) {
  MidiControl control = Control({{2, 5, "/vrx/out/2/level", std::pair(-92L, 0L)},
                                 {2, card::kPitchBend, "/vrx/vc/1/volume", {}}});
  EXPECT_TRUE(sent_.empty()) << "nothing changed yet";
  control.TellAll();
  EXPECT_EQ(sent_.size(), 2u) << "every bound value, for controllers plugged in";
  sent_.clear();
  Set("/vrx/out/2/level", -46);
  control.Follow();
  EXPECT_EQ(sent_, (std::vector{Cc(2, 5, 64)}));
  sent_.clear();
  control.Follow();
  EXPECT_TRUE(sent_.empty()) << "nothing changed";
  Set("/vrx/vc/1/volume", 128);
  Set("/vrx/out/2/level", 14);  // beyond the controller's range: its top
  control.Follow();
  EXPECT_EQ(sent_, (std::vector<Message>{Cc(2, 5, 127), {0xE2, 0x7F, 0x7F}}));
}

// Learn refuses an unknown address and leaves a reason in why. Once armed, a note is passed over
// and Receive returns no binding. The next control change becomes the binding in place of the one
// already on channel 0, controller 1, so the mod volume is untouched afterwards.
TEST_F(MidiControlTest, LearnBindsTheNextControllerMovedInPlaceOfWhatItMoved) {
  MidiControl control = Control({{0, 1, "/vrx/strip/mod/volume", {}}});
  std::string why;
  EXPECT_FALSE(control.Learn("/vrx/strip/nowhere/volume", &why));
  EXPECT_FALSE(why.empty());
  ASSERT_TRUE(control.Learn("/vrx/strip/in2/pan", &why)) << why;
  EXPECT_FALSE(control.Receive(Message{0x90, 60, 100})) << "a note is no controller";
  const auto learned = control.Receive(Cc(0, 1, 10));
  ASSERT_TRUE(learned);
  EXPECT_EQ(*learned, (MidiBinding{0, 1, "/vrx/strip/in2/pan", {}}));
  EXPECT_FALSE(control.Learning());
  EXPECT_EQ(control.Bindings(), std::vector{*learned});
  // The pan starts above 12, so the learned controller's moves to 10 and then 12 stay below it and
  // are held. The move to 127 crosses it and takes over.
  const long mod = Value("/vrx/strip/mod/volume");
  const long pan = Value("/vrx/strip/in2/pan");
  ASSERT_GT(pan, 12);
  control.Receive(Cc(0, 1, 12));
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/in2/pan"), pan) << "a learned controller picks the value up first";
  control.Receive(Cc(0, 1, 127));
  control.Follow();
  EXPECT_EQ(Value("/vrx/strip/in2/pan"), 127);
  EXPECT_EQ(Value("/vrx/strip/mod/volume"), mod);
}

// ForgetController and ForgetAddress return how many bindings they removed. A repeated removal
// finds none, and one address can remove several bindings at once.
TEST_F(MidiControlTest, ForgettingRemovesByAddressOrByController) {
  MidiControl control = Control({{0, 1, "/vrx/strip/mod/volume", {}},
                                 {0, 2, "/vrx/strip/mod/volume", {}},
                                 {3, card::kPitchBend, "/vrx/out/1/mute", {}}});
  EXPECT_EQ(control.ForgetController(3, card::kPitchBend), 1u);
  EXPECT_EQ(control.ForgetController(3, card::kPitchBend), 0u);
  EXPECT_EQ(control.ForgetAddress("/vrx/strip/mod/volume"), 2u);
  EXPECT_TRUE(control.Bindings().empty());
}

}  // namespace
