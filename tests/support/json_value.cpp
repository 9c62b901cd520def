/*
 * Parses JSON text into a tree of JsonValue by recursive descent. ParseJson() asks Parser for one
 * value and then checks that only blanks follow. Value() picks the parser by the first character,
 * and Object() and Array() call it again for what they contain. All of them move the shared
 * position at_ forward, and a false from any of them ends the whole parse.
 */
#include "tests/support/json_value.h"

#include <cctype>
#include <cstdlib>

namespace testsupport {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Expects a freshly constructed value: null, and false in boolean, are left at their defaults
  // rather than set.
  bool Value(JsonValue& value) {
    Blanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      return String(value.text);
    }
    if (Word("true")) {
      value.kind = JsonValue::Kind::kBool;
      value.boolean = true;
      return true;
    }
    if (Word("false")) {
      value.kind = JsonValue::Kind::kBool;
      return true;
    }
    if (Word("null")) return true;
    return Number(value);
  }
  bool AtEnd() {
    Blanks();
    return at_ == text_.size();
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Matches only a prefix. In "truex" the x stays unread, and the caller then fails because it
  // finds no comma, bracket or end.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool Object(JsonValue& value) {
    value.kind = JsonValue::Kind::kObject;
    ++at_;
    if (Take('}')) return true;
    do {
      Blanks();
      std::string name;
      JsonValue member;
      if (!String(name) || !Take(':') || !Value(member)) return false;
      // emplace refuses a name already present, so a repeated member makes the whole text invalid
      // instead of one value winning.
      if (!value.members.emplace(name, std::move(member)).second) return false;
    } while (Take(','));
    return Take('}');
  }
  bool Array(JsonValue& value) {
    value.kind = JsonValue::Kind::kArray;
    ++at_;
    if (Take(']')) return true;
    // After a comma another value must follow, so "[1,]" fails: Value() meets the bracket and
    // Number() consumes nothing.
    do {
      JsonValue item;
      if (!Value(item)) return false;
      value.items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }
  bool String(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // Control characters must be escaped in JSON strings. The cast keeps UTF-8 bytes from 0x80
      // up from comparing as negative where char is signed.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          out += escaped;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          const std::string hex(text_.substr(at_, 4));
          char* end = nullptr;
          const long code = std::strtol(hex.c_str(), &end, 16);
          // strtol stops at the first character that is no hex digit, so "00g1" ends after two and
          // is refused.
          if (end != hex.c_str() + 4) return false;
          at_ += 4;
          // Enough for the tests: the code's UTF-8 (surrogate pairs are not joined).
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            // Two bytes, 5 and 6 bits: 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            // Three bytes, 4, 6 and 6 bits: 0x20AC gives 0xE2 0x82 0xAC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  // Gathers every character that could belong to a number and leaves the judgement to strtod,
  // which must use them all: "1-2" is gathered whole, but strtod stops after the 1, so it fails.
  bool Number(JsonValue& value) {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    while (at_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
            text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      ++at_;
    }
    if (at_ == start) return false;
    // strtod needs a terminating NUL, which a string_view doesn't promise.
    const std::string number(text_.substr(start, at_ - start));
    char* end = nullptr;
    value.number = std::strtod(number.c_str(), &end);
    value.kind = JsonValue::Kind::kNumber;
    return end == number.c_str() + number.size();
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // One shared null value outlives every call, so the reference stays valid and lookups can be
  // chained through missing names.
  static const JsonValue kNone;
  auto it = members.find(name);
  return it == members.end() ? kNone : it->second;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
  Parser parser(text);
  JsonValue value;
  if (!parser.Value(value) || !parser.AtEnd()) return std::nullopt;
  return value;
}

}  // namespace testsupport
