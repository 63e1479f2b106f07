// The terminal front end in a real terminal: the front-end demo run in tmux at 80 x 25.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_tree.h"
#include "support/test_front_end.h"
#include "support/tmux_session.h"

namespace {

using testing_support::Colours;
using testing_support::TermScreen;
using testing_support::TmuxSession;

const std::string kDemo = std::string(MIRECFG_TEST_PROGRAMS_DIR) + "/frontend_demo";
// The folder of the test programs is a drive of its own, so that the demo's own DOS path stays
// short wherever the build folder lies.
const std::string kDemoDrives = "MIRECFG_DRIVES=C=/;D=" + std::string(MIRECFG_TEST_PROGRAMS_DIR);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Repeat(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

// The demo's top rows as the terminal must show them while it runs: text, colours,
// backgrounds and blinking, each row whole.
struct Row {
  int row;
  std::string text;
  std::string colours;
  std::string backgrounds;
  std::string blinks;
  int cells;  // cells up to the last one that shows something
};

std::vector<Row> DemoRows() {
  const std::string grey = Repeat('7', 14);
  const std::string black = Repeat('0', 80);
  const std::string steady = Repeat('.', 80);
  return {
      {1, "Front end demo (keys)", Colours({{15, 15}, {7, 1}, {10, 4}, {7, 1}}), black, steady, 21},
      {2, "Text colours: 0123456789ABCDEF", grey + "0123456789ABCDEF" + Repeat('7', 50), black,
       steady, 30},
      {3, "Backgrounds:  01234567", grey + Repeat('F', 8) + Repeat('7', 58),
       Repeat('0', 14) + "01234567" + Repeat('0', 58), steady, 22},
      {4, "Blink:        blinking steady", grey + Repeat('E', 15) + Repeat('7', 51), black,
       Repeat('.', 14) + Repeat('B', 8) + Repeat('.', 58), 29},
      {5, "Glyphs:       ☺☻♥♦♣♠⌂░▒▓█═║╔╗╚╝√ß£¶§↑↓→←\u00A0A",
       grey + Repeat('B', 28) + Repeat('7', 38), black, steady, 42},
      {6, "Coded line with colours", Colours({{2, 6}, {12, 5}, {15, 5}, {1, 7}, {7, 1}}), black,
       steady, 23},
      // "~0" is the background of code 0, light green, taken modulo 8: green.
      {7, "White on blue and back", Colours({{15, 13}, {7, 1}}),
       Repeat('1', 13) + Repeat('2', 9) + Repeat('0', 58), steady, 22},
      {8, "Keys: x ends, l line, h u b cursor, w wait, r error.", Repeat('7', 80), black, steady,
       52},
  };
}

// A row's bold and reverse video as a terminal without colour shows them: bright text bold, a
// background other than black in reverse.
std::string Monochrome(const Row& row) {
  std::string out;
  for (std::size_t i = 0; i < row.colours.size(); ++i) {
    bool bold = row.colours[i] >= '8';
    bool reverse = row.backgrounds[i] != '0';
    out += bold ? (reverse ? 'R' : 'b') : (reverse ? 'r' : '.');
  }
  return out;
}

// A row as it stays in the terminal after the program: what shows, and nothing after it.
std::string Shown(const std::string& cells, int count) {
  return cells.substr(0, static_cast<std::size_t>(count)) + Repeat('-', 80 - count);
}

// The key log of the demo, rows 10 to 19 read as one text.
std::string KeyLog(const TermScreen& screen) {
  std::string log;
  for (int row = 10; row <= 19; ++row) {
    for (const auto& cell : screen.rows[static_cast<std::size_t>(row - 1)]) log += cell.glyph;
  }
  log.erase(log.find_last_not_of(' ') + 1);
  return log;
}

class TerminalDemo : public ::testing::Test {
 protected:
  // Runs the demo from a shell that notes the terminal's modes before and after it and then
  // reports its exit status.
  void StartDemo(const std::string& term = "tmux-256color", const std::string& before = "",
                 const std::vector<std::string>& env = {}) {
    std::string script = before + "stty -g > " + tree_.Host("before") + "; " + kDemo +
                         "; echo \"MARK $?\"; stty -g > " + tree_.Host("after") +
                         "; exec sleep 600";
    std::vector<std::string> full_env = {"TERM=" + term, kDemoDrives,
                                         "DEMO_PID_FILE=" + tree_.Host("pid")};
    full_env.insert(full_env.end(), env.begin(), env.end());
    session_.Start(script, tree_.root(), full_env);
  }
  bool WaitForDemo() { return session_.WaitForText("Keys: x ends"); }
  std::string Format(const std::string& what) {
    return session_.Tmux({"display-message", "-p", "-t", "main", what});
  }
  void ExpectTerminalGivenBack() {
    EXPECT_EQ(ReadFile(tree_.Host("after")), ReadFile(tree_.Host("before")));
    EXPECT_EQ(Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0\n");
  }

  testing_support::TempTree tree_;
  TmuxSession session_;
};

TEST_F(TerminalDemo, ShowsEveryColourBlinkingAndTheGlyphsInSixteenAndInEightColours) {
  // An empty NO_COLOR asks for nothing. xterm-color and nsterm-16color return to the terminal's
  // own colours with ESC [ m and ESC [ 0 m, which end bold and blinking too.
  const std::vector<std::string> cases[] = {
      {"TERM=tmux-256color", kDemoDrives},
      {"TERM=screen", kDemoDrives},
      {"TERM=xterm-color", kDemoDrives},
      {"TERM=nsterm-16color", kDemoDrives},
      {"TERM=tmux-256color", kDemoDrives, "NO_COLOR="},
  };
  for (const std::vector<std::string>& env : cases) {
    SCOPED_TRACE(env.front() + (env.size() > 2 ? " " + env.back() : ""));
    TmuxSession session;
    session.Start(kDemo, tree_.root(), env);
    ASSERT_TRUE(session.WaitForText("Keys: x ends")) << session.Capture().Dump();
    TermScreen screen = session.Capture();
    for (const Row& row : DemoRows()) {
      SCOPED_TRACE(row.row);
      EXPECT_EQ(screen.RowText(row.row), row.text);
      EXPECT_EQ(screen.RowColours(row.row), row.colours);
      EXPECT_EQ(screen.RowBackgrounds(row.row), row.backgrounds);
      // xterm-color has no blinking to show (no blink in its entry).
      const bool blinks = env.front() != "TERM=xterm-color";
      EXPECT_EQ(screen.RowBlinks(row.row), blinks ? row.blinks : Repeat('.', 80));
    }
    EXPECT_EQ(session.Cursor(), std::make_pair(1, 10));
  }
}

TEST_F(TerminalDemo, WithoutColourBrightTextIsBoldABackgroundReverseAlsoOnTheLastScreen) {
  // NO_COLOR on a colour terminal, and a terminal type without colours.
  for (auto [term, env] :
       {std::pair<std::string, std::vector<std::string>>{"tmux-256color", {"NO_COLOR=1"}},
        {"vt100", {}}}) {
    SCOPED_TRACE(term);
    StartDemo(term, "", env);
    ASSERT_TRUE(WaitForDemo()) << session_.Capture().Dump();
    for (bool ended : {false, true}) {
      SCOPED_TRACE(ended ? "the last screen" : "while it runs");
      if (ended) {
        session_.SendKeys({"x"});
        ASSERT_TRUE(session_.WaitForText("MARK 0")) << session_.Capture().Dump();
      }
      TermScreen screen = session_.Capture();
      // A terminal without a screen of its own for full-screen programs (vt100) has scrolled
      // the last screen up from its bottom row.
      int shift = 0;
      while (shift < 3 && screen.RowText(1 + shift) != DemoRows()[0].text) ++shift;
      for (const Row& row : DemoRows()) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(screen.RowText(row.row + shift), row.text);
        EXPECT_EQ(screen.RowColours(row.row + shift), Repeat('-', 80));
        EXPECT_EQ(screen.RowBackgrounds(row.row + shift), Repeat('-', 80));
        EXPECT_EQ(screen.RowBlinks(row.row + shift), row.blinks);
        EXPECT_EQ(screen.RowAttributes(row.row + shift), Monochrome(row));
      }
    }
    ExpectTerminalGivenBack();
  }
}

TEST_F(TerminalDemo, KeysArriveAsThePcKeyboardGivesThem) {
  StartDemo();
  ASSERT_TRUE(WaitForDemo());
  struct KeyCase {
    std::vector<std::string> tmux_keys;
    std::string pc;
  };
  const KeyCase cases[] = {
      {{"Up"}, "0+72"},    {{"Down"}, "0+80"},   {{"Left"}, "0+75"},
      {{"Right"}, "0+77"}, {{"Home"}, "0+71"},   {{"End"}, "0+79"},
      {{"PPage"}, "0+73"}, {{"NPage"}, "0+81"},  {{"IC"}, "0+82"},
      {{"DC"}, "0+83"},    {{"F1"}, "0+59"},     {{"F10"}, "0+68"},
      {{"F11"}, "0+133"},  {{"F12"}, "0+134"},   {{"S-F1"}, "0+84"},
      {{"S-F6"}, "0+89"},  {{"C-F2"}, "0+95"},   {{"M-F3"}, "0+106"},
      {{"M-q"}, "0+16"},   {{"M-M"}, "0+50"},    {{"Enter"}, "13"},
      {{"BSpace"}, "8"},   {{"Tab"}, "9"},       {{"C-Left"}, "0+115"},
      {{"a"}, "97"},       {{"-l", "é"}, "130"}, {{"Up", "Down"}, "0+72 0+80"},
  };
  std::string log;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.pc);
    session_.SendKeys(c.tmux_keys);
    log += (log.empty() ? "" : " ") + c.pc;
    EXPECT_TRUE(session_.WaitFor([&](const TermScreen& s) { return KeyLog(s) == log; }))
        << KeyLog(session_.Capture());
  }
  // A lone Esc, told apart from Alt and a letter by the pause after it.
  session_.SendEscape();
  session_.SendKeys({"q"});
  log += " 27 113";
  EXPECT_TRUE(session_.WaitFor([&](const TermScreen& s) { return KeyLog(s) == log; }))
      << KeyLog(session_.Capture());
}

