/*
 * Drives a program in a detached tmux session and reads its screen back as cells. Each action is a
 * tmux command line built by Tmux, with every argument quoted, and run through the shell by
 * RunCapture. Capture passes the pane's text and escape sequences to ParseCapture, and the
 * TermScreen methods turn the resulting cells into strings for tests. WaitFor and SettledDump poll
 * by capturing again and again, since the program runs on its own time. A session must be started
 * before keys or captures mean anything, and each start uses a new server socket.
 */
#include "support/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

namespace testing_support {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// ANSI colour index (0 black, 1 red, 2 green, 3 yellow, 4 blue ...) to PC numbering.
int AnsiToPc(int ansi) {
  // ANSI has red in bit 0 and blue in bit 2, the PC the other way round, so these two bits swap
  // while green and brightness stay. Red 1 becomes 4, yellow 3 becomes 6, and bright blue 12
  // becomes 9.
  return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Only a failing popen throws. The command's exit status is dropped, so a command that fails shows
// itself just by what it did or did not print.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  pclose(pipe);
  return out;
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 6) return 2;
  if ((lead >> 4) == 14) return 3;
  if ((lead >> 3) == 30) return 4;
  // A stray continuation byte or an invalid lead counts as one byte, so the parser still moves
  // forward.
  return 1;
}

}  // namespace

std::string TermScreen::RowText(int row) const {
  std::string text;
  // Rows count from 1, as on the screen, and the caller must stay within 1 to rows.size(), for
  // nothing checks it here.
  for (const TermCell& cell : rows[row - 1]) text += cell.glyph;
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TermScreen::RowColours(int row) const {
  std::string out;
  // A colour below 0 is the terminal's default and is shown as '-', apart from the sixteen
  // hexadecimal digits.
  for (const TermCell& cell : rows[row - 1]) out += cell.fg < 0 ? '-' : kHex[cell.fg];
  return out;
}

std::string TermScreen::RowBackgrounds(int row) const {
  std::string out;
  for (const TermCell& cell : rows[row - 1]) out += cell.bg < 0 ? '-' : kHex[cell.bg];
  return out;
}

std::string TermScreen::RowBlinks(int row) const {
  std::string out;
  for (const TermCell& cell : rows[row - 1]) out += cell.blink ? 'B' : '.';
  return out;
}

// Each cell gives 'b' for bold, 'r' for reverse, 'R' for both and '.' for neither. Bold appears
// here only with a default foreground, because ParseCapture turns bold on a colour into the bright
// colour.
std::string TermScreen::RowAttributes(int row) const {
  std::string out;
  for (const TermCell& cell : rows[row - 1])
    out += cell.bold ? (cell.reverse ? 'R' : 'b') : (cell.reverse ? 'r' : '.');
  return out;
}

std::string TermScreen::Glyphs() const {
  std::string out;
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    const int row = static_cast<int>(r);
    const std::string colours = RowColours(row);
    const std::string backgrounds = RowBackgrounds(row);
    out += RowText(row) + "\n";
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // Each cell becomes two characters, foreground then background. A blank shows no foreground,
      // so that is written as '.', and its default background counts as black: grey on blue gives
      // "71", an untouched blank ".0". Screens that look alike then compare equal.
      const bool blank = rows[r - 1][i].glyph == " ";
      out += blank ? '.' : colours[i];
      out += blank && backgrounds[i] == '-' ? '0' : backgrounds[i];
    }
    out += "\n";
  }
  return out;
}

std::string TermScreen::Text() const {
  std::string text;
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    if (r > 1) text += '\n';
    text += RowText(static_cast<int>(r));
  }
  return text;
}

std::string TermScreen::Dump() const {
  std::string out;
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    int row = static_cast<int>(r);
    out += "text " + RowText(row) + "\n";
    out += "fg   " + RowColours(row) + "\n";
    out += "bg   " + RowBackgrounds(row) + "\n";
    std::string blinks = RowBlinks(row);
    // The blink and attribute lines are written only when a cell uses them, so a plain screen has
    // three lines a row.
    if (blinks.find('B') != std::string::npos) out += "blk  " + blinks + "\n";
    std::string attributes = RowAttributes(row);
    if (attributes.find_first_not_of('.') != std::string::npos) out += "attr " + attributes + "\n";
  }
  return out;
}

