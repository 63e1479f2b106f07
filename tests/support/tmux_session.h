// Driving a program in a real terminal: a private tmux server at 80 x 25, keys sent with
// send-keys, the screen captured with its colours and read back as cells.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// One cell of a captured terminal screen, colours in PC numbering (0 black, 1 blue, 4 red ...);
// -1 is the terminal's default colour.
struct TermCell {
  std::string glyph = " ";  // UTF-8
  int fg = -1;
  int bg = -1;
  bool blink = false;
  // Bold in the terminal's own colour (bold with a colour shows as the bright colour), reverse.
  bool bold = false;
  bool reverse = false;
};

struct TermScreen {
  std::vector<std::vector<TermCell>> rows;  // 25 rows of 80 cells

  std::string RowText(int row) const;     // 1-based, UTF-8, trailing blanks removed
  std::string RowColours(int row) const;  // one hex digit a cell, '-' for the default colour
  std::string RowBackgrounds(int row) const;
  std::string RowBlinks(int row) const;  // 'B' or '.'
  // 'b' bold, 'r' reverse, 'R' both, '.' neither.
  std::string RowAttributes(int row) const;
  // Each row's text, and then each cell's text colour and background, a blank's text colour as
  // '.'; a blank's background where the terminal has erased it in the background set (which
  // a capture shows as the default colour) as black.
  std::string Glyphs() const;
  // Every row's text joined with "\n", as the batch front end prints a screen.
  std::string Text() const;
  // A readable dump of text, colours and backgrounds (and blinking, bold and reverse video on the
  // rows that have them), for golden files and failure messages.
  std::string Dump() const;
};

// Parses capture-pane -p -e output into cells.
TermScreen ParseCapture(std::string_view capture, int columns = 80, int rows = 25);

class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Starts `command` (run by sh -c) in a new 80 x 25 window on a fresh server (any earlier one
  // of this session is ended), in `directory`, with the extra
  // environment entries "NAME=value". The pane stays after the command ends.
  void Start(const std::string& command, const std::string& directory,
             const std::vector<std::string>& env = {});
  // The same, with every byte the command writes to the terminal recorded in the host file
  // `record`, from its first.
  void StartRecorded(const std::string& command, const std::string& directory,
                     const std::vector<std::string>& env, const std::string& record);
  // Gives the window a new size, as a sysop dragging the terminal's corner; captures follow it.
  void Resize(int columns, int rows);
  // Keys by tmux's names ("Enter", "Escape", "Up", "F6", "S-F6", "M-q") or literal text.
  void SendKeys(const std::vector<std::string>& keys);
  void SendText(std::string_view text);
  // Bytes exactly as given, as a terminal sends them (escape sequences, 8-bit characters).
  void SendBytes(std::string_view bytes);
  // Text pasted as a terminal pastes it: bracketed where the program asked for that, line ends
  // as CR.
  void Paste(std::string_view text);
  // Esc alone, then a pause past the program's escape delay.
  void SendEscape();

  std::string CaptureRaw(bool colours = true);
  TermScreen Capture();
  // Polls until pred holds for the screen (true) or the time runs out (false).
  bool WaitFor(const std::function<bool(const TermScreen&)>& pred, int timeout_ms = 30000);
  bool WaitForText(std::string_view text, int timeout_ms = 30000);
  // The cursor's column and row, 1-based.
  std::pair<int, int> Cursor();
  // The screen's dump with the cursor's place after it ("cursor COLUMN ROW"), as golden screens
  // hold it.
  std::string DumpWithCursor();
  // That dump once it has stayed the same for `quiet`, or as it is when `timeout` has passed.
  std::string SettledDump(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  bool Dead();
  // The exit status of the pane's command once it has ended (-1 while it runs).
  int ExitStatus();
  std::string Tmux(const std::vector<std::string>& args);

 private:
  static std::string NewSocketName();
  void StartGated(const std::string& command, const std::string& directory,
                  const std::vector<std::string>& env, const std::string& gate);

  std::string socket_;
  int columns_ = 80;
  int rows_ = 25;
};

}  // namespace testing_support