TEST_F(TerminalDemo, TheCursorIsHiddenAndShownAsTheProgramAsks) {
  StartDemo();
  ASSERT_TRUE(WaitForDemo());
  for (auto [key, flag] : {std::pair{"h", "0\n"}, {"u", "1\n"}, {"h", "0\n"}, {"b", "1\n"}}) {
    SCOPED_TRACE(key);
    session_.SendKeys({key});
    bool seen = false;
    for (int tries = 0; tries < 100 && !seen; ++tries) {
      seen = Format("#{cursor_flag}") == flag;
      if (!seen) usleep(50 * 1000);
    }
    EXPECT_TRUE(seen);
  }
}

TEST_F(TerminalDemo, AfterTheEndTheTerminalIsGivenBackWithTheLastScreenStillReadable) {
  StartDemo();
  ASSERT_TRUE(WaitForDemo());
  session_.SendKeys({"Up", "x"});
  ASSERT_TRUE(session_.WaitForText("MARK 0")) << session_.Capture().Dump();
  TermScreen screen = session_.Capture();
  for (const Row& row : DemoRows()) {
    SCOPED_TRACE(row.row);
    EXPECT_EQ(screen.RowText(row.row), row.text);
    EXPECT_EQ(screen.RowColours(row.row), Shown(row.colours, row.cells));
    EXPECT_EQ(screen.RowBackgrounds(row.row), Shown(row.backgrounds, row.cells));
    EXPECT_EQ(screen.RowBlinks(row.row), row.blinks);
  }
  EXPECT_EQ(screen.RowText(10), "0+72 120");
  EXPECT_EQ(screen.RowText(22), "Bye.");
  EXPECT_EQ(screen.RowText(23), "MARK 0");
  ExpectTerminalGivenBack();
}

