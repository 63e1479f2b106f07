// The answers of the program's commands as tests read them: a small JSON reader.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// A JSON value: its kind, and the one field of that kind (members in their order).
struct Json {
  enum class Kind { kMissing, kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kMissing;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  // The member of an object; a missing one reads as kMissing.
  const Json& operator[](std::string_view key) const {
    static const Json missing;
    for (const auto& [name, value] : members)
      if (name == key) return value;
    return missing;
  }
  bool IsNull() const { return kind == Kind::kNull; }
};

// Reads a whole JSON document; throws std::runtime_error, saying where, on text that is not one.
Json ParseJson(const std::string& text);

}  // namespace testing_support
