// The cursor shapes, the pause prompt and the yes/no key.
#include "console/keys.h"

#include <cstdint>

#include "console/coded_output.h"
#include "platform/pc/console.h"
#include "platform/pc/pc_keys.h"

namespace console = platform::console;

void HideCursor() {
  console::SetCursorShape(32, 0);
}
void ShowCursor() {
  console::SetCursorShape(6, 7);
}
void BlockCursor() {
  console::SetCursorShape(1, 24);
}

void PausePrompt() {
  HideCursor();
  WriteCodedAt(1, 0, 1, "    `!<`$PAUSE`!> `0");
  console::ReadPauseKey();
  // Back over the prompt and blank "<PAUSE"; the "> " after it stays on the screen.
  for (int i = 0; i < 8; ++i) console::WriteChar(8);
  console::WriteText("      ");
  ShowCursor();
}

bool ReadYesNo() {
  for (;;) {
    std::uint8_t key = console::ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
    if (key == 'Y') return true;
    if (key == 'N' || key == platform::pc_key::kEnter) return false;
  }
}