TEST_F(TerminalDemo, ARunTimeErrorStaysOnTheLastScreenOnce) {
  StartDemo();
  ASSERT_TRUE(WaitForDemo());
  session_.SendKeys({"r"});
  ASSERT_TRUE(session_.WaitForText("MARK 2")) << session_.Capture().Dump();
  TermScreen screen = session_.Capture();
  EXPECT_EQ(screen.RowText(10), "114");
  EXPECT_EQ(screen.RowText(11), "Runtime error 2 at Demo C:\\MISSING.TXT.");
  // What the host said follows below the screen, once.
  EXPECT_EQ(screen.RowText(12),
            "MIRECFG.EXE: on this host /MISSING.TXT: No such file or directory.");
  EXPECT_EQ(screen.RowText(13), "MARK 2");
  ExpectTerminalGivenBack();
}

// Why a run-time error came, which the screen does not say (a link not followed), is printed
// below the last screen, also where standard error is the very terminal.
TEST_F(TerminalDemo, TheReasonOfARunTimeErrorFollowsTheLastScreen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another account";
  ASSERT_EQ(chmod(tree_.root().c_str(), 0777), 0);
  ASSERT_EQ(symlink(tree_.Host("before").c_str(), tree_.Host("LINKED.TXT").c_str()), 0);
  ASSERT_EQ(lchown(tree_.Host("LINKED.TXT").c_str(), 4711, 4711), 0);
  StartDemo();
  ASSERT_TRUE(WaitForDemo());
  session_.SendKeys({"n"});
  ASSERT_TRUE(session_.WaitForText("MARK 5")) << session_.Capture().Dump();
  TermScreen screen = session_.Capture();
  EXPECT_EQ(screen.RowText(11), "Runtime error 5 at Demo LINKED.TXT.");
  std::string note;
  int row = 12;
  // Wrapped at the 80 columns: each row but the last is full.
  for (; row <= 25 && screen.RowText(row) != "MARK 5"; ++row) {
    note += screen.RowText(row);
    note.resize(note.size() + (80 - note.size() % 80) % 80, ' ');
  }
  note.erase(note.find_last_not_of(' ') + 1);
  EXPECT_EQ(note, "MIRECFG.EXE: " + tree_.Host("LINKED.TXT") +
                      " is a symbolic link of uid 4711 in a folder that others may write; it is "
                      "not followed.");
  EXPECT_GT(row, 12);
  ExpectTerminalGivenBack();
}

