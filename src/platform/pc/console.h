// The console operations of the PC text screen, on the one screen model of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/screen.h"

namespace platform::console {

namespace detail {
// The program's one screen, here for the operations that are written out below: the listings
// put millions of characters through them.
extern Screen screen;
void RingBell();
// Writes a character that ends a row (a line feed, or a glyph in column 80), telling the front
// end which row it completed.
void WriteCharAtRowEnd(std::uint8_t ch);

// Screen operations and steps of work left before the front end is next told that the program
// is at work; counted down inline, so that the telling costs nearly nothing per operation.
inline constexpr int kOperationsPerCheck = 256;
extern int operations_before_check;
void TellWorking();
inline void CountOperation() {
  if (--operations_before_check <= 0) TellWorking();
}

// Output that a writer above the screen holds back (see HoldOutput), drawn before the screen is
// next used: null while nothing is held.
extern void (*held_output)();
void DrawHeldOutput();
// True while the front end in use does not look at each row's cells as it ends.
extern bool rows_may_go_unseen;
// True while it takes each row as its plain text instead (ScreenWatch::kRowTexts).
extern bool rows_as_text;
// True while it is never handed the screen as the program works (ScreenWatch::kWaitsOnly,
// kRowTexts).
extern bool work_unseen;
// The writer of output taken to be written later (see QueueOutput), and the held output that
// held_output stood for before it: while output is queued, held_output is WriteQueued.
extern void (*queued_output)();
extern void (*held_under_queue)();
void WriteQueued();
// True while the rows that end were told to the front end already, as text, as the output
// that ends them was held back: they are not told again.
extern bool rows_told;
// Every operation on the screen starts here, so that it finds the screen as though nothing had
// been held back.
inline void Settle() {
  if (held_output != nullptr) DrawHeldOutput();
}
}  // namespace detail

// Whether the front end in use looks at the screen only when it is handed it (at a wait, while
// the program works, at the end), and at a row as it ends, if at all, only as its plain text
// (RowsTakenAsText): then rows that scroll off before it looks need never be drawn.
inline bool RowsMayGoUnseen() {
  return detail::rows_may_go_unseen;
}
// Whether the front end in use takes each row as its plain text as the row ends: a row that is
// never drawn is told it by TellRowText, in its turn among the rows that end on the screen.
inline bool RowsTakenAsText() {
  return detail::rows_as_text;
}
// Whether the front end in use is never handed the screen while the program works, only at its
// waits and at the end: then output may be written a batch at a time (QueueOutput), as nothing
// can look at the screen between one line and the next.
inline bool WorkGoesUnseen() {
  return detail::work_unseen;
}
// Tells the front end that a row ended with the plain text (PlainRowText) that is certainly its
// own, though the row is not drawn now.
void TellRowText(int row, std::string_view text);
// The same for rows that ended one after another, all on the row: their texts in order, each
// followed by a line end.
void TellRowTexts(int row, std::string_view texts);
// The screen as it stands, without the output held back: for the writer that holds it, to look
// at rows that its output has not yet been drawn over.
inline const Screen& ScreenWithoutHeldOutput() {
  return detail::screen;
}
// A writer holds output back: `draw` puts it on the screen, and is called once before the
// screen is next used or handed to the front end, and before the front end changes. Only where
// RowsMayGoUnseen. Where RowsTakenAsText, the writer has told the front end the text of every row
// that its output ends (TellRowText) as it held it, and drawing it tells none of them again.
void HoldOutput(void (*draw)());
// True while the output that `draw` puts on the screen is held back.
inline bool Holds(void (*draw)()) {
  return detail::held_output == draw;
}
// A writer takes output to write later, a batch at a time: `write` writes it, exactly as it
// would have been written as it was taken, and is called once before the screen is next used
// or handed to the front end, and before the front end changes (a run-time error in between
// finds the output written). Only where WorkGoesUnseen, and never while output is queued.
void QueueOutput(void (*write)());
// True while output is queued.
inline bool OutputQueued() {
  return detail::queued_output != nullptr;
}
// The queued output is no longer queued: its writer writes it now, itself.
void UnqueueOutput();
// Writes the queued output now, if any, and leaves what is held back held.
inline void WriteQueuedOutput() {
  if (OutputQueued()) detail::WriteQueued();
}

Screen& CurrentScreen();
// A fresh screen and no pending scan code (tests call this).
void Reset();

inline void SetTextColour(int colour) {
  detail::Settle();
  detail::screen.SetTextColour(colour);
}
inline void SetBackground(int colour) {
  detail::Settle();
  detail::screen.SetBackground(colour);
}
void RestoreStartColours();
void MoveCursor(int column, int row);
inline int CursorColumn() {
  detail::Settle();
  return detail::screen.cursor_column();
}
int CursorRow();
inline void WriteChar(std::uint8_t ch) {
  detail::Settle();
  if (ch == 10 || detail::screen.cursor_column() == kScreenColumns) {
    detail::WriteCharAtRowEnd(ch);
  } else if (detail::screen.WriteChar(ch)) {
    detail::RingBell();
  }
}
// Writes the text at the cursor as WriteChar writes it, byte after byte: runs of glyphs along a
// row go into the screen whole.
void WriteText(std::string_view text);
// Writes glyphs along the cursor's row, as WriteText does, up to the first byte that is no glyph
// (7, 8, 10, 13) or until the cursor stands in column 80; never wraps. Returns how many it wrote.
inline std::size_t WriteGlyphsInRow(std::string_view text) {
  detail::Settle();
  const std::size_t written = detail::screen.WriteGlyphs(text);
  detail::CountOperation();
  return written;
}
// Puts cells, each in its own colours, at the cursor along its row (Screen::PutCells): for a
// writer that has built a row's cells itself. The current colours stay as they are.
inline std::size_t PutCellsInRow(const Cell* cells, std::size_t count) {
  detail::Settle();
  const std::size_t put = detail::screen.PutCells(cells, count);
  detail::CountOperation();
  return put;
}
void EndLine();
void ClearScreen();
void ClearToEndOfLine();
void SetCursorShape(std::uint8_t start_line, std::uint8_t end_line);

// One key without echo: a character, or 0 with the scan code left pending for the next read.
std::uint8_t ReadKey();
// The key that ends a pause prompt: read as ReadKey does; a front end may answer it by itself.
std::uint8_t ReadPauseKey();
// A line with echo, at most 255 characters; Backspace removes the last one, Enter ends the line
// and moves the cursor to column 1 of the next row. Extended keys are ignored.
std::string ReadLine();

// One step of a long piece of work that shows nothing on the screen (a line of a file read or
// written): now and then the front end is told that the program is at work, and a front end
// that shows the screen brings it up to date.
inline void NoteWork() {
  detail::CountOperation();
}
// The same for `steps` steps at once.
inline void NoteWork(int steps) {
  detail::operations_before_check -= steps;
  if (detail::operations_before_check <= 0) detail::TellWorking();
}

// A wait shown to the person at the screen (none in batch mode).
void Wait(std::uint32_t milliseconds);
// A pause while another program holds a shared file; always as long as asked for.
void WaitForPeer(std::uint32_t milliseconds);
std::uint32_t TicksSinceMidnight();

// Ends the program with the exit status, showing the last screen.
[[noreturn]] void EndProgram(int exit_status);

}  // namespace platform::console
