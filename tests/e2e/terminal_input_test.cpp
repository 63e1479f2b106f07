// What terminals really send, fed to the program in a real terminal (tmux at 80 x 25): sequences
// no key of the program's stands for, a key's bytes split by a slow link, pastes, bytes of an
// 8-bit character set; and what the program sends in a locale of an 8-bit set. None of it may
// act as a key the user did not press, and MIREFEN.CFG stays as it was.
#include <gtest/gtest.h>
#include <locale.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_run.h"
#include "support/sample_tree.h"
#include "support/temp_tree.h"
#include "support/tmux_session.h"

namespace {

using testing_support::kConfigFile;
using testing_support::TermScreen;
using testing_support::TmuxSession;

// Sequences that terminals send and the program has no key for, or that their TERM does not
// name: Home and End as tmux and the Linux console send them, F1-F4 as PuTTY does, F2 and F3 in
// SS3 form, an answer to a device attributes query, a colour report, focus and mouse reports,
// an unknown key, a DCS string.
const std::string kStrays =
    "\x1b[1~\x1b[4~\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1bOQ\x1bOR\x1b[[B"
    "\x1b[?64;1;2;6;9;15;18;21;22c\x1b]11;rgb:0000/0000/0000\x07\x1b[I\x1b[O"
    "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[99~\x1bP1$r0m\x1b\\";

// The program in a sample tree in a terminal of its own.
class Program {
 public:
  explicit Program(const std::vector<std::string>& tree_options = {"--config"}) {
    testing_support::MakeSampleTree(tree_.root(), tree_options);
  }
  void Start(const std::vector<std::string>& env, const std::string& record = "") {
    std::vector<std::string> full = {"MIRECFG_DRIVES=C=" + tree_.root(), "PATH=/usr/bin:/bin"};
    full.insert(full.end(), env.begin(), env.end());
    const std::string command = "./MIRECFG.EXE; echo \"EXIT=$?\"; exec sleep 600";
    const std::string module = tree_.Host(testing_support::kModuleDir);
    if (record.empty()) {
      tmux_.Start(command, module, full);
    } else {
      tmux_.StartRecorded(command, module, full, tree_.Host(record));
    }
  }
  // From the start-up summary to the main menu, and on into the configuration editor.
  void ToMenu() {
    ASSERT_TRUE(tmux_.WaitForText("<PAUSE>")) << tmux_.Capture().Text();
    tmux_.SendKeys({"Enter"});
    ASSERT_TRUE(tmux_.WaitForText("Do this first")) << tmux_.Capture().Text();
  }
  void ToEditor() {
    ToMenu();
    tmux_.SendKeys({"c"});
    ASSERT_TRUE(tmux_.WaitForText("uit & Save")) << tmux_.Capture().Text();
  }
  // The screen with its colours and the cursor, once it has stayed the same for a while.
  std::string Settled() {
    return tmux_.SettledDump(std::chrono::milliseconds(600), std::chrono::seconds(20));
  }
  // Waits until the screen is `expected`, then checks that it stays so past the escape delay.
  void ExpectScreen(const std::string& expected) {
    std::string seen;
    EXPECT_TRUE(tmux_.WaitFor([&](const TermScreen&) {
      return (seen = tmux_.DumpWithCursor()) == expected;
    })) << "expected:\n"
        << expected << "\nseen:\n"
        << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(tmux_.DumpWithCursor(), expected);
  }

