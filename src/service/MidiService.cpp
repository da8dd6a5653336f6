/*
 * Passes controller messages between the audio thread and the service loop, and keeps the MIDI map
 * that moves the card. ControlLink holds two lock-free rings of three-byte messages, one each way,
 * and wakes the loop through an eventfd. MidiService drains the incoming ring in Serve: Program
 * Changes recall snapshots, and every other message goes to MidiControl, which moves the card or
 * completes a learn. Tick sends bound values out when the card changed or the ports just joined a
 * server, and ends a learn that nobody polled. Answer serves vrxctl's map requests, and each learn
 * is matched by a ticket counter.
 */
#include "service/MidiService.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "platform/driver/AtomicFile.h"

namespace vrxcardd {

namespace {

// The size limit handed to ReadRegularFile: 1 << 20 is 1,048,576 bytes.
constexpr std::size_t kLargestMap = 1 << 20;

void Say(const std::string& text) {
  std::cerr << "vrxcardd: " << text << '\n';
}

// Ticket 0, since a refusal starts no learn.
drv::MidiAnswer Refused(std::string why) {
  return {drv::MidiStatus::kRefused, 0, std::move(why)};
}

// The map in the file at `path`, or the default map when there is none.
template <typename Source>
std::vector<card::MidiBinding> LoadMap(const card::SimCard& card, const std::string& path,
                                       Source& source) {
  std::string text, error;
  // Each outcome sets `source`, which Save consults later: a missing file gives the default map
  // and is created on the first save; an unreadable file gives no bindings at all and is never
  // overwritten.
  switch (drv::ReadRegularFile(path, kLargestMap, text, &error)) {
    case drv::ReadResult::kMissing:
      Say("MIDI controllers use the default map (" + path + " does not exist)");
      source = Source::kDefault;
      return card::DefaultMidiMap(card);
    case drv::ReadResult::kRefused:
      Say("cannot read the MIDI map: " + error + "; no controller is bound");
      source = Source::kUnreadable;
      return {};
    case drv::ReadResult::kRead:
      break;
  }
  source = Source::kFile;
  // A bad line costs only itself: the parser's good bindings still load.
  card::ParsedMidiMap map = card::ParseMidiMap(text, path, card);
  for (const std::string& line : map.errors) Say(line + " (the line is skipped)");
  return std::move(map.bindings);
}

}  // namespace

// Nonblocking, so Take's draining read stops at an empty counter instead of blocking; if eventfd
// fails, wakeFd_ stays negative and the destructor skips the close.
ControlLink::ControlLink() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ControlLink::~ControlLink() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ControlLink::Arrived(std::span<const std::uint8_t> bytes) {
  // Only the messages a controller moves with: three bytes, or a Program
  // Change's two (kept with a third byte of 0).
  const bool programChange = bytes.size() == 2 && (bytes[0] & 0xF0) == 0xC0;
  if (bytes.size() != 3 && !programChange) return;
  // The push result is ORed in, so a later push that fails in the same block keeps a wake already
  // owed. For example, Program Change C0 05 is queued as {C0, 05, 00}.
  arrived_ = in_.Push({bytes[0], bytes[1], programChange ? std::uint8_t(0) : bytes[2]}) || arrived_;
}

void ControlLink::EndBlock(platform::audio::MidiSink& out) {
  // At most one write per block, however many messages arrived during it.
  if (arrived_) {
    // The counter never fills: the loop reads it at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof(one));
    arrived_ = false;
  }
  while (auto message = out_.Pop()) {
    // Once the sink takes no more, writing stops for this block and what is still queued waits for
    // the next EndBlock.
    if (!out.Write(*message)) return;
  }
}

std::optional<std::array<std::uint8_t, 3>> ControlLink::Take() {
  std::uint64_t count = 0;
  // Reads the counter back to zero so the fd stops reporting readable; the ring, not the count,
  // says how much is waiting, and Serve keeps calling Take until it returns nullopt.
  while (::read(wakeFd_, &count, sizeof(count)) > 0) {
  }
  return in_.Pop();
}

void ControlLink::Send(const std::array<std::uint8_t, 3>& message) {
  out_.Push(message);
}

std::string DefaultMidiMapPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME counts only when it is absolute: "cfg" is ignored in favour of $HOME/.config,
  // and with no HOME either, a relative ".config" in the working directory is used.
  const std::string folder = config != nullptr && *config == '/' ? config
                             : home != nullptr                   ? std::string(home) + "/.config"
                                                                 : std::string(".config");
  return folder + "/vrxcardd/midi-map.conf";
}

