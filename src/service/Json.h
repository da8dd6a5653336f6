// JSON as the browser remote speaks it. Requests are read by libwebsockets'
// stream parser into the one flat object a request is; messages are written
// by JsonWriter, whose text is always valid UTF-8 (a WebSocket text frame
// that is not closes the browser's connection).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrxcardd {

struct JsonValue {
  enum class Kind { kNull, kBool, kInt, kFloat, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  // A string's text; a number's as written; "1" or "0" for a bool.
  std::string text;
  // An array's items; only their kind and text (what they hold is not kept).
  std::vector<JsonValue> items;
};

// The members of a request's object by name (a repeated name: its last
// value). Nullopt unless the text is one JSON object.
using JsonObject = std::map<std::string, JsonValue>;
std::optional<JsonObject> ReadJsonObject(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& Object();
  JsonWriter& Array();
  // Ends the innermost object or array.
  JsonWriter& End();
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view text);
  JsonWriter& Int(long long value);
  // Shortest text that reads back as the same double; null unless finite.
  JsonWriter& Number(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  const std::string& Text() const { return text_; }

 private:
  void Next();

  std::string text_;
  std::string closers_;
  bool comma_ = false;
};

}  // namespace vrxcardd
