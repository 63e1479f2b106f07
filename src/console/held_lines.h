// Lines of a long listing held back from the screen while the front end does not look at the
// rows, or looks only at their text: only those still on the screen when it next looks are
// drawn, so that a listing of millions of lines costs a copy of each line rather than its
// drawing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

// Takes a line that WriteCodedAt(mode, 0, 0, ...) would write, its text the pieces joined, to
// be drawn before the screen is next used, exactly as it would have been written now. True
// when the line was taken; false when it must be written now: the front end looks at every
// row, or the line may not stay within its row (it is long, or holds a byte that is no glyph).
// A front end that takes rows as text is told the line's row and its text as it is taken, and
// a line that may not be all that its row holds (it starts after column 1, or other text stands
// after it) is not taken.
bool HoldLine(std::uint8_t mode, std::initializer_list<std::string_view> pieces);
