// The one-screen configuration editor: a hot key per line, values edited in place at column 37,
// and Quit & Save, which checks the configured directories before it writes MIREFEN.CFG.
#include "config/config_editor.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "config/igm_config.h"
#include "console/coded_output.h"
#include "console/field_editor.h"
#include "console/option_selector.h"
#include "console/keys.h"
#include "console/text_utils.h"
#include "files/file_locks.h"
#include "platform/pc/console.h"
#include "state/program_state.h"

namespace console = platform::console;

namespace {

// Shows the configuration as a form and changes it in place. DrawEditorScreen has to run first,
// since EditConfiguration draws no labels and only loops over key choices. Edits go straight into
// the global configuration values, with no copy to fall back on. Q leads to QuitAndSave, which
// looks for the programs in the edited directories and reaches WriteConfig only when both module
// programs are found; otherwise the program ends there.
constexpr int kValueColumn = 37;
// Forty cells from column 37 end at column 76, inside the 80-column row. Column 37 follows from
// the labels: "(L)egend Of The Red Dragon path: " shows 33 characters from column 4, so it fills
// columns 4 to 36.
constexpr std::uint8_t kFieldWidth = 40;
constexpr int kAlertColour = 132;  // red, blinking

// One editable text line of the form.
struct TextLine {
  // Points at the global value itself, so an edit takes effect at once.
  Text255* field;
  int row;
  bool is_directory;
  int colour;
};

// The index is the letter's place in the "LMNABCQ" of EditConfiguration: L is 0, B is 4. Both
// orders must change together, or a key would edit another line.
TextLine TextLineOf(std::uint8_t index) {
  switch (index) {
    case 0:
      return {&LordPath, 5, true, 10};
    case 1:
      return {&IgmPath, 6, true, 10};
    case 2:
      return {&BoardName, 7, false, 15};
    case 3:
      return {&SysopHandle, 8, false, 15};
    default:
      return {&SysopName, 9, false, 15};
  }
}

void EditTextLine(const TextLine& line) {
  console::MoveCursor(kValueColumn, line.row);
  EditField(kFieldWidth, *line.field);
  UpCaseInPlace(*line.field);
  // File names are made by plain joining, as in LordPath + "LORD.EXE", so C:\LORD has to become
  // C:\LORD\. An emptied field becomes a lone backslash, the root of the current drive.
  if (line.is_directory && (line.field->empty() || line.field->back() != '\\')) *line.field += '\\';
  console::MoveCursor(kValueColumn, line.row);
  console::SetTextColour(line.colour);
  WriteCoded(*line.field);
  // A shorter value would otherwise leave the tail of the old one on the row.
  console::ClearToEndOfLine();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The whole line as a signed number: leading blanks, an optional sign, then decimal digits or
// "$" and hexadecimal digits. Any other character, a line without digits, or a number outside the
// 32-bit signed range gives 0.
std::int64_t NumberOfAnswer(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int base = 10;
  if (i < line.size() && line[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == line.size()) return 0;
  // The negative side reaches one further, to 2147483648. Testing against the limit after each
  // digit also keeps the 64-bit magnitude from overflowing on a long row of digits.
  const std::int64_t limit =
      negative ? std::int64_t{1} << 31 : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (; i < line.size(); ++i) {
    const int digit =
        base == 16 ? HexValue(line[i]) : (line[i] >= '0' && line[i] <= '9' ? line[i] - '0' : -1);
    if (digit < 0) return 0;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return 0;
  }
  return negative ? -magnitude : magnitude;
}

void AskMaxVisits() {
  console::MoveCursor(5, 14);
  WriteCodedLn("`!Number of `0Max Visits per Day `!allowed:  `$" + MaxVisitsText + " `%Visits");
  console::MoveCursor(5, 15);
  WriteCodedLn("`!Enter a number, between 1 and 5, on the following line.");
  console::MoveCursor(1, 16);
  const std::string answer = console::ReadLine();

  // An empty or one-space answer keeps the present value, which still passes through the limits
  // below, so a 0 read from the file becomes 1.
  std::int64_t value = MaxVisits;
  if (!answer.empty() && answer != " ") value = NumberOfAnswer(answer);
  // Text that is no number counts as 0 and gives 1, while any negative number gives 3. So 7 is
  // stored as 5, but 9999999999, being outside the 32-bit range, as 1.
  if (value == 0) {
    value = 1;
  } else if (value < 0) {
    value = 3;
  } else if (value > 5) {
    value = 5;
  }
  // The value is 1 to 5 here, so the cast loses nothing. MaxVisitsText is left to WriteConfig,
  // which makes it from this number.
  MaxVisits = static_cast<std::uint8_t>(value);

  console::MoveCursor(kValueColumn, 10);
  console::ClearToEndOfLine();
  console::SetTextColour(15);
  WriteCodedLn(NumberText(MaxVisits) + " `$Visits");
  console::MoveCursor(5, 14);
  console::ClearToEndOfLine();
  console::MoveCursor(5, 15);
  console::ClearToEndOfLine();
  console::MoveCursor(1, 16);
  console::ClearToEndOfLine();
}

// The "** ... **" line of a program that is missing from IgmPath.
void WriteMissingModuleProgram(std::string_view program) {
  WriteCoded("  ");
  console::SetTextColour(kAlertColour);
  WriteCoded("**");
  console::SetTextColour(7);
  WriteCodedLn(" " + IgmPath + std::string(program) + " `@not found`%! ");
  WriteCoded("  Please check your directory path info!  ");
  console::SetTextColour(kAlertColour);
  WriteCodedLn("**");
  console::SetTextColour(7);
  WriteBlankLine();
}

// The wait is the five seconds both callers announce. QuitAndSave relies on this not returning, or
// its later steps would go on to save.
[[noreturn]] void EndWithoutSaving() {
  console::Wait(5000);
  PausePrompt();
  console::EndProgram(0);
}

void QuitAndSave() {
  console::MoveCursor(1, 13);
  WriteCoded("  ");
  WriteAlertStars();
  WriteBlankLine();
  WriteBlankLine();

  console::ClearToEndOfLine();
  WriteCoded("  `!Checking `@LORD `!Directory path ");
  WriteAlertStars();
  console::ClearToEndOfLine();
  WriteBlankLine();
  WriteBlankLine();

  if (FileExists(LordPath + "LORD.EXE")) {
    WriteCodedAt(0, 0, 0, "  `$" + LordPath + "LORD.EXE `0found`%!");
  } else {
    // Only a warning: the checks and the save go on.
    WriteCoded("  ");
    console::SetTextColour(kAlertColour);
    WriteCoded("**");
    console::SetTextColour(7);
    // Column 0 writes at the cursor, and a row other than 0 leaves the line open, so the closing
    // stars follow on it. With both 0, as for the found message, the line is ended.
    WriteCodedAt(0, 0, 1, " " + LordPath + "LORD.EXE `@not found`%!  Please check path! ");
    console::SetTextColour(kAlertColour);
    WriteCodedLn("  **");
    console::SetTextColour(7);
  }

  WriteAlertStars();
  WriteBlankLine();
  WriteCoded("  `!Checking `@MIREFEN.EXE `!Directory path ");
  WriteAlertStars();
  WriteBlankLine();
  WriteBlankLine();

  if (FileExists(IgmPath + "MIREFEN.EXE")) {
    WriteCodedAt(0, 0, 0, "  `$" + IgmPath + "MIREFEN.EXE `0found`%!");
  } else {
    WriteMissingModuleProgram("MIREFEN.EXE");
    WriteCodedLn("  `0Change to the correct IGM directory and re-run `#MIRECFG.EXE.");
    WriteCodedLn("  `0Exiting program in 5 seconds.");
    WriteBlankLine();
    EndWithoutSaving();
  }

  WriteAlertStars();
  WriteBlankLine();
  WriteCoded("  `!Now checking `@MIRECFG.EXE `!Directory path ");
  WriteAlertStars();
  WriteBlankLine();
  WriteBlankLine();

  if (FileExists(IgmPath + "MIRECFG.EXE")) {
    WriteCodedAt(0, 0, 0, "  `#" + IgmPath + "MIRECFG.EXE `0found`%!");
  } else {
    WriteMissingModuleProgram("MIRECFG.EXE");
    WriteCodedLn("  `#MIRECFG.EXE `0should be in the same directory as `#MIREFEN.EXE `0is.");
    WriteCodedLn("  `0Please correct situation and then re-run `#MIRECFG.EXE `0again.");
    WriteBlankLine();
    WriteCodedLn("    `0Exiting program in 5 seconds.");
    WriteBlankLine();
    EndWithoutSaving();
  }

  WriteBlankLine();
  WriteCoded("  `!Saving Configuration Data to `$Mirefen.cfg `!file  `%...  ");
  // A failing write ends the program, so DONE appears only once the file is closed. ConfigFile
  // then holds the name shown below.
  WriteConfig();
  WriteCodedLn(" `@DONE!");
  WriteCodedLn("    `0File Used:  `$" + IgmPath + "MIREFEN.CFG");
  WriteBlankLine();
  PausePrompt();
}

}  // namespace

void DrawEditorScreen() {
  IsConfigured = 1;
  MenuChoice = 0;
  console::SetBackground(0);
  console::SetTextColour(8);
  console::ClearScreen();

  WriteCodedAt(0, 4, 3, "`#-=-=-=-`%[ `!M`#irefen `%IGM Config Editor ]`#-=-=-=-");
  WriteCodedAt(0, 4, 5, "`#(`%L`#)`%egend Of The Red Dragon path`#: `0" + LordPath);
  WriteCodedAt(0, 4, 6, "`#(`%M`#)`%irefen path                 `#: `0" + IgmPath);
  WriteCodedAt(0, 4, 7, "`#(`%N`#)`%ame IGM is registered to    `#: `!" + BoardName);
  WriteCodedAt(0, 4, 8, "`#(`%A`#) `%- Your Sysop Handle        `#: `!" + SysopHandle);
  WriteCodedAt(0, 4, 9, "`#(`%B`#) `%- Your Sysop Name          `#: `!" + SysopName);
  WriteCodedAt(
      0, 4, 10,
      "`#(`%C`#) `%- Max Visits per Day       `#: `0" + NumberText(MaxVisits) + " `%Visits");
  WriteCodedAt(0, 4, 11, "`#(`%Q`#)`%uit & Save");
  WriteCodedAt(0, 8, 12, "`$Note: `0The `$N `0line is for your BBS/web-site name.");
  WriteCodedAt(0, 8, 13, "`%If you do not have a BBS or web-site, just create a name.");
}

void EditConfiguration() {
  for (;;) {
    ChooseOption(2, 5, "LMNABCQ", MenuChoice);
    // Places 0 to 4 are the text lines, 5 is C and 6 is Q, the one choice that leaves the loop.
    if (MenuChoice <= 4) {
      EditTextLine(TextLineOf(MenuChoice));
    } else if (MenuChoice == 5) {
      AskMaxVisits();
    } else {
      QuitAndSave();
      return;
    }
  }
}
