// Small functions on texts: numbers, fitting to a width, colour codes, upper case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/text.h"

Text255 NumberText(std::int32_t n);
// Exactly width characters: the text cut or filled on the right.
Text255 FitText(Text255 text, std::uint8_t width, char fill);
Text255 StripCodes(Text255 text);
// The same into the caller's text, whose storage is used again from call to call: for a
// reader of many lines.
void StripCodes(std::string_view text, std::string& kept);
Text255 UpperCaseOf(Text255 text);
void UpCaseInPlace(Text255& text);
// The number the text begins with, or 0.
std::int32_t LeadingNumber(Text255 text);
