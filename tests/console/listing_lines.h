// A numbered listing's lines as data, written a batch at a time through a NumberedListing or
// each on its own, for the tests that compare the two.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/coded_output.h"
#include "console/held_lines.h"

// A line of a numbered listing.
struct Listed {
  std::int16_t number;
  std::string name;
};

// Writes the listing's lines through a NumberedListing, or each through WriteCodedAtJoined; each
// step of `between` is taken before the line of its index.
inline void WriteListing(bool batched, std::uint8_t mode, std::string_view before,
                         std::string_view after, const std::vector<Listed>& lines,
                         const std::map<std::size_t, std::function<void()>>& between) {
  NumberedListing listing(mode, before, after);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto step = between.find(i); step != between.end()) step->second();
    if (batched) {
      listing.Add(lines[i].number, lines[i].name);
    } else {
      char digits[6];
      const char* const end = std::to_chars(digits, digits + sizeof digits, lines[i].number).ptr;
      WriteCodedAtJoined(mode, 0, 0,
                         {before, std::string_view(digits, static_cast<std::size_t>(end - digits)),
                          after, lines[i].name});
    }
  }
  listing.Finish();
}
