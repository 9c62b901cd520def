#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A JSON value as a test reads a program's output: strict parsing (the whole text one value,
// strings UTF-8 with their escapes), numbers as double.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // The member `name` of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
};

// Nothing when `text` is not one well-formed JSON value.
std::optional<JsonValue> ParseJson(std::string_view text);

}  // namespace testsupport