TEST_F(TerminalDemo, AStopSignalGivesTheTerminalBackAndRemovesTheLocksHeld) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    unlink(tree_.Host("pid").c_str());
    StartDemo();
    ASSERT_TRUE(WaitForDemo());
    session_.SendKeys({"k"});
    ASSERT_TRUE(session_.WaitFor([](const TermScreen& s) { return s.RowText(10) == "107"; }));
    ASSERT_TRUE(tree_.Exists("DEMO.DAX"));
    pid_t pid = std::stoi(ReadFile(tree_.Host("pid")));
    ASSERT_EQ(kill(pid, sig), 0);
    std::string mark = "MARK " + std::to_string(128 + sig);
    ASSERT_TRUE(session_.WaitForText(mark)) << session_.Capture().Dump();
    TermScreen screen = session_.Capture();
    EXPECT_EQ(screen.RowText(1), "Front end demo (keys)");
    EXPECT_EQ(screen.RowColours(1), Shown(DemoRows()[0].colours, 21));
    EXPECT_EQ(screen.RowText(10), "107");
    EXPECT_EQ(screen.RowText(11), mark);
    EXPECT_FALSE(tree_.Exists("DEMO.DAX"));
    ExpectTerminalGivenBack();
  }
}

TEST_F(TerminalDemo, ATerminalSmallerThan80By25IsLeftAlone) {
  StartDemo("tmux-256color", "stty cols 60 rows 20; ");
  ASSERT_TRUE(session_.WaitForText("MARK 1")) << session_.Capture().Dump();
  TermScreen screen = session_.Capture();
  EXPECT_EQ(screen.RowText(1) + screen.RowText(2),
            "MIRECFG.EXE: this terminal has 60 columns and 20 rows; the program needs at least "
            "80 x 25.");
  EXPECT_EQ(screen.RowText(3), "MARK 1");
  EXPECT_EQ(ReadFile(tree_.Host("after")), ReadFile(tree_.Host("before")));
  EXPECT_EQ(Format("#{alternate_on}"), "0\n");
}

