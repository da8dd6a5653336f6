/*
 * Runs the midi subcommands against the card service. Map and forget are one request each, and
 * their text is printed. Learn asks the service to start a learn, then polls its state until the
 * service reports it done, the timeout passes or `stop` is set; in the last two cases it tells the
 * service to stop the learn and ends with status 1. Each request goes through Ask, which turns a
 * vanished service or a refusal into runtime_error and a mistake into invalid_argument, the form
 * the command line reports as wrong words.
 */
#include "vrxctl/Midi.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "device/CardControlClient.h"

namespace vrxctl {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultTimeoutSeconds = 30;
constexpr int kLongestTimeoutSeconds = 3600;
// Well within the service's patience with a learn nobody asks about.
constexpr auto kPoll = std::chrono::milliseconds(50);

// The service's answer; throws when it is gone or refuses.
drv::MidiAnswer Ask(drv::ServiceClient& client, const drv::MidiRequest& request) {
  const std::optional<drv::MidiAnswer> answer = drv::AskMidi(client, request);
  if (!answer) throw std::runtime_error("the card service went away");
  if (answer->status == drv::MidiStatus::kRefused) throw std::runtime_error(answer->text);
  if (answer->status == drv::MidiStatus::kMistake) throw std::invalid_argument(answer->text);
  return *answer;
}

// Only two shapes pass: ADDRESS alone (two words, 30 s) or ADDRESS --timeout N with N from 1 to
// 3600. So `learn x --timeout 90` gives 90, while `--timeout 0`, `--timeout 9x` or a third word on
// its own throw.
int TimeoutSeconds(const std::vector<std::string_view>& args) {
  if (args.size() == 2) return kDefaultTimeoutSeconds;
  int seconds = 0;
  if (args.size() == 4 && args[2] == "--timeout") {
    const std::string_view text = args[3];
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec == std::errc{} && end == text.data() + text.size() && seconds >= 1 &&
        seconds <= kLongestTimeoutSeconds) {
      return seconds;
    }
    throw std::invalid_argument("--timeout takes 1 to 3600 seconds, not \"" + std::string(text) +
                                "\"");
  }
  throw std::invalid_argument("midi learn takes ADDRESS [--timeout SECONDS]");
}

int Learn(drv::ServiceClient& client, const std::vector<std::string_view>& args,
          const volatile std::sig_atomic_t& stop) {
  const int seconds = TimeoutSeconds(args);
  const std::string address(args[1]);
  // The number the service answers names this learn in the later state and stop requests.
  const std::uint32_t ticket = Ask(client, {drv::kMidiLearn, 0, address}).ticket;
  std::cout << "move the controller for " << address << " (within " << seconds << " s)"
            << std::endl;
  const Clock::time_point ends = Clock::now() + std::chrono::seconds(seconds);
  // Polls every 50 ms, so a 30 s timeout asks for the state no more than about 600 times. A kDone
  // state prints the binding and ends with 0.
  while (!stop && Clock::now() < ends) {
    const drv::MidiAnswer state = Ask(client, {drv::kMidiLearnState, ticket, {}});
    if (state.status == drv::MidiStatus::kDone) {
      std::cout << "bound: " << state.text << '\n';
      return 0;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // The answer is not looked at: the command ends with status 1 either way, once the service has
  // been told to drop the learn.
  drv::AskMidi(client, {drv::kMidiLearnStop, ticket, {}});
  std::cerr << "vrxctl: "
            << (stop ? std::string("stopped")
                     : "no controller moved within " + std::to_string(seconds) + " s")
            << "; nothing is bound\n";
  return 1;
}

}  // namespace

int Midi(drv::ServiceClient& client, const std::vector<std::string_view>& args,
         const volatile std::sig_atomic_t& stop) {
  const std::string_view word = args.empty() ? std::string_view() : args[0];
  if (word == "learn" && args.size() >= 2) return Learn(client, args, stop);
  if (word == "map" && args.size() == 1) {
    std::cout << Ask(client, {drv::kMidiMap, 0, {}}).text;
    return 0;
  }
  if (word == "forget" && (args.size() == 2 || args.size() == 3)) {
    std::string what(args[1]);
    // A controller is two words and goes to the service joined by one space, so `forget 1 7` sends
    // "1 7".
    if (args.size() == 3) what += " " + std::string(args[2]);
    std::cout << Ask(client, {drv::kMidiForget, 0, what}).text << '\n';
    return 0;
  }
  throw std::invalid_argument(
      "midi takes learn ADDRESS [--timeout SECONDS], map, or forget ADDRESS|CHANNEL CONTROLLER");
}

}  // namespace vrxctl