TermScreen ParseCapture(std::string_view capture, int columns, int rows) {
  TermScreen screen;
  screen.rows.assign(static_cast<std::size_t>(rows),
                     std::vector<TermCell>(static_cast<std::size_t>(columns)));
  // These attributes live outside the loop and carry on over line ends, since a capture states
  // only changes. Resetting them at each new row would lose colours that span several rows.
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  int row = 0, col = 0;
  std::size_t i = 0;
  while (i < capture.size() && row < rows) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7e)) ++end;
      // The sequence ends at its first byte from 0x40 to 0x7e. Only 'm', which sets colours and
      // attributes, is read; other sequences are skipped without taking up a cell.
      if (end < capture.size() && capture[end] == 'm') {
        std::vector<int> params;
        int value = 0;
        bool any = false;
        for (std::size_t k = i + 2; k < end; ++k) {
          if (capture[k] == ';') {
            // A parameter left out counts as 0, so a bare "ESC[m" resets everything just as
            // "ESC[0m" does.
            params.push_back(any ? value : 0);
            value = 0;
            any = false;
          } else if (capture[k] >= '0' && capture[k] <= '9') {
            value = value * 10 + (capture[k] - '0');
            any = true;
          }
        }
        params.push_back(any ? value : 0);
        for (std::size_t k = 0; k < params.size(); ++k) {
          int p = params[k];
          if (p == 0) {
            fg = bg = -1;
            bold = blink = reverse = false;
          } else if (p == 1) {
            bold = true;
          } else if (p == 22) {
            bold = false;
          } else if (p == 7) {
            reverse = true;
          } else if (p == 27) {
            reverse = false;
          } else if (p == 5) {
            blink = true;
          } else if (p == 25) {
            blink = false;
          } else if (p >= 30 && p <= 37) {
            fg = AnsiToPc(p - 30);
          } else if (p == 39) {
            fg = -1;
          } else if (p >= 40 && p <= 47) {
            bg = AnsiToPc(p - 40);
          } else if (p == 49) {
            bg = -1;
          } else if (p >= 90 && p <= 97) {
            fg = AnsiToPc(p - 90 + 8);
          } else if (p >= 100 && p <= 107) {
            // Backgrounds are kept to the eight dark colours: 104 gives ANSI 12, PC 9, and then 1
            // after the mask.
            bg = AnsiToPc(p - 100 + 8) & 7;
          } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            int n = params[k + 2];
            // Of the 256-colour palette only the first sixteen have a PC number, so "38;5;12"
            // gives 9, while an index from 16 up is recorded as -1, the same as the default.
            int pc = n < 16 ? AnsiToPc(n) : -1;
            if (p == 38)
              fg = pc;
            else
              bg = pc < 0 ? -1 : pc & 7;
            // Steps over the 5 and the index, which would otherwise be read as codes of their own,
            // the 5 as blinking.
            k += 2;
          }
        }
      }
      // For a sequence cut off by the end of the capture this lies past the end, so the loop
      // stops.
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    // The minimum keeps a character cut off at the end of the capture within the text.
    std::size_t len = std::min(Utf8Length(c), capture.size() - i);
    // Characters beyond the last column are still read and counted, but not stored.
    if (col < columns) {
      TermCell& cell = screen.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      cell.glyph = std::string(capture.substr(i, len));
      // Bold on one of the eight dark colours means its bright partner: "1;34" is blue, PC 1, and
      // is stored as 9. With a default foreground there is no number to raise, so the cell keeps
      // the bold flag instead.
      cell.fg = (bold && fg >= 0 && fg < 8) ? fg + 8 : fg;
      cell.bg = bg;
      cell.blink = blink;
      cell.bold = bold && fg < 0;
      cell.reverse = reverse;
    }
    ++col;
    i += len;
  }
  return screen;
}

TmuxSession::TmuxSession() : socket_(NewSocketName()) {}

std::string TmuxSession::NewSocketName() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running side by side, and the atomic counter separates
  // sessions and restarts within one of them.
  return "mirecfg-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
}

std::string TmuxSession::Tmux(const std::vector<std::string>& args) {
  // A socket name of its own keeps the session away from the user's tmux server, and /dev/null as
  // the configuration keeps personal settings out of the results.
  std::string command = "tmux -L " + ShellQuote(socket_) + " -f /dev/null";
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " 2>/dev/null";
  return RunCapture(command);
}

void TmuxSession::Start(const std::string& command, const std::string& directory,
                        const std::vector<std::string>& env) {
  StartGated(command, directory, env, "");
}

void TmuxSession::StartRecorded(const std::string& command, const std::string& directory,
                                const std::vector<std::string>& env, const std::string& record) {
  // The command waits for the recording to be in place before it starts.
  const std::string gate = record + ".started";
  StartGated(command, directory, env, gate);
  Tmux({"pipe-pane", "-O", "-t", "main", "cat > " + ShellQuote(record)});
  // Creating the gate file releases the command. The file must not exist beforehand: one left by
  // an earlier run with the same record name would let the command start before pipe-pane is in
  // place, and its first output would be missed.
  if (FILE* file = std::fopen(gate.c_str(), "w")) std::fclose(file);
}

