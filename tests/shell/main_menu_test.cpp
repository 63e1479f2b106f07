/*
 * Drives the main menu with typed keys and checks the screens it shows, the state it leaves and
 * how it ends. Run feeds the keys and gives back an exit code, or nullopt where the menu simply
 * returned; the front end keeps a copy of the screen at each wait for a key, and the tests read
 * these copies in order. MenuScreen is the expected picture of a whole pass, while MarkedOption
 * reduces a copy to the option marked. The parameterized classes differ in the keys they send:
 * quit, refused action, configure or report. The last test runs the whole program, from its start
 * to the closing banner.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/igm_config.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "shell/start_up.h"
#include "state/program_state.h"
#include "support/program_fixture.h"
#include "support/screen_rows.h"

namespace {

namespace keys = testing_support::keys;
using testing_support::Lines;

using testing_support::ExpectScreen;
using testing_support::ParseRow;
using testing_support::RowOf;
using testing_support::RowSpec;

// Above 127, so it is negative where char is signed; MarkedOption casts it before comparing it
// with the unsigned cell.
constexpr char kMark = '\xfb';

// The mark column of the menu, rows 5 to 9: the index the mark stands on, or -1.
int MarkedOption(const platform::Screen& screen) {
  // Two more results tell a broken column apart from a missing mark: -2 for a second mark and -3
  // for a character that is neither mark nor space. As no case expects a negative index, each of
  // them fails the comparison with the expected marks.
  int marked = -1;
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t ch = screen.CellAt(8, 5 + i).ch;
    if (ch == static_cast<std::uint8_t>(kMark)) {
      if (marked != -1) return -2;
      marked = i;
    } else if (ch != ' ') {
      return -3;
    }
  }
  return marked;
}

// The sign in braces is the colour of the text after it, one hex digit. The credit lines are kept
// apart because the menu and the closing screens both show them, behind different leading spaces.
const std::string kCredit1 =
    "{F}  -=-=-{A}[ {B}Mirefen{A}, a {C}LORD {A}in-game module, by {E}the Mirefen team "
    "{A}]{F}-=-=-";
const std::string kCredit2 =
    "{F}  -=-=-{A}[ {E}MIRECFG{A}, its set-up program, by {E}the Mirefen team {A}]{F}-=-=-";
const std::string kCredit3 =
    "{F}  -=-=-{A}[ Mirefen and MIRECFG are copyright {E}the Mirefen team {A}]{F}-=-=-";
const std::string kCredit4 =
    "{F}  -=-=-{A}[ All rights reserved by {E}the Mirefen team {A}]{F}-=-=-";

// The menu screen as a pass shows it at the choice; `g` is the colour of the cleared screen.
std::vector<std::string> MenuScreen(bool installed, const std::string& g) {
  // The first entry is screen row 1, which puts the title on row 3, the options on rows 5 to 9,
  // the credits on rows 12, 15, 17 and 18, and the note on row 21. The mark follows seven spaces
  // and so stands in column 8, where MarkedOption looks.
  return {
      "",
      "",
      g + "     {F}-=-=-=-= {A}[ {B}M{D}irefen {F}Config{E} v2.24 Beta {A}]{F}-=-=-=-",
      "{F} ",
      g + "       {F}\xfb" + g +
          " {F} {E}({A}C{E}){F}- {A}Configure {B}Mirefen  {C}<-- Do this first",
      g + "         {C} {E}({A}I{E}){F}- {A}Install {B}Mirefen",
      g + "         {B} {E}({A}U{E}){F}- {A}Un-Install {B}Mirefen",
      g + "         {B} {E}({B}R{E}){F}- {B}Create/Update {A}IGM Usage Reports {B}disk file.",
      g + "         {B} {E}({A}Q{E}){F}- {A}Quit {E}MIRECFG.EXE {F}IGM Config program. ",
      "{F} ",
      "{F} ",
      g + "       " + kCredit1,
      "{F} ",
      "",
      g + "       " + kCredit2,
      "",
      g + "       " + kCredit3,
      g + "       " + kCredit4,
      "",
      "",
      installed ? g + "    {F}  {A}NOTE:  {B}The IGM is installed in your LORD Game at this time. "
                : "",
  };
}

class MainMenuTest : public testing_support::ProgramTest {};

class MenuScreenTest : public MainMenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(MenuScreenTest, DrawsTheMenuWithTheMarkOnConfigure) {
  IsInstalled = static_cast<std::uint8_t>(GetParam());
  // Set to another option beforehand: the mark must still come up on Configure, so the menu has to
  // reset the choice itself.
  MenuChoice = 3;
  ASSERT_EQ(Run(MainMenu, "Q"), std::nullopt);
  ASSERT_EQ(front_end.screens_at_waits().size(), 1u);
  const platform::Screen& screen = front_end.screens_at_waits()[0];
  ExpectScreen(screen, MenuScreen(GetParam() == 1, "{7}"));
  EXPECT_TRUE(screen.cursor_shape().hidden());
}

INSTANTIATE_TEST_SUITE_P(Installed, MenuScreenTest, ::testing::Values(0, 1), [](const auto& info) {
  return info.param ? "Installed" : "NotInstalled";
});

// Keys that end the menu through the quit sequence, and the option the mark ends on.
struct QuitCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  std::string name;
  std::string keys;
  std::vector<int> marks;  // the marked option at each wait for a key
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const QuitCase& c, std::ostream* out) {
  *out << c.name;
}

// There is one mark for each key, taken before that key acts, so the list starts with 0 and its
// last entry is where the final key finds the mark. In ArrowsWrapBothWays Up goes from 0 to 4,
// Down back to 0, Up twice to 4 and 3, and Down twice to 4 and 0, where Esc is read.
const std::vector<QuitCase> kQuitCases = {
    {"Q", "Q", {0}},
    {"LowerQ", "q", {0}},
    {"Esc", "\x1b", {0}},
    {"UpWrapsToQuit", keys::kUp + "\r", {0, 4}},
    {"DownFourTimes",
     keys::kDown + keys::kDown + keys::kDown + keys::kDown + "\r",
     {0, 1, 2, 3, 4}},
    {"ArrowsWrapBothWays",
     keys::kUp + keys::kDown + keys::kUp + keys::kUp + keys::kDown + keys::kDown + "\x1b",
     {0, 4, 0, 4, 3, 4, 0}},
    {"OtherKeysChangeNothing", keys::kLeft + keys::kRight + "\t7x" + "q", {0, 0, 0, 0, 0, 0}},
};

class QuitKeyTest : public MainMenuTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitKeyTest, EndsTheMenuWithTheFarewell) {
  const QuitCase& c = GetParam();
  ASSERT_EQ(Run(MainMenu, c.keys), std::nullopt);
  std::vector<int> marks;
  for (const platform::Screen& screen : front_end.screens_at_waits())
    marks.push_back(MarkedOption(screen));
  EXPECT_EQ(marks, c.marks);
  // Q and Esc have to move the choice to Quit too, although the mark still stood elsewhere when
  // they were read; row 9 below shows the mark there.
  EXPECT_EQ(MenuChoice, 4);
  EXPECT_EQ(front_end.KeysLeft(), 0u);
  // Two blank lines from just right of the mark on row 9, then the farewell on row 11.
  const platform::Screen& screen = platform::console::CurrentScreen();
  const RowSpec row9 = ParseRow(
      "{7}       {F}\xfb {B} {E}({A}Q{E}){F}- {A}Quit {E}MIRECFG.EXE {F}IGM Config program. ", '7');
  EXPECT_EQ(RowOf(screen, 9).text, row9.text);
  EXPECT_EQ(RowOf(screen, 9).colours, row9.colours);
  const RowSpec row11 = ParseRow("{F}        {E}Thanks for using {D}Mirefen{F}!", '7');
  EXPECT_EQ(RowOf(screen, 11).text, row11.text);
  EXPECT_EQ(RowOf(screen, 11).colours, row11.colours);
  // The credit line under the farewell has to survive, although the cursor passes over its row and
  // ends on row 13.
  const RowSpec row12 = ParseRow("{7}       " + kCredit1, '7');
  EXPECT_EQ(RowOf(screen, 12).text, row12.text);
  EXPECT_EQ(RowOf(screen, 12).colours, row12.colours);
  EXPECT_EQ(screen.cursor_row(), 13);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.text_colour(), 7);
  // The cursor was hidden during the choice and must be visible again for whatever follows the
  // menu.
  EXPECT_EQ(screen.cursor_shape(), (platform::CursorShape{6, 7}));
  EXPECT_EQ(front_end.delays(), std::vector<std::uint32_t>{3000});
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeyTest, ::testing::ValuesIn(kQuitCases),
                         [](const auto& info) { return info.param.name; });

// Install and Un-Install refuse while nothing is configured, pause, and the menu comes back.
class ActionKeyTest : public MainMenuTest, public ::testing::WithParamInterface<std::string> {};

// Three waits: the menu, the pause after the refusal, which Enter ends, and the menu again, which
// Q ends. Texts alone are compared, since the colour of the cleared screen can depend on what was
// shown before.
TEST_P(ActionKeyTest, TheMenuComesBackWithTheMarkOnConfigure) {
  ASSERT_EQ(Run(MainMenu, GetParam() + "\rQ"), std::nullopt);
  const auto& screens = front_end.screens_at_waits();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_NE(RowOf(screens[1], 5).text, RowOf(screens[0], 5).text);
  EXPECT_EQ(MarkedOption(screens[2]), 0);
  for (int row = 1; row <= platform::kScreenRows; ++row)
    EXPECT_EQ(RowOf(screens[2], row).text, RowOf(screens[0], row).text) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Keys, ActionKeyTest, ::testing::Values("I", "i", "U", "u"),
                         [](const auto& info) { return "Key" + info.param; });

class ConfigureKeyTest : public MainMenuTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ConfigureKeyTest, OpensTheEditorWhichMarksTheConfigurationConfirmed) {
  // The editor then waits for keys that never come.
  EXPECT_EQ(Run(MainMenu, GetParam()), 255);
  EXPECT_EQ(IsConfigured, 1);
  ASSERT_EQ(front_end.screens_at_waits().size(), 2u);
  EXPECT_NE(RowOf(front_end.screens_at_waits()[1], 3).text,
            RowOf(front_end.screens_at_waits()[0], 3).text);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfigureKeyTest, ::testing::Values("C", "c"),
                         [](const auto& info) { return "Key" + info.param; });

class ReportKeyTest : public MainMenuTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ReportKeyTest, EndsTheProgramWithoutTheFarewell) {
  tree.MakeDir("DOORS/MIRE");
  // The reports are written to the directory named here, so it has to exist in the tree before the
  // menu starts.
  IgmPath = "C:\\DOORS\\MIRE\\";
  // A 0 and not nullopt: this option ends the program from inside the menu, so MainMenu does not
  // return.
  EXPECT_EQ(Run(MainMenu, GetParam() + "\r\r\r"), 0);
  for (int row = 1; row <= platform::kScreenRows; ++row)
    EXPECT_EQ(testing_support::RowText(row).find("Thanks for using"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReportKeyTest, ::testing::Values("R", "r"),
                         [](const auto& info) { return "Key" + info.param; });

// Shows that the menu reads the flag anew for each drawing: the first pass has the note on row 21,
// and after Install the same row is 80 spaces.
TEST_F(MainMenuTest, TheNoteFollowsIsInstalledAtEveryPass) {
  IsInstalled = 1;
  // Install refuses (nothing configured) and clears IsInstalled as it starts.
  ASSERT_EQ(Run(MainMenu, "I\rQ"), std::nullopt);
  const auto& screens = front_end.screens_at_waits();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(
      RowOf(screens[0], 21).text,
      ParseRow("    {F}  NOTE:  The IGM is installed in your LORD Game at this time. ", '7').text);
  EXPECT_EQ(RowOf(screens[2], 21).text, std::string(80, ' '));
}

TEST_F(MainMenuTest, QuitShowsTheFarewellThenTheBannerAndEndsWithZero) {
  tree.WriteFile(
      "DOORS/MIRE/MIREFEN.CFG",
      Lines({"C:\\DOORS\\LORD\\", "MY BBS", "C:\\DOORS\\MIRE\\", "NIGHTOWL", "THE SYSOP", "3"}));
  // The program looks for its configuration beside its own path, so this and the file above have
  // to be in place before the run. Enter then ends the pause after the summary.
  platform::dos::SetOwnFullPath("C:\\DOORS\\MIRE\\MIRECFG.EXE");
  EXPECT_EQ(Run(RunProgram, "\rQ"), 0);
  // The pause left light green in effect, so the menu's screen was cleared in it.
  ExpectScreen(
      platform::console::CurrentScreen(),
      {
          "",
          "",
          "{A}     {F}-=-=-=-= {A}[ {B}M{D}irefen {F}Config{E} v2.24 Beta {A}]{F}-=-=-=-",
          "{F} ",
          "{A}       {F} {A} {F} {E}({A}C{E}){F}- {A}Configure {B}Mirefen  {C}<-- Do this first",
          "{A}         {C} {E}({A}I{E}){F}- {A}Install {B}Mirefen",
          "{A}         {B} {E}({A}U{E}){F}- {A}Un-Install {B}Mirefen",
          "{A}         {B} {E}({B}R{E}){F}- {B}Create/Update {A}IGM Usage Reports {B}disk file.",
          "{A}       {F}\xfb {B} {E}({A}Q{E}){F}- {A}Quit {E}MIRECFG.EXE {F}IGM Config program. ",
          "{F} ",
          "{F}        {E}Thanks for using {D}Mirefen{F}!",
          "{7} {A}      " + kCredit1,
          "{7} ",
          "{7}     {B}MIRECFG{D} v2.24 Beta {A}for {E}Mirefen {D}LORD IGM:",
          "{D} {A}      " + kCredit2,
          "{D}    {E} v2.24 Beta {A}compile date:  {F}January 17, 2005{A}.",
          "{A}       " + kCredit3,
          "{A}     Mirefen and its set-up program MIRECFG are by {E}the Mirefen team{A}.",
          "{A}     Copyright the Mirefen team; all rights reserved.",
          "{A} ",
          "{A} ",
      },
      'A');
  EXPECT_EQ(platform::console::CurrentScreen().text_colour(), 15);
}

}  // namespace
