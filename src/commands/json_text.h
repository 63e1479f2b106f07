// JSON text for the commands' --json answers: objects and arrays written in order, indented two
// spaces a level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the object being written.
  JsonWriter& Key(std::string_view name);
  // A text of the program's own, code page 437 bytes: the upper half as its glyphs, control
  // bytes as the control characters they are.
  JsonWriter& Cp437(std::string_view text);
  // A text that is UTF-8 already.
  JsonWriter& Utf8(std::string_view text);
  JsonWriter& Number(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // The value when it is known, null otherwise.
  JsonWriter& NumberIf(bool known, std::int64_t value) { return known ? Number(value) : Null(); }
  JsonWriter& BoolIf(bool known, bool value) { return known ? Bool(value) : Null(); }
  JsonWriter& Cp437If(bool known, std::string_view text) { return known ? Cp437(text) : Null(); }

  // The whole text, ended by a line end.
  std::string Finished() const { return out_ + "\n"; }

 private:
  void BeforeValue();
  JsonWriter& Close(char bracket);

  std::string out_;
  // One entry a level: whether the level holds a value yet.
  std::vector<bool> has_values_;
  bool after_key_ = false;
};

// The text as a JSON string, quotes included; the text must be UTF-8.
std::string JsonString(std::string_view utf8);
// The same, added to the end of `out`, for a writer of many strings.
void AppendJsonString(std::string& out, std::string_view utf8);
// Code page 437 bytes as UTF-8, control bytes kept as they are.
std::string Cp437TextToUtf8(std::string_view text);
