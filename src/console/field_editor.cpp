// Editing one line of text in place: the field is shown in white on blue while it is edited, and
// the text in white on black afterwards.
#include "console/field_editor.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "console/keys.h"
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

// One edit of a field: where it stands on the screen, its buffer and the cursor's place in it.
class FieldEdit {
 public:
  // Shows the field in white on blue at the cursor, with the old text in it, and puts the cursor
  // at its start. An old text longer than the buffer is taken as its first 79 characters.
  FieldEdit(std::size_t width, std::string_view text)
      : start_column_(console::CursorColumn()), start_row_(console::CursorRow()), width_(width) {
    console::SetBackground(1);
    console::SetTextColour(15);
    WriteSpaces(width_);
    const std::string_view old_text = text.substr(0, std::min(text.size(), kBufferSize));
    for (std::size_t i = 0; i < old_text.size(); ++i) buffer_[i + 1] = old_text[i];
    if (!old_text.empty()) {
      console::MoveCursor(start_column_, start_row_);
      console::WriteText(old_text);
    }
    console::MoveCursor(start_column_, start_row_);
  }

  // Removes the character before the cursor, pulling the rest of the field left.
  void Backspace() {
    if (console::CursorColumn() <= start_column_) return;
    console::WriteChar(8);
    if (position_ > 1) --position_;
    buffer_.ShiftLeft(position_, width_);
    buffer_.Write(position_, width_);
    PlaceCursor();
  }

  // An extended key, given by its scan code: the cursor keys, Delete and Insert.
  void ExtendedKey(std::uint8_t scan_code) {
    first_key_ = false;
    switch (scan_code) {
      case kHome:
        position_ = 1;
        PlaceCursor();
        break;
      case kEnd:
        position_ = LastUsedPosition() + 1;
        PlaceCursor();
        break;
      case kLeft:
        if (console::CursorColumn() > start_column_ && position_ > 1) {
          --position_;
          PlaceCursor();
        }
        break;
      case kRight:
        if (console::CursorColumn() < start_column_ + static_cast<int>(width_)) {
          ++position_;
          PlaceCursor();
        }
        break;
      case kDelete:
        if (position_ <= width_) {
          buffer_.ShiftLeft(position_, width_);
          buffer_.Write(position_, width_);
          PlaceCursor();
        }
        break;
      case kInsert:
        insert_mode_ = !insert_mode_;
        if (insert_mode_) {
          ShowCursor();
        } else {
          BlockCursor();
        }
        break;
      default:
        break;
    }
  }

  // A typed character, control characters included. The first key of the edit, when it is
  // typed, replaces the old text; later ones are inserted or overwrite, by the mode.
  void Type(std::uint8_t key) {
    if (position_ > width_) return;
    const char typed = static_cast<char>(key);
    if (first_key_) {
      first_key_ = false;
      console::MoveCursor(start_column_, start_row_);
      WriteSpaces(width_);
      buffer_.Clear();
      buffer_[1] = typed;
      console::MoveCursor(start_column_, start_row_);
      console::WriteChar(key);
      position_ = 2;
    } else if (insert_mode_) {
      if (width_ >= 2) buffer_.ShiftRight(position_, width_ - 1);
      buffer_[position_] = typed;
      buffer_.Write(position_, width_);
      ++position_;
      PlaceCursor();
    } else {
      buffer_[position_] = typed;
      console::WriteChar(key);
      ++position_;
    }
  }

  // The field's text without the blanks and NUL characters at its end.
  std::string Edited() {
    std::string edited;
    for (std::size_t i = 1; i <= width_; ++i) edited.push_back(buffer_[i]);
    while (!edited.empty() && (edited.back() == ' ' || edited.back() == '\0')) edited.pop_back();
    return edited;
  }

  // Shows the text in white on black where the field stood.
  void Close(std::string_view text) const {
    console::SetBackground(0);
    console::SetTextColour(15);
    console::MoveCursor(start_column_, start_row_);
    WriteSpaces(width_);
    console::MoveCursor(start_column_, start_row_);
    console::WriteText(text);
  }

 private:
  void PlaceCursor() const {
    console::MoveCursor(start_column_ + static_cast<int>(position_) - 1, start_row_);
  }
  // The last position that holds no blank, 0 for an empty field.
  std::size_t LastUsedPosition() {
    for (std::size_t i = width_; i >= 1; --i) {
      if (buffer_[i] != ' ') return i;
    }
    return 0;
  }

  const int start_column_;
  const int start_row_;
  const std::size_t width_;
  EditBuffer buffer_;
  std::size_t position_ = 1;
  bool insert_mode_ = true;
  bool first_key_ = true;
};

}  // namespace

void EditField(std::uint8_t width, Text255& text) {
  ShowCursor();
  FieldEdit field(width, text.view());
  for (;;) {
    const std::uint8_t key = console::ReadKey();
    if (key == kEnter) {
      text = field.Edited();
      break;
    }
    if (key == kEsc) break;
    if (key == kBackspace) {
      field.Backspace();
    } else if (key == 0) {
      field.ExtendedKey(console::ReadKey());
    } else {
      field.Type(key);
    }
  }
  field.Close(text.view());
}
