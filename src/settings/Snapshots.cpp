/*
 * Keeps numbered snapshot slots in a folder: N.fdn holds each slot's settings, and the "names"
 * file lists the slot names as "N name" lines. TSnapshotStore stores the card's current mix in a
 * slot, renames slots and reads them back. AnswerSnapshot carries out one request against a store
 * and a card port. TSnapshots::Ask runs a request locally when it has no service and otherwise
 * forwards it. FormatSnapshotList and ParseSnapshotList turn a list into text and back, for
 * sending list answers as text.
 */
#include "settings/Snapshots.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "device/CardControlClient.h"
#include "platform/driver/AtomicFile.h"

namespace settings {

namespace {

constexpr const char* kNamesFile = "names";
// A names file is eight short lines.
constexpr std::size_t kMaxNamesBytes = 4096;

std::string SlotWord(int slot) {
  return "snapshot " + std::to_string(slot);
}

std::optional<int> SlotNumber(std::string_view text) {
  int slot = 0;
  // The whole text must be a number: "3x", "" and " 3" are refused, as is anything outside 1 to
  // kSnapshotSlots.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), slot);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (slot < 1 || slot > kSnapshotSlots) return std::nullopt;
  return slot;
}

// A name fits a menu entry and a line: printable, one line, not too long.
std::string NameRefusal(std::string_view name) {
  if (name.size() > kMaxSnapshotName) {
    return "a snapshot's name is at most " + std::to_string(kMaxSnapshotName) + " characters";
  }
  for (unsigned char c : name) {
    // Control bytes and DEL are refused because they could split a names-file line. Bytes of 0x80
    // and above pass, so UTF-8 names are kept.
    if (c < 0x20 || c == 0x7F) return "a snapshot's name is one line of printable characters";
  }
  return {};
}

}  // namespace

std::string DefaultSnapshotFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // XDG_DATA_HOME counts only when it is absolute. Otherwise HOME/.local/share is used, and a
  // relative path if HOME is unset. The trailing slash matters because FileOf appends the file
  // name directly.
  const std::string base = data != nullptr && *data == '/' ? data
                           : home != nullptr               ? std::string(home) + "/.local/share"
                                                           : std::string(".local/share");
  return base + "/faderon/Snapshots/";
}

std::string TSnapshotStore::FileOf(int slot) const {
  return folder_ + std::to_string(slot) + ".fdn";
}

std::array<std::string, kSnapshotSlots> TSnapshotStore::Names() const {
  std::array<std::string, kSnapshotSlots> names;
  std::string text;
  std::string unread;
  // A missing, oversized or unreadable names file gives every slot an empty name rather than an
  // error.
  if (drv::ReadRegularFile(folder_ + kNamesFile, kMaxNamesBytes, text, &unread) !=
      drv::ReadResult::kRead) {
    return names;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const auto slot = SlotNumber(std::string_view(line).substr(0, space));
    // A line like "3 Live set" sets names[2] to "Live set". A line with no space or a bad number
    // is skipped, and a later line for the same slot wins.
    if (slot && space != std::string::npos) names[std::size_t(*slot - 1)] = line.substr(space + 1);
  }
  return names;
}

TSnapshotList TSnapshotStore::List() const {
  const auto names = Names();
  TSnapshotList list;
  for (int slot = 1; slot <= kSnapshotSlots; ++slot) {
    std::error_code ec;
    // The error_code overload means a failed check shows the slot as empty instead of throwing.
    list[std::size_t(slot - 1)] = {std::filesystem::is_regular_file(FileOf(slot), ec),
                                   names[std::size_t(slot - 1)]};
  }
  return list;
}

std::string TSnapshotStore::Store(int slot, device::TCardPort& port) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return "cannot make " + folder_ + ": " + ec.message();
  // A snapshot carries the card's full strip set and solo owner 0, not any console window's
  // layout.
  const TSettingsRecord record = TakeMixerSettings(port, StripsOfCard(port), 0);
  std::string reason;
  const std::string error = SaveMixerSetting(FileOf(slot), record, &reason);
  if (error.empty()) return {};
  return "cannot store " + SlotWord(slot) + " in " + FileOf(slot) + ": " + reason;
}

