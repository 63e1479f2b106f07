// The hot-key option selector: a check mark moved over a drawn menu's options until one is chosen.
#include "console/option_selector.h"

#include <cstddef>

#include "console/keys.h"
#include "console/text_utils.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_keys.h"

namespace console = platform::console;

namespace {

using platform::pc_key::kDown;
using platform::pc_key::kEnter;
using platform::pc_key::kEsc;
using platform::pc_key::kUp;
constexpr std::uint8_t kCheckMark = 251;

void WriteAt(int column, int row, std::uint8_t ch) {
  console::MoveCursor(column, row);
  console::WriteChar(ch);
}

}  // namespace

void ChooseOption(std::uint8_t column, std::uint8_t top_row, Text255 hot_keys,
                  std::uint8_t& index) {
  UpCaseInPlace(hot_keys);
  const std::size_t count = hot_keys.size();
  // Without options there is nothing to mark or choose.
  if (count == 0) return;
  // A mark that would start below the last option starts on the first.
  if (index >= count) index = 0;
  const std::uint8_t last = static_cast<std::uint8_t>(count - 1);

  console::SetTextColour(15);
  HideCursor();
  WriteAt(column, top_row + index, kCheckMark);

  auto move_mark = [&](std::uint8_t to) {
    WriteAt(column, top_row + index, ' ');
    index = to;
    WriteAt(column, top_row + index, kCheckMark);
  };

  for (;;) {
    std::uint8_t key = console::ReadKey();
    std::uint8_t upper =
        key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
    for (std::size_t p = 0; p < count; ++p) {
      if (static_cast<std::uint8_t>(hot_keys[p]) == upper) {
        move_mark(static_cast<std::uint8_t>(p));
        key = kEnter;
        break;
      }
    }
    if (key == kEsc) {
      move_mark(last);
      key = kEnter;
    }
    if (key == kEnter) return;
    if (key == 0) {
      std::uint8_t scan = console::ReadKey();
      if (scan == kUp) move_mark(index == 0 ? last : static_cast<std::uint8_t>(index - 1));
      if (scan == kDown) move_mark(index == last ? 0 : static_cast<std::uint8_t>(index + 1));
    }
  }
}
