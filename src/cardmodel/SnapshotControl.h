// The card service's snapshots on its socket (card controls of kind
// kControlSnapshot): eight numbered slots, each a settings file with a name,
// kept by the service so that every program sees the same eight.
//   request: u8 kControlSnapshot, u8 SnapshotOp, u8 slot (1..8), u16 n, n bytes of text
//   answer:  u8 ok (1) or refused (0), u16 n, n bytes: the refusal's reason,
//            the list, or a slot's settings file
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drv {

constexpr int kSnapshotSlots = 8;
// A settings file is a few hundred bytes; names are short.
constexpr std::size_t kMaxSnapshotText = 8 * 1024;

enum SnapshotOp : std::uint8_t {
  kSnapshotStore = 1,  // the card as it is now goes into the slot
  kSnapshotRecall,     // the slot goes onto the card (the service writes it)
  kSnapshotList,       // a line per slot: "N name" or "N (empty)"; slot 0
  kSnapshotName,       // text: the slot's new name (may be empty)
  kSnapshotRead,       // the slot's settings file, for a client to write itself
};

struct SnapshotRequest {
  SnapshotOp op = kSnapshotList;
  std::uint8_t slot = 0;
  std::string text;
};
struct SnapshotAnswer {
  bool ok = true;
  std::string text;
};

std::vector<std::uint8_t> EncodeSnapshotRequest(const SnapshotRequest& request);
std::vector<std::uint8_t> EncodeSnapshotAnswer(const SnapshotAnswer& answer);
// Nullopt for a malformed body (after the kControlSnapshot byte for a request)
// or a slot outside 1..8 where one is needed.
std::optional<SnapshotRequest> DecodeSnapshotRequest(std::span<const std::uint8_t> bytes);
std::optional<SnapshotAnswer> DecodeSnapshotAnswer(std::span<const std::uint8_t> bytes);

}  // namespace drv
