// MIDI controllers on vrxcardd through a JACK server of its own: a test
// client plays a controller into VRX64:control_in and listens on
// VRX64:control_out. The card follows the map, a learn binds the controller
// moved, pick-up holds a controller until it crosses the card's value, and
// every change of a bound value comes back as feedback.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>

#include "platform/audio/SpscRing.h"
#include "support/CardDaemon.h"
#include "support/CardOnJack.h"
#include "support/JackTestSupport.h"
#include "support/VrxctlRun.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CardDaemon;
using testing_support::Ctl;
using testing_support::ReadFile;
using testing_support::WaitFor;
using Message = std::array<std::uint8_t, 3>;

// Builds a three-byte Control Change with channels counted from 1: the status is 0xB0 with channel
// minus one in its low nibble. So Cc(3, 20, 5) gives {0xB2, 20, 5} and Cc(1, 7, 60) gives {0xB0,
// 7, 60}.
Message Cc(int channel, int controller, int value) {
  return {std::uint8_t(0xB0 | (channel - 1)), std::uint8_t(controller), std::uint8_t(value)};
}

// A MIDI controller with motor faders: what it sends goes out on "send" at
// the next block, what arrives on "hear" is kept in order.
class Controller {
 public:
  // If the client cannot be opened, the constructor returns early and leaves client_ null, with no
  // ports and no callback. Otherwise Process is registered with this object as its argument before
  // activation, so it runs from the first block.
  explicit Controller(const std::string& server) {
    client_ = testing_support::OpenClient("controller", server);
    if (client_ == nullptr) return;
    send_ = jack_port_register(client_, "send", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    hear_ = jack_port_register(client_, "hear", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, Process, this);
    jack_activate(client_);
  }
  // The client is closed in the destructor's body, which stops Process before the rings it uses
  // are destroyed, since members go only after the body has run.
  ~Controller() {
    if (client_ != nullptr) jack_client_close(client_);
  }

  // Plugged into the card's control ports (once they are there).
  bool Plug(const std::string& card = "VRX64") {
    // The connection to control_in is retried by WaitFor until the card has registered that port.
    // Only then is control_out connected, in a single try, so Plug is true only when both
    // directions are wired.
    return WaitFor([&] {
             return jack_connect(client_, "controller:send", (card + ":control_in").c_str()) == 0;
           }) &&
           jack_connect(client_, (card + ":control_out").c_str(), "controller:hear") == 0;
  }
  // Queues the message for Process, which writes it in the next block; the test thread is the
  // ring's only writer and Process its only reader.
  void Send(const Message& message) { toSend_.Push(message); }
  // Waits (bounded) until `wanted` is heard; what came before it is passed over.
  bool Hears(const Message& wanted) {
    // Each poll drains heard_ up to the first match. Messages before the wanted one are consumed
    // and lost to later calls, while those after it stay queued.
    return WaitFor([&] {
      for (auto heard = heard_.Pop(); heard; heard = heard_.Pop()) {
        if (*heard == wanted) return true;
      }
      return false;
    });
  }

 private:
  // Runs on JACK's thread once per block. Every message queued since the last block goes out at
  // frame 0, in queue order, and then each three-byte event on hear is copied to heard_; events of
  // any other size are dropped.
  static int Process(jack_nframes_t frames, void* self) {
    auto& c = *static_cast<Controller*>(self);
    void* out = jack_port_get_buffer(c.send_, frames);
    // A JACK MIDI output buffer has to be cleared in every block before events are written to it.
    jack_midi_clear_buffer(out);
    while (auto message = c.toSend_.Pop()) {
      // A Program Change is two bytes on the wire.
      const std::size_t size = ((*message)[0] & 0xF0) == 0xC0 ? 2 : 3;
      jack_midi_event_write(out, 0, message->data(), size);
    }
    void* in = jack_port_get_buffer(c.hear_, frames);
    for (std::uint32_t i = 0; i < jack_midi_get_event_count(in); ++i) {
      jack_midi_event_t event;
      // An event that cannot be read or is not three bytes long is skipped without ending the
      // loop.
      if (jack_midi_event_get(&event, in, i) == 0 && event.size == 3) {
        c.heard_.Push({event.buffer[0], event.buffer[1], event.buffer[2]});
      }
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* send_ = nullptr;
  jack_port_t* hear_ = nullptr;
  // toSend_ is filled by the test thread and emptied by Process; heard_ is filled by Process and
  // emptied by Hears. Each is sized 256.
  platform::audio::SpscRing<Message, 256> toSend_, heard_;
};

// CardOnJack supplies the server_, daemon_ and Said() used here.
class MidiControlService : public testing_support::CardOnJack {
 protected:
  MidiControlService() : CardOnJack("midi") {}

  // Start always hands this path to --midi-map, whether or not a file was written there.
  std::string MapFile() const { return daemon_.Folder() + "/config/midi-map.conf"; }
  // Starts the server and the card with `map` as its map file (none when
  // empty), and plugs a controller in.
  void Start(const std::string& map) {
    ASSERT_TRUE(server_.Start());
    // An empty map writes nothing, so the card is given a path with no file behind it and serves
    // its default map, as the learn test checks.
    if (!map.empty()) {
      std::filesystem::create_directories(daemon_.Folder() + "/config");
      std::ofstream(MapFile()) << map;
    }
    // The server is started before the card so that the card can join it. The controller comes
    // after the card, since Plug waits for the card's ports.
    ASSERT_TRUE(daemon_.Start({"--midi-map", MapFile()}));
    controller_ = std::make_unique<Controller>(server_.Name());
    ASSERT_TRUE(controller_->Plug()) << Said();
  }
  // Reads a value through vrxctl get and parses its output as a decimal number. A failed vrxctl
  // gives -1, and std::stol throws on output that is not a number.
  long Param(const std::string& name) {
    const auto got = Ctl(daemon_.Socket(), "get " + name);
    return got.status == 0 ? std::stol(got.out) : -1;
  }
  // The volume is bits 16 to 23 of the mix word: a dpWaveMix of 0x643F20 gives 0x64, that is 100.
  long WaveVolume() { return Param("dpWaveMix") >> 16 & 0xFF; }
  long ModVolume() { return Param("dpModMix") >> 16 & 0xFF; }
  // The level is bits 8 to 15 read as a signed byte: a high byte of 0xD3 (211) becomes -45.
  long Out1Level() { return static_cast<std::int8_t>(Param("dpOut1Level") >> 8); }
  // Polls the value for up to 5 s and is true as soon as it equals wanted.
  bool Becomes(const std::function<long()>& value, long wanted) {
    return WaitFor([&] { return value() == wanted; }, 5s);
  }
  // Messages are taken in order: once this one moved the output, the ones
  // before it were taken too.
  void Settle() {
    // Alternating between 60 and 70 makes each call wait for a level the previous call did not
    // leave, so a match proves that this message was taken. The map scales controller 7 of channel
    // 1 from 0..127 onto -86..0, so 60 lands on -45 and 70 on -39.
    settle_ = settle_ == 60 ? 70 : 60;
    controller_->Send(Cc(1, 7, settle_));
    ASSERT_TRUE(Becomes([this] { return Out1Level(); }, settle_ == 60 ? -45 : -39));
  }

  // The service's snapshots are this test's own.
  testing_support::ScopedEnv data_{"XDG_DATA_HOME", daemon_.Folder() + "/data"};
  std::unique_ptr<Controller> controller_;
  // Zero means Settle has not run yet, so its first call sends 60.
  int settle_ = 0;
};

constexpr const char* kMap =
    "# a fader and a knob\n"
    "1 0 /vrx/strip/wave/volume\n"
    "1 77 /vrx/strip/nowhere/volume\n"
    "1 7 /vrx/out/1/level -86 0\n";

TEST_F(MidiControlService, TheCardFollowsTheMapAndSaysWhichLinesItSkipped) {
  Start(kMap);
  // The report names the file and the number of the skipped line.
  EXPECT_NE(Said().find(MapFile() + ":3: no address /vrx/strip/nowhere/volume"), std::string::npos)
      << Said();
  controller_->Send(Cc(1, 0, 127));
  // 127 is the controller's top and becomes 128, the top of the wave volume's 0..128 range.
  EXPECT_TRUE(Becomes([this] { return WaveVolume(); }, 128));
  controller_->Send(Cc(1, 7, 0));
  EXPECT_TRUE(Becomes([this] { return Out1Level(); }, -86));
  controller_->Send(Cc(1, 0, 0));
  EXPECT_TRUE(Becomes([this] { return WaveVolume(); }, 0));
  // Channel 2 gives status 0xB1, which no map line binds. The Settle after it proves the message
  // was taken before the volume is read.
  controller_->Send(Cc(2, 0, 127));  // another channel: bound to nothing
  Settle();
  EXPECT_EQ(WaveVolume(), 0);
}

TEST_F(MidiControlService, EveryChangeOfABoundValueIsSentBackWhoeverMadeIt) {
  Start(kMap);
  ASSERT_EQ(Ctl(daemon_.Socket(), "strip wave volume 64").status, 0);
  // A volume of 64 out of 128 comes back scaled to the controller's 0..127 as 64 (63.5 rounded).
  EXPECT_TRUE(controller_->Hears(Cc(1, 0, 64)));
  ASSERT_EQ(Ctl(daemon_.Socket(), "out 1 level -43").status, 0);
  // -43 is halfway through -86..0, so the controller hears 64 again, this time on controller 7.
  EXPECT_TRUE(controller_->Hears(Cc(1, 7, 64)));
  controller_->Send(Cc(1, 0, 64));  // where its motor put it: the value is met
  // Once the value has been met, 100 is taken at once and echoed back, even though the controller
  // itself sent it.
  controller_->Send(Cc(1, 0, 100));
  EXPECT_TRUE(controller_->Hears(Cc(1, 0, 100))) << "a motor fader is told where it went";
}

TEST_F(MidiControlService, AfterAChangeElsewhereTheControllerWaitsUntilItCrossesTheValue) {
  Start(kMap);
  // 20 scales to 20.16 on 0..128 and lands on 20.
  controller_->Send(Cc(1, 0, 20));
  ASSERT_TRUE(Becomes([this] { return WaveVolume(); }, 20));
  ASSERT_EQ(Ctl(daemon_.Socket(), "strip wave volume 100").status, 0);
  // After vrxctl sets 100, these scale to about 30, 60 and 99, all below the card's value, so
  // pick-up holds each one.
  for (int held : {30, 60, 98}) controller_->Send(Cc(1, 0, held));
  Settle();
  EXPECT_EQ(WaveVolume(), 100) << "held below the card's value";
  controller_->Send(Cc(1, 0, 110));  // 111 on the card's scale: past 100
  EXPECT_TRUE(Becomes([this] { return WaveVolume(); }, 111));
  controller_->Send(Cc(1, 0, 50));
  // Past the crossing the controller owns the value: 50 scales to 50.4 and lands on 50.
  EXPECT_TRUE(Becomes([this] { return WaveVolume(); }, 50)) << "taken over, it follows";
}

TEST_F(MidiControlService, LearnBindsTheNextControllerMovedAndKeepsItInTheMapFile) {
  // No map file is written, so the card serves its default map.
  Start("");
  EXPECT_NE(Ctl(daemon_.Socket(), "midi map").out.find("# the default map"), std::string::npos);
  const std::string out = daemon_.Folder() + "/learn.out";
  // vrxctl runs as a separate process because learn blocks until a controller moves. Its stdout
  // and stderr go to files that are read below.
  const pid_t learn =
      testing_support::SpawnProgram({FADERON_BUILD_DIR "/vrxctl", "--socket", daemon_.Socket(),
                                     "midi", "learn", "/vrx/strip/mod/volume"},
                                    {{1, out}, {2, out + ".err"}});
  ASSERT_GT(learn, 0);
  // Waiting for the prompt makes sure the card is learning before the controller moves.
  ASSERT_TRUE(
      WaitFor([&] { return ReadFile(out).find("move the controller") != std::string::npos; }));
  // Channel 3, controller 20, value 5: the first move after the prompt is the one that gets bound.
  controller_->Send(Cc(3, 20, 5));
  int status = -1;
  // waitpid with WNOHANG returns the pid only once vrxctl has exited, and then fills status for
  // the exit-code check.
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(learn, &status, WNOHANG) == learn; }));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(out + ".err");
  EXPECT_NE(ReadFile(out).find("bound: 3 20 /vrx/strip/mod/volume"), std::string::npos)
      << ReadFile(out);
  const std::string file = ReadFile(MapFile());
  // The newlines on both sides make each find match a whole line of the file.
  EXPECT_NE(file.find("\n3 20 /vrx/strip/mod/volume\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n1 0 /vrx/strip/wave/volume\n"), std::string::npos)
      << "the default map is written with the new binding";
  EXPECT_NE(Ctl(daemon_.Socket(), "midi map").out.find("3 20 /vrx/strip/mod/volume"),
            std::string::npos);