  testing_support::TempTree tree_;
  TmuxSession tmux_;
};

// Input that must come to the same as some keys pressed: after `arrive`, the screen equals the
// one those keys give, also in a run of its own with nothing else.
void ExpectSameAsKeys(const std::vector<std::string>& env, bool editor,
                      const std::function<void(TmuxSession&)>& arrive,
                      const std::function<void(TmuxSession&)>& keys) {
  Program reference, fed;
  reference.Start(env);
  fed.Start(env);
  if (editor) {
    reference.ToEditor();
    fed.ToEditor();
  } else {
    reference.ToMenu();
    fed.ToMenu();
  }
  if (::testing::Test::HasFatalFailure()) return;
  const std::string config = fed.tree_.ReadFile(kConfigFile);
  reference.Settled();
  fed.Settled();
  keys(reference.tmux_);
  const std::string expected = reference.Settled();
  arrive(fed.tmux_);
  fed.ExpectScreen(expected);
  EXPECT_EQ(fed.tmux_.ExitStatus(), -1) << "the program ended";
  EXPECT_EQ(fed.tree_.ReadFile(kConfigFile), config);
}

struct InputCase {
  const char* name;
  std::vector<std::string> env;
  bool editor;  // in the configuration editor, or else at the main menu
  std::function<void(TmuxSession&)> arrive;
  std::function<void(TmuxSession&)> keys;
};

void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(TerminalInput, ActsAsTheKeysPressedAndNothingElse) {
  const InputCase& c = GetParam();
  ExpectSameAsKeys(c.env, c.editor, c.arrive, c.keys);
}

void Down(TmuxSession& tmux) {
  tmux.SendKeys({"Down"});
}

void StraysThenDown(TmuxSession& tmux) {
  tmux.SendBytes(kStrays);
  tmux.SendKeys({"Down"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalInput,
    ::testing::Values(
        // Stray sequences at the main menu and in the editor's selector: nothing, and never Esc
        // (which quits the menu and saves in the editor).
        InputCase{"StraysAtTheMenuAsXterm", {"TERM=xterm"}, false, StraysThenDown, Down},
        InputCase{"StraysAtTheMenuAsLinux", {"TERM=linux"}, false, StraysThenDown, Down},
        InputCase{"StraysInTheEditorAsXterm", {"TERM=xterm"}, true, StraysThenDown, Down},
        InputCase{"StraysInTheEditorAsTmux", {"TERM=tmux-256color"}, true, StraysThenDown, Down},
        // An arrow whose bytes came 300 ms apart, within the escape delay ESCDELAY sets.
        InputCase{"ASplitArrowWithinEscdelay",
                  {"TERM=xterm", "ESCDELAY=1000"},
                  false,
                  [](TmuxSession& tmux) {
                    tmux.SendBytes("\x1b");
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    tmux.SendBytes("[B");
                  },
                  Down},
        // A paste at the menu, where the program takes no text: no hot key.
        InputCase{"APasteAtTheMenuIsNoKey",
                  {"TERM=xterm"},
                  false,
                  [](TmuxSession& tmux) {
                    tmux.Paste("qrest\nq\n");
                    tmux.SendKeys({"Down"});
                  },
                  Down},
        // A paste into a field: its line ends are blanks, and its text stays in the field.
        InputCase{"APasteIntoAFieldIsItsText",
                  {"TERM=xterm"},
                  true,
                  [](TmuxSession& tmux) {
                    tmux.SendKeys({"n"});
                    tmux.Paste("JOHN DOE\nqrest");
                    tmux.SendKeys({"Enter"});
                  },
                  [](TmuxSession& tmux) {
                    tmux.SendKeys({"n"});
                    tmux.SendText("JOHN DOE qrest");
                    tmux.SendKeys({"Enter"});
                  }},
        // é as an 8-bit terminal sends it (E9) in a UTF-8 locale: é at once, input goes on.
        InputCase{"ALatin1ByteIsItsCharacter",
                  {"TERM=xterm", "LC_ALL=C.UTF-8"},
                  true,
                  [](TmuxSession& tmux) {
                    tmux.SendKeys({"n"});
                    tmux.SendBytes("\xe9x");
                    tmux.SendKeys({"Enter"});
                  },
                  [](TmuxSession& tmux) {
                    tmux.SendKeys({"n"});
                    tmux.SendText("éx");
                    tmux.SendKeys({"Enter"});
                  }}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// An 8-bit locale must be there to be tried; CI generates it and asks for it to be required.
bool HaveLocale(const char* name) {
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name, nullptr)) {
    freelocale(locale);
    return true;
  }
  if (std::getenv("MIRECFG_REQUIRE_LOCALES") != nullptr) {
    ADD_FAILURE() << "no locale " << name;
  } else {
    std::printf("skipped: no locale %s (locale-gen or localedef makes it)\n", name);
  }
  return false;
}

TEST(EightBitLocale, NoC1ByteIsSentAndTheProgramWaitsForItsKeys) {
  const char* kLocale = "en_US.ISO-8859-1";
  if (!HaveLocale(kLocale)) GTEST_SKIP();
  // A board name of code page 437 glyphs: line drawing, é (Latin-1 has it), √ (it has not).
  Program configured;
  configured.tree_.WriteFile(
      kConfigFile, testing_support::ConfigFile({.board = "\xc9\xcd\xbb MY BBS \x82\xfb"}));
  const std::string config = configured.tree_.ReadFile(kConfigFile);
  Program first_run(std::vector<std::string>{});
  for (Program* program : {&configured, &first_run})
    program->Start({"TERM=xterm", std::string("LC_ALL=") + kLocale}, "output");
  configured.ToMenu();
  ASSERT_TRUE(first_run.tmux_.WaitForText("Here are your choices"))
      << first_run.tmux_.Capture().Text();
  // Nothing the terminal answers to what the program sent may act as a key: after 5 s both
  // still wait where they were.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (Program* program : {&configured, &first_run}) {
    EXPECT_EQ(program->tmux_.ExitStatus(), -1) << program->tmux_.Capture().Text();
    const std::string output = testing_support::ReadHostFile(program->tree_.Host("output"));
    std::size_t c1 = 0;
    for (unsigned char c : output) c1 += c >= 0x80 && c < 0xA0;
    EXPECT_EQ(c1, 0u);
  }
  EXPECT_NE(configured.tmux_.Capture().Text().find("Do this first"), std::string::npos);
  EXPECT_NE(first_run.tmux_.Capture().Text().find("Here are your choices"), std::string::npos);
  EXPECT_EQ(configured.tree_.ReadFile(kConfigFile), config);
  // The glyphs in the set: é as its Latin-1 byte, line drawing in xterm's alternate set.
  configured.tmux_.SendKeys({"c"});
  ASSERT_TRUE(configured.tmux_.WaitForText("uit & Save"));
  const std::string output = testing_support::ReadHostFile(configured.tree_.Host("output"));
  EXPECT_NE(output.find(" MY BBS \xe9v"), std::string::npos);
  const std::size_t box = output.find("lqk\x1b(B");
  ASSERT_NE(box, std::string::npos);
  EXPECT_NE(output.rfind("\x1b(0", box), std::string::npos);
}

}  // namespace

namespace {

// The install's listing of a 3RDPARTY.DAT whose entries' names show every text colour on every
// background, as the terminal shows it at the question that follows.
TermScreen ListingShown(const std::string& term) {
  Program program;
  std::string list;
  const char kBackgrounds[] = "81234567";  // the tilde codes of the backgrounds 0-7
  for (int background = 0; background < 8; ++background) {
    // White first: a background code the same as the text colour has no effect.
    list += "C:\\DOORS\\OTHER" + std::to_string(background) + "\\OTHER.EXE\r\n`%~";
    list += kBackgrounds[background];
    list += "`11`22`33`44`55`66`77`88`99`0A`!B`@C`#D`$E`%F\r\n";
  }
  program.tree_.WriteFile(testing_support::kListFile, list);
  program.Start({"TERM=" + term});
  program.ToMenu();
  program.tmux_.SendKeys({"i"});
  EXPECT_TRUE(program.tmux_.WaitForText("[y/N]")) << program.tmux_.Capture().Text();
  program.Settled();
  return program.tmux_.Capture();
}

TEST(TerminalColours, AListingOfEveryColourOnEveryBackgroundShowsAlikeInEightAndSixteenColours) {
  const TermScreen sixteen = ListingShown("tmux-256color");
  // The listing holds all 64 pairs of a base colour and a background that eight colours make
  // (a text colour the same as the background is skipped by the codes, its bright one is not).
  std::set<std::pair<int, int>> shown, base;
  for (const auto& row : sixteen.rows) {
    for (const auto& cell : row) {
      if (cell.glyph == " " || cell.fg < 0 || cell.bg < 0) continue;
      shown.insert({cell.fg, cell.bg});
      base.insert({cell.fg & 7, cell.bg});
    }
  }
  EXPECT_GE(shown.size(), 112u) << sixteen.Dump();
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(ListingShown("xterm").Glyphs(), sixteen.Glyphs());
}

}  // namespace

namespace {

TEST(EightBitLocale, KeysTypedAreTheSetsCharacters) {
  const char* kLocale = "en_US.ISO-8859-1";
  if (!HaveLocale(kLocale)) GTEST_SKIP();
  // é, x and ü as a Latin-1 terminal sends them, saved as code page 437 bytes (the field shows
  // its text in capitals).
  Program program;
  program.Start({"TERM=xterm", std::string("LC_ALL=") + kLocale});
  program.ToEditor();
  program.tmux_.SendKeys({"n"});
  program.tmux_.SendBytes("\xe9x\xfc");
  program.tmux_.SendKeys({"Enter", "q"});
  ASSERT_TRUE(program.tmux_.WaitForText("DONE!")) << program.tmux_.Capture().Text();
  const std::string config = program.tree_.ReadFile(kConfigFile);
  EXPECT_EQ(config.substr(config.find("\r\n") + 2, 5), "\x82X\x81\r\n");
}

}  // namespace