TEST_F(TerminalDemo, ATerminalTypeThatCannotShowTheScreensIsLeftAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"dumb",
       "MIRECFG.EXE: the terminal type \"dumb\" cannot place the cursor, so it cannot show the "
       "program's screens. Run it in a full-screen terminal (TERM=xterm, linux, screen, tmux "
       "...), or in batch mode with its input or output redirected."},
      {"no-such-terminal", "MIRECFG.EXE: the terminal type \"no-such-terminal\" is unknown here."},
  };
  for (const auto& [term, message] : cases) {
    SCOPED_TRACE(term);
    StartDemo(term);
    ASSERT_TRUE(session_.WaitForText("MARK 1")) << session_.Capture().Dump();
    TermScreen screen = session_.Capture();
    std::string shown;
    for (int row = 1; row <= 25 && screen.RowText(row) != "MARK 1"; ++row)
      shown += screen.RowText(row);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(ReadFile(tree_.Host("after")), ReadFile(tree_.Host("before")));
    EXPECT_EQ(Format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0\n");
  }
}

}  // namespace

namespace {

bool KnownTerminalType(const std::string& term) {
  return std::system(("infocmp " + term + " > /dev/null 2>&1").c_str()) == 0;
}

// The demo's screens as the terminal shows them: its first, and after each key whose screen
// ends with `last` in the row given.
struct DemoStep {
  std::string key;
  int row;
  std::string last;
  // Text of the screen before that this step's screen no longer shows: the terminal may show
  // the new row while the old rows below it are still to be drawn over.
  std::string gone = "";
};
std::vector<TermScreen> DemoScreens(const std::string& term, const std::vector<DemoStep>& steps,
                                    const std::vector<std::string>& env = {}) {
  testing_support::TempTree tree;
  TmuxSession session;
  std::vector<std::string> full = {"TERM=" + term, kDemoDrives};
  full.insert(full.end(), env.begin(), env.end());
  session.Start(kDemo, tree.root(), full);
  std::vector<TermScreen> screens;
  EXPECT_TRUE(session.WaitForText("Keys: x ends")) << session.Capture().Dump();
  screens.push_back(session.Capture());
  for (const DemoStep& step : steps) {
    session.SendKeys({step.key});
    TermScreen shown;
    EXPECT_TRUE(session.WaitFor([&](const TermScreen& screen) {
      shown = screen;
      const std::string text = screen.RowText(step.row);
      return text.size() >= step.last.size() &&
             text.compare(text.size() - step.last.size(), step.last.size(), step.last) == 0 &&
             (step.gone.empty() || screen.Text().find(step.gone) == std::string::npos);
    })) << shown.Dump();
    screens.push_back(shown);
  }
  return screens;
}

TermScreen ColourTable(const std::string& term) {
  return DemoScreens(term, {{"c", 19, "0123456789ABCDEF"}}).back();
}

TEST(TerminalColours, EveryTextColourOnEveryBackgroundShowsAsInSixteenColours) {
  const TermScreen sixteen = ColourTable("tmux-256color");
  for (int background = 0; background < 8; ++background) {
    SCOPED_TRACE(background);
    EXPECT_EQ(sixteen.RowColours(12 + background).substr(40, 16), "0123456789ABCDEF");
    EXPECT_EQ(sixteen.RowBackgrounds(12 + background).substr(40, 16),
              Repeat(static_cast<char>('0' + background), 16));
  }
  // Types with eight colours and 64 colour pairs: bright text is bold on a pair of its base
  // colour, and the 64 pairs cover all 128 combinations; also where the return to the
  // terminal's own colours ends bold (xterm-color).
  for (const std::string term : {"xterm", "screen", "linux", "putty", "ansi", "xterm-color"}) {
    SCOPED_TRACE(term);
    if (!KnownTerminalType(term)) {
      ADD_FAILURE() << "no terminfo entry for " << term << " (ncurses-term)";
      continue;
    }
    EXPECT_EQ(ColourTable(term).Glyphs(), sixteen.Glyphs());
  }
}

TEST(TerminalColours, ATerminalWithFewPairsReusesThoseOfColoursNoLongerShown) {
  // xterm with 16 colour pairs: the demo's first screen takes 14 of them and pair 0; the next
  // screen, text colours on red, needs 7 more, which only pairs freed from the first can give.
  testing_support::TempTree tree;
  const std::string entry =
      "infocmp -x xterm | sed -e 's/^xterm|/xterm-16pairs|/' "
      "-e 's/pairs#64/pairs#16/' | tic -x -o " +
      tree.Host("terminfo") + " - 2>/dev/null";
  ASSERT_EQ(std::system(entry.c_str()), 0);
  // The screen of text colours on red is drawn over the demo's first screen, whose last row
  // (the keys) goes last.
  const std::vector<DemoStep> steps = {{"g", 1, "0123456789ABCDEF", "Keys: x ends"},
                                       {"c", 19, "0123456789ABCDEF"}};
  const std::vector<TermScreen> sixteen = DemoScreens("tmux-256color", steps);
  const std::vector<TermScreen> few =
      DemoScreens("xterm-16pairs", steps, {"TERMINFO=" + tree.Host("terminfo")});
  ASSERT_EQ(few.size(), 3u);
  EXPECT_EQ(few[0].Glyphs(), sixteen[0].Glyphs());
  EXPECT_EQ(few[1].Glyphs(), sixteen[1].Glyphs());
  EXPECT_EQ(sixteen[1].RowBackgrounds(1).substr(0, 16), Repeat('4', 16));
  // Every colour on every background is more than 16 pairs can show: the first 15 kinds of cell
  // drawn get pairs, the rest the terminal's own colours, and nothing breaks.
  EXPECT_EQ(few[2].RowText(19), sixteen[2].RowText(19));
}

}  // namespace