MidiService::MidiService(card::SimCard& card, std::string mapPath, ControlLink& link,
                         std::function<bool()> joined)
    : card_(card),
      mapPath_(std::move(mapPath)),
      link_(link),
      joined_(std::move(joined)),
      control_(card_, LoadMap(card_, mapPath_, source_),
               [&link](const std::array<std::uint8_t, 3>& message) { link.Send(message); }) {
  // The listener only raises a flag; the sending is left to Tick on the loop.
  listening_ = card_.AddChangeListener([this] { changed_ = true; });
}

void MidiService::Serve() {
  while (auto message = link_.Take()) {
    // A Program Change on any channel recalls a snapshot and never reaches the map.
    if (((*message)[0] & 0xF0) == 0xC0) {
      RecallProgram((*message)[1]);
      continue;
    }
    // Receive returns a binding only when this message completed a learn; its line is kept for
    // LearnState, and the map is written at once.
    const std::optional<card::MidiBinding> learned = control_.Receive(*message);
    if (!learned) continue;
    learned_ = card::BindingLine(*learned);
    const std::string unsaved = Save();
    // When the write fails, the binding still holds in memory and the learn's answer says so.
    if (!unsaved.empty()) *learned_ += " (kept until vrxcardd ends: " + unsaved + ")";
  }
}

// Programs 0 to 7 recall snapshots 1 to 8; the others are no snapshot's.
void MidiService::RecallProgram(std::uint8_t program) {
  // Slot is program + 1, so program 3 recalls snapshot 4; with no recall set, Program Changes are
  // ignored.
  if (!recall_ || program >= 8) return;
  const std::string refused = recall_(program + 1);
  if (!refused.empty()) Say("program change " + std::to_string(program) + ": " + refused);
}

std::optional<MidiService::Clock::time_point> MidiService::Tick() {
  const bool joined = joined_();
  // Only on the edge from not joined to joined are all bound values sent, which covers any pending
  // change as well; changed_ is cleared on both paths.
  if (joined && !wasJoined_) {
    control_.TellAll();
  } else if (changed_) {
    control_.Follow();
  }
  changed_ = false;
  wasJoined_ = joined;
  if (!control_.Learning()) return std::nullopt;
  // Each LearnState poll moves learnAskedAt_ forward, so a learn last polled at t = 10 s ends at
  // 13 s. Until then, the deadline is returned so the loop wakes for it.
  const Clock::time_point ends = learnAskedAt_ + kLearnUnasked;
  if (Clock::now() < ends) return ends;
  control_.StopLearning();
  return std::nullopt;
}

drv::MidiAnswer MidiService::Answer(const drv::MidiRequest& request) {
  switch (request.op) {
    case drv::kMidiLearn:
      return Learn(request.text);
    case drv::kMidiLearnState:
      return LearnState(request.ticket);
    case drv::kMidiLearnStop:
      // A stop carrying an older ticket is ignored, but it still gets the plain answer.
      if (request.ticket == ticket_) control_.StopLearning();
      return {};
    case drv::kMidiMap:
      return Map();
    case drv::kMidiForget:
      return Forget(request.text);
  }
  return Refused("an unknown MIDI request");
}

