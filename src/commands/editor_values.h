// Values given on the command line as the configuration's screens take them: the keys that type
// them, and the texts the editor would store.
#pragma once

#include <optional>
#include <string>

#include "console/text.h"

// The keys that set one text line of the editor: its hot key, the value typed over the old one
// (a lone blank for an empty value, which the editor cuts away), Enter.
std::string EditorKeys(char hot_key, const std::optional<std::string>& value);
// The answer to one of automatic configuration's questions: the value, a lone blank for an
// empty one, or an empty line to keep the value as it is.
std::string QuestionAnswer(const std::optional<std::string>& value);
// True when a value given is stored already, as the editor would store it: in upper case, a
// folder with its trailing backslash.
bool Stored(const std::optional<std::string>& given, const Text255& stored, bool folder);
// A value given, as the editor would store it: upper case, a folder with its trailing backslash.
void StoreAsEditorWould(const std::optional<std::string>& given, Text255& stored, bool folder);