std::string TSnapshotStore::Name(int slot, std::string_view name) {
  if (std::string why = NameRefusal(name); !why.empty()) return why;
  auto names = Names();
  // The whole file is rebuilt, and empty names are left out, so naming a slot "" removes its line.
  names[std::size_t(slot - 1)] = name;
  std::string text;
  for (int n = 1; n <= kSnapshotSlots; ++n) {
    if (!names[std::size_t(n - 1)].empty()) {
      text += std::to_string(n) + " " + names[std::size_t(n - 1)] + "\n";
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  std::string reason;
  if (drv::WriteFileAtomically(folder_ + kNamesFile, text, &reason, 0666)) return {};
  return "cannot name " + SlotWord(slot) + ": " + reason;
}

std::vector<std::uint8_t> TSnapshotStore::Read(int slot, std::string* why) const {
  std::string text, error;
  // The limit is kLongestLayout, since ReadSettings never looks past that many bytes. An empty
  // vector is the failure signal, with `why` explaining it.
  switch (drv::ReadRegularFile(FileOf(slot), kLongestLayout, text, &error)) {
    case drv::ReadResult::kRead:
      return {text.begin(), text.end()};
    case drv::ReadResult::kMissing:
      *why = SlotWord(slot) + " is empty (store one first)";
      return {};
    case drv::ReadResult::kRefused:
      break;
  }
  *why = "cannot read " + SlotWord(slot) + " (" + FileOf(slot) + "): " + error;
  return {};
}

std::string ApplySnapshot(const std::vector<std::uint8_t>& file, device::TCardPort& port,
                          ILoadObserver& observer) {
  const TReadResult result = ReadSettings(file, port.CodecPresent());
  if (!result.Ok()) return result.error;
  // The strips and solo are the console's, not the mix's.
  struct MixOnly : ILoadObserver {
    explicit MixOnly(ILoadObserver& o) : outer(o) {}
    void LoadStarted(int maximum) override { outer.LoadStarted(maximum); }
    void AddProgress(int amount) override { outer.AddProgress(amount); }
    void ProcessMessages() override { outer.ProcessMessages(); }
    ILoadObserver& outer;
  } mixOnly(observer);
  return ApplyLoadedSettings(result, port, mixOnly) ? std::string() : std::string(kMsgNotMixerFile);
}

drv::SnapshotAnswer AnswerSnapshot(TSnapshotStore& store, device::TCardPort& port,
                                   const drv::SnapshotRequest& request) {
  // A request succeeds exactly when the called step returns no message.
  const auto answer = [](std::string why) { return drv::SnapshotAnswer{why.empty(), why}; };
  std::string why;
  switch (request.op) {
    case drv::kSnapshotStore:
      return answer(store.Store(request.slot, port));
    case drv::kSnapshotName:
      return answer(store.Name(request.slot, request.text));
    case drv::kSnapshotList:
      return {true, FormatSnapshotList(store.List())};
    case drv::kSnapshotRead: {
      const std::vector<std::uint8_t> file = store.Read(request.slot, &why);
      if (file.empty()) return {false, why};
      return {true, std::string(file.begin(), file.end())};
    }
    case drv::kSnapshotRecall: {
      const std::vector<std::uint8_t> file = store.Read(request.slot, &why);
      if (file.empty()) return {false, why};
      // The base observer's methods do nothing, so a recall from a request shows no gauge and
      // handles no messages.
      ILoadObserver quiet;
      const std::string error = ApplySnapshot(file, port, quiet);
      return answer(error.empty() ? "" : SlotWord(request.slot) + ": " + error);
    }
  }
  return {false, "an unknown snapshot request"};
}

std::string FormatSnapshotList(const TSnapshotList& list) {
  std::string text;
  for (int slot = 1; slot <= kSnapshotSlots; ++slot) {
    const TSnapshotSlot& s = list[std::size_t(slot - 1)];
    // Produces lines such as "2 stored Live set" or "4 empty ", which ParseSnapshotList reads
    // back.
    text += std::to_string(slot) + (s.filled ? " stored " : " empty ") + s.name + "\n";
  }
  return text;
}

std::optional<TSnapshotList> ParseSnapshotList(std::string_view text) {
  TSnapshotList list;
  std::istringstream lines{std::string(text)};
  std::string line;
  int expected = 1;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string number, state;
    words >> number >> state;
    if (SlotNumber(number) != expected || (state != "stored" && state != "empty")) {
      return std::nullopt;
    }
    // Assumes the single spaces FormatSnapshotList writes. For "2 stored Live", nameAt is 1+1+6+1
    // = 9, giving "Live". For "2 empty ", nameAt is 8, equal to the line's size, so the name is
    // "".
    const std::size_t nameAt = number.size() + 1 + state.size() + 1;
    list[std::size_t(expected - 1)] = {state == "stored",
                                       nameAt < line.size() ? line.substr(nameAt) : ""};
    ++expected;
  }
  // Slots must appear in order from 1, and every one of them, or the text is refused.
  if (expected != kSnapshotSlots + 1) return std::nullopt;
  return list;
}

drv::SnapshotAnswer TSnapshots::Ask(const drv::SnapshotRequest& request) {
  if (service_ == nullptr) return AnswerSnapshot(store_, port_, request);
  // No answer at all means the connection to the service failed, as opposed to a refused request.
  auto answer = drv::AskSnapshot(*service_, request);
  if (!answer) return {false, "the card service went away"};
  return *answer;
}

}  // namespace settings
