// The screen as it is left in the terminal when the program has ended: the rows down to the
// last one that shows something or holds the cursor, in colours (ANSI SGR, bright colours as
// 90-97 in sixteen colours, as bold in eight; without colour only bold, reverse video and
// blinking), each row ended with CR LF; glyphs in the character set (UTF-8 without one).
#pragma once

#include <cstddef>
#include <string>

#include "platform/pc/screen.h"
#include "platform/pc/screen_text.h"
#include "platform/terminal/terminal_charset.h"

namespace platform {

// Writes into buffer without allocating (it also runs in a signal handler); returns the length.
// What does not fit is left out.
std::size_t FormatLastScreen(const Screen& screen, ColourMode mode, char* buffer, std::size_t size,
                             const TerminalCharset* charset = nullptr);
std::string LastScreenText(const Screen& screen, ColourMode mode,
                           const TerminalCharset* charset = nullptr);

}  // namespace platform
