/*
 * Reads one JSON object into a map of its top-level members, and writes JSON text. ReadJsonObject
 * feeds the text to the libwebsockets lejp stream parser, whose callback OnParse tracks nesting
 * depth. It keeps values only at the object's own level, plus items of arrays directly there;
 * deeper values are parsed but dropped. JsonWriter builds text through chained calls, adding
 * commas with Next and taking closing brackets from the closers_ stack. Each Object or Array needs
 * one matching End.
 */
#include "service/Json.h"

#include <libwebsockets.h>

#include <charconv>
#include <cmath>

namespace vrxcardd {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// JSON's number grammar, which the stream parser reads more loosely ("01").
bool IsJsonNumber(std::string_view n) {
  // For "01", the '0' is taken alone, and the '1' then left over makes i differ from the size, so
  // the number is refused; "-0.5e+3" passes.
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < n.size() && n[i] >= '0' && n[i] <= '9') ++i;
    return i > from;
  };
  if (i < n.size() && n[i] == '-') ++i;
  if (i < n.size() && n[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  // A point needs at least one digit after it, so "1." is refused.
  if (i < n.size() && n[i] == '.' && (++i, !digits())) return false;
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n.size();
}

struct Reading {
  JsonObject object;
  // Values at depth 1 are members; depth 2 matters only for array items.
  int depth = 0;  // 1: in the request's object
  // The member the current values go into; null before the first name, so the outer object itself
  // is never kept.
  JsonValue* member = nullptr;
  std::string string;
};

// Keeps a value at the request's level, or an item of an array there.
void Keep(Reading& r, JsonValue value) {
  if (r.member == nullptr) return;
  if (r.depth == 1) {
    *r.member = std::move(value);
  } else if (r.depth == 2 && r.member->kind == JsonValue::Kind::kArray) {
    r.member->items.push_back(std::move(value));
  }
}

signed char OnParse(lejp_ctx* ctx, char why) {
  auto& r = *static_cast<Reading*>(ctx->user);
  const auto reason = static_cast<unsigned char>(why);
  using Kind = JsonValue::Kind;
  switch (reason) {
    case LEJPCB_OBJECT_START:
    case LEJPCB_ARRAY_START: {
      const bool object = reason == LEJPCB_OBJECT_START;
      // The document must be an object: a nonzero return makes lejp_parse fail on a top-level
      // array.
      if (r.depth == 0 && !object) return 1;
      Keep(r, {object ? Kind::kObject : Kind::kArray, {}, {}});
      ++r.depth;
      return 0;
    }
    case LEJPCB_OBJECT_END:
    case LEJPCB_ARRAY_END:
      --r.depth;
      return 0;
    case LEJPCB_PAIR_NAME:
      // At the request's level the path is the member's name.
      if (r.depth == 1) {
        // operator[] creates the member; for a repeated name the earlier value is reset, so the
        // last occurrence wins.
        r.member = &r.object[ctx->path];
        *r.member = {};
      }
      return 0;
    case LEJPCB_VAL_STR_START:
      r.string.clear();
      return 0;
    case LEJPCB_VAL_STR_CHUNK:
      // A long string arrives in several chunks of npos bytes each, and the end carries the final
      // piece.
      r.string.append(ctx->buf, ctx->npos);
      return 0;
    case LEJPCB_VAL_STR_END:
      r.string.append(ctx->buf, ctx->npos);
      Keep(r, {Kind::kString, std::move(r.string), {}});
      return 0;
    case LEJPCB_VAL_NUM_INT:
    case LEJPCB_VAL_NUM_FLOAT: {
      const std::string_view number(ctx->buf, ctx->npos);
      // Refuses what lejp reads more loosely than JSON allows, such as "01".
      if (!IsJsonNumber(number)) return 1;
      // The text is kept as written and typed by its form: "10" is an int, while "1.0" and "1e3"
      // are floats.
      const bool integral = number.find_first_of(".eE") == std::string_view::npos;
      Keep(r, {integral ? Kind::kInt : Kind::kFloat, std::string(number), {}});
      return 0;
    }
    case LEJPCB_VAL_TRUE:
    case LEJPCB_VAL_FALSE:
      // Booleans are kept as the text "1" or "0".
      Keep(r, {Kind::kBool, reason == LEJPCB_VAL_TRUE ? "1" : "0", {}});
      return 0;
    case LEJPCB_VAL_NULL:
      Keep(r, {});
      return 0;
    default:
      return 0;
  }
}

// The length of the valid UTF-8 sequence at the start of `s`; 0 if none.
std::size_t Utf8Length(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t code;
  // Lead bytes C0 and C1 are excluded since they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is not valid.
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // For C3 A9 the code is 0x03 shifted by six, or'd with 0x29, giving 0xE9, which is at least
    // 0x80, so the length is 2.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (E0 80 80 gives 0, below 0x800), code points beyond 0x10FFFF and UTF-16
  // surrogates.
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    std::size_t used = 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else if (c < 0x80) {
          out += char(c);
        } else if ((used = Utf8Length(text)) > 0) {
          out.append(text.substr(0, used));
        } else {
          // Utf8Length left used at 0; one byte is consumed and replaced.
          used = 1;
          out += "\xEF\xBF\xBD";  // what cannot be read as UTF-8: U+FFFD
        }
    }
    text.remove_prefix(used);
  }
  out += '"';
}

}  // namespace

std::optional<JsonObject> ReadJsonObject(std::string_view text) {
  // The stream parser takes no empty object; it is one all the same.
  const std::string_view trimmed = Trimmed(text);
  // Whitespace-only braces, such as "{ }", are answered before the parser sees them.
  if (trimmed.size() >= 2 && trimmed.front() == '{' && trimmed.back() == '}' &&
      Trimmed(trimmed.substr(1, trimmed.size() - 2)).empty()) {
    return JsonObject{};
  }
  Reading reading;
  lejp_ctx ctx;
  lejp_construct(&ctx, OnParse, &reading, nullptr, 0);
  const int left = lejp_parse(&ctx, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()));
  lejp_destruct(&ctx);
  // Negative: malformed, or it ended inside the object. What follows the
  // object may only be space.
  if (left < 0 || !Trimmed(text.substr(text.size() - std::size_t(left))).empty()) {
    return std::nullopt;
  }
  return std::move(reading.object);
}

void JsonWriter::Next() {
  // A comma goes before every item in a container but the first.
  if (comma_) text_ += ',';
  comma_ = true;
}

JsonWriter& JsonWriter::Object() {
  Next();
  text_ += '{';
  closers_ += '}';
  // The first item inside the new container gets no comma.
  comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::Array() {
  Next();
  text_ += '[';
  closers_ += ']';
  comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::End() {
  // Must match an earlier Object or Array, whose bracket is popped here.
  text_ += closers_.back();
  closers_.pop_back();
  comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  Next();
  AppendQuoted(text_, name);
  text_ += ':';
  // The value after the colon takes no comma.
  comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  Next();
  AppendQuoted(text_, text);
  return *this;
}

JsonWriter& JsonWriter::Int(long long value) {
  Next();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  // JSON has no NaN or infinity, so those are written as null.
  if (!std::isfinite(value)) return Null();
  Next();
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::string_view written(digits, std::size_t(end - digits));
  text_ += written;
  // Written as a number with a fraction, so it reads back as one.
  if (written.find_first_of(".e") == std::string_view::npos) text_ += ".0";
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  Next();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  Next();
  text_ += "null";
  return *this;
}

}  // namespace vrxcardd
