// The terminal type's terminfo entry as this program reads it: its string capabilities, the
// sequences its keys send with the PC key each stands for, and the PC key of a curses key code.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/front_end.h"
#include "platform/terminal/key_decoder.h"

namespace platform {

// A string capability of the terminal type set up (setupterm, newterm), or nullptr where the
// type has none.
const char* Capability(const char* name);

// Makes curses send nothing for a string capability of the terminal type in use. The variables
// of term.h are a copy that curses itself does not read (assigning nullptr to one changes
// nothing), so the string curses reads is emptied where it lies.
void SendNothingFor(const char* name);

// Whether a sequence ends every attribute (bold, blinking) as well: it holds an SGR that resets
// all of them (ESC [ m, ESC [ 0 m, or a 0 among other parameters).
bool EndsAttributes(const char* sequence);

// The escape sequences the terminal type names for its keys, with their PC keys. The mouse's is
// left out: a mouse report is longer than its introducer, and this program never asks for one.
std::vector<KeySequence> TerminfoSequences(KeyNaming naming);

// The PC key for a curses key code; `name` is the terminal's name for it (keyname()), which
// identifies the modified cursor keys. Nothing for a key the PC keyboard does not have.
std::optional<KeyPress> PcKeyOfCursesKey(int code, std::string_view name, KeyNaming naming);

}  // namespace platform