  // vrxctl sets the mod volume to 50, so the bound controller, last at 5, is held by pick-up until
  // it crosses 50.
  ASSERT_EQ(Ctl(daemon_.Socket(), "strip mod volume 50").status, 0);
  controller_->Send(Cc(3, 20, 100));  // from 5 to 100 crosses 50
  // 100 on 0..127 scales to 100.8 on 0..128 and lands on 101.
  EXPECT_TRUE(Becomes([this] { return ModVolume(); }, 101));

  const auto forgot = Ctl(daemon_.Socket(), "midi forget 3 20", true);
  EXPECT_EQ(forgot.status, 0) << forgot.out;
  // After forget, the pair is gone from the file as well as from the card.
  EXPECT_EQ(ReadFile(MapFile()).find("3 20"), std::string::npos);
  controller_->Send(Cc(3, 20, 10));
  // 10 would lower the volume if the pair were still bound; Settle proves the message was taken.
  Settle();
  EXPECT_EQ(ModVolume(), 101) << "forgotten";
}

TEST_F(MidiControlService, AMapFileThatCannotBeReadIsSaidAndNeverOverwritten) {
  // A directory at the map's path makes the file unreadable while the path still exists.
  std::filesystem::create_directories(MapFile());  // a folder where the file should be
  Start("");
  EXPECT_NE(Said().find("cannot read the MIDI map: "), std::string::npos) << Said();
  // The map shows only its header line with the path, so nothing is bound.
  EXPECT_EQ(Ctl(daemon_.Socket(), "midi map").out, "# " + MapFile() + "\n") << "nothing bound";
  const std::string out = daemon_.Folder() + "/learn.out";
  const pid_t learn =
      testing_support::SpawnProgram({FADERON_BUILD_DIR "/vrxctl", "--socket", daemon_.Socket(),
                                     "midi", "learn", "/vrx/strip/wave/volume"},
                                    {{1, out}, {2, out + ".err"}});
  ASSERT_GT(learn, 0);
  ASSERT_TRUE(
      WaitFor([&] { return ReadFile(out).find("move the controller") != std::string::npos; }));
  controller_->Send(Cc(1, 9, 0));
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(learn, &status, WNOHANG) == learn; }));
  // The binding holds in memory, and the message says the file is left alone.
  EXPECT_NE(ReadFile(out).find("bound: 1 9 /vrx/strip/wave/volume (kept until vrxcardd ends: " +
                               MapFile() + " could not be read, so it is left alone)"),
            std::string::npos)
      << ReadFile(out);
  // The directory is still there after the learn, so nothing was written over it.
  EXPECT_TRUE(std::filesystem::is_directory(MapFile()));
}