namespace {

// The cursor styles (DECSCUSR numbers) in the order the output set them.
std::vector<int> CursorStyles(const std::string& output) {
  std::vector<int> styles;
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) ++end;
    if (end > at + 2 && output.compare(end, 2, " q") == 0)
      styles.push_back(std::stoi(output.substr(at + 2, end - at - 2)));
  }
  return styles;
}

TEST(TerminalCursor, TheUnderlineAndTheBlockAreTheTerminalsShapesAndItsOwnComesBack) {
  // tmux-256color sets the shape (Ss) and gives the terminal's own back (Se, a steady block);
  // screen has no shapes: nothing is sent for them.
  const std::pair<std::string, std::vector<int>> cases[] = {
      {"tmux-256color", {3, 1, 3, 2}},
      {"screen", {}},
  };
  for (const auto& [term, styles] : cases) {
    SCOPED_TRACE(term);
    testing_support::TempTree tree;
    TmuxSession session;
    session.StartRecorded(kDemo + "; echo \"MARK $?\"; exec sleep 600", tree.root(),
                          {"TERM=" + term, kDemoDrives}, tree.Host("output"));
    ASSERT_TRUE(session.WaitForText("Keys: x ends")) << session.Capture().Dump();
    // The start's underline, the block, hidden, the underline again, the end.
    for (const char* key : {"u", "b", "h", "u"}) session.SendKeys({key});
    session.SendKeys({"x"});
    ASSERT_TRUE(session.WaitForText("MARK 0")) << session.Capture().Dump();
    const std::string output = testing_support::ReadHostFile(tree.Host("output"));
    EXPECT_EQ(CursorStyles(output), styles);
    // Bracketed paste is asked for, and ended with the program.
    const std::size_t paste_on = output.find("\x1b[?2004h");
    const std::size_t paste_off = output.rfind("\x1b[?2004l");
    EXPECT_NE(paste_on, std::string::npos);
    EXPECT_NE(paste_off, std::string::npos);
    EXPECT_GT(paste_off, paste_on);
  }
}

}  // namespace