drv::MidiAnswer MidiService::Learn(const std::string& address) {
  std::string why;
  if (!card::FindMidiTarget(card_, address, &why)) {
    // An address the card lacks is a mistake in the words; one it has but a
    // controller cannot move is refused.
    const bool selector = why.ends_with("a controller cannot move it");
    return {selector ? drv::MidiStatus::kRefused : drv::MidiStatus::kMistake, 0, why};
  }
  if (!joined_()) {
    return Refused(
        "vrxcardd has not joined a JACK server, so no controller can reach control_in "
        "(see \"Hearing the card\" in the README)");
  }
  // learned_ is cleared so an earlier learn's line is never reported under the new ticket; the
  // first learn gets ticket 1, because ticket_ starts at 0.
  if (!control_.Learn(address, &why)) return Refused(why);
  learned_.reset();
  learnAskedAt_ = Clock::now();
  return {drv::MidiStatus::kDone, ++ticket_, {}};
}

drv::MidiAnswer MidiService::LearnState(std::uint32_t ticket) {
  if (ticket != ticket_) return Refused("another learn took the place of this one");
  // Once bound, the line is reported even after learning has stopped, until another Learn replaces
  // the ticket.
  if (learned_) return {drv::MidiStatus::kDone, ticket, *learned_};
  if (!control_.Learning()) return Refused("the learn ended");
  learnAskedAt_ = Clock::now();
  return {drv::MidiStatus::kWaiting, ticket, {}};
}

drv::MidiAnswer MidiService::Map() const {
  std::string text = source_ == MapSource::kDefault
                         ? "# the default map (" + mapPath_ + " does not exist yet)\n"
                         : "# " + mapPath_ + "\n";
  for (const card::MidiBinding& binding : control_.Bindings()) {
    text += card::BindingLine(binding) + "\n";
  }
  return {drv::MidiStatus::kDone, 0, text};
}

drv::MidiAnswer MidiService::Forget(const std::string& what) {
  std::size_t gone = 0;
  // A leading '/' means an address; otherwise the text is split at its first space into channel
  // and controller, and text with no space is a mistake carrying the default reason.
  if (what.starts_with('/')) {
    gone = control_.ForgetAddress(what);
  } else {
    const std::size_t space = what.find(' ');
    std::string why = "forget takes an address or CHANNEL CONTROLLER";
    const auto controller =
        space == what.npos ? std::nullopt
                           : card::ParseController(std::string_view(what).substr(0, space),
                                                   std::string_view(what).substr(space + 1), &why);
    if (!controller) return {drv::MidiStatus::kMistake, 0, why};
    gone = control_.ForgetController(controller->first, controller->second);
  }
  // Nothing removed means nothing is saved.
  if (gone == 0) return Refused("no binding of " + what);
  std::string text = "forgot " + std::to_string(gone) + (gone == 1 ? " binding" : " bindings");
  const std::string unsaved = Save();
  if (!unsaved.empty()) text += " (until vrxcardd ends: " + unsaved + ")";
  return {drv::MidiStatus::kDone, 0, text};
}

std::string MidiService::Save() {
  // The file that could not be read is never replaced, since the bindings in memory started empty
  // rather than from its contents.
  if (source_ == MapSource::kUnreadable)
    return mapPath_ + " could not be read, so it is left alone";
  const std::filesystem::path folder = std::filesystem::path(mapPath_).parent_path();
  std::error_code ec;
  // Permissions are narrowed only when create_directories made the folder here; a folder that
  // already existed keeps its own.
  if (!folder.empty() && std::filesystem::create_directories(folder, ec) && !ec) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  const std::string text = card::FormatMidiMap(control_.Bindings());
  std::string error;
  if (!drv::WriteFileAtomically(mapPath_, text, &error)) {
    Say("cannot write the MIDI map: " + error);
    return "cannot write " + mapPath_ + ": " + error;
  }
  // After the first good write, Map no longer calls the map the default.
  source_ = MapSource::kFile;
  return {};
}

}  // namespace vrxcardd