// Program Change 0 to 7 recalls snapshot 1 to 8; an empty slot is said, a
// higher program is no snapshot's.
TEST_F(MidiControlService, AProgramChangeRecallsASnapshot) {
  Start(kMap);
  ASSERT_EQ(Ctl(daemon_.Socket(), "strip mod volume 30").status, 0);
  ASSERT_EQ(Ctl(daemon_.Socket(), "snapshot store 3").status, 0);
  ASSERT_EQ(Ctl(daemon_.Socket(), "strip mod volume 90").status, 0);
  // Program 8 is past 0..7, so it is no snapshot's and nothing about it is said.
  controller_->Send({0xC0, 8, 0});
  // Channel 6, program 4: the channel plays no part, and snapshot 5 is empty, which is reported.
  controller_->Send({0xC5, 4, 0});
  // Program 2 recalls snapshot 3, stored above with a mod volume of 30.
  controller_->Send({0xC0, 2, 0});
  // Taken in order: once snapshot 3 is on the card, the others were served.
  EXPECT_TRUE(Becomes([this] { return ModVolume(); }, 30)) << Said();
  EXPECT_NE(Said().find("vrxcardd: program change 4: snapshot 5 is empty"), std::string::npos)
      << Said();
  EXPECT_EQ(Said().find("program change 8"), std::string::npos) << Said();
}

