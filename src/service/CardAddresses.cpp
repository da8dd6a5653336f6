/*
 * Routes each OSC message to one of three kinds of card value by its path: a parameter under
 * kOscParamPrefix, a codec item under kOscCodecPrefix, or a field addressed as root, group, member
 * and field. Serve tries the two prefixes in that order and then the field path. Each handler
 * answers a message without arguments through the reply callback. Otherwise it checks every
 * argument before writing and returns a refusal text, which is empty on success. Snapshot reads
 * every named parameter, every field and every codec item the card has into one map keyed by the
 * same addresses, so a query and a snapshot report a value alike.
 */
#include "service/CardAddresses.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "card/CardFields.h"
#include "cardmodel/ParamNames.h"

namespace vrxcardd {

namespace {

using drv::kOscCodecPrefix;
using drv::kOscParamPrefix;
using drv::kOscRoot;

// "/vrx/GROUP/MEMBER/FIELD" as its three names; nullopt for another shape.
std::optional<std::array<std::string_view, 3>> FieldPath(std::string_view path) {
  // Only paths under kOscRoot can be fields; the root is stripped so the loop sees just
  // "GROUP/MEMBER/FIELD".
  if (!path.starts_with(kOscRoot)) return std::nullopt;
  path.remove_prefix(kOscRoot.size());
  std::array<std::string_view, 3> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t slash = path.find('/');
    // A slash must follow each name but the last, and none may follow the last: "a/b/c" gives a,
    // b, c, while "a/b" fails at the second name and "a/b/c/d" at the third.
    if ((slash == std::string_view::npos) != (i == names.size() - 1)) return std::nullopt;
    names[i] = path.substr(0, slash);
    // On the last name the rest is dropped whole, since slash + 1 would wrap around npos.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return names;
}

// The one int argument of a write; nullptr when the message has another shape.
const std::int32_t* OneInt(const osc::Message& message) {
  // get_if gives nullptr when the single argument is another type, so a lone float or string
  // yields nullptr just as two ints do.
  return message.args.size() == 1 ? std::get_if<std::int32_t>(&message.args[0]) : nullptr;
}

const float* OneFloat(const osc::Message& message) {
  return message.args.size() == 1 ? std::get_if<float>(&message.args[0]) : nullptr;
}

// As short as it reads back the same ("1.5", "nan").
std::string FloatText(float value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  // When to_chars fails, the refusal text shows "?" in place of the number.
  return ec == std::errc{} ? std::string(text, end) : "?";
}

std::optional<std::uint32_t> ParamByName(std::string_view name) {
  for (std::uint32_t i = 0; i < drv::kParamNames.size(); ++i) {
    // An empty name never matches, so an empty entry of kParamNames cannot be addressed; the index
    // found is the parameter number.
    if (!name.empty() && drv::kParamNames[i] == name) return i;
  }
  return std::nullopt;
}

// A codec control's values as OSC ints (they are at most 65535).
std::vector<std::int32_t> IntsOf(const card::CodecControl& control) {
  // Each stored value is converted to int32 in order.
  return {control.values.begin(), control.values.end()};
}

std::vector<osc::Arg> ArgsOf(const std::vector<std::int32_t>& ints) {
  // Each int becomes an osc::Arg holding that int, ready for a reply.
  return {ints.begin(), ints.end()};
}

}  // namespace

CardAddresses::CardAddresses(card::SimCard& card, card::CardCaps caps) : card_(card), caps_(caps) {}

std::string CardAddresses::Serve(const osc::Message& message, const Reply& reply) {
  const std::string_view path = message.path;
  if (path.starts_with(kOscParamPrefix)) {
    return Param(path.substr(kOscParamPrefix.size()), message, reply);
  }
  if (path.starts_with(kOscCodecPrefix)) {
    return Codec(path.substr(kOscCodecPrefix.size()), message, reply);
  }
  if (auto names = FieldPath(path)) {
    auto [group, member, field] = *names;
    // FindField also takes the card's VcCount; a path of the right shape that it does not resolve
    // falls through to the same refusal as an unknown path.
    if (auto ref = drv::FindField(group, member, field, card_.VcCount())) {
      return Field(*ref, message, reply);
    }
  }
  return "no address " + message.path;
}

std::string CardAddresses::Param(std::string_view name, const osc::Message& message,
                                 const Reply& reply) {
  const std::optional<std::uint32_t> param = ParamByName(name);
  if (!param) return "no address " + message.path;
  if (message.args.empty()) {
    // A parameter the card has no value for is answered as 0.
    reply({message.path, {std::int32_t(card_.Param(*param).value_or(0))}});
    return {};
  }
  const std::int32_t* value = OneInt(message);
  if (value == nullptr) return message.path + " takes one int or nothing";
  const auto wanted = std::uint32_t(*value);
  // The value is written only when AcceptParam hands it back unchanged; any other result is
  // refused rather than written. A negative int is refused before that test matters.
  if (*value < 0 || card::AcceptParam(*param, wanted, caps_) != wanted) {
    return message.path + ": the card does not take " + std::to_string(*value);
  }
  card_.WriteParam(*param, wanted);
  return {};
}

std::string CardAddresses::Field(const drv::FieldRef& field, const osc::Message& message,
                                 const Reply& reply) {
  if (message.args.empty()) {
    reply({message.path, {std::int32_t(card::ReadField(card_, field))}});
    return {};
  }
  // Control surfaces send a float from 0 to 1 for the whole range.
  if (const float* unit = OneFloat(message)) {
    // OfUnit turns the 0 to 1 float into a field value, giving nullopt for one it does not take;
    // the refusal then quotes it, such as 1.5 or nan.
    const std::optional<long> shown = field.OfUnit(*unit);
    if (!shown) return message.path + " takes a float from 0 to 1, not " + FloatText(*unit);
    card::WriteField(card_, field, *shown);
    return {};
  }
  const std::int32_t* value = OneInt(message);
  if (value == nullptr) return message.path + " takes one int, one float from 0 to 1 or nothing";
  // Both bounds are inclusive: for lowest 0 and highest 127, 127 is written and 128 is refused,
  // quoting the range.
  if (*value < field.lowest || *value > field.highest) {
    return message.path + " is from " + std::to_string(field.lowest) + " to " +
           std::to_string(field.highest) + ", not " + std::to_string(*value);
  }
  card::WriteField(card_, field, *value);
  return {};
}

const card::CodecControl* CardAddresses::CodecItem(std::string_view addressName) const {
  const card::CodecMixer* codec = card_.Codec();
  // Without a codec on the card no codec address resolves.
  if (codec == nullptr) return nullptr;
  for (const char* name : drv::kCodecItemNames) {
    // Each known item's address is rebuilt and its prefix stripped to compare with the incoming
    // name; the control is then looked up by the item's codec name and may still be missing.
    if (drv::CodecAddress(name).substr(kOscCodecPrefix.size()) == addressName) {
      return codec->FindControl(name);
    }
  }
  return nullptr;
}

std::string CardAddresses::Codec(std::string_view name, const osc::Message& message,
                                 const Reply& reply) {
  const card::CodecControl* control = CodecItem(name);
  if (control == nullptr) return "no address " + message.path;
  // A query replies with all of these values in one message, and a write must supply exactly this
  // many.
  const std::size_t count = control->values.size();
  if (message.args.empty()) {
    reply({message.path, ArgsOf(IntsOf(*control))});
    return {};
  }
  const std::string shape = message.path + " takes " + std::to_string(count) + " ints or nothing";
  if (message.args.size() != count) return shape;
  // Values run from 0 to the control record's dwMaximum.
  const long highest = long(control->record.Bounds.dwMaximum);
  std::vector<mix::DWORD> values;
  // Every argument is checked before the store, so a refusal at the third int leaves the first two
  // unwritten.
  for (const osc::Arg& arg : message.args) {
    const std::int32_t* value = std::get_if<std::int32_t>(&arg);
    if (value == nullptr) return shape;
    if (*value < 0 || *value > highest) {
      return message.path + " takes values from 0 to " + std::to_string(highest) + ", not " +
             std::to_string(*value);
    }
    values.push_back(mix::DWORD(*value));
  }
  // The card's own store: it reports the change to every opener of the codec.
  if (!card_.Codec()->StoreValues(control->record.dwControlID, values)) {
    return message.path + ": the card does not take these values (a selector needs one set)";
  }
  return {};
}

CardAddresses::Values CardAddresses::Snapshot() const {
  Values values;
  for (std::uint32_t param = 0; param < drv::kParamNames.size(); ++param) {
    // Unnamed slots are skipped here, matching ParamByName, so each key can also be served.
    if (drv::kParamNames[param].empty()) continue;
    values[std::string(kOscParamPrefix) + std::string(drv::kParamNames[param])] = {
        std::int32_t(card_.Param(param).value_or(0))};
  }
  drv::ForEachField(card_.VcCount(), [&](std::string_view group, const std::string& member,
                                         std::string_view field, const drv::FieldRef& ref) {
    // Each field is keyed by the address FieldAddress builds, which FieldPath and FindField
    // resolve back for Serve.
    values[drv::FieldAddress(group, member, field)] = {std::int32_t(card::ReadField(card_, ref))};
  });
  for (const char* name : drv::kCodecItemNames) {
    const std::string address = drv::CodecAddress(name);
    // An item whose control the card lacks is left out of the map.
    if (const card::CodecControl* control = CodecItem(address.substr(kOscCodecPrefix.size()))) {
      values[address] = IntsOf(*control);
    }
  }
  return values;
}

}  // namespace vrxcardd