void TmuxSession::StartGated(const std::string& command, const std::string& directory,
                             const std::vector<std::string>& env, const std::string& gate) {
  // A server told to end goes away in its own time; a new session on its socket could land on it
  // and die with it. Each start therefore gets a server of its own.
  Tmux({"kill-server"});
  socket_ = NewSocketName();
  std::string full;
  if (!gate.empty()) full = "while [ ! -e " + ShellQuote(gate) + " ]; do sleep 0.02; done; ";
  // If the directory cannot be entered, the && keeps the command from running at all. The exec
  // puts the command's shell in the place of the waiting one, so the pane's exit status is that of
  // the command.
  full += "cd " + ShellQuote(directory) + " && exec env TERM=tmux-256color";
  for (const std::string& e : env) full += " " + ShellQuote(e);
  full += " sh -c " + ShellQuote(command);
  columns_ = 80;
  rows_ = 25;
  Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "main", full});
  // Without this the pane would vanish with its program, and the last screen, Dead and ExitStatus
  // would have nothing to read.
  Tmux({"set-option", "-t", "main", "remain-on-exit", "on"});
  // Makes tmux pass on a lone Esc at once and not hold it back to see whether it begins a longer
  // key sequence.
  Tmux({"set-option", "-g", "escape-time", "0"});
}

void TmuxSession::Resize(int columns, int rows) {
  // Capture cuts the screen to this size, so the fields must change together with the tmux window.
  columns_ = columns;
  rows_ = rows;
  Tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendText(std::string_view text) {
  // With -l the text is typed letter by letter; SendKeys would take a word such as "Enter" as the
  // name of a key.
  Tmux({"send-keys", "-t", "main", "-l", std::string(text)});
}

void TmuxSession::SendBytes(std::string_view bytes) {
  std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
  for (unsigned char c : bytes) {
    // With -H tmux expects two hexadecimal digits a byte, so 0x1b is sent as "1B".
    args.push_back({kHex[c >> 4], kHex[c & 15]});
  }
  Tmux(args);
}

void TmuxSession::Paste(std::string_view text) {
  Tmux({"set-buffer", "-b", "paste", std::string(text)});
  // With -p the paste is wrapped in bracketed-paste codes if the program has asked for them, and
  // -d deletes the buffer afterwards.
  Tmux({"paste-buffer", "-p", "-d", "-b", "paste", "-t", "main"});
}

void TmuxSession::SendEscape() {
  SendKeys({"Escape"});
  // Well past the program's 100 ms, also where a busy machine is slow to read the Esc.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
}

std::string TmuxSession::CaptureRaw(bool colours) {
  // -N keeps the blanks at the line ends, which may carry a background colour, and -e adds the
  // escape sequences that ParseCapture reads.
  if (colours) return Tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"});
  return Tmux({"capture-pane", "-p", "-N", "-t", "main"});
}

TermScreen TmuxSession::Capture() {
  return ParseCapture(CaptureRaw(true), columns_, rows_);
}

bool TmuxSession::WaitFor(const std::function<bool(const TermScreen&)>& pred, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The screen is tested before the time, so even a timeout of 0 gets one look.
    if (pred(Capture())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

bool TmuxSession::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&](const TermScreen& s) { return s.Text().find(text) != std::string::npos; },
                 timeout_ms);
}

std::pair<int, int> TmuxSession::Cursor() {
  std::string out = Tmux({"display-message", "-p", "-t", "main", "#{cursor_x} #{cursor_y}"});
  int x = 0, y = 0;
  std::sscanf(out.c_str(), "%d %d", &x, &y);
  // tmux counts the cursor from 0 and the screen methods count from 1. Output that cannot be
  // parsed leaves both at 0 and so gives {1, 1}.
  return {x + 1, y + 1};
}

std::string TmuxSession::DumpWithCursor() {
  const TermScreen screen = Capture();
  const auto [column, row] = Cursor();
  return screen.Dump() + "cursor " + std::to_string(column) + " " + std::to_string(row) + "\n";
}

std::string TmuxSession::SettledDump(std::chrono::milliseconds quiet,
                                     std::chrono::milliseconds timeout) {
  std::string last = DumpWithCursor();
  auto since = std::chrono::steady_clock::now();
  const auto deadline = since + timeout;
  // Ends when the dump has stayed the same for the quiet time, each change starting that span
  // again, or when the timeout is reached. In the second case the returned dump may be of a screen
  // still changing.
  while (std::chrono::steady_clock::now() < deadline &&
         std::chrono::steady_clock::now() - since < quiet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = DumpWithCursor();
    if (now != last) {
      last = std::move(now);
      since = std::chrono::steady_clock::now();
    }
  }
  return last;
}

bool TmuxSession::Dead() {
  return Tmux({"display-message", "-p", "-t", "main", "#{pane_dead}"}).rfind("1", 0) == 0;
}

int TmuxSession::ExitStatus() {
  std::string out =
      Tmux({"display-message", "-p", "-t", "main", "#{pane_dead}:#{pane_dead_status}"});
  // While the program runs the answer does not begin with "1:", and -1 is returned. After an exit
  // with status 3 it is "1:3", and the number is read from behind the colon.
  if (out.rfind("1:", 0) != 0) return -1;
  return std::atoi(out.c_str() + 2);
}

}  // namespace testing_support