TEST_F(MidiControlService, ALearnNobodyAnswersEndsWithAClearMessage) {
  Start(kMap);
  // With a one-second timeout and no controller moving, vrxctl exits with status 1.
  const auto learn = Ctl(daemon_.Socket(), "midi learn /vrx/strip/wave/volume --timeout 1", true);
  EXPECT_EQ(learn.status, 1);
  EXPECT_NE(learn.out.find("vrxctl: no controller moved within 1 s; nothing is bound"),
            std::string::npos)
      << learn.out;
  // The learn has ended, so this move binds nothing. Settle proves it was taken before the map is
  // read.
  controller_->Send(Cc(5, 5, 5));
  Settle();
  EXPECT_EQ(Ctl(daemon_.Socket(), "midi map").out.find("5 5"), std::string::npos);
  // A selector is refused before any learning starts.
  const auto bad = Ctl(daemon_.Socket(), "midi learn /vrx/codec/WaveInMux", true);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("vrxctl: /vrx/codec/WaveInMux is a selector; a controller cannot move it"),
            std::string::npos)
      << bad.out;
}

TEST_F(MidiControlService, WithoutAServerALearnIsRefusedAndWithoutSoundThereIsNoMidi) {
  // No server is started, so the card runs without joining JACK.
  ASSERT_TRUE(daemon_.Start({"--midi-map", MapFile()}));
  const auto learn = Ctl(daemon_.Socket(), "midi learn /vrx/strip/wave/volume", true);
  EXPECT_EQ(learn.status, 1);
  EXPECT_NE(learn.out.find("vrxctl: vrxcardd has not joined a JACK server"), std::string::npos)
      << learn.out;
  EXPECT_EQ(Ctl(daemon_.Socket(), "midi map").status, 0) << "the map is there all the same";
  // Words naming no controller or no value are mistakes, told as every other.
  const struct {
    const char* args;
    const char* said;
  } mistakes[] = {
      {"midi forget 9 200", "200"},
      {"midi forget 17 1", "17"},
      {"midi learn /vrx/strip/wav/volume", "no address /vrx/strip/wav/volume"},
  };
  // Each mistake must exit with status 2 and end by pointing to vrxctl --help, unlike the status 1
  // of a refusal. The message must name the word at fault: 200, 17 or the misspelt address.
  for (const auto& m : mistakes) {
    const auto r = Ctl(daemon_.Socket(), m.args, true);
    EXPECT_EQ(r.status, 2) << m.args;
    EXPECT_NE(r.out.find(m.said), std::string::npos) << m.args << ": " << r.out;
    EXPECT_TRUE(r.out.ends_with(" (see vrxctl --help)\n")) << m.args << ": " << r.out;
  }
  // The first card must stop cleanly before a second is started.
  ASSERT_EQ(daemon_.Stop(), 0);

  CardDaemon silent;
  // With --audio off the card has no MIDI ports at all, so even reading the map is refused with
  // status 1.
  ASSERT_TRUE(silent.Start({"--audio", "off"}));
  const auto map = Ctl(silent.Socket(), "midi map", true);
  EXPECT_EQ(map.status, 1);
  EXPECT_NE(map.out.find("vrxctl: vrxcardd runs with --audio off, so it has no MIDI ports"),
            std::string::npos)
      << map.out;
}

}  // namespace
