// Editing one line of text in place: the field is shown in white on blue while it is edited, and
// the text in white on black afterwards.
#include "console/field_editor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "console/prompts.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_keys.h"

namespace console = platform::console;

namespace {

constexpr std::size_t kBufferSize = 79;

using platform::pc_key::kBackspace;
using platform::pc_key::kDelete;
using platform::pc_key::kEnd;
using platform::pc_key::kEnter;
using platform::pc_key::kEsc;
using platform::pc_key::kHome;
using platform::pc_key::kInsert;
using platform::pc_key::kLeft;
using platform::pc_key::kRight;

// The edit buffer, positions 1 to 79; position 0 is unused so positions read as they are counted.
class EditBuffer {
 public:
  EditBuffer() { Clear(); }
  void Clear() { cells_.fill(' '); }
  char& operator[](std::size_t position) { return cells_[position]; }
  // Each position from `from` to `width` takes the character of the next one.
  void ShiftLeft(std::size_t from, std::size_t width) {
    for (std::size_t i = from; i <= width; ++i) cells_[i] = cells_[i + 1];
  }
  // Each position from `last` down to `from` + 1 takes the character before it; the one at
  // `last` + 1 is overwritten, so the character that stood there is lost.
  void ShiftRight(std::size_t from, std::size_t last) {
    for (std::size_t i = last; i >= from && i >= 1; --i) cells_[i + 1] = cells_[i];
  }
  void Write(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i <= to; ++i)
      console::WriteChar(static_cast<std::uint8_t>(cells_[i]));
  }

 private:
  // One cell more than the buffer, so that a shift from the last position reads a blank.
  std::array<char, kBufferSize + 2> cells_{};
};

void WriteSpaces(std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) console::WriteChar(' ');
}

}  // namespace

void EditField(std::uint8_t width, Text255& text) {
  bool insert_mode = true;
  bool first_key = true;
  ShowCursor();

  const int start_column = console::CursorColumn();
  const int start_row = console::CursorRow();
  const std::size_t field_width = width;

  console::SetBackground(1);
  console::SetTextColour(15);
  WriteSpaces(field_width);

  // An old text longer than the buffer is taken as its first 79 characters.
  EditBuffer buffer;
  const std::string_view old_text = text.view().substr(0, std::min(text.size(), kBufferSize));
  for (std::size_t i = 0; i < old_text.size(); ++i) buffer[i + 1] = old_text[i];
  if (!old_text.empty()) {
    console::MoveCursor(start_column, start_row);
    console::WriteText(old_text);
  }
  console::MoveCursor(start_column, start_row);
  std::size_t position = 1;

  auto place_cursor = [&] {
    console::MoveCursor(start_column + static_cast<int>(position) - 1, start_row);
  };

  bool accepted = false;
  for (;;) {
    const std::uint8_t key = console::ReadKey();
    if (key == kEnter) {
      accepted = true;
      break;
    }
    if (key == kEsc) break;
    if (key == kBackspace) {
      if (console::CursorColumn() > start_column) {
        console::WriteChar(8);
        if (position > 1) --position;
        buffer.ShiftLeft(position, field_width);
        buffer.Write(position, field_width);
        place_cursor();
      }
      continue;
    }
    if (key == 0) {
      first_key = false;
      switch (console::ReadKey()) {
        case kHome:
          position = 1;
          place_cursor();
          break;
        case kEnd: {
          std::size_t last = 0;
          for (std::size_t i = field_width; i >= 1; --i) {
            if (buffer[i] != ' ') {
              last = i;
              break;
            }
          }
          position = last + 1;
          place_cursor();
          break;
        }
        case kLeft:
          if (console::CursorColumn() > start_column && position > 1) {
            --position;
            place_cursor();
          }
          break;
        case kRight:
          if (console::CursorColumn() < start_column + static_cast<int>(field_width)) {
            ++position;
            place_cursor();
          }
          break;
        case kDelete:
          if (position <= field_width) {
            buffer.ShiftLeft(position, field_width);
            buffer.Write(position, field_width);
            place_cursor();
          }
          break;
        case kInsert:
          insert_mode = !insert_mode;
          if (insert_mode) {
            ShowCursor();
          } else {
            BlockCursor();
          }
          break;
        default:
          break;
      }
      continue;
    }

    // A typed character, control characters included.
    if (position > field_width) continue;
    const char typed = static_cast<char>(key);
    if (first_key) {
      first_key = false;
      console::MoveCursor(start_column, start_row);
      WriteSpaces(field_width);
      buffer.Clear();
      buffer[1] = typed;
      console::MoveCursor(start_column, start_row);
      console::WriteChar(key);
      position = 2;
    } else if (insert_mode) {
      if (field_width >= 2) buffer.ShiftRight(position, field_width - 1);
      buffer[position] = typed;
      buffer.Write(position, field_width);
      ++position;
      place_cursor();
    } else {
      buffer[position] = typed;
      console::WriteChar(key);
      ++position;
    }
  }

  if (accepted) {
    std::string edited;
    for (std::size_t i = 1; i <= field_width; ++i) edited.push_back(buffer[i]);
    while (!edited.empty() && (edited.back() == ' ' || edited.back() == '\0')) edited.pop_back();
    text = edited;
  }

  console::SetBackground(0);
  console::SetTextColour(15);
  console::MoveCursor(start_column, start_row);
  WriteSpaces(field_width);
  console::MoveCursor(start_column, start_row);
  console::WriteText(text.view());
}