namespace {

// As an xterm (whose terminfo entry resets the palette with ESC ] 104), and nothing the program
// sends resets the palette: it never changes it.
TEST(TerminalJobControl, CtrlZGivesTheTerminalBackAndFgBringsTheScreenBack) {
  testing_support::TempTree tree;
  TmuxSession session;
  session.StartRecorded("env PS1='PROMPT$ ' bash --norc --noprofile -i", tree.root(), {kDemoDrives},
                        tree.Host("output"));
  ASSERT_TRUE(session.WaitForText("PROMPT$"));
  session.SendText("TERM=xterm-256color " + kDemo);
  session.SendKeys({"Enter"});
  ASSERT_TRUE(session.WaitForText("Keys: x ends")) << session.Capture().Dump();
  const TermScreen before = session.Capture();
  auto modes = [&] {
    return session.Tmux({"display-message", "-p", "-t", "main",
                         "#{alternate_on} #{keypad_cursor_flag} #{cursor_flag}"});
  };
  auto wait_for_modes = [&](const std::string& expected) {
    for (int tries = 0; tries < 100; ++tries) {
      if (modes() == expected) return true;
      usleep(50 * 1000);
    }
    return false;
  };
  // The cursor hidden first; the stop comes once the demo has read that key.
  session.SendKeys({"h"});
  ASSERT_TRUE(
      session.WaitFor([](const TermScreen& screen) { return screen.RowText(10) == "104"; }));
  session.SendKeys({"C-z"});
  ASSERT_TRUE(session.WaitForText("Stopped")) << session.Capture().Dump();
  // The shell's terminal: no full-screen mode, no keypad mode, a cursor.
  EXPECT_TRUE(wait_for_modes("0 0 1\n")) << modes();
  session.SendText("fg");
  session.SendKeys({"Enter"});
  // The screen as it was, the keypad mode and the hidden cursor again, and keys read on.
  EXPECT_TRUE(wait_for_modes("1 1 0\n")) << modes();
  EXPECT_TRUE(session.WaitFor([&](const TermScreen& screen) {
    return screen.RowText(1) == before.RowText(1) && screen.RowText(10) == "104";
  })) << session.Capture().Dump();
  session.SendKeys({"x"});
  EXPECT_TRUE(session.WaitForText("Bye.")) << session.Capture().Dump();
  EXPECT_TRUE(session.WaitForText("PROMPT$ ")) << session.Capture().Dump();
  const std::string output = testing_support::ReadHostFile(tree.Host("output"));
  EXPECT_NE(output.find("Front end demo"), std::string::npos);
  EXPECT_EQ(output.find("\x1b]104"), std::string::npos);
}

}  // namespace
